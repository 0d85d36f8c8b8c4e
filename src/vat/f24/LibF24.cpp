/*
 * Gives the rest of the program its access to the F24 archive: table names, number text, front
 * records, checks on forms and tax codes, credit uses and the note that instalments must be
 * recalculated. Table names are looked up in FILE_INF_F24 and cached by NomeTabellaF24; functions
 * that cannot go on without a table use the raising variant inside their own try, so a missing
 * definition is reported the same way as a database error. Two functions only build a statement
 * with its values, so that a caller can run it itself, while Esiste_FRD and RicalcoloRateF24 build
 * and run it in one call.
 */
#include "vat/f24/LibF24.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBRecord.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBUtils.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskInterfaccia.h"
#include "widgets/LibDBGridForm.h"

#include <QDate>
#include <QHash>

namespace {

// Only an empty key stands for the current declaration; a key made of spaces counts as given.
QString ChiaveOCorrente(const QString& chiave) {
    return chiave.isEmpty() ? PrgConf.CurrDich.CodFiscEsteso : chiave;
}

// Always two decimals and no thousands separator: 1234.5 gives "1234,50".
QString DueDecimali(double valore) {
    return QString::number(valore, 'f', 2).replace(u'.', u',');
}

} // namespace

// 1200 gives "1200", 12.5 gives "12,5" and 12.34 gives "12,34".
QString FormatoNumeroF24(double valore) {
    // Fixed notation whatever the size (a credit of 10^15 euros is no
    // "1e+15"), cents only when there are any.
    QString testo = QString::number(valore, 'f', 2);
    // The test for ".00" must come first: a whole amount also ends in "0", and dropping just that
    // one would turn "1200.00" into "1200.0".
    if (testo.endsWith(QLatin1String(".00")))
        testo.chop(3);
    else if (testo.endsWith(u'0'))
        testo.chop(1);
    // The comma goes in last because the test above looks for the point.
    return testo.replace(u'.', u',');
}

QString NomeTabellaF24(int idRes) {
    // The outside definition file is read, and the table looked for, once per
    // data database: a hand-over names its tables a dozen times.
    static QHash<QString, QString> nomi;
    // The database name is part of the cache key, so after a change of data database the names are
    // looked up afresh instead of being carried over.
    const QString database = UniDB ? UniDB->GetNomeDatabase() : QString();
    const QString chiave = database + u'|' + QString::number(idRes);
    const auto trovato = nomi.constFind(chiave);
    if (trovato != nomi.constEnd()) return *trovato;
    const QString nome = GetNomeTabellaRes(idRes, 0, FILE_INF_F24);
    // An empty result is not kept, so definitions or tables that turn up later are found at the
    // next call without a restart. Without a database nothing is kept either.
    if (!nome.isEmpty() && !database.isEmpty()) nomi.insert(chiave, nome);
    return nome;
}

// For callers that would otherwise build SQL around an empty name. The message carries the asking
// function and the table number, so call it inside a try.
QString NomeTabellaF24Obbligatoria(int idRes, const QString& nomeFunzione) {
    const QString nome = NomeTabellaF24(idRes);
    if (nome.isEmpty())
        GeneraEccezioneRighe(
            {QStringLiteral("NTable = \"\" in ") + nomeFunzione,
             QStringLiteral("Tabella ") + QString::number(idRes) + QStringLiteral(" di ") + FILE_INF_F24},
            nomeFunzione);
    return nome;
}

// Builds the statement without running it. False means that the caller must take the step-by-step
// way, and then sql and valori are left as they came. A front table without a name raises an
// exception instead.
bool IstruzioneFrontespizioF24(const QString& chiave, QString& sql, QVariantList& valori) {
    const QString tabella = NomeTabellaF24Obbligatoria(ID_F24_FRONTESPIZIO, QStringLiteral("Esiste_FRD"));
    // One statement adds the record when it is missing, with the names the
    // registry has (none when it has no card). A registry table that is not
    // there goes the long way, which reports it.
    const QString anagrafica = GetNomeTabellaRes(0, 0);
    // The condition makes the statement repeatable: a front record already there is left alone,
    // names included.
    const QString manca =
        QStringLiteral(" where not exists (select 1 from ") + tabella + QStringLiteral(" where key1 = ?)");
    // With no registry table defined, the record is added with null names. The key is bound twice,
    // once for the new row and once for the existence test.
    if (anagrafica.isEmpty()) {
        sql = QStringLiteral("insert into ") + tabella +
              QStringLiteral(" (key1, cognome, nome) select ?, null, null") + manca;
        valori = {chiave, chiave};
        return true;
    }
    if (!UniDB || !UniDB->Connesso() || !UniDB->InfoTabella(anagrafica)) return false;
    // The registry is searched by the code taken out of the archive key, not by the whole key.
    const QString cf = GetCodFiscDaKey1(chiave);
    // The names come from subqueries, which yield null when there is no card, so the row is still
    // added. Selecting straight from the registry would add nothing in that case.
    sql = QStringLiteral("insert into ") + tabella +
          QStringLiteral(" (key1, cognome, nome) select ?, (select cogn_rag_s from ") + anagrafica +
          QStringLiteral(" where key1 = ? limit 1), (select nome from ") + anagrafica +
          QStringLiteral(" where key1 = ? limit 1)") + manca;
    // The order follows the placeholders from left to right: new key, code for the surname, code
    // for the name, key for the existence test.
    valori = {chiave, cf, cf, chiave};
    return true;
}

// True means that the front record is there, whether it was found or just added; false comes after
// the error has been reported.
bool Esiste_FRD(const QString& chiave) {
    const QString funzione = QStringLiteral("Esiste_FRD");
    try {
        const QString tabella = NomeTabellaF24Obbligatoria(ID_F24_FRONTESPIZIO, funzione);
        QString sql;
        QVariantList valori;
        if (IstruzioneFrontespizioF24(chiave, sql, valori)) {
            EseguiIstruzione(sql, valori);
            return true;
        }
        // The insert further down has no existence condition of its own, so an existing record has
        // to be ruled out here.
        if (!SelezionaRighe(QStringLiteral("select key1 from ") + tabella + QStringLiteral(" where key1 = ?"),
                            {chiave})
                 .isEmpty())
            return true;
        // Read without the registry card's own notice: a hand-over may be
        // running, and a code the registry does not know simply gets a front
        // record with its key only.
        QString cognome, nome;
        const QString registro = GetNomeTabellaRes(0, 0);
        if (!registro.isEmpty()) {
            const auto r = SelezionaRighe(QStringLiteral("select cogn_rag_s, nome from ") + registro +
                                              QStringLiteral(" where key1 = ?"),
                                          {GetCodFiscDaKey1(chiave)});
            // An unknown code gives no rows; value() then returns defaults and both names stay
            // empty instead of reading past the end.
            cognome = r.value(0).value(0).toString();
            nome = r.value(0).value(1).toString();
        }
        EseguiIstruzione(QStringLiteral("insert into ") + tabella +
                             QStringLiteral(" (key1, cognome, nome) values (?, ?, ?)"),
                         {chiave, cognome, nome});
        return true;
    } catch (...) {
        SegnalaEccezione(funzione, QStringLiteral("Key1: ") + chiave);
        return false;
    }
}

// A blank identifier is never blocked and costs no query. A failed read is reported and also gives
// false, so false alone does not prove that the form was found open.
bool Check_F24byID_Bloccato(const QString& identificativo, const QString& chiave) {
    if (identificativo.trimmed().isEmpty()) return false;
    const QString funzione = QStringLiteral("Check_F24byID_Bloccato");
    try {
        const QString tabella = NomeTabellaF24Obbligatoria(ID_F24_DELEGHE, funzione);
        // A form of the current month is still open; one of an earlier month is not.
        const QDate oggi = QDate::currentDate();
        // The limit is the first day of this month, and the comparison is strict: on 15 March a
        // form dated 28 February is blocked, one dated 1 March is not, unless storico is 'X'.
        const QDate inizioMese(oggi.year(), oggi.month(), 1);
        const auto righe = SelezionaRighe(
            QStringLiteral("select count(*) from ") + tabella +
                QStringLiteral(" where key1 = ? and identif = ? and (storico = 'X' or mese < ?)"),
            {ChiaveOCorrente(chiave), identificativo, inizioMese});
        return !righe.isEmpty() && righe.first().value(0).toInt() > 0;
    } catch (...) {
        SegnalaEccezione(funzione, QStringLiteral("Identificativo: ") + identificativo);
        return false;
    }
}

// The results are cleared before anything else, so after false they hold empty texts and 0, not
// values of an earlier code. False covers both an unknown code, without a message, and an error,
// which is reported.
bool Get_CT_versamenti(const QString& tributo, QString& sezione, QString& formatRat, double& minimo) {
    sezione.clear();
    formatRat.clear();
    minimo = 0;
    const QString funzione = QStringLiteral("Get_CT_versamenti");
    try {
        const QString tabella = NomeTabellaF24Obbligatoria(ID_F24_TRIBUTI, funzione);
        const auto righe = SelezionaRighe(QStringLiteral("select sezione, format_rat, minimo from ") +
                                              tabella + QStringLiteral(" where key1 = ?"),
                                          {tributo});
        if (righe.isEmpty()) return false;
        sezione = righe.first().value(0).toString();
        formatRat = righe.first().value(1).toString();
        minimo = righe.first().value(2).toDouble();
        return true;
    } catch (...) {
        SegnalaEccezione(funzione, QStringLiteral("Tributo: ") + tributo);
        return false;
    }
}

// Deletes the uses tied to one identifier under a table lock, then has the key's remaining rows
// compacted. Rows with storico filled in are kept.
bool RimuovoUtilizzoCrediti_byID(const QString& identificativo, const QString& chiave) {
    const QString funzione = QStringLiteral("RimuovoUtilizzoCrediti_byID");
    const QString key1 = ChiaveOCorrente(chiave);
    try {
        const QString tabella = NomeTabellaF24Obbligatoria(ID_F24_UTILIZZI, funzione);
        // Without the lock nothing is deleted and the caller gets false.
        if (!LockNomeTabella(tabella, QStringLiteral("Elimina Utilizzo Crediti"), false)) return false;
        try {
            EseguiIstruzione(
                QStringLiteral("delete from ") + tabella +
                    QStringLiteral(" where key1 = ? and id_unico = ? and coalesce(storico, '') = ''"),
                {key1, identificativo});
        } catch (...) {
            // The lock must be released on this path too, or the table would stay locked after a
            // failed delete. Rethrowing leaves the report to the outer handler.
            UnlockNomeTabella(tabella);
            throw;
        }
        UnlockNomeTabella(tabella);
        // The result is that of the compaction, so false may also come back after the rows have
        // already been deleted.
        return RicompattaElementi(tabella, key1);
    } catch (...) {
        SegnalaEccezione(funzione, QStringLiteral("Identificativo: ") + identificativo);
        return false;
    }
}

// Returns an empty statement when the trace table has no name; callers must test for that before
// running it. The ".SFF" suffix is part of the note's key, and the existence test uses the same
// key, so repeated requests leave a single note.
QPair<QString, QVariantList> IstruzioneNotaRicalcoloRate(const QString& chiave) {
    const QString id = chiave + QStringLiteral(".SFF");
    const QString tabella = GetNomeTabellaRes(ID_RES_TRACE, 0);
    if (tabella.isEmpty()) return {};
    // The note is written once, by one statement that adds it when it is missing.
    return {QStringLiteral("insert into ") + tabella +
                QStringLiteral(" (key1, descriz) select ?, ? where not exists (select 1 from ") + tabella +
                QStringLiteral(" where key1 = ?)"),
            {id, QStringLiteral("Devo effettuare ricalcolo Rate in F24"), id}};
}

// Only records that a recalculation is due; no instalment is computed here. Without a trace table
// or a connection it does nothing, and a failed write is reported but not passed on to the caller.
void RicalcoloRateF24(const QString& chiave) {
    const auto nota = IstruzioneNotaRicalcoloRate(chiave);
    if (nota.first.isEmpty() || !UniDB || !UniDB->Connesso()) return;
    try {
        EseguiIstruzione(nota.first, nota.second);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ScriviTraceLog"),
                              {QStringLiteral("Identificativo: ") + chiave + QStringLiteral(".SFF")});
    }
}

void AvvisoFlagRateazione() {
    ViewMessaggio({QStringLiteral("Non è stato inserito il campo FLAG RATEAZIONE!!")},
                  QStringLiteral("ver. 13.4.9"), tmErrore);
}

// Lets the user pick an instalment plan and copies it into the mask. An id of 0 means that the
// caller does not want that field. False, with the mask untouched, when the query fails or the
// choice is not confirmed.
bool SelezionaRateF24(const QString& nomeTabella, int idCodice, int idDescrizione, int idNumeroRate) {
    // The text goes through the program's quote conversion: the empty text is bound.
    TQueryGuardia q(EseguiQuery(QStringLiteral("select key1, descrizion, numerorate from ") + nomeTabella +
                                    QStringLiteral(" where coalesce(usointerno, ?) = ? order by key1"),
                                QVariantList{QStringLiteral(""), QStringLiteral("")}, false, QString(),
                                true));
    if (!q) return false;
    if (!ViewDBGridForm(q.Get(),
                        {QStringLiteral("key1"), QStringLiteral("descrizion"), QStringLiteral("numerorate")},
                        {}, QStringLiteral("Seleziona rate"), QStringLiteral("key1"), QString(), -1,
                        QString(), QString(), false))
        return false;
    // The values are read from the same query the grid was given, so the guard has to keep it open
    // until the last field is copied.
    if (idCodice) SetMaskObjAsString(idCodice, q->FieldByName(QStringLiteral("key1"))->AsString(), 1);
    if (idDescrizione)
        SetMaskObjAsString(idDescrizione, q->FieldByName(QStringLiteral("descrizion"))->AsString(), 1);
    if (idNumeroRate)
        SetMaskObjAsInteger(idNumeroRate, q->FieldByName(QStringLiteral("numerorate"))->AsInteger(), 1);
    return true;
}

// Adds up how much of one credit, given by taxpayer, tax code and year, has been used. The result
// is 0 when nothing was used, when a table has no name and when the read fails; only the failure
// is reported.
double RiepilogoTributoF24(const QString& chiave, const QString& tributo, int anno) {
    const QString crediti = NomeTabellaF24(ID_F24_CREDITI);
    const QString utilizzi = NomeTabellaF24(ID_F24_UTILIZZI);
    const QString deleghe = NomeTabellaF24(ID_F24_DELEGHE);
    if (crediti.isEmpty() || utilizzi.isEmpty() || deleghe.isEmpty()) return 0;
    const QString funzione = QStringLiteral("RiepilogoTributoF24");
    try {
        // The year is bound as text. The three values serve both queries, which share the same
        // condition and so the same placeholder order.
        const QVariantList valori{chiave, tributo, QString::number(anno)};
        const QString base = QStringLiteral("select sum(B.importo) from ") + crediti +
                             QStringLiteral(" A join ") + utilizzi +
                             QStringLiteral(" B on A.id_unico = B.id_unico ");
        // Ends in "and" on purpose: each query appends its own last test on altro_sw. One takes
        // blank values and the other 'X', so no use is counted in both sums.
        const QString condizione = QStringLiteral(" where A.key1 = ? and A.c_t_ = ? and A.anno = ? and ");
        // Uses inside this program's forms count once the form is paid or has a receipt.
        const double pagati =
            SelezionaRighe(base + QStringLiteral("join ") + deleghe +
                               QStringLiteral(" C on B.id_f24 = C.identif and C.key1 = A.key1") + condizione +
                               QStringLiteral("coalesce(B.altro_sw, '') = '' and "
                                              "(C.f24pagata = 'X' or coalesce(C.key99, '') <> '')"),
                           valori)
                .value(0)
                .value(0)
                .toDouble();
        const double esterni = SelezionaRighe(base + condizione + QStringLiteral("B.altro_sw = 'X'"), valori)
                                   .value(0)
                                   .value(0)
                                   .toDouble();
        const double totale = pagati + esterni;
        // The message appears only for a positive total. With 100 in paid forms and 50.5 outside,
        // it shows "100,00", "50,50" and "150,50", and 150.5 is returned.
        if (totale > 0)
            ViewMessaggio({QStringLiteral("Ripresa del tributo: ") + tributo + u'/' + QString::number(anno),
                           QString(), QStringLiteral("Deleghe F24 pagate: ") + DueDecimali(pagati), QString(),
                           QStringLiteral("Utilizzi esterni: ") + DueDecimali(esterni), QString(),
                           QStringLiteral("TOTALE CALCOLATO..: ") + DueDecimali(totale)},
                          QString(), tmInformazione);
        return totale;
    } catch (...) {
        SegnalaEccezione(funzione, QStringLiteral("Key1: ") + chiave);
        return 0;
    }
}
