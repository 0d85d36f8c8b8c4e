#pragma once
// The unique drive of the sibling suite and its installation. Every
// workstation of the office reaches the suite under one drive letter, chosen
// by the first workstation and shared through "InfoSetupQuilvo.txt" in the
// all-users configuration folder; the suite's server configuration is written
// once per drive, its installer is downloaded, checked and started.
//
// The drives, shares and mapping go through TAmbienteUnita, which by default
// uses the platform's network-drive service: on a system without drive
// letters nothing can be mapped and the commands say so.

#include "framework/LibUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

enum TTipoDrive { tdAltro, tdLocale, tdRete };

struct TAmbienteUnita {
    // The letters of this workstation's drives, in the system's order.
    std::function<QString()> LettereDrive;
    // The root folder of a drive ("X:\") exists here.
    std::function<bool(const QString& drive)> EsisteRadice;
    std::function<TTipoDrive(const QString& drive)> TipoDrive;
    // The network name behind a mapped drive.
    std::function<QString(const QString& drive)> FormaUNC;
    // The share of this computer whose path is exactly that path; empty when none.
    std::function<QString(const QString& percorso)> Condivisione;
    std::function<bool(const QString& unc, const QString& drive)> Mappa;
    // Downloads the address into the file (https only), reporting its own failures.
    std::function<bool(const QString& url, const QString& file)> Scarica;
    // Starts a program without waiting; the bytes go to its standard input.
    std::function<bool(const QString& programma, const QStringList& argomenti, const QByteArray& ingresso)>
        Avvia;
};
TAmbienteUnita& AmbienteUnita();
TAmbienteUnita AmbienteUnitaPredefinito();

// The shared drive-information file.
QString FileInfoSetupQuilvo();
// The letters offered for the unique drive: D to Z without those any
// workstation recorded in the file.
QStringList LettereCandidate();

// Chooses (or reads) the unique drive and maps it here when missing. True
// with drive and UNC set (both empty when this installation's local disk is
// not shared); false when the user cancelled or the mapping failed.
bool MappaUnitaDiReteUnivocaQuilvo(QString& drive, QString& unc);
// Writes "DriveUnivoco" of "Globale".
bool ScriviDriveUnivoco(const QString& drive);

// The suite's server configuration, written only when it does not exist.
QString FileServerConfig(const QString& drive);
bool ScriviServerConfig(const QString& drive);
// Sets a registry value when it differs (ignoring case) and reads it back.
bool ImpostaChiaveRegistro(THKey root, const QString& chiave, const QString& nomeValore,
                           const QString& valore);

// Where the installer is fetched from and the SHA-256 it must have: the
// section "Installazione" of the drive-information file ("Url", "Sha256").
// Without an https address and a hash no installer is downloaded or run.
struct TOrigineInstaller {
    QString Url;
    QString Sha256;
};
TOrigineInstaller OrigineInstaller();

// Writes the server configuration, downloads and checks the installer,
// sets the suite's registry values and starts it. True when started.
bool InstallazioneQuilvo(const QString& drive);
