#pragma once
// A disk that fills, for the tests of what a full disk leaves and tells: a
// small memory file system mounted in a child process's own mount namespace,
// so that it goes with the child and nobody else sees it. Needs the root
// user, as the tests run.

#include <QByteArray>
#include <QString>

#include <functional>

// Runs corpo in a child process (a fork of the test, with its memory) with a
// memory file system of dimensione (mount's "size=", e.g. "256k") mounted at
// cartella, made by the child. What corpo returns comes back; a child that
// could not mount, or ended without answering, gives a text that says so.
QByteArray InDiscoPiccolo(const QString& cartella, const char* dimensione,
                          const std::function<QByteArray()>& corpo);
// Fills the file system of cartella with a file of its own until not a byte
// more fits.
void RiempiDisco(const QString& cartella);
