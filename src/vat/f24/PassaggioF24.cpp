/*
 * Hands a tax debt or a credit from a tax return over to the archive of the F24 payment program,
 * inserting, updating or deleting the row and warning the user where closed forms or past uses
 * stand in the way. Both hand-overs open a transaction, wait for a turn tied to the taxpayer, read
 * what is stored, decide, write and close the gaps in the element numbers. The debt gathers its
 * statements and sends them together under one table lock. The credit first settles a possible
 * question to the user, then leaves the writing to CompensazioneAutomaticaCredito, which locks and
 * reads again by itself.
 */
#include "vat/f24/PassaggioF24.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBRecord.h"
#include "database/LibDBSerializza.h"
#include "database/LibDBTransazioni.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "vat/f24/LibF24.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

// These names label the failure reports and the thrown exceptions, also when a helper such as
// UtilizzoCredito throws on behalf of the hand-over.
const QString FUNZIONE_DEBITO = QStringLiteral("PassaDebito_V12_x2025");
const QString FUNZIONE_CREDITO = QStringLiteral("PassaCredito_V12_x2025");
const QString TRIBUTO_CREDITO_IVA = QStringLiteral("6099");

// Texts are bound as empty, never as null, so that the comparisons of the
// keys (written "coalesce(column, '') = ?") meet what was written.
QString Testo(const QString& s) {
    return s.isNull() ? QStringLiteral("") : s;
}

// Amounts are compared to the cent: a float read back from the archive never
// differs from the one handed over by less.
bool StessoImporto(double a, double b) {
    // Rounding to whole cents makes 10.1 and a stored 10.1000003 equal, both 1010, while 10.10 and
    // 10.11 stay different.
    return std::llround(a * 100) == std::llround(b * 100);
}

// Upper case gives one taxpayer the same turn however the key was typed. Debts and credits share
// this text, so a debt hand-over also waits for a credit hand-over of the same taxpayer.
QString ChiaveTurno(const QString& chiave) {
    return QStringLiteral("F24:") + chiave.toUpper();
}

// Every workstation handing over for the same taxpayer waits for the others.
void Serializza(const QString& chiave, const QString& funzione) {
    // A wait that fails becomes an exception, so the hand-over stops in its own catch before it
    // has read or written any row.
    if (!SerializzaTransazione(ChiaveTurno(chiave)))
        GeneraEccezione(QStringLiteral("Attesa dell'archivio F24 non riuscita"), funzione);
}

// The table lock of the database layer for one hand-over, released on every path.
class TLockTabellaF24 {
public:
    // When the lock is refused the constructor throws, and since the destructor of an object never
    // completed does not run, a lock held by another user is not released from here.
    TLockTabellaF24(const QString& tabella, const QString& info, const QString& funzione)
        : m_tabella(tabella) {
        if (!LockNomeTabella(tabella, info, false))
            GeneraEccezione(QStringLiteral("Tabella bloccata da un altro utente: ") + tabella, funzione);
    }
    ~TLockTabellaF24() { UnlockNomeTabella(m_tabella); }
    // A copy would release the same lock a second time, perhaps while someone else holds it.
    TLockTabellaF24(const TLockTabellaF24&) = delete;
    TLockTabellaF24& operator=(const TLockTabellaF24&) = delete;

private:
    QString m_tabella;
};

// Inside a hand-over a failed statement fails the whole of it, which its
// transaction undoes: the debt's own reads and writes need no savepoint each.
QList<QVariantList> LeggiInTransazione(const QString& sql, const QVariantList& valori) {
    QList<QVariantList> righe;
    // The lambda assigns the whole list instead of appending to it, so a repeated run leaves no
    // duplicate rows.
    UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
        UniDB->EseguiPreparata(sql, valori, [&](QSqlQuery& q) { righe = LeggiRighe(q); });
    });
    return righe;
}

// The hand-over's writes, sent together where the engine takes them so.
void ScriviInTransazione(const QList<QPair<QString, QVariantList>>& scritture) {
    if (scritture.isEmpty()) return;
    UniDB->EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"),
                                [&] { UniDB->EseguiInSequenza(scritture); });
}

// The one key set of a debt, used both to find the stored row and to write it.
struct TChiaveDebito {
    // Holds the whole clause, from the word where onwards, so it goes straight after the table
    // name and further terms are joined to it with " and". The order of Valori must follow that of
    // its placeholders.
    QString Condizione; // " and ..." after "key1 = ?"
    QVariantList Valori;
};

// Origin, year and tax type are always compared, the other parts only in some cases. An empty
// tribute code or matricola adds no term, so the key then matches rows whatever they hold in that
// column, and can match more than one.
TChiaveDebito ChiaveDebito(const QString& chiave, const QString& provenienza, const QString& anno,
                           int tipoImposta, const QString& codiceTributo, const QString& codiceRegione,
                           const QString& matricola) {
    TChiaveDebito k;
    k.Condizione =
        QStringLiteral(" where key1 = ? and coalesce(provenienz, '') = ? and coalesce(annoprove, '') = ? "
                       "and tipoimpost = ?");
    k.Valori = {chiave, Testo(provenienza), Testo(anno), tipoImposta};
    // Only tax type 99 tells its debts apart by region. For the other types the region is still
    // written to the row, but a different region finds the same row and updates it.
    if (tipoImposta == 99) {
        k.Condizione += QStringLiteral(" and coalesce(codiceregi, '') = ?");
        k.Valori << Testo(codiceRegione);
    }
    if (!codiceTributo.isEmpty()) {
        k.Condizione += QStringLiteral(" and coalesce(cod_trib_, '') = ?");
        k.Valori << codiceTributo;
    }
    if (!matricola.isEmpty()) {
        k.Condizione += QStringLiteral(" and coalesce(matricolai, '') = ?");
        k.Valori << matricola;
    }
    return k;
}

// The closing advice depends on the direction of the change. The caller comes here only when the
// amounts differ by at least a cent, so the second branch means that the new debt is lower than
// the stored one.
QStringList AvvisoDebitoBloccato(const QString& descrizione, double nuovo, double vecchio) {
    QStringList righe{QStringLiteral("Le deleghe F24 contenenti il "),
                      QStringLiteral("debito: ") + descrizione,
                      QStringLiteral("risultano BLOCCATE o con data antecedente!!"),
                      QStringLiteral("il nuovo valore è pari a: ") + FormatoNumeroF24(nuovo),
                      QStringLiteral("mentre nell'archivio è presente: ") + FormatoNumeroF24(vecchio),
                      QString(),
                      QStringLiteral("Si consiglia di sbloccare le deleghe non versate."),
                      QString()};
    if (nuovo > vecchio)
        righe << QStringLiteral("Nel caso di rate versate in misura inferiore, ")
              << QStringLiteral("verificare la situazione !!! ");
    else
        righe << QStringLiteral(
            "Nel caso di rate versate in misura superiore compilare l'apposito quadro RX o VX "
            "(se IVA presentata autonoma), presente nella dichiarazione !!!");
    return righe;
}

// Common opening of the two credit warnings, which differ only in the advice each adds after it.
QStringList TestaAvvisoCredito(const QString& tributo, double nuovo, double vecchio, double usato) {
    return {QStringLiteral("Gli utilizzi dei crediti con CT: ") + tributo +
                QStringLiteral(" risultano BLOCCATI o utilizzati con data antecedente!!"),
            QStringLiteral(" il nuovo valore è pari a: ") + FormatoNumeroF24(nuovo),
            QStringLiteral(" mentre nell'archivio è presente: ") + FormatoNumeroF24(vecchio),
            QStringLiteral(" risulta un utilizzo pari a: ") + FormatoNumeroF24(usato)};
}

// Shown when the credit is withdrawn altogether although part of it has been used; the stored
// credit stays as it is.
void AvvisoW1(const QString& tributo, double nuovo, double vecchio, double usato) {
    QStringList righe = TestaAvvisoCredito(tributo, nuovo, vecchio, usato);
    righe << QString()
          << QStringLiteral("Si consiglia di sbloccare le deleghe non versate dove è presente il credito ")
          << QString()
          << QStringLiteral("Nel caso di reale utilizzo verificare attentamente la situazione !!!");
    ViewMessaggio(righe, QString(), tmAttenzione);
}

// Shown when the credit shrinks below what has been used, as from 500 to 200 with 300 used; the
// stored credit stays as it is.
void AvvisoW2(const QString& tributo, double nuovo, double vecchio, double usato) {
    QStringList righe = TestaAvvisoCredito(tributo, nuovo, vecchio, usato);
    righe << QString() << QStringLiteral("Si consiglia di sbloccare l'utilizzo dei crediti per tutte ")
          << QStringLiteral("le deleghe non ancora versate.") << QString()
          << QStringLiteral("Nel caso di reale utilizzo verificare attentamente la situazione !!!");
    ViewMessaggio(righe, QString(), tmAttenzione);
}

// The stored credit of the key: amount and identifier (0 and empty when none).
struct TCreditoLetto {
    bool Trovato = false;
    double Importo = 0;
    QString IdUnico;
};

// Unlike the key of a debt, each part is compared even when empty: an empty matricola finds only
// credits without one. If several rows match, the one with the lowest key2 is taken.
TCreditoLetto LeggiCredito(const QString& tabella, const QString& chiave, const QString& tributo,
                           const QString& anno, const QString& matricola) {
    TCreditoLetto c;
    const auto righe = SelezionaRighe(
        QStringLiteral("select importo, id_unico from ") + tabella +
            QStringLiteral(" where key1 = ? and coalesce(c_t_, '') = ? and coalesce(anno, '') = ? "
                           "and coalesce(matricolai, '') = ? order by key2"),
        {chiave, Testo(tributo), Testo(anno), Testo(matricola)});
    // A credit not found goes on as amount 0 with an empty identifier, which lets DecidiCredito
    // treat a new credit as a rise from 0.
    if (righe.isEmpty()) return c;
    c.Trovato = true;
    c.Importo = righe.first().value(0).toDouble();
    c.IdUnico = righe.first().value(1).toString();
    return c;
}

// The part of a credit already used: uses dated before today or historic.
double UtilizzoCredito(const QString& chiave, const QString& idUnico) {
    // Without an identifier there is no stored credit, hence no uses to add up.
    if (idUnico.isEmpty()) return 0;
    const QString tabella = NomeTabellaF24Obbligatoria(ID_F24_UTILIZZI, FUNZIONE_CREDITO);
    // The date test is strict: a use dated today counts only if it is historic. With no matching
    // uses the sum is null and reads as 0.
    return SelezionaRighe(
               QStringLiteral("select sum(importo) from ") + tabella +
                   QStringLiteral(" where key1 = ? and id_unico = ? and (data_rif < ? or storico = 'X')"),
               {chiave, idUnico, QDate::currentDate()})
        .value(0)
        .value(0)
        .toDouble();
}

// What a hand-over of the amount does to the stored credit.
enum class TEsitoCredito { Niente, Scrivi, Elimina, AvvisoW1, AvvisoW2 };

// With 500 stored and 300 used, 500 does nothing, 700 and 400 are written, 200 gives AvvisoW2 and
// 0 gives AvvisoW1. With nothing used, 0 deletes the credit. The order of the tests matters, since
// equality to the cent must be ruled out before the amounts are compared as they are.
TEsitoCredito DecidiCredito(double nuovo, double vecchio, double usato) {
    if (StessoImporto(nuovo, vecchio)) return TEsitoCredito::Niente;
    if (nuovo > vecchio) return TEsitoCredito::Scrivi;
    if (StessoImporto(nuovo, 0) && vecchio > 0)
        return usato > 0 ? TEsitoCredito::AvvisoW1 : TEsitoCredito::Elimina;
    // A new amount exactly equal to the used part is still written; only a use above it blocks the
    // reduction.
    if (nuovo > 0 && nuovo < vecchio) return usato > nuovo ? TEsitoCredito::AvvisoW2 : TEsitoCredito::Scrivi;
    // Reached by a negative amount below the stored one, which leaves the archive untouched.
    return TEsitoCredito::Niente;
}

bool ChiedeCompensazione(const QString& tributo, double importo) {
    return tributo == TRIBUTO_CREDITO_IVA && importo > 0;
}

TRispostaCompensazione Domanda(double importo) {
    const int r = ViewQueryMessaggioTesto(
        QStringLiteral("Devo trasferire in F24 un credito IVA di ") +
            QLocale(QLocale::Italian).toString(importo, 'f', std::floor(importo) == importo ? 0 : 2) +
            QStringLiteral(" euro: lo vuoi utilizzare automaticamente in compensazione?"),
        QString(), tmConferma, {tbSi, tbNo}, tbSi);
    return r == mrNo ? TRispostaCompensazione::No : TRispostaCompensazione::Si;
}

// The stored debt of the key k, if any, and, in a last row of the same read,
// what the hand-over needs of the taxpayer's other rows: the highest element
// number (a new debt follows it), whether the debts are numbered 1..n
// already, and whether the front record and the instalment note are there.
// Throws when nothing could be read.
QList<QVariantList> LeggiDebitoEStato(const QString& chiave, const TChiaveDebito& k, const QString& tabella,
                                      const QString& frontespizio, const QString& note) {
    // The ten form identifiers take positions 2 to 11 of each row, counted from 0, where
    // InDelegheChiuse looks for them. The totals row fills the same places with nulls, because
    // both halves of the union need the same number of columns.
    QString colonneDeleghe;
    for (int i = 1; i <= 10; ++i)
        colonneDeleghe += QStringLiteral(", id_f24_") + QString::number(i);
    QString vuote;
    for (int i = 1; i <= 10; ++i)
        vuote += QStringLiteral(", null");
    // The values must follow the placeholders in the text: the key of the debt, the taxpayer for
    // the front record, the name of the mark if there is a trace table, then the taxpayer again
    // for the totals.
    QVariantList letti = k.Valori + QVariantList{chiave};
    // Without a trace table the constant 1 stands in for the count, so the caller takes the mark
    // as present and writes none.
    QString notaPresente = QStringLiteral("1");
    if (!note.isEmpty()) {
        notaPresente = QStringLiteral("(select count(*) from ") + note + QStringLiteral(" where key1 = ?)");
        letti << chiave + QStringLiteral(".SFF");
    }
    letti << chiave;
    // Column 13 is 0 on debts and 1 on the totals, so sorting by it puts the totals last, with the
    // debts before them in key2 order. From position 13, counted from 0, the totals hold the row
    // count, the distinct numbers, the lowest number, the front records and the marks.
    auto righe = LeggiInTransazione(
        QStringLiteral("select key2, impostadeb") + colonneDeleghe +
            QStringLiteral(", 0 as iva_ordine, 0, 0, 0, 0, 0 from ") + tabella + k.Condizione +
            QStringLiteral(" union all select coalesce(max(key2), 0), null") + vuote +
            QStringLiteral(", 1, count(*), count(distinct key2), coalesce(min(key2), 0), (select "
                           "count(*) from ") +
            frontespizio + QStringLiteral(" where key1 = ?), ") + notaPresente + QStringLiteral(" from ") +
            tabella + QStringLiteral(" where key1 = ? order by 13, 1"),
        letti);
    // The totals come from an aggregate without grouping, which yields one row even for a taxpayer
    // with no debts. An empty result therefore means a failed read, and the caller can take the
    // last row without checking.
    if (righe.isEmpty()) GeneraEccezione(QStringLiteral("Lettura dei debiti non riuscita"), FUNZIONE_DEBITO);
    return righe;
}

// True when the stored debt stands in a closed form (any of its ten).
bool InDelegheChiuse(const QVariantList& debito, const QString& chiave) {
    // Unused places hold an empty identifier, for which Check_F24byID_Bloccato answers false; the
    // first closed form ends the search.
    for (int i = 2; i < 12; ++i)
        if (Check_F24byID_Bloccato(debito.value(i).toString().trimmed(), chiave)) return true;
    return false;
}

// The new values come first, then those of the key, then key2, as the placeholders do. The added
// key2 limits the update to the row that was read, even when the key matches several.
QPair<QString, QVariantList> IstruzioneAggiornaDebito(const QString& tabella, const TChiaveDebito& k,
                                                      const QVariant& key2, const QStringList& colonne,
                                                      const QVariantList& valori) {
    QString set;
    for (const QString& c : colonne)
        set += (set.isEmpty() ? QString() : QStringLiteral(", ")) + c + QStringLiteral(" = ?");
    return {QStringLiteral("update ") + tabella + QStringLiteral(" set ") + set + k.Condizione +
                QStringLiteral(" and key2 = ?"),
            valori + k.Valori + QVariantList{key2}};
}

// The two key columns go in front of both names and values, and the placeholders are counted from
// the names, so the two lists must keep the same length and order.
QPair<QString, QVariantList> IstruzioneNuovoDebito(const QString& tabella, const QString& chiave, int key2,
                                                   const QStringList& colonne, const QVariantList& valori) {
    const QStringList tutte = QStringList{QStringLiteral("key1"), QStringLiteral("key2")} + colonne;
    return {QStringLiteral("insert into ") + tabella + QStringLiteral(" (") +
                tutte.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                QStringList(tutte.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + u')',
            QVariantList{chiave, key2} + valori};
}

} // namespace

// An amount must exceed this figure to be written: in class 1 a debt of 12.00 is left out and one
// of 12.01 goes in. With 0, any positive amount passes.
double MinimoClasseDebito(int classeMinimo) {
    switch (classeMinimo) {
    case 1:
        return 12.00;
    case 2:
    case 3:
        return 10.33;
    default:
        return 0;
    }
}

// True means that the hand-over ran to its end, not that the debt was written: it is also returned
// after the warning on the instalment flag and when a debt in closed forms is left alone. False
// follows a failure.
bool PassaDebito_V12_x2025(const QString& chiave, const QString& provenienza, const QString& annoProvenienza,
                           int tipoImposta, int flagRate, int rate, const QString& codiceTributo,
                           double importo, int classeMinimo, const QString& descrizione,
                           const QString& periodo, const QString& codiceRegione, int quota,
                           const QString& matricola, const QString& iciRavvedimento,
                           const QString& iciImmobili, const QString& iciAcconto, const QString& iciSaldo,
                           int iciNumeroImmobili, double iciDetrazione, const QString& accisePr,
                           const QString& acciseMese, const QString& acciseId, bool mantieniBloccati) {
    // Written only when a failure is reported.
    const auto righeErrore = [&] {
        return QStringList{QStringLiteral("Importo: ") + FormatoNumeroF24(importo),
                           QStringLiteral("Key1: ") + chiave};
    };
    // An origin that is not a number converts to 0 and so falls under 11 as well. The exception is
    // thrown and caught on the spot to be reported like the other failures, before a transaction
    // is open.
    if (provenienza.toInt() < 11 && tipoImposta == 0) {
        try {
            GeneraEccezioneRighe(
                QStringList{QStringLiteral("errore interno (n. 1705)... contattare il servizio "
                                           "assistenza")} +
                    righeErrore(),
                FUNZIONE_DEBITO);
        } catch (...) {
            SegnalaEccezioneRighe(FUNZIONE_DEBITO, righeErrore());
        }
        return false;
    }
    const double minimo = MinimoClasseDebito(classeMinimo);
    // Only a positive amount needs the instalment flag; a withdrawal with amount 0 goes on without
    // it.
    if (flagRate <= 0 && importo > 0) {
        AvvisoFlagRateazione();
        return true;
    }
    if (quota == 0) quota = 100;

    // Tells whether opening the transaction already took the taxpayer's turn. If not, Serializza
    // takes it below, in either case before the first read of the debts.
    bool turnoPreso = false;
    TTransazione transazione(InizioTransazioneConTurno(ChiaveTurno(chiave), turnoPreso));
    if (!transazione.Aperta()) return false;
    try {
        const QString tabella = NomeTabellaF24Obbligatoria(ID_F24_DEBITI, FUNZIONE_DEBITO);
        const QString frontespizio = NomeTabellaF24Obbligatoria(ID_F24_FRONTESPIZIO, FUNZIONE_DEBITO);
        // An empty name is accepted here, unlike those of the two tables above: the debt is then
        // handed over without a mark.
        const QString note = GetNomeTabellaRes(ID_RES_TRACE, 0);
        if (!turnoPreso) Serializza(chiave, FUNZIONE_DEBITO);
        const TChiaveDebito k = ChiaveDebito(chiave, provenienza, annoProvenienza, tipoImposta, codiceTributo,
                                             codiceRegione, matricola);
        // Declared outside the block because it is needed after the table lock is released, to
        // decide on the renumbering.
        bool numerati = false;
        {
            // The lock covers both reading and writing, since the number of a new debt is the
            // highest one read plus 1 and must still be free when the row goes in.
            TLockTabellaF24 lock(tabella, descrizione, FUNZIONE_DEBITO);
            QList<QVariantList> righe = LeggiDebitoEStato(chiave, k, tabella, frontespizio, note);
            const QVariantList totali = righe.takeLast();
            QList<QPair<QString, QVariantList>> scritture;
            const int ultimo = totali.value(0).toInt();
            // Whole, distinct numbers from 1 as many as the rows are 1..n:
            // the renumbering would find nothing to do.
            const qint64 quanti = totali.value(13).toLongLong();
            // Numbers 1, 2, 3 pass. With 1, 2, 4 the highest is not the count, with 1, 1, 3 only
            // two are distinct, and with 0, 1, 3 just the test on the lowest shows the fault.
            numerati = totali.value(14).toLongLong() == quanti && ultimo == quanti &&
                       (quanti == 0 || totali.value(15).toInt() == 1);
            // The front record is added even if the debt itself turns out not to be written. Where
            // one statement is enough it joins the batch; otherwise Esiste_FRD does the work at
            // once.
            if (totali.value(16).toLongLong() == 0) {
                QString sql;
                QVariantList valori;
                if (IstruzioneFrontespizioF24(chiave, sql, valori))
                    scritture.append({sql, valori});
                else if (!Esiste_FRD(chiave))
                    GeneraEccezione(QStringLiteral("Frontespizio F24 non creato"), FUNZIONE_DEBITO);
            }
            const bool esiste = !righe.isEmpty();
            const double vecchio = esiste ? righe.first().value(1).toDouble() : 0;
            // Only the first matching row, the one an update would change, is checked for closed
            // forms.
            const bool bloccato = esiste && InDelegheChiuse(righe.first(), chiave);

            bool scrivi = false;
            bool elimina = false;
            if (bloccato) {
                // A row in closed forms is never removed; a withdrawal leaves it as it is.
                if (!StessoImporto(importo, vecchio)) {
                    // The user is told of the difference in any case; mantieniBloccati then
                    // decides whether the stored row is kept or takes the new amount. The minimum
                    // is not consulted on this path.
                    ViewMessaggio(AvvisoDebitoBloccato(descrizione, importo, vecchio), QString(),
                                  tmAttenzione);
                    scrivi = !mantieniBloccati;
                }
            } else {
                // With a minimum of 12.00, an amount of 8 deletes a stored debt, and does nothing
                // if there is none.
                scrivi = importo > minimo;
                elimina = !scrivi && esiste;
            }

            if (scrivi) {
                QStringList colonne{
                    QStringLiteral("provenienz"), QStringLiteral("annoprove"),  QStringLiteral("tipoimpost"),
                    QStringLiteral("flagrate"),   QStringLiteral("codiceregi"), QStringLiteral("reg_rip_"),
                    QStringLiteral("impostadeb"), QStringLiteral("rate"),       QStringLiteral("periodo"),
                    QStringLiteral("matricolai"), QStringLiteral("ici_ravved"), QStringLiteral("ici_immob"),
                    QStringLiteral("ici_accont"), QStringLiteral("ici_saldo"),  QStringLiteral("ici_n_immo"),
                    QStringLiteral("ici_detraz"), QStringLiteral("accise_pr"),  QStringLiteral("accise_mes"),
                    QStringLiteral("accise_id")};
                // Values and column names are paired by position alone, so a column added to one
                // list needs its value at the same place in the other.
                QVariantList valori{Testo(provenienza),
                                    Testo(annoProvenienza),
                                    tipoImposta,
                                    flagRate,
                                    Testo(codiceRegione),
                                    quota,
                                    importo,
                                    rate,
                                    Testo(periodo),
                                    Testo(matricola),
                                    Testo(iciRavvedimento),
                                    Testo(iciImmobili),
                                    Testo(iciAcconto),
                                    Testo(iciSaldo),
                                    iciNumeroImmobili,
                                    iciDetrazione,
                                    Testo(accisePr),
                                    Testo(acciseMese),
                                    Testo(acciseId)};
                // An empty code is left out of the statement, so an update keeps the code already
                // stored in the row.
                if (!codiceTributo.isEmpty()) {
                    colonne << QStringLiteral("cod_trib_");
                    valori << codiceTributo;
                }
                scritture.append(
                    esiste ? IstruzioneAggiornaDebito(tabella, k, righe.first().value(0), colonne, valori)
                           : IstruzioneNuovoDebito(tabella, chiave, ultimo + 1, colonne, valori));
            } else if (elimina) {
                // A debt at or below the minimum leaves the archive.
                scritture.append({QStringLiteral("delete from ") + tabella + k.Condizione, k.Valori});
                // A deletion can leave a gap, as 1, 3 after removing 2, so the renumbering has to
                // run even if the numbers were in order before.
                numerati = false;
            }
            // The instalments are marked for recalculation unless the mark is there.
            if (totali.value(17).toLongLong() == 0) {
                // The mark does not depend on what was decided for the debt: it is left even when
                // the row did not change.
                const auto nota = IstruzioneNotaRicalcoloRate(chiave);
                if (!nota.first.isEmpty()) scritture.append(nota);
            }
            ScriviInTransazione(scritture);
        }
        // A debt appended after 1..n, or edited in place, keeps the numbering.
        if (!numerati && !RicompattaElementi(tabella, chiave))
            GeneraEccezione(QStringLiteral("Rinumerazione dei debiti non riuscita"), FUNZIONE_DEBITO);
        if (!transazione.Consolida()) return false;
        return true;
    } catch (...) {
        // Here the table lock has already been released by leaving its block, while the
        // transaction, declared before the try, is still there and ends on return without having
        // been committed.
        SegnalaEccezioneRighe(FUNZIONE_DEBITO, righeErrore());
        return false;
    }
}

// Si without a question means that the credit is not of the kind asked about, while Invariata
// means that no answer was collected. The check runs outside the hand-over's transaction, so its
// outcome can be out of date by the time of writing and is worked out again there.
TRispostaCompensazione ChiediCompensazioneCredito(const QString& chiave, const QString& tributo,
                                                  const QString& anno, const QString& matricola,
                                                  double importo) {
    if (!ChiedeCompensazione(tributo, importo)) return TRispostaCompensazione::Si;
    try {
        const QString tabella = NomeTabellaF24Obbligatoria(ID_F24_CREDITI, FUNZIONE_CREDITO);
        const TCreditoLetto letto = LeggiCredito(tabella, chiave, tributo, anno, matricola);
        // Asked only when the credit will be written.
        if (DecidiCredito(importo, letto.Importo, UtilizzoCredito(chiave, letto.IdUnico)) !=
            TEsitoCredito::Scrivi)
            return TRispostaCompensazione::Invariata;
    } catch (...) {
        // The hand-over itself will report the archive's failure.
        return TRispostaCompensazione::Invariata;
    }
    return Domanda(importo);
}

// As with debts, true can also follow a warning that left the stored credit unchanged.
bool PassaCredito_V12_x2025(const QString& chiave, const QString& dataRiferimento, const QString& tributo,
                            const QString& anno, const QString& provenienza, double importo,
                            const QString& dataMassima, const QString& comune, const QString& regione,
                            const QString& sedeInps, const QString& matricola, const QString& periodoDal,
                            const QString& periodoAl, TRispostaCompensazione risposta) {
    // The question comes first, while nothing is locked nor open.
    if (risposta == TRispostaCompensazione::DaChiedere)
        risposta = ChiediCompensazioneCredito(chiave, tributo, anno, matricola, importo);

    TTransazione transazione;
    if (!transazione.Aperta()) return false;
    try {
        const QString tabella = NomeTabellaF24Obbligatoria(ID_F24_CREDITI, FUNZIONE_CREDITO);
        Serializza(chiave, FUNZIONE_CREDITO);
        // Read again now that the turn is held, because another workstation may have changed the
        // credit while the question was on screen.
        const TCreditoLetto letto = LeggiCredito(tabella, chiave, tributo, anno, matricola);
        const double vecchio = letto.Importo;
        // An unchanged amount ends the hand-over here: the other data passed in are not written
        // and the rows are not renumbered.
        if (StessoImporto(importo, vecchio)) return transazione.Consolida();
        const double usato = UtilizzoCredito(chiave, letto.IdUnico);

        const TEsitoCredito esito = DecidiCredito(importo, vecchio, usato);
        if (esito == TEsitoCredito::Scrivi || esito == TEsitoCredito::Elimina)
            CompensazioneAutomaticaCredito(chiave, dataRiferimento, tributo, anno, provenienza, importo,
                                           dataMassima, comune, regione, sedeInps, matricola, periodoDal,
                                           periodoAl, esito == TEsitoCredito::Elimina, risposta);
        else if (esito == TEsitoCredito::AvvisoW1)
            AvvisoW1(tributo, importo, vecchio, usato);
        else if (esito == TEsitoCredito::AvvisoW2)
            AvvisoW2(tributo, importo, vecchio, usato);
        if (!RicompattaElementi(tabella, chiave))
            GeneraEccezione(QStringLiteral("Rinumerazione dei crediti non riuscita"), FUNZIONE_CREDITO);
        return transazione.Consolida();
    } catch (...) {
        SegnalaEccezioneRighe(FUNZIONE_CREDITO, {QStringLiteral("Importo: ") + FormatoNumeroF24(importo),
                                                 QStringLiteral("Key1: ") + chiave});
        return false;
    }
}

// Failures are left to rise as exceptions, so the caller must report them and undo its
// transaction. The elimina flag takes precedence: the amount and the answer are then not looked
// at.
void CompensazioneAutomaticaCredito(const QString& chiave, const QString& dataRiferimento,
                                    const QString& tributo, const QString& anno, const QString& provenienza,
                                    double importo, const QString& dataMassima, const QString& comune,
                                    const QString& regione, const QString& sedeInps, const QString& matricola,
                                    const QString& periodoDal, const QString& periodoAl, bool elimina,
                                    TRispostaCompensazione risposta) {
    const QString funzione = QStringLiteral("CompensazioneAutomaticaCredito");
    const QString tabella = NomeTabellaF24Obbligatoria(ID_F24_CREDITI, funzione);
    TLockTabellaF24 lock(tabella, QStringLiteral("Passaggio credito ") + tributo, funzione);
    // The identifier is fetched again under the lock, and the writes below reach the row through
    // it.
    const TCreditoLetto letto = LeggiCredito(tabella, chiave, tributo, anno, matricola);
    const QString chiaveRiga = QStringLiteral(" where key1 = ? and id_unico = ?");
    if (elimina) {
        if (!letto.Trovato) return;
        // The uses go before the credit they refer to. A false result is turned into an exception,
        // so the credit is not deleted while its uses remain.
        if (!RimuovoUtilizzoCrediti_byID(letto.IdUnico, chiave))
            GeneraEccezione(QStringLiteral("Utilizzi del credito non eliminati"), funzione);
        EseguiIstruzione(QStringLiteral("delete from ") + tabella + chiaveRiga, {chiave, letto.IdUnico});
        return;
    }
    // Has three states: null when no answer was collected, empty when automatic use is allowed,
    // and "X" when the user refused it. The empty text is not a null variant, which is what the
    // tests below rely on.
    QVariant blocca;
    if (!ChiedeCompensazione(tributo, importo))
        blocca = QStringLiteral("");
    else if (risposta == TRispostaCompensazione::No)
        blocca = QStringLiteral("X");
    else if (risposta == TRispostaCompensazione::Si)
        blocca = QStringLiteral("");
    if (letto.Trovato) {
        // An unanswered question (the stored amount changed meanwhile) keeps the stored choice.
        QString set = QStringLiteral("provenienz = ?, importo = ?, maximporto = ?");
        QVariantList valori{Testo(provenienza), importo, importo};
        if (!blocca.isNull()) {
            set += QStringLiteral(", blocca = ?");
            valori << blocca;
        }
        EseguiIstruzione(QStringLiteral("update ") + tabella + QStringLiteral(" set ") + set + chiaveRiga,
                         valori + QVariantList{chiave, letto.IdUnico});
        return;
    }
    // The result is not checked: a tribute code missing from the table leaves section and
    // instalment format empty, and the credit is inserted all the same.
    QString sezione, formatoRata;
    double minimo = 0;
    Get_CT_versamenti(tributo, sezione, formatoRata, minimo);
    // The first credit of a taxpayer gets number 1; after a highest number of 3 the next gets 4.
    const int key2 = SelezionaRighe(QStringLiteral("select coalesce(max(key2), 0) from ") + tabella +
                                        QStringLiteral(" where key1 = ?"),
                                    {chiave})
                         .value(0)
                         .value(0)
                         .toInt() +
                     1;
    const QString vuoto = QStringLiteral("");
    // The identifier of a new credit is a time stamp made at this moment; the table of uses refers
    // back to the credit through it. A missing answer is stored as empty here, as there is no
    // earlier choice to keep.
    EseguiIstruzione(
        QStringLiteral("insert into ") + tabella +
            QStringLiteral(" (key1, key2, datariferi, c_t_, anno, sezionef24, rateazione, maxdata, "
                           "blocca, comune, regione, sede_inps, matricolai, periododal, periodoal, "
                           "inailcc, inailrifer, inailnumer, ente, entecodice, provenienz, id_unico, "
                           "importo, maximporto) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {chiave,
         key2,
         Testo(dataRiferimento),
         Testo(tributo),
         Testo(anno),
         Testo(sezione),
         Testo(formatoRata),
         Testo(dataMassima),
         blocca.isNull() ? QVariant(vuoto) : blocca,
         Testo(comune),
         Testo(regione),
         Testo(sedeInps),
         Testo(matricola),
         Testo(periodoDal),
         Testo(periodoAl),
         vuoto,
         vuoto,
         vuoto,
         vuoto,
         vuoto,
         Testo(provenienza),
         GetTimeStamp(QDateTime::currentDateTime(), true),
         importo,
         importo});
}
