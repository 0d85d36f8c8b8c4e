// What an import of returns replaces when the archive already holds the
// taxpayer: the question before it, naming the return, its state and the
// dates of both returns, and the report at the end of the run.

#include "admin/LibImportDich.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QCheckBox>
#include <QDateTime>

namespace {

// What the front page tells of a return.
struct TStatoDichiarazione {
    // Stato() sets this for each row it reads, so a default-constructed value stands for a return
    // that was not found.
    bool Presente = false;
    // Empty when the column is missing, null or blank; DescriviStato then says that the date is
    // not given.
    QString Modifica;
    bool Verificata = false;
    QString DataVerifica;
    bool Generata = false;
    // Text here is what marks a return as filed; it outranks Generata wherever the two are told.
    QString Protocollo;
};

// The columns of the front page read for it: the last change, the
// verification and its date, the mark of a return written into a filing
// file, the protocol of a filed one.
const char* const COLONNE_STATO[] = {"ultmoddate", "key20", "key21", "key97", "key99"};

// Any text shown from a row: printable, and not longer than a line.
QString Leggibile(const QString& testo) {
    // The cut to 80 comes before the trim, and a line break or tab becomes "?", so a stored value
    // cannot split a message into more lines.
    QString r;
    for (const QChar c : QStringView(testo).left(80))
        r += c.isPrint() ? c : QChar(u'?');
    return r.trimmed();
}

// A stamp as stored ("yyyymmddhhmm", or a date and time) as the user reads it.
QString DataLeggibile(const QVariant& v) {
    // Tries the typed value first, then the two digit stamps, then ISO text, and falls back to the
    // raw text so that an unknown format is still shown. Null or blank gives an empty string,
    // which the callers read as "no date".
    if (v.isNull()) return {};
    // A plain date converts to the start of its day, so it is shown with an hour too, normally
    // 00:00.
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
        const QDateTime d = v.toDateTime();
        if (d.isValid()) return d.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    }
    const QString t = v.toString().trimmed();
    if (t.isEmpty()) return {};
    // The whole text must match a format, so 12 digits fit only the first and 14 only the second:
    // "202503141530" is shown as "14/03/2025 15:30".
    for (const QString& formato : {QStringLiteral("yyyyMMddHHmm"), QStringLiteral("yyyyMMddHHmmss")}) {
        const QDateTime d = QDateTime::fromString(t, formato);
        if (d.isValid()) return d.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    }
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    if (iso.isValid()) return iso.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    return Leggibile(t);
}

// The state from the values of COLONNE_STATO (an absent column: invalid).
TStatoDichiarazione Stato(const QVariantList& valori) {
    // Values are taken by position, so both callers must build the list in the order of
    // COLONNE_STATO. A missing position gives an invalid value, which reads as blank.
    TStatoDichiarazione s;
    s.Presente = true;
    s.Modifica = DataLeggibile(valori.value(0));
    s.Verificata =
        valori.value(1).toString().trimmed().compare(QStringLiteral("X"), Qt::CaseInsensitive) == 0;
    // The date is read only for a verified return, so one left in the row without its mark is not
    // shown.
    if (s.Verificata) s.DataVerifica = DataLeggibile(valori.value(2));
    s.Generata = !valori.value(3).toString().trimmed().isEmpty();
    s.Protocollo = Leggibile(valori.value(4).toString());
    return s;
}

// Joins the parts with commas, for example "ultima modifica il 14/03/2025 15:30, verificata,
// trasmessa (123)".
QString DescriviStato(const TStatoDichiarazione& s) {
    QStringList parti;
    parti << (s.Modifica.isEmpty() ? QStringLiteral("data dell'ultima modifica non indicata")
                                   : QStringLiteral("ultima modifica il ") + s.Modifica);
    if (s.Verificata)
        parti << (s.DataVerifica.isEmpty() ? QStringLiteral("verificata")
                                           : QStringLiteral("verificata il ") + s.DataVerifica);
    else
        parti << QStringLiteral("non verificata");
    // A filed return is told only as filed, even when it also carries the mark of a filing file.
    if (!s.Protocollo.isEmpty())
        parti << QStringLiteral("trasmessa (") + s.Protocollo + u')';
    else if (s.Generata)
        parti << QStringLiteral("inclusa in un file telematico");
    return parti.join(QStringLiteral(", "));
}

// The archive query and the lookup in the folder's files both take the name from here, so the two
// returns compared come from the same table.
QString TabellaFrontespizio() {
    return GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
}

// What the archive's front page holds of the code.
TStatoDichiarazione StatoInArchivio(const QString& codice) {
    // A missing table or missing table information gives an empty state, as for a code without a
    // row. Exceptions pass to the callers, which report them.
    const QString tabella = TabellaFrontespizio();
    if (tabella.isEmpty() || !UniDB->EsisteTabella(tabella, false)) return {};
    const auto info = UniDB->InfoTabella(tabella);
    if (!info) return {};
    // A column the table lacks is selected as a literal null to keep the positions Stato()
    // expects: without key21 the list becomes "ultmoddate,key20,null,key97,key99".
    QStringList colonne;
    for (const char* c : COLONNE_STATO)
        colonne << (info->Contiene(QLatin1String(c)) ? QLatin1String(c) : QStringLiteral("null"));
    // One row is enough to tell the state, and the code is bound as a parameter instead of being
    // written into the statement.
    const auto righe =
        SelezionaRighe(UniDB->Dialetto().LimitaRighe(QStringLiteral("select ") + colonne.join(u',') +
                                                         QStringLiteral(" from ") + tabella +
                                                         QStringLiteral(" where key1 = ?"),
                                                     1),
                       {codice});
    return righe.isEmpty() ? TStatoDichiarazione() : Stato(righe.first());
}

} // namespace

// The registry is asked first; the front page is queried only for a code the registry lacks. False
// is also the answer after a reported failure.
bool TImportazioneDich::InArchivio(const QString& codice) const {
    if (InAnagrafica(codice)) return true;
    try {
        return StatoInArchivio(codice).Presente;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("InArchivio"));
        return false;
    }
}

// Builds the lines from the general to the particular: where the code was found, the state of both
// returns, a warning if work would be lost, and the question last.
QStringList TImportazioneDich::DescriviSostituzione(const QString& sorgente, const QString& destinazione,
                                                    bool eliminaQuadri) const {
    const QString codice = CodiceDaMostrare(destinazione);
    QStringList righe{InAnagrafica(destinazione)
                          ? QStringLiteral("Il codice ") + codice +
                                QStringLiteral(" è già presente all'interno dell'anagrafica unica")
                          : QStringLiteral("Il codice ") + codice +
                                QStringLiteral(" è già presente in archivio")};
    TStatoDichiarazione archivio;
    try {
        archivio = StatoInArchivio(destinazione);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("DescriviSostituzione"));
    }
    // The folder's front page row of the code, read as it was loaded.
    TStatoDichiarazione cartella;
    // Files are keyed by lower-case table name and their rows by case-folded code, so both lookups
    // must convert their key the same way or they find nothing.
    const auto f = m_file.constFind(TabellaFrontespizio().toLower());
    if (f != m_file.cend()) {
        const auto delCodice = f->Righe.constFind(sorgente.toCaseFolded());
        if (delCodice != f->Righe.cend() && !delCodice->empty()) {
            QVariantList valori;
            // Walks the same column list as the archive query, so Stato() receives the same order.
            // A column the file lacks leaves v invalid.
            for (const char* c : COLONNE_STATO) {
                QVariant v;
                // The index of a column in Colonne is also the position of its value in the row.
                // Only the code's first row is read.
                for (size_t i = 0; i < f->Colonne.size(); ++i)
                    if (f->Colonne[i].Nome.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
                        v = delCodice->front().value(int(i));
                valori << v;
            }
            cartella = Stato(valori);
        }
    }
    // The code may be in the archive through its registry row alone; then there is no return to
    // compare and the question is about the registry data only.
    if (!archivio.Presente) {
        righe << QStringLiteral("In archivio non c'è una sua dichiarazione: verrà sostituita la sua "
                                "anagrafica.")
              << QStringLiteral("Sostituirlo con i dati della cartella?");
        return righe;
    }
    // The folder may bring no return for the code; the line that follows then depends on
    // eliminaQuadri, which decides whether the archive's return is deleted.
    righe << QStringLiteral("Dichiarazione in archivio: ") + DescriviStato(archivio) + u'.';
    if (cartella.Presente)
        righe << QStringLiteral("Dichiarazione della cartella: ") + DescriviStato(cartella) + u'.';
    else if (eliminaQuadri)
        righe << QStringLiteral("La cartella non contiene una sua dichiarazione: quella in archivio verrà "
                                "eliminata.");
    else
        righe << QStringLiteral("La cartella non contiene una sua dichiarazione.");
    // Verified gives "verificata", otherwise "già lavorata"; the filing state is added after it.
    // An unverified return with a protocol reads "già lavorata e trasmessa".
    if (archivio.Verificata || archivio.Generata || !archivio.Protocollo.isEmpty())
        righe << QStringLiteral("Attenzione: la dichiarazione in archivio è ") +
                     (archivio.Verificata ? QStringLiteral("verificata") : QStringLiteral("già lavorata")) +
                     (!archivio.Protocollo.isEmpty() ? QStringLiteral(" e trasmessa")
                      : archivio.Generata            ? QStringLiteral(" e inclusa in un file telematico")
                                                     : QString()) +
                     QStringLiteral(": sostituendola, i suoi dati andranno persi.");
    righe << QStringLiteral("Sostituire la dichiarazione in archivio con quella della cartella?");
    return righe;
}

int TImportDichForm::ChiediSostituzione(const TImportazioneDich& imp, const QString& sorgente,
                                        const QString& destinazione) {
    // The captions go with the buttons by position, so the two lists must keep the same order.
    // tbNo is passed as the default answer.
    return ViewQueryMessaggioRigheCaption(
        imp.DescriviSostituzione(sorgente, destinazione, m_eliminaQuadri->isChecked()), QString(),
        tmInformazione, {tbSi, tbTutti, tbNo, tbAbort}, tbNo,
        {QStringLiteral("&Sostituisci"), QStringLiteral("Sostituisci &tutti"), QStringLiteral("&No"),
         QStringLiteral("&Interrompi")});
}

// Shows up to three messages in turn: the refused codes, the taxpayers by outcome, and the closing
// line, which appears in every case.
void TImportDichForm::MostraEsito(const QStringList& rifiuti, const TResoconto& resoconto, bool interrotta) {
    if (!rifiuti.isEmpty())
        ViewMessaggio(QStringList{QStringLiteral("Dati non importati: codici non validi nella cartella")} +
                          rifiuti,
                      QString(), tmAttenzione);
    QStringList righe;
    // An empty list adds no title, so the second message is left out when no taxpayer falls under
    // any outcome.
    const auto elenca = [&righe](const QString& titolo, const QStringList& codici) {
        if (codici.isEmpty()) return;
        righe << titolo.arg(codici.size());
        for (const QString& c : codici)
            righe << QStringLiteral("  ") + CodiceDaMostrare(c);
    };
    elenca(QStringLiteral("Dichiaranti importati (nuovi): %1"), resoconto.Importati);
    elenca(QStringLiteral("Dichiaranti importati sostituendo quelli in archivio: %1"), resoconto.Sostituiti);
    elenca(QStringLiteral("Dichiaranti non importati, lasciati come erano: %1"), resoconto.Lasciati);
    if (!righe.isEmpty()) ViewMessaggio(righe, QString(), tmInformazione);
    // A run of which something was left by the user's answer is not told
    // as complete.
    QString chiusura = QStringLiteral("Operazione completata");
    // Interruption comes first, whatever was imported before it. Otherwise, with 3 taxpayers
    // imported and 1 left the run is told as ended with some not imported; with none imported and
    // 1 left, as nothing imported.
    if (interrotta)
        chiusura = QStringLiteral("Operazione interrotta");
    else if (!resoconto.Lasciati.isEmpty())
        chiusura = resoconto.Importati.isEmpty() && resoconto.Sostituiti.isEmpty()
                       ? QStringLiteral("Nessun dichiarante importato")
                       : QStringLiteral("Operazione terminata: alcuni dichiaranti non sono stati importati");
    ViewMessaggioTesto(chiusura, QString(), tmInformazione);
}
