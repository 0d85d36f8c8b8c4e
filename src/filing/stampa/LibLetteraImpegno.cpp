/*
 * Runs two batches over the table of returns: one sets signature flags, the other fills a one-page
 * PDF letter for a return. Each starting function hands ViewBatchForm the function that treats a
 * single record, identified by its key1. Those functions read their row through LeggiCampi, catch
 * their own exceptions and return 0 in every case. The letters also need InitPdfTotale before the
 * batch and DonePdfTotale after it. The table is taken from the return type selected in PrgConf.
 */
#include "filing/stampa/LibLetteraImpegno.h"

#include "filing/pdf/LibFastPDF.h"
#include "widgets/LibBatchForm.h"

#include "database/LibDBCampi.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <QDate>

namespace {

// Fields of the first row of the key, read in one query; false when there is
// no row.
bool LeggiCampi(const QString& tabella, const QString& chiave, const QStringList& campi,
                QVariantList& valori) {
    // One slot per requested field; callers then read the values by their position in campi.
    valori = QVariantList(campi.size());
    return GetValoreCampi(tabella, QStringLiteral("key1"), chiave, campi, valori, false);
}

// A date column as the program writes dates: "dd/mm/yyyy", empty when none.
QString TestoData(const QVariant& v) {
    // Real dates are formatted, while a column that holds text is passed on trimmed but unchecked,
    // so " 01/02/2025 " becomes "01/02/2025".
    if (IsValoreVuoto(v)) return QString();
    if (v.metaType().id() == QMetaType::QDate || v.metaType().id() == QMetaType::QDateTime)
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return v.toString().trimmed();
}

QString TabellaDichiarazioni() {
    return GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
}

// "surname name" of the registry row of the code; false when there is none.
bool NomeAnagrafica(const QString& codice, QString& nome) {
    // Cleared before any exit, because LetteraImpegno uses one variable for two lookups and a
    // failed one must not keep the earlier name.
    nome.clear();
    if (codice.trimmed().isEmpty()) return false;
    QVariantList v;
    if (!LeggiCampi(GetNomeTabellaRes(0, 0), codice, {QStringLiteral("cogn_rag_s"), QStringLiteral("nome")},
                    v))
        return false;
    // The outer trim drops the space left when one part is empty: "ROSSI" and "" give "ROSSI". A
    // row with both parts empty still counts as found.
    nome = (v[0].toString().trimmed() + u' ' + v[1].toString().trimmed()).trimmed();
    return true;
}

void Campo(const QString& nome, const QString& valore, bool ultimo) {
    FastScrivodatopdf(nome, valore, false, 0, 10, ultimo, 1);
}

} // namespace

void FirmaAutomatica() {
    // Any answer but yes leaves the returns untouched.
    if (ViewQueryMessaggioRighe({QStringLiteral("Con questa funzione viene barrato automaticamente"),
                                 QStringLiteral("il flag della FIRMA della dichiarazione, inoltre"),
                                 QStringLiteral("se il campo DATA IMPEGNO risulta compilato viene"),
                                 QStringLiteral("barrato il flag della FIRMA dell'intermediario"),
                                 QStringLiteral("Vuoi continuare....?")},
                                QStringLiteral("Firma automatica"), tmAttenzione, {tbSi, tbNo},
                                tbNo) != mrYes)
        return;
    ViewBatchForm(FirmaRecord, false, {}, TabellaDichiarazioni(), QStringLiteral("key1"), false,
                  QStringLiteral("Selezione"), QString(), false, false, true);
}

// The two flags are ignored here; they are kept because the function must have the same signature
// as LetteraImpegno to be passed to ViewBatchForm.
int32_t FirmaRecord(const QString& key, bool /*checked*/, bool /*docuWare*/) {
    try {
        const QString tabella = TabellaDichiarazioni();
        QVariantList v;
        if (!LeggiCampi(tabella, key, {QStringLiteral("key5")}, v)) return 0;
        const bool conImpegno = !TestoData(v.value(0)).isEmpty();
        // The two lists run in parallel, field and value at the same position, so that one or two
        // flags go out in a single update.
        QStringList campi{QStringLiteral("key16")};
        QVariantList valori{QStringLiteral("X")};
        if (conImpegno) {
            campi << QStringLiteral("key17");
            valori << QStringLiteral("X");
        }
        // A false result is turned into an exception so that the handler below reports it with the
        // key.
        if (!UpdateValoreCampo(tabella, QStringLiteral("key1"), key, campi, valori))
            throw Exception(QStringLiteral("La firma non è stata salvata"));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("firma"), QStringLiteral("Chiave: ") + key);
    }
    return 0;
}

void StampaLettereImpegno() {
    InitPdfTotale();
    const bool fatto =
        ViewBatchForm(LetteraImpegno, false, {}, TabellaDichiarazioni(), QStringLiteral("key1"), false,
                      QStringLiteral("Selezione"), QStringLiteral("&Archivia"), false, false, true);
    // Called even when the batch gave false, so that what InitPdfTotale began is closed in either
    // case.
    DonePdfTotale(fatto);
}

int32_t LetteraImpegno(const QString& key, bool checked, bool docuWare) {
    try {
        QVariantList v;
        if (!LeggiCampi(TabellaDichiarazioni(), key,
                        {QStringLiteral("key4"), QStringLiteral("key5"), QStringLiteral("key6")}, v))
            return 0;
        const QString intermediario = v.value(0).toString().trimmed();
        // Tested before the PDF is begun, so a return without an intermediary produces no blank
        // letter.
        if (intermediario.isEmpty()) return 0;
        const QString dataImpegno = TestoData(v.value(1));
        // Upper case makes "c" and "C" equal. Below, "C" or "1" marks box 5 and "A" or "2" marks
        // box 6; any other value leaves both empty.
        const QString preparata = v.value(2).toString().trimmed().toUpper();
        // The taxpayer comes from the current return in PrgConf, not from key, so the two must
        // refer to the same return when this runs.
        const QString codice = PrgConf.CurrDich.CodFiscReale;

        // Passed to FastInizializzaPdf first, then used to close the page and to show the result;
        // the calls below must keep this order.
        QString uscita;
        FastInizializzaPdf(codice, PrgConf.AppInfo.Sigla, QStringLiteral("Impegno"), checked, docuWare,
                           uscita);
        fastInitpagepdf(ModelloLetteraImpegno, QString(), 1, true);
        Campo(QStringLiteral("1"), PrgConf.AppInfo.Titolo, true);
        Campo(QStringLiteral("2"), QStringLiteral("2025"), true);
        Campo(QStringLiteral("4"), intermediario, false);
        QString nome;
        if (NomeAnagrafica(intermediario, nome))
            Campo(QStringLiteral("3"), nome, false);
        else
            ViewMessaggio({QStringLiteral("I dati dell'intermediario non sono presenti in Anagrafica Unica")},
                          QString(), tmInformazione);
        Campo(QStringLiteral("5"), preparata == u'C' || preparata == u'1' ? QStringLiteral("X") : QString(),
              true);
        Campo(QStringLiteral("6"), preparata == u'A' || preparata == u'2' ? QStringLiteral("X") : QString(),
              true);
        // Never the intermediary's name in the taxpayer's box.
        if (NomeAnagrafica(codice, nome))
            Campo(QStringLiteral("7"), nome, false);
        else
            ViewMessaggio({QStringLiteral("I dati del dichiarante non sono presenti in Anagrafica Unica")},
                          QString(), tmInformazione);
        Campo(QStringLiteral("8"), codice, false);
        Campo(QStringLiteral("9"), dataImpegno, true);
        FastDonePagePdf(uscita, 1, false);
        FastGeneraMostraPdf(uscita, GetIntestazionePdfTotale(codice));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("LetteraImpegno"), QStringLiteral("Chiave: ") + key);
    }
    return 0;
}
