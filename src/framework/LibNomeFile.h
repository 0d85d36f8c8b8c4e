#pragma once
// Every file name made from text the program did not choose itself (a
// taxpayer's code, a company's name, a code read from a file, a name the
// user types) passes through here, so that it names one file in the folder
// it is joined to and nowhere else: no separator, no "..", no control
// character, a bounded length.

#include <QString>

// The longest name, in UTF-8 bytes, that a text becomes: below the 255 bytes
// of the usual file systems, with room for what the program adds to a name
// (an ending such as ".PDF", a temporary's ".parziale", a claim's marks).
constexpr qsizetype MAX_BYTE_NOME_DA_TESTO = 180;

// The text as one plain file name: "/", "\", the characters Windows refuses
// in a name (: * ? " < > |), control characters (NUL among them), line and
// paragraph separators, invisible format characters and broken surrogates
// become "_"; blanks at both ends go, and so do dots and blanks at the end.
// A leading "." or "-" becomes "_" (never a hidden file, never taken for an
// option), every dot next to another dot becomes "_" (no ".." anywhere), a
// device name of Windows (CON, NUL, COM1, ...) gets a leading "_". The name
// is cut to maxByte bytes of UTF-8, never inside a character. Empty when the
// text gives no name: empty, blanks or dots only. Never throws.
QString NomeFileDaTesto(const QString& testo, qsizetype maxByte = MAX_BYTE_NOME_DA_TESTO);

// The folder joined with NomeFileDaTesto(testo). Raises an Exception ("Nome
// di file non valido: " and the text, made printable) when the text gives no
// name, so that nothing is written under a name the user did not mean.
QString PercorsoDaTesto(const QString& cartella, const QString& testo,
                        qsizetype maxByte = MAX_BYTE_NOME_DA_TESTO);
