// The PDF module: the routines that read and write documents, behind the
// table the program opens at its first PDF task (MotorePdf.h).

#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPDF.h"
#include "filing/pdf/MotorePdf.h"

#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibGlobals.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// A document printed on both sides gets a blank last page when its pages are
// odd, so that the next document starts on a sheet of its own.
bool PareggiaFronteRetro(const QString& nomeFile) {
    // Returns true when the file is already even or has been padded, false after reporting a
    // failure; no exception leaves it.
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(nomeFile).constData());
        QPDFPageDocumentHelper pagine(pdf);
        std::vector<QPDFPageObjectHelper> tutte = pagine.getAllPages();
        // An even count, zero included, leaves the file unwritten. Past this line there is at
        // least one page, which the call to back() below relies on.
        if (tutte.size() % 2 == 0) return true;
        // The blank page takes the size of the page before it.
        QPDFObjectHandle box = tutte.back().getMediaBox(true).shallowCopy();
        QPDFObjectHandle pagina = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
        pagina.replaceKey("/MediaBox", box);
        pagina.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        // The page gets an empty content stream and an empty resource dictionary, so it draws
        // nothing and needs no fonts or images.
        pagina.replaceKey("/Contents", pdf.newStream(std::string()));
        // With false as second argument the page is appended at the end, not put in front: 3 pages
        // become 4, the blank one last.
        pagine.addPage(QPDFPageObjectHelper(pagina), false);
        // Written beside the file and renamed over it: a failed write never
        // leaves half a document.
        TFileIntero f(nomeFile);
        if (!f.Apri()) throw EInOutError(f.Errore());
        {
            // The writer goes to the temporary name because qpdf reads objects from the source
            // file while it writes, so the source must stay intact until the end. The inner block
            // destroys the writer before Consolida puts the new file in place.
            QPDFWriter w(pdf, QFile::encodeName(f.NomeTemporaneo()).constData());
            w.write();
        }
        if (!f.Consolida())
            throw EInOutError(QStringLiteral("Impossibile sostituire il file: ") + nomeFile + CRLF +
                              f.Errore());
        return true;
    } catch (const std::exception& e) {
        try {
            // Thrown and caught again at once so that SegnalaEccezione runs while the program's
            // own Exception, carrying the library's text converted from the local 8-bit encoding,
            // is the one being handled.
            throw Exception(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            SegnalaEccezione(QStringLiteral("AggiungiPaginaVuotaFronteRetro"),
                             QStringLiteral("Nome file: ") + nomeFile);
        }
        return false;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiungiPaginaVuotaFronteRetro"),
                         QStringLiteral("Nome file: ") + nomeFile);
        return false;
    }
}

// Carries each call of the TMotorePdf table to the code that does the work, nearly always the
// global function of the same name. The leading :: is essential: without it the name would resolve
// to the member itself, which would call itself without end. The object has no fields, so whatever
// lasts between calls is kept by those functions.
class TMotorePdfQpdf final : public TMotorePdf {
public:
    bool UnisciPDF(const QStringList& files, const QString& nomeFileOutput, bool cancellaSorgenti) override {
        return ::UnisciPDF(files, nomeFileOutput, cancellaSorgenti);
    }
    bool UnisciDocumentiPDF(const std::vector<QPDF*>& documenti, const QString& nomeFileOutput) override {
        return ::UnisciDocumentiPDF(documenti, nomeFileOutput);
    }
    bool RAZOImageToPDF(const QString& nomeFileImmagine, const QString& nomeFilePdf) override {
        return ::RAZOImageToPDF(nomeFileImmagine, nomeFilePdf);
    }
    // This overload works on a document already open in memory and returns nothing; the one below
    // takes a file name and returns a result.
    void TimbraPaginePDF(QPDF& pdf, const QString& testo) override { ::TimbraPaginePDF(pdf, testo); }
    bool TimbraPaginePDF(const QString& nomeFile, const QString& testo) override {
        return ::TimbraPaginePDF(nomeFile, testo);
    }
    void CreaFileDiReport(const QStringList& righe, const QString& nomeFile) override {
        ::CreaFileDiReport(righe, nomeFile);
    }
    void ConvertTextFileToPDF(const QString& nomeFileTesto, const QString& nomeFilePdf, int dimensioneTesto,
                              bool numeraPagine, bool apri, bool aCapo) override {
        ::ConvertTextFileToPDF(nomeFileTesto, nomeFilePdf, dimensioneTesto, numeraPagine, apri, aCapo);
    }
    int RinominaCampiPDF(QPDF& pdf, const QString& suffisso) override {
        return ::RinominaCampiPDF(pdf, suffisso);
    }
    // The one entry not passed to a global function: the work is done by PareggiaFronteRetro
    // above, which reports its errors under this method's name.
    bool AggiungiPaginaVuotaFronteRetro(const QString& nomeFile) override {
        return PareggiaFronteRetro(nomeFile);
    }

    void InitPdfTotale() override { ::InitPdfTotale(); }
    QString DonePdfTotale(bool mostra) override { return ::DonePdfTotale(mostra); }
    // nomeOutput is a reference handed straight on, so a change made by the engine reaches the
    // caller. The three texts before it share one type, and swapping them would still compile:
    // keep their order.
    void FastInizializzaPdf(const QString& a, const QString& b, const QString& c, bool inDocumenti,
                            bool docuWare, QString& nomeOutput) override {
        ::FastInizializzaPdf(a, b, c, inDocumenti, docuWare, nomeOutput);
    }
    void fastInitpagepdf(const QString& nomeModello, const QString& piede, int pagina,
                         bool verificata) override {
        ::fastInitpagepdf(nomeModello, piede, pagina, verificata);
    }
    // The numbers and flags convert silently into one another, so a changed order of arguments
    // would compile and misprint; it must match the global function's.
    void FastScrivodatopdf(const QString& nomeCampo, const QString& valore, bool spaziato, int allineamento,
                           int dimensione, bool fit, int opzioneVerticale) override {
        ::FastScrivodatopdf(nomeCampo, valore, spaziato, allineamento, dimensione, fit, opzioneVerticale);
    }
    void FastDonePagePdf(const QString& nomeOutput, int pagina, bool scartata) override {
        ::FastDonePagePdf(nomeOutput, pagina, scartata);
    }
    void FastGeneraMostraPdf(const QString& nomeOutput, const QString& intestazione) override {
        ::FastGeneraMostraPdf(nomeOutput, intestazione);
    }
};

} // namespace

// C linkage keeps the exported name unmangled and default visibility keeps it in the module's
// symbol table, so it can be found by name at run time.
extern "C" __attribute__((visibility("default"))) TMotorePdf* IvaMotorePdf_1() {
    // Built at the first call and shared by all later ones. The module owns it: callers must not
    // delete the pointer, nor use it once the module is unloaded.
    static TMotorePdfQpdf motore;
    return &motore;
}
