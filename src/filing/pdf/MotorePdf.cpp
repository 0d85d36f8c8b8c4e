/*
 * Forwards each free PDF routine to an engine object obtained from a shared library.
 * CaricaMotorePdf opens the library, calls its entry point and keeps the returned pointer in
 * g_motore. The forwarding routines reach it through Motore, which reports a failed load, or
 * through MotoreSilenzioso, which does not. Without an engine they return false, 0 or an empty
 * string, or do nothing. ImpostaFileMotorePdf drops the kept pointer, so the next call goes
 * through loading again.
 */
#include "filing/pdf/MotorePdf.h"

#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPDF.h"

#include "framework/LibEccezioni.h"
#include "framework/LibLibreriaDinamica.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

// The table of the program's symbols the module calls (written by the build):
// referenced here, so that every executable opening the module links them.
extern "C" const void* const iva_pdf_riferimenti_modulo[];

namespace {

constexpr char NomeModulo[] = "libiva_pdf_motore.so";

// The library beside the executable wins; otherwise the path compiled in as IVA_MODULO_PDF is
// used, and its existence is not tested here.
QByteArray FilePredefinito() {
    const QString accanto =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(NomeModulo);
    if (QFileInfo::exists(accanto)) return QFile::encodeName(accanto);
    return QByteArrayLiteral(IVA_MODULO_PDF);
}

// One instance serves loading, the query of the file and its replacement, so these three must go
// through this function.
TLibreriaDinamica& Modulo() {
    // The file is settled at the first use, once the application knows its folder.
    static TLibreriaDinamica modulo(QStringLiteral("dei documenti PDF del programma"), FilePredefinito());
    return modulo;
}

// Not owned: nothing here deletes it. It is usable only while its library is loaded, hence the
// joint test with Caricata() in CaricaMotorePdf.
TMotorePdf* g_motore = nullptr;

// The module for a routine: a failure to open it is reported under the
// routine's name, as the routine reports its own failures.
TMotorePdf* Motore(const QString& routine) {
    QString errore;
    TMotorePdf* m = CaricaMotorePdf(&errore);
    if (!m) {
        try {
            // What GeneraEccezione throws is caught on the spot, so the caller of a forwarding
            // routine sees a plain nullptr path and not an exception from it.
            GeneraEccezione(errore, routine);
        } catch (...) {
            SegnalaEccezione(routine);
        }
    }
    return m;
}

// For the steps that carry on a document: the step that began it has
// already told that the module is missing; a page is not worth a message each.
TMotorePdf* MotoreSilenzioso() {
    return CaricaMotorePdf(nullptr);
}

} // namespace

TMotorePdf* CaricaMotorePdf(QString* errore) {
    // An empty asm statement that takes the table as input: it emits no instruction, yet the
    // compiler must treat the address as used, so the reference survives optimisation and reaches
    // the linker.
    asm volatile("" : : "r"(iva_pdf_riferimenti_modulo));
    TLibreriaDinamica& modulo = Modulo();
    // Both conditions count: a loaded library whose engine pointer is null goes on and asks the
    // entry point again.
    if (modulo.Caricata() && g_motore) return g_motore;
    TIngressoMotorePdf ingresso = nullptr;
    // An empty string means success; otherwise it holds the reason, which is handed to the caller
    // unchanged.
    const QString motivo =
        modulo.Carica([&](TLibreriaDinamica& l) { l.Risolvi(ingresso, IVA_MOTORE_PDF_INGRESSO); });
    if (!motivo.isEmpty()) {
        if (errore) *errore = motivo;
        return nullptr;
    }
    // An entry point may return null although the library opened well; the fixed message below
    // then stands in for the loader's reason.
    if (ingresso) g_motore = ingresso();
    if (!g_motore && errore) *errore = QStringLiteral("Motore dei documenti PDF non disponibile");
    return g_motore;
}

QByteArray FileMotorePdf() {
    return Modulo().File();
}

void ImpostaFileMotorePdf(const QByteArray& file) {
    g_motore = nullptr;
    Modulo().ImpostaFile(file);
}

bool UnisciPDF(const QStringList& files, const QString& nomeFileOutput, bool cancellaSorgenti) {
    TMotorePdf* m = Motore(QStringLiteral("UnisciPDF"));
    // False means either no engine or a failed merge; only the first has been reported by Motore.
    return m && m->UnisciPDF(files, nomeFileOutput, cancellaSorgenti);
}

bool UnisciDocumentiPDF(const std::vector<QPDF*>& documenti, const QString& nomeFileOutput) {
    // Reported under the same name as the variant that takes files.
    TMotorePdf* m = Motore(QStringLiteral("UnisciPDF"));
    return m && m->UnisciDocumentiPDF(documenti, nomeFileOutput);
}

bool RAZOImageToPDF(const QString& nomeFileImmagine, const QString& nomeFilePdf) {
    TMotorePdf* m = Motore(QStringLiteral("RAZOImageToPDF"));
    return m && m->RAZOImageToPDF(nomeFileImmagine, nomeFilePdf);
}

void TimbraPaginePDF(QPDF& pdf, const QString& testo) {
    if (TMotorePdf* m = Motore(QStringLiteral("TimbraPaginePDF"))) m->TimbraPaginePDF(pdf, testo);
}

bool TimbraPaginePDF(const QString& nomeFile, const QString& testo) {
    TMotorePdf* m = Motore(QStringLiteral("TimbraPaginePDF"));
    return m && m->TimbraPaginePDF(nomeFile, testo);
}

void CreaFileDiReport(const QStringList& righe, const QString& nomeFile) {
    if (TMotorePdf* m = Motore(QStringLiteral("CreaFileDiReport"))) m->CreaFileDiReport(righe, nomeFile);
}

void ConvertTextFileToPDF(const QString& nomeFileTesto, const QString& nomeFilePdf, int dimensioneTesto,
                          bool numeraPagine, bool apri, bool aCapo) {
    if (TMotorePdf* m = Motore(QStringLiteral("ConvertTextFileToPDF")))
        m->ConvertTextFileToPDF(nomeFileTesto, nomeFilePdf, dimensioneTesto, numeraPagine, apri, aCapo);
}

int RinominaCampiPDF(QPDF& pdf, const QString& suffisso) {
    TMotorePdf* m = Motore(QStringLiteral("RinominaCampiPDF"));
    // Without an engine 0 is returned, the same as for no field renamed.
    return m ? m->RinominaCampiPDF(pdf, suffisso) : 0;
}

void InitPdfTotale() {
    if (TMotorePdf* m = Motore(QStringLiteral("InitPdfTotale"))) m->InitPdfTotale();
}

QString DonePdfTotale(bool mostra) {
    TMotorePdf* m = MotoreSilenzioso();
    return m ? m->DonePdfTotale(mostra) : QString();
}

void FastInizializzaPdf(const QString& a, const QString& b, const QString& c, bool inDocumenti, bool docuWare,
                        QString& nomeOutput) {
    // nomeOutput is passed by reference to the engine; without one it keeps the value the caller
    // gave it.
    if (TMotorePdf* m = Motore(QStringLiteral("FastInizializzaPdf")))
        m->FastInizializzaPdf(a, b, c, inDocumenti, docuWare, nomeOutput);
}

void fastInitpagepdf(const QString& nomeModello, const QString& piede, int pagina, bool verificata) {
    if (TMotorePdf* m = MotoreSilenzioso()) m->fastInitpagepdf(nomeModello, piede, pagina, verificata);
}

void FastScrivodatopdf(const QString& nomeCampo, const QString& valore, bool spaziato, int allineamento,
                       int dimensione, bool fit, int opzioneVerticale) {
    if (TMotorePdf* m = MotoreSilenzioso())
        m->FastScrivodatopdf(nomeCampo, valore, spaziato, allineamento, dimensione, fit, opzioneVerticale);
}

void FastDonePagePdf(const QString& nomeOutput, int pagina, bool scartata) {
    if (TMotorePdf* m = MotoreSilenzioso()) m->FastDonePagePdf(nomeOutput, pagina, scartata);
}

void FastGeneraMostraPdf(const QString& nomeOutput, const QString& intestazione) {
    if (TMotorePdf* m = MotoreSilenzioso()) m->FastGeneraMostraPdf(nomeOutput, intestazione);
}
