/*
 * Reads and writes single rows found by key1: descriptive texts in the trace table, and taxpayer
 * rows in the tables of other definitions. The functions that run SQL here first turn a definition
 * id into a table name, then check the connection, then run the statement with its values bound.
 * An exception from such a statement is reported with the key involved and becomes a plain return
 * value, so callers must judge by the result. Deletion also holds a lock on the taxpayer's code
 * around its statement. The rest derives ids, codes and file paths without touching the database.
 */
#include "database/LibTraceLog.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibLockUtils.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <QRandomGenerator>

namespace {

// The pointer is tested first, so a UniDB not yet created counts as not connected instead of being
// dereferenced.
bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// The digits are drawn at random and no table is consulted: prefix "TE" gives nine characters,
// such as "TE4071352".
QString GeneraId(const QString& prefisso) {
    QString s = prefisso;
    QRandomGenerator* g = QRandomGenerator::global();
    for (int i = 0; i < 7; ++i)
        s += QChar(u'0' + char16_t(g->bounded(9)));
    return s;
}

} // namespace

// Keeps what precedes the first underscore: "ABC_2_1" gives "ABC", a key without one comes back
// whole, and a leading underscore gives an empty string.
QString GetCodFiscDaKey1(const QString& key1) {
    const qsizetype p = key1.indexOf(u'_');
    return p < 0 ? key1 : key1.left(p);
}

bool ScriviTraceLog(const QString& identificativo, const QString& testo) {
    const QString tabella = GetNomeTabellaRes(ID_RES_TRACE, 0);
    if (tabella.isEmpty() || !Connesso()) return false;
    try {
        // One statement per case keeps the row single even when two
        // workstations write the same key at once: the update wins when the
        // row exists, the insert only when it does not.
        if (EseguiIstruzione(QStringLiteral("update ") + tabella +
                                 QStringLiteral(" set descriz = ? where key1 = ?"),
                             {testo, identificativo}) > 0)
            return true;
        // Reached only when the update touched no row; success here means exactly one row
        // inserted.
        return EseguiIstruzione(QStringLiteral("insert into ") + tabella +
                                    QStringLiteral(" (key1, descriz) values (?, ?)"),
                                {identificativo, testo}) == 1;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ScriviTraceLog"),
                              {QStringLiteral("Identificativo: ") + identificativo});
        return false;
    }
}

// An empty result is ambiguous: it stands for a missing row, an empty text, no table, no
// connection or a failed read.
QString LeggiTraceLog(const QString& identificativo) {
    const QString tabella = GetNomeTabellaRes(ID_RES_TRACE, 0);
    if (tabella.isEmpty() || !Connesso()) return QString();
    try {
        const auto r = SelezionaRighe(QStringLiteral("select descriz from ") + tabella +
                                          QStringLiteral(" where key1 = ?"),
                                      {identificativo});
        return r.isEmpty() ? QString() : r.first().value(0).toString();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("LeggiTraceLog"),
                              {QStringLiteral("Identificativo: ") + identificativo});
        return QString();
    }
}

bool EsisteTraceLog(const QString& identificativo) {
    const QString tabella = GetNomeTabellaRes(ID_RES_TRACE, 0);
    if (tabella.isEmpty() || !Connesso()) return false;
    // Built outside the try so that the handler can still report the statement.
    const QString sql = QStringLiteral("select 1 from ") + tabella + QStringLiteral(" where key1 = ?");
    try {
        return !SelezionaRighe(sql, {identificativo}).isEmpty();
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("EsisteTraceLog"),
            {QStringLiteral("Identificativo: ") + identificativo, QStringLiteral("SQL : ") + sql});
        return false;
    }
}

// True only when at least one row was deleted, so a taxpayer who was not there gives false, as
// does a refused lock. Only the table of the configured selector is touched.
bool CancellaDichiarante(const QString& codiceFiscale) {
    if (!StartLock(codiceFiscale, ltKey,
                   QStringLiteral("Cancellazione dichiarante in corso (") + codiceFiscale +
                       QStringLiteral(")"),
                   true))
        return false;
    bool ok = false;
    const QString tabella =
        EsisteIdRes(PrgConf.SelDich.IdRes) ? GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0) : QString();
    if (!tabella.isEmpty() && Connesso()) {
        // The exception must be absorbed here: if it left the function, EndLock below would be
        // skipped and the lock would stay held.
        try {
            ok =
                EseguiIstruzione(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key1 = ?"),
                                 {codiceFiscale}) > 0;
        } catch (...) {
            SegnalaEccezioneRighe(
                QStringLiteral("CancellaDichiarante"),
                {QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("CodFisc: ") + codiceFiscale});
            ok = false;
        }
    }
    EndLock(codiceFiscale, ltKey);
    return ok;
}

// Folds three outcomes into two: false also covers NonLetto, so it does not prove the row is
// absent. Call CercaDichiaranteInRes where that difference matters.
bool EsisteDichiaranteInRes(const QString& codiceFiscale, int idRes) {
    return CercaDichiaranteInRes(codiceFiscale, idRes) == TEsitoRicerca::Trovato;
}

TEsitoRicerca CercaDichiaranteInRes(const QString& codiceFiscale, int idRes) {
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    // Tested before the connection, so a definition without a table gives Mancante even when
    // disconnected; NonLetto is kept for reads that could not be done.
    if (tabella.isEmpty()) return TEsitoRicerca::Mancante;
    if (!Connesso()) return TEsitoRicerca::NonLetto;
    try {
        return SelezionaRighe(QStringLiteral("select 1 from ") + tabella + QStringLiteral(" where key1 = ?"),
                              {codiceFiscale})
                       .isEmpty()
                   ? TEsitoRicerca::Mancante
                   : TEsitoRicerca::Trovato;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("EsisteDichiaranteInRes"),
                              {QStringLiteral("IdRes: ") + QString::number(idRes),
                               QStringLiteral("CodFisc: ") + codiceFiscale});
        return TEsitoRicerca::NonLetto;
    }
}

// Writes, despite its name: valori go into the fields of nomeCampi by position, so two names with
// one value are refused before any query.
bool GetValoriCampiAnagrafica(const QString& codiceFiscale, const QStringList& nomeCampi,
                              const QVariantList& valori) {
    const QString tabella = GetNomeTabellaRes(0, 0);
    if (tabella.isEmpty() || nomeCampi.size() != valori.size()) return false;
    // Only an existing registry row is changed: a missing one is a failure, not a success.
    if (!EsisteDichiaranteInRes(codiceFiscale, 0)) return false;
    return SetValoreCampo(tabella, {QStringLiteral("key1")}, {codiceFiscale}, nomeCampi, valori, smModifica,
                          true);
}

// Ids 1 to 99 give false, 0 and 100 upwards give true; a negative id also gives false.
bool IsIdResFuoriQuadri(int idRes) {
    return idRes == 0 || idRes >= 100;
}

QString GeneraIdTerreno() {
    return GeneraId(QStringLiteral("TE"));
}

QString GeneraIdFabbricato() {
    return GeneraId(QStringLiteral("FB"));
}

QString GetFileIstruzioniPdf(uint8_t indice) {
    // Must precede the array access: index 0 is refused, and with five entries only 1 to 4 pass.
    if (indice == 0 || indice >= FileIstruzioniPdf.size()) return QString();
    // No separator is inserted, so the configured directory must end with its own.
    return PrgConf.Dirs.PdfManuali + QString::fromLatin1(FileIstruzioniPdf[indice]);
}

QString GetFileModelloPdf(uint8_t) {
    return QString();
}

void NessunaAzione() {
}

void ProceduraVuota(const QStringList&) {
}
