/*
 * Keeps the record of which release of a program ran against the data database and what each
 * workstation looks like, and writes the two INI files about the installed programs. The version
 * check reads its own row, the stored files and this workstation's row in one message, and leaves
 * the last in a slot that AggiornaInfoPC empties later through LeggiInfoPC. That copy is used only
 * while the catalogue turn and the data generation stand as they were before the read. Failures
 * inside the try blocks are reported and end in a plain false or an early return, so they do not
 * stop the caller with an exception.
 */
#include "database/LibVersioni.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "framework/LibConfigurazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"

#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

#include <memory>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

std::function<void(int modo)> CheckUpgradeVersione;

namespace {

// The pointer is tested before the object is asked, so a call made before the database object
// exists answers false.
bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// QStringList::value gives an empty text past the end, so the third part of "7.1" is 0. toInt
// takes the whole part or nothing: "3b" counts as 0, not as 3.
int Parte(const QStringList& parti, int i) {
    bool ok = false;
    const int n = parti.value(i).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// The menu groups of the family, each with the codes of its programs in menu order.
struct TGruppoMenu {
    const char* Nome;
    std::vector<const char*> Sigle;
};
// Built at the first call, so it does not depend on the order in which other statics are made. The
// position inside a group is data: AggiornaFileMenuApp writes it as the key, so "SPE" goes under
// "3" and moving a code renumbers the menu.
const std::vector<TGruppoMenu>& GruppiMenu() {
    static const std::vector<TGruppoMenu> gruppi = {
        {"*Dichiarazioni IVA", {"IVA"}},
        {"*Dichiarazioni dei redditi", {"RPF", "SCP", "SPE", "ENC"}},
        {"*Altre dichiarazioni", {"IRP", "SOS"}},
    };
    return gruppi;
}

// This workstation's row of the workstations' table, read at the start in
// the message of the application's version: it answers the one read of it
// that follows in the same start (AggiornaInfoPC), as long as no statement
// of the program has written anything since.
struct TInfoPCLetta {
    // Never 0 in a stored copy: VerificaVersioneApplicazione reads the row ahead only in a turn
    // other than 0.
    quint64 Turno = 0;
    quint64 Generazione = 0;
    QString Nome;
    QList<QVariantList> Righe;
};

std::optional<TInfoPCLetta>& InfoPCLetta() {
    static std::optional<TInfoPCLetta> letta;
    return letta;
}

// Used both by the read ahead and by the direct read, so the two give the same columns.
// LeggiInfoPC takes them by position, from 0 for key1 to 5 for ultmod; a change of order here has
// to be made there too.
const QString SQL_INFO_PC =
    QStringLiteral("select key1, key2, versione, info, reserved, ultmod from tbl_info_pc where key1 = ?");

// The name is cut to 30 characters in this one place for the read ahead, the lookup and the
// written key. A name of 34 characters is searched and stored by its first 30, and the comparison
// in RigheInfoPC still matches.
QString NomeInfoPC() {
    return PrgConf.AppInfo.NomeComputer.left(30);
}

// The rows of the workstation nome: those read with the version when they
// still stand, else read now.
QList<QVariantList> RigheInfoPC(const QString& nome) {
    // The slot is emptied before the copy is judged, so a copy answers one read at the most, and a
    // rejected one is not tried again. The next call goes to the database.
    const std::optional<TInfoPCLetta> letta = std::exchange(InfoPCLetta(), std::nullopt);
    if (letta && letta->Nome == nome && letta->Turno == UniDB->TurnoCatalogo() &&
        letta->Generazione == TUniDB::GenerazioneDati())
        return letta->Righe;
    return SelezionaRighe(SQL_INFO_PC, {nome});
}

} // namespace

// Gives the number held in the row, not the position in the table. The two lookups below use it as
// a position counted from 1, so row n has to stand at place n - 1: row 7 is read back from
// TabellaSuite[6].
int GetIndiceApplicazione(const QString& sigla) {
    for (const TRigaSuite& r : TabellaSuite)
        if (sigla.compare(QLatin1String(r.Sigla), Qt::CaseInsensitive) == 0) return r.Riga;
    return 0;
}

int32_t GetIdApplicazione(const QString& sigla) {
    const int i = GetIndiceApplicazione(sigla);
    return i > 0 ? TabellaSuite[size_t(i - 1)].Riga : 0;
}

// The same search as GetIdApplicazione, but the answer is the row's IdSuite instead of its Riga.
// Here too 0 means that the code is not in the table.
int32_t GetIdApplicazioneCaf(const QString& sigla) {
    const int i = GetIndiceApplicazione(sigla);
    return i > 0 ? TabellaSuite[size_t(i - 1)].IdSuite : 0;
}

int ConfrontaPartiVersione(const QString& a, const QString& b, int parti) {
    const QStringList pa = a.split(u'.');
    const QStringList pb = b.split(u'.');
    const int n = parti < 0 ? static_cast<int>(qMax(pa.size(), pb.size())) : parti;
    for (int i = 0; i < n; ++i) {
        // Parts are compared as numbers and the first difference decides. "7.1.2" against "7.1.10"
        // gives 2 < 10, hence 0, where a comparison of the texts would say the opposite.
        const int x = Parte(pa, i);
        const int y = Parte(pb, i);
        if (x < y) return 0;
        if (x > y) return 2;
    }
    return 1;
}

// The year is part of the key of tbl_app_version. A program that has one starts each year with no
// row, and therefore with no earlier build to be measured against.
QString AnnoVersioneApplicazione() {
    return PrgConf.AppInfo.Sigla.compare(QStringLiteral("F24"), Qt::CaseInsensitive) == 0 ? QString()
                                                                                          : AnnoDichiarazione;
}

bool VerificaVersioneApplicazione() {
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    const QString anno = AnnoVersioneApplicazione();
    QString build;
    try {
        if (!Connesso()) return false;
        // At the start, in one message with the stored files' read that
        // comes next, and with this workstation's row, read at the end.
        QList<QPair<QString, QVariantList>> letture{{QStringLiteral("select build, firstrun, username, "
                                                                    "computer from tbl_app_version where "
                                                                    "key1 = ? and anno = ?"),
                                                     {a.Sigla, anno}}};
        // Emptied before the new read, so that a copy from an earlier check does not survive if
        // this read throws.
        InfoPCLetta().reset();
        // Turn and generation are taken before the read. A write that falls between here and the
        // use of the copy then changes the generation, and RigheInfoPC reads again.
        const quint64 turno = UniDB->TurnoCatalogo();
        const quint64 generazione = TUniDB::GenerazioneDati();
        // A select on a missing table would fail together with the check it travels with, so the
        // second read joins the message only when the table is there. For the same reason
        // lette.at(1) is touched only under conInfoPC.
        const bool conInfoPC = turno != 0 && EsisteTabella(TBL_INFO_PC, false);
        if (conInfoPC) letture.append({SQL_INFO_PC, {NomeInfoPC()}});
        const auto lette = SelezionaConLaCopiaDeiFile(letture);
        if (conInfoPC) InfoPCLetta() = TInfoPCLetta{turno, generazione, NomeInfoPC(), lette.at(1)};
        const QList<QVariantList>& righe = lette.at(0);
        // The order build, firstrun, username, computer fits both statements below. The
        // placeholders go by position, so the two key values are put before these for the insert
        // and after them for the update.
        const QVariantList nuovi{a.Build, QDate::currentDate(), a.UserName.left(30), a.NomeComputer.left(30)};
        if (righe.isEmpty()) {
            QVariantList v{a.Sigla, anno};
            v << nuovi;
            return EseguiIstruzione(
                       QStringLiteral("insert into tbl_app_version (key1, anno, build, firstrun, username, "
                                      "computer) values (?, ?, ?, ?, ?, ?)"),
                       v) == 1;
        }
        const QVariantList& r = righe.first();
        build = r.value(0).toString();
        const int confronto = ConfrontaVersioni(a.Build, build);
        if (confronto == 1) return true;
        if (confronto == 2) {
            QVariantList v = nuovi;
            v << a.Sigla << anno;
            return EseguiIstruzione(
                       QStringLiteral("update tbl_app_version set build = ?, firstrun = ?, username = ?, "
                                      "computer = ? where key1 = ? and anno = ?"),
                       v) >= 1;
        }
        QStringList righeMsg;
        if (build.contains(QStringLiteral(".0.0"))) {
            righeMsg = {
                QStringLiteral(
                    "Attenzione: per un corretto funzionamento con le altre procedure già installate,"),
                QStringLiteral("è necessario aggiornare l'applicazione corrente alla versione: ") + build +
                    QStringLiteral(" o superiore"),
                QString(), QStringLiteral("Versione corrente: ") + a.Build};
        } else {
            righeMsg = {QStringLiteral("Attenzione: l'applicazione corrente ha una versione"),
                        QStringLiteral("precedente all'ultima installata."),
                        QString(),
                        QStringLiteral("Versione corrente: ") + a.Build,
                        QStringLiteral("Ultima versione installata: ") + build,
                        QString(),
                        QStringLiteral("Installata il: ") + DataToStr(r.value(1).toDate()),
                        QStringLiteral("Nome utente: ") + r.value(2).toString(),
                        QStringLiteral("Nome computer: ") + r.value(3).toString(),
                        QString(),
                        QStringLiteral("Aggiornare l'applicazione alla versione: ") + build +
                            QStringLiteral(" o superiore")};
        }
        ViewMessaggio(righeMsg);
        // An empty std::function throws when called, hence the test. The check still ends in
        // false, whatever the update search has done.
        if (CheckUpgradeVersione) CheckUpgradeVersione(1);
        return false;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("VerificaVersioneApplicazione"),
                              {QStringLiteral("Nome tabella: tbl_app_version"),
                               QStringLiteral("Sigla: ") + a.Sigla, QStringLiteral("Anno: ") + anno,
                               QStringLiteral("Build: ") + build});
        return false;
    }
}

TInfoHardware LeggiInfoHardware() {
    TInfoHardware h;
    // Without a graphical application object, as in a console program, the screens are not asked
    // and both sizes stay 0.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* s : QGuiApplication::screens()) {
            const QSize z = s->size();
            // Width and height are each the largest found, even on different screens: 2560x1080
            // beside 1920x1200 gives 2560 by 1200.
            h.Larghezza = std::max(h.Larghezza, z.width());
            h.Altezza = std::max(h.Altezza, z.height());
        }
    }
#ifdef Q_OS_UNIX
    const long pagine = sysconf(_SC_PHYS_PAGES);
    const long dimensione = sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 when it does not know a value, and memory then stays 0. Both factors are
    // widened before the product, which can pass 32 bits.
    if (pagine > 0 && dimensione > 0) h.Memoria = int64_t(pagine) * int64_t(dimensione);
#endif
    return h;
}

// Two answers in one: false means that the row could not be read, true with trovato false means
// that there is none. AggiornaInfoPC needs the difference, as it adds a row only in the second
// case.
bool LeggiInfoPC(const QString& nomeComputer, TRecordInfoPC& record, bool& trovato) {
    trovato = false;
    record = TRecordInfoPC{};
    if (!Connesso()) return false;
    try {
        const QList<QVariantList> righe = RigheInfoPC(nomeComputer);
        if (!righe.isEmpty()) {
            const QVariantList& r = righe.first();
            record = {r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                      r.value(3).toString(), r.value(4).toString(), r.value(5).toString()};
            trovato = true;
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("LeggiInfoPC"),
                              {QStringLiteral("Nome computer: ") + nomeComputer});
        return false;
    }
}

// Tries the update first and adds the row when no row was touched. One list of values serves both
// statements because key1 is the last placeholder in each.
bool ScriviInfoPC(const TRecordInfoPC& record) {
    if (!Connesso()) return false;
    try {
        const QVariantList valori{record.Indice,   record.Versione,   record.Info,
                                  record.Reserved, record.DataUltMod, record.Nome};
        if (EseguiIstruzione(
                QStringLiteral("update tbl_info_pc set key2 = ?, versione = ?, info = ?, reserved = ?, "
                               "ultmod = ? where key1 = ?"),
                valori) > 0)
            return true;
        return EseguiIstruzione(
                   QStringLiteral("insert into tbl_info_pc (key2, versione, info, reserved, ultmod, key1) "
                                  "values (?, ?, ?, ?, ?, ?)"),
                   valori) == 1;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ScriviInfoPC"),
                              {QStringLiteral("Nome computer: ") + record.Nome});
        return false;
    }
}

bool AggiornaInfoPC() {
    try {
        if (!Connesso() || !EsisteTabella(TBL_INFO_PC, false)) return false;
        const TInfoHardware h = LeggiInfoHardware();
        // Memory, width and height joined by "*", for example "8589934592*1920*1080". The text is
        // compared whole with the stored one, so a new format would make every stored row of
        // version "1" look changed.
        const QString info = QString::number(h.Memoria) + u'*' + QString::number(h.Larghezza) + u'*' +
                             QString::number(h.Altezza);
        const QString nome = NomeInfoPC();
        TRecordInfoPC r;
        bool trovato = false;
        if (!LeggiInfoPC(nome, r, trovato)) return false;
        const QString adesso = GetTimeStamp(QDateTime::currentDateTime(), true);
        if (trovato) {
            // Unchanged data is not written again, so ultmod keeps the moment of the last real
            // change. A row whose version is not "1" is left alone, and the answer is still true.
            if (r.Versione != QStringLiteral("1") || r.Info == info) return true;
            r.Info = info;
            r.DataUltMod = adesso;
        } else {
            // A new row takes the same time stamp as its index and as its last change; later
            // updates move only the second.
            r = {nome, adesso, QStringLiteral("1"), info, QString(), adesso};
        }
        return ScriviInfoPC(r);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaInfoPC"));
        return false;
    }
}

bool AggiornaInfoApplicazioni() {
    try {
        // Held until the function returns, so reading the file, changing it and writing it back
        // form one step for the programs that take the same semaphore.
        TSemaforo semaforo(QStringLiteral("Aggiornamento info applicazioni"));
        if (!semaforo.Preso()) return false;
        const QString file = PrgConf.Apps.FileName;
        std::unique_ptr<TMemIniFile> ini(OpenMemIniFile(file));
        if (!ini) return false;
        const TPrgConfAppInfo& a = PrgConf.AppInfo;
        const QString sezione = a.Titolo;
        const QString adesso = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        // FirstRun has to be read before the section is erased, or the date of the first run would
        // be lost at each start. When there is none yet, the present moment becomes the first run.
        const QString primo = ini->ReadString(sezione, QStringLiteral("FirstRun"), adesso);
        ini->EraseSection(sezione);
        ini->WriteString(sezione, QStringLiteral("Version"), QStringLiteral("1.0"));
        ini->WriteString(sezione, QStringLiteral("FirstRun"), primo);
        ini->WriteString(sezione, QStringLiteral("LastRun"), adesso);
        ini->WriteString(sezione, QStringLiteral("Sigla"), a.Sigla);
        ini->WriteString(sezione, QStringLiteral("FileSQ"), QFileInfo(PrgConf.NomeFileSQ).fileName());
        ini->WriteString(sezione, QStringLiteral("FileRes"), QFileInfo(PrgConf.NomeFileRes).fileName());
        ini->WriteString(sezione, QStringLiteral("FileFrd"),
                         QFileInfo(GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0)).fileName());
        ini->WriteString(sezione, QStringLiteral("LastUserName"), a.UserName);
        ini->WriteString(sezione, QStringLiteral("LibVer"), DataLibreria);
        ini->WriteString(sezione, QStringLiteral("ExeBuild"), a.Build);
        ini->WriteString(sezione, QStringLiteral("ExeName"), a.ExeName);
        ini->WriteBool(sezione, QStringLiteral("Chiusura"), PrgConf.GestioneVerificata);
        ini->WriteBool(sezione, QStringLiteral("Gruppo"), PrgConf.SelGruppo.Visibile);
        if (a.Sigla.compare(QStringLiteral("F24"), Qt::CaseInsensitive) == 0)
            ini->WriteString(sezione, QStringLiteral("FileDelegaF24"), GetNomeTabellaRes(85, 0));
        return UpdateMemIniFile(ini.get());
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaInfoApplicazioni"));
        return false;
    }
}

void AggiornaFileMenuApp() {
    try {
        const QString file = PrgConf.Apps.FileNameMenu;
        TSemaforo semaforo(QStringLiteral("Lettura file: ") + file);
        if (!semaforo.Preso()) return;
        QDate d;
        if (!StrToData(PrgConf.AppInfo.UltimaModifica, &d)) d = QDate();
        std::unique_ptr<TMemIniFile> ini(OpenMemIniFile(file));
        if (!ini) return;
        // The file is left as it is when it carries a valid date and this program's own date is
        // unknown or not later. A program one day older than the file changes nothing; one day
        // newer, it rewrites everything, so an older program does not bring back an older menu.
        QDate scritta;
        if (StrToData(ini->ReadString(QStringLiteral("$Globale"), QStringLiteral("DataUltModExe"), QString()),
                      &scritta) &&
            scritta.isValid() && (!d.isValid() || scritta >= d))
            return;
        // The whole file is made anew from the two tables, so groups and programs no longer listed
        // disappear from it.
        ini->Clear();
        ini->WriteString(QStringLiteral("$Globale"), QStringLiteral("DataUltModExe"), DataToStr(d));
        ini->WriteString(QStringLiteral("$Globale"), QStringLiteral("ExeName"), PrgConf.AppInfo.ExeName);
        for (const TGruppoMenu& g : GruppiMenu())
            for (size_t i = 0; i < g.Sigle.size(); ++i)
                ini->WriteString(QLatin1String(g.Nome), QString::number(i + 1), QLatin1String(g.Sigle[i]));
        for (const TRigaSuite& r : TabellaSuite) {
            ini->WriteString(QLatin1String(r.Sigla), QStringLiteral("Descr"),
                             QString::fromLatin1(r.Descrizione));
            ini->WriteString(QLatin1String(r.Sigla), QStringLiteral("ExeName"),
                             QString::fromLatin1(r.NomeFile));
        }
        UpdateMemIniFile(ini.get());
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaFileMenuApp"));
    }
}

QDateTime GetDataUltimaModifica(const QString& nomeFile) {
    const QFileInfo fi(nomeFile);
    if (!fi.exists()) {
        SegnalaErrore(1, {QStringLiteral("Nome file: ") + nomeFile}, QStringLiteral("GetDataUltimaModifica"));
        return QDateTime();
    }
    return fi.lastModified();
}

QString GetNomeFileDaURL(const QString& url) {
    // A text that ends with "/" gives an empty name, and what follows the name stays:
    // "a/b.zip?x=1" gives "b.zip?x=1".
    const qsizetype p = url.lastIndexOf(u'/');
    return p < 0 ? url : url.mid(p + 1);
}
