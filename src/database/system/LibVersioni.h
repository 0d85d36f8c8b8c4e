#pragma once
// Workstation information, application versions and the installed-programs
// files. Every program of the family records in "tbl_app_version" the newest
// build that ran against the data database, so an older copy is stopped
// before it can harm data written by a newer one; every workstation records
// its memory and largest display in "tbl_info_pc"; two INI files of the
// all-users configuration folder describe the installed programs and the
// family's menu.

#include "framework/LibGlobals.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

// Row (1 to 25) of the suite table whose code equals the code in any case; 0 when none.
int GetIndiceApplicazione(const QString& sigla);
int32_t GetIdApplicazione(const QString& sigla);
int32_t GetIdApplicazioneCaf(const QString& sigla);

// Compares the first parti dotted parts as whole numbers (every part when
// parti is negative; a missing part or one that is no number counts as 0):
// 0 when a is older, 2 when newer, 1 when equal.
int ConfrontaPartiVersione(const QString& a, const QString& b, int parti);
// The release: the first three parts.
inline int ConfrontaVersioni(const QString& a, const QString& b) {
    return ConfrontaPartiVersione(a, b, 3);
}
// The build: every part, as two builds of one release differ in the fourth.
inline int ConfrontaBuild(const QString& a, const QString& b) {
    return ConfrontaPartiVersione(a, b, -1);
}

// The year under which this program records its build: the year of the
// return (none for the family's payment program).
QString AnnoVersioneApplicazione();

// The check of start-up: records this build, or refuses to go on (message and
// update search) when a newer build already ran against the database.
bool VerificaVersioneApplicazione();
// The interactive update search offered after the refusal; registered by the
// filing layer (nothing when unset).
extern std::function<void(int modo)> CheckUpgradeVersione;

struct TInfoHardware {
    int64_t Memoria = 0; // bytes
    int Larghezza = 0;
    int Altezza = 0;
};
TInfoHardware LeggiInfoHardware();
bool LeggiInfoPC(const QString& nomeComputer, TRecordInfoPC& record, bool& trovato);
bool ScriviInfoPC(const TRecordInfoPC& record);
// Records this workstation in "tbl_info_pc" (false when the table is missing
// or the row was not written).
bool AggiornaInfoPC();

// The installed-programs file (this program's section) and the family's menu file.
bool AggiornaInfoApplicazioni();
void AggiornaFileMenuApp();

// Last-write date and time (local); an invalid date-time after a report when it cannot be read.
QDateTime GetDataUltimaModifica(const QString& nomeFile);
// The text after the last "/", or the whole text.
QString GetNomeFileDaURL(const QString& url);
