/*
 * Turns one company's sheet into INI text and back, and finds which file in PrgConf.Dirs.Extra
 * belongs to that company. A caller first gets the path from NomeFileSocieta, which opens the
 * candidate files that exist to see whose code they hold, and then passes it to LeggiFileSocieta
 * or ScriviFileSocieta. Reading and writing share the section and key constants and ChiaveCella,
 * so the two sides must change together. Reading replaces missing keys with defaults and forces
 * the numeric choices into range; writing reports a failure and answers false.
 */
#include "mainwindow/LibDatiSocieta.h"

#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// These texts are the file format: existing sheets and the family's other programs use them as
// they stand, so a changed section or key would make the stored value read as missing.
const QString SezGenerale = QStringLiteral("GENERALE");
const QString SezRea = QStringLiteral("REA");
const QString SezRegistro = QStringLiteral("REGISTRO IMPRESE");
const QString SezTipoAzienda = QStringLiteral("TIPO AZIENDA");
const QString SezAzioni = QStringLiteral("AZIONI");
const QString SezTipoAmm = QStringLiteral("TIPO AMMINISTRAZIONE");
const QString SezPresidente = QStringLiteral("PRESIDENTE");
const QString SezDelegato = QStringLiteral("DELEGATO");
const QString SezConsiglieri = QStringLiteral("CONSIGLIERI");
const QString SezPresidenteCS = QStringLiteral("PRESIDENTE CS");
const QString SezSindaciEffettivi = QStringLiteral("SINDACI EFFETTIVI");
const QString SezSindaciSupplenti = QStringLiteral("SINDACI SUPPLENTI");
const QString SezControllo = QStringLiteral("CONTROLLO CONTABILE");
const QString Scadenza = QStringLiteral("SCADENZA");
const QString Tipo = QStringLiteral("TIPO");
const QString RowCount = QStringLiteral("ROWCOUNT");
// Default of the governance, administration and board dates when their key is absent; the term of
// the audit falls back to an empty text instead.
const QString DataVuota = QStringLiteral("01/01/1900");

// A stem longer than this is cut: with the folder, the code and ".soc" the
// path stays well within what file systems take.
constexpr int LunghezzaMassimaRadice = 150;
// The sheets one code may take under one stem when the earlier names belong
// to other companies.
constexpr int MassimoSchedeOmonime = 20;

// Adds a separator only where the folder lacks one. An empty folder stays empty, so the names
// built on it are relative and not rooted at "/".
QString Cartella() {
    QString c = PrgConf.Dirs.Extra;
    if (!c.isEmpty() && !c.endsWith(u'/') && !c.endsWith(u'\\')) c += u'/';
    return c;
}

// ROWCOUNT includes the header: a stored 3 gives two codes, read from CF*C1*R1* and CF*C1*R2* into
// Codici[0] and Codici[1]. A missing count, or one below 1, becomes 1 and leaves the list empty.
void LeggiPersone(const TMemIniFile& ini, const QString& sezione, TGrigliaPersone& g) {
    g.Dimensiona(std::max(1, ini.ReadInteger(sezione, RowCount, 1)));
    for (int r = 1; r < g.RowCount; ++r)
        g.Codici[r - 1] = ini.ReadString(sezione, QStringLiteral("CF*") + ChiaveCella(1, r), QString());
}

// Writes the layout LeggiPersone expects. value() answers an empty text past the end of Codici, so
// a list shorter than RowCount - 1 still gets a key for each row.
void ScriviPersone(TMemIniFile& ini, const QString& sezione, const TGrigliaPersone& g) {
    ini.WriteInteger(sezione, RowCount, g.RowCount);
    for (int r = 1; r < g.RowCount; ++r)
        ini.WriteString(sezione, QStringLiteral("CF*") + ChiaveCella(1, r), g.Codici.value(r - 1));
}

} // namespace

// Cuts or pads at the end, so the codes that still fit keep their row. Dimensiona(4) on two codes
// keeps both and adds an empty third; a count below 1 is taken as 1, the header alone.
void TGrigliaPersone::Dimensiona(int rowCount) {
    RowCount = std::max(1, rowCount);
    while (Codici.size() > RowCount - 1)
        Codici.removeLast();
    while (Codici.size() < RowCount - 1)
        Codici << QString();
}

QString ChiaveCella(int colonna, int riga) {
    return QStringLiteral("C%1*R%2*").arg(colonna).arg(riga);
}

// The dots go first, so "ROSSI S.R.L." and "ROSSI SRL" lead to the same stem.
QString RadiceFileSocieta(const QString& denominazione) {
    return NomeFileDaTesto(QString(denominazione).remove(u'.'), LunghezzaMassimaRadice);
}

QString NomeFileSocieta(const QString& denominazione, const QString& codice) {
    const QString radice = RadiceFileSocieta(denominazione);
    if (radice.isEmpty()) return QString();
    const QString suoCodice = codice.trimmed();
    // The code a sheet holds: a sheet is only ever taken for the company it
    // names, since another company's name may read as this one's stem, or
    // as its stem and code ("ROSSI SRL_22222222222").
    const auto titolare = [](const QString& file) {
        TMemIniFile ini(file);
        ini.CaricaFile();
        return ini.ReadString(SezGenerale, QStringLiteral("CF"), QString()).trimmed();
    };
    // The order is the order of preference. For ROSSI SRL with the code 22222222222 it is ROSSI
    // SRL.soc, ROSSI SRL_22222222222.soc, then the same with _2 up to _20, 21 names in all;
    // without a usable code only the first is tried.
    QStringList candidati{Cartella() + radice + QStringLiteral(".soc")};
    if (!RadiceFileSocieta(suoCodice).isEmpty()) {
        const QString propria = Cartella() + radice + u'_' + RadiceFileSocieta(suoCodice);
        candidati << propria + QStringLiteral(".soc");
        for (int n = 2; n <= MassimoSchedeOmonime; ++n)
            candidati << propria + u'_' + QString::number(n) + QStringLiteral(".soc");
    }
    QString libero;
    QString senzaCodice;
    // The scan goes on past the first free name, because a later candidate may already hold this
    // company's code and that match wins at once. Stopping early would start a second sheet for
    // the same company.
    for (const QString& file : candidati) {
        if (!QFileInfo::exists(file)) {
            if (libero.isEmpty()) libero = file;
            continue;
        }
        const QString suo = titolare(file);
        if (!suoCodice.isEmpty() && suo.compare(suoCodice, Qt::CaseInsensitive) == 0) return file;
        // A sheet written without a code (by another program of the family)
        // is the company's whose name it bears.
        if (suo.isEmpty() && file == candidati.first()) senzaCodice = file;
    }
    // With no sheet under its code, the company gets the codeless sheet of its name before a free
    // name. If every candidate belongs to someone else, libero is still empty and so is the
    // answer.
    return senzaCodice.isEmpty() ? libero : senzaCodice;
}

TDatiSocieta LeggiFileSocieta(const QString& nomeFile, bool* trovato) {
    TDatiSocieta d;
    TMemIniFile ini(nomeFile);
    // For an absent file nothing is loaded, and the reads below then return their defaults.
    const bool presente = QFileInfo::exists(nomeFile) && ini.CaricaFile();
    if (trovato) *trovato = presente;
    d.DataUpdate = ini.ReadString(SezGenerale, QStringLiteral("DATA UPDATE"), QString());
    d.CF = ini.ReadString(SezGenerale, QStringLiteral("CF"), QString());
    d.SedeRea = ini.ReadString(SezRea, QStringLiteral("SEDE"), QString());
    d.NumeroRea = ini.ReadString(SezRea, QStringLiteral("NUMERO"), QString());
    d.RegImprese = ini.ReadString(SezRegistro, QStringLiteral("IMPRESE"), QString());
    d.RegImpreseNumero = ini.ReadString(SezRegistro, QStringLiteral("NUMERO"), QString());
    // A kind out of range is pulled to the nearest valid one, so 7 becomes 3. It must be known
    // before the shares are read, since RigheAzioni() depends on it: nine data rows for 0, one
    // otherwise.
    d.TipoSocieta = std::clamp(ini.ReadInteger(SezTipoAzienda, Tipo, 0), 0, 3);
    d.Unipersonale = ini.ReadBool(SezTipoAzienda, QStringLiteral("UNIPERSONALE"), false);
    d.Governance = ini.ReadString(SezTipoAzienda, QStringLiteral("GOVERNANCE"), DataVuota);
    d.Azioni.assign(size_t(d.RigheAzioni() - 1), QStringList{QString(), QString(), QString()});
    for (int r = 1; r < d.RigheAzioni(); ++r)
        for (int c = 1; c <= 3; ++c)
            d.Azioni[size_t(r - 1)][c - 1] =
                ini.ReadString(SezAzioni, QStringLiteral("AZIONI*") + ChiaveCella(c, r), QString());
    d.TipoAmministrazione = std::clamp(ini.ReadInteger(SezTipoAmm, Tipo, 1), 0, 2);
    d.ScadenzaAmministrazione = ini.ReadString(SezTipoAmm, Scadenza, DataVuota);
    LeggiPersone(ini, SezPresidente, d.Presidente);
    LeggiPersone(ini, SezDelegato, d.Delegati);
    LeggiPersone(ini, SezConsiglieri, d.Consiglieri);
    LeggiPersone(ini, SezPresidenteCS, d.PresidenteCS);
    d.ScadenzaCS = ini.ReadString(SezPresidenteCS, Scadenza, DataVuota);
    LeggiPersone(ini, SezSindaciEffettivi, d.SindaciEffettivi);
    LeggiPersone(ini, SezSindaciSupplenti, d.SindaciSupplenti);
    LeggiPersone(ini, SezControllo, d.ControlloContabile);
    // Here -1 stays possible, unlike for the two kinds above, because a sheet may leave the
    // auditor unchosen.
    d.TipoControllo = std::clamp(ini.ReadInteger(SezControllo, Tipo, -1), -1, 2);
    d.ScadenzaControllo = ini.ReadString(SezControllo, Scadenza, QString());
    return d;
}

bool ScriviFileSocieta(TDatiSocieta& d, const QString& nomeFile) {
    try {
        if (nomeFile.isEmpty()) return false;
        QDir().mkpath(QFileInfo(nomeFile).absolutePath());
        // The time is put into the caller's object too, and stays there even when the write fails.
        d.DataUpdate = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        // The old file is not loaded first, so entries it has beyond the keys below are not
        // carried over.
        TMemIniFile ini(nomeFile);
        ini.WriteString(SezGenerale, QStringLiteral("DATA UPDATE"), d.DataUpdate);
        ini.WriteString(SezGenerale, QStringLiteral("CF"), d.CF);
        ini.WriteString(SezRea, QStringLiteral("SEDE"), d.SedeRea);
        ini.WriteString(SezRea, QStringLiteral("NUMERO"), d.NumeroRea);
        ini.WriteString(SezRegistro, QStringLiteral("IMPRESE"), d.RegImprese);
        ini.WriteString(SezRegistro, QStringLiteral("NUMERO"), d.RegImpreseNumero);
        ini.WriteInteger(SezTipoAzienda, Tipo, d.TipoSocieta);
        ini.WriteBool(SezTipoAzienda, QStringLiteral("UNIPERSONALE"), d.Unipersonale);
        ini.WriteString(SezTipoAzienda, QStringLiteral("GOVERNANCE"), d.Governance);
        for (int r = 1; r < d.RigheAzioni(); ++r)
            for (int c = 1; c <= 3; ++c) {
                // Azioni may hold fewer rows or cells than the kind of company calls for; the
                // missing ones are written empty, so the file has the full grid.
                const QStringList riga =
                    r - 1 < int(d.Azioni.size()) ? d.Azioni[size_t(r - 1)] : QStringList();
                ini.WriteString(SezAzioni, QStringLiteral("AZIONI*") + ChiaveCella(c, r), riga.value(c - 1));
            }
        ini.WriteInteger(SezTipoAmm, Tipo, d.TipoAmministrazione);
        ini.WriteString(SezTipoAmm, Scadenza, d.ScadenzaAmministrazione);
        ScriviPersone(ini, SezPresidente, d.Presidente);
        ScriviPersone(ini, SezDelegato, d.Delegati);
        ScriviPersone(ini, SezConsiglieri, d.Consiglieri);
        ScriviPersone(ini, SezPresidenteCS, d.PresidenteCS);
        ini.WriteString(SezPresidenteCS, Scadenza, d.ScadenzaCS);
        ScriviPersone(ini, SezSindaciEffettivi, d.SindaciEffettivi);
        ScriviPersone(ini, SezSindaciSupplenti, d.SindaciSupplenti);
        ScriviPersone(ini, SezControllo, d.ControlloContabile);
        ini.WriteInteger(SezControllo, Tipo, d.TipoControllo);
        ini.WriteString(SezControllo, Scadenza, d.ScadenzaControllo);
        QString errore;
        // A failed write is reported with its message, and an exception takes the catch below;
        // either way the caller has only the bool to check.
        if (!ini.UpdateFile(&errore)) {
            SegnalaEccezioneRighe(QStringLiteral("SalvaFileSocieta"),
                                  {QStringLiteral("Nome file: ") + nomeFile, errore});
            return false;
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SalvaFileSocieta"), {QStringLiteral("Nome file: ") + nomeFile});
        return false;
    }
}
