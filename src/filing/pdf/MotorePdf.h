#pragma once
// The routines that read and write PDF documents live in a module of the
// program's own, opened at the first PDF task: the PDF library, and the
// TLS, crypto and image libraries it brings with it (with their start-up
// work), then stay out of a run that prints nothing. The routines of
// LibPDF.h and LibFastPDF.h are called as always; here they pass on to the
// module. A module that cannot be opened is told in Italian, as the task
// that needed it, and is tried again at the next task.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class QPDF;

// What the module offers: the routines of LibPDF.h and LibFastPDF.h that
// touch a document, with their meaning there.
class TMotorePdf {
public:
    virtual ~TMotorePdf() = default;

    virtual bool UnisciPDF(const QStringList& files, const QString& nomeFileOutput,
                           bool cancellaSorgenti) = 0;
    virtual bool UnisciDocumentiPDF(const std::vector<QPDF*>& documenti, const QString& nomeFileOutput) = 0;
    virtual bool RAZOImageToPDF(const QString& nomeFileImmagine, const QString& nomeFilePdf) = 0;
    virtual void TimbraPaginePDF(QPDF& pdf, const QString& testo) = 0;
    virtual bool TimbraPaginePDF(const QString& nomeFile, const QString& testo) = 0;
    virtual void CreaFileDiReport(const QStringList& righe, const QString& nomeFile) = 0;
    virtual void ConvertTextFileToPDF(const QString& nomeFileTesto, const QString& nomeFilePdf,
                                      int dimensioneTesto, bool numeraPagine, bool apri, bool aCapo) = 0;
    virtual int RinominaCampiPDF(QPDF& pdf, const QString& suffisso) = 0;
    virtual bool AggiungiPaginaVuotaFronteRetro(const QString& nomeFile) = 0;

    virtual void InitPdfTotale() = 0;
    virtual QString DonePdfTotale(bool mostra) = 0;
    virtual void FastInizializzaPdf(const QString& a, const QString& b, const QString& c, bool inDocumenti,
                                    bool docuWare, QString& nomeOutput) = 0;
    virtual void fastInitpagepdf(const QString& nomeModello, const QString& piede, int pagina,
                                 bool verificata) = 0;
    virtual void FastScrivodatopdf(const QString& nomeCampo, const QString& valore, bool spaziato,
                                   int allineamento, int dimensione, bool fit, int opzioneVerticale) = 0;
    virtual void FastDonePagePdf(const QString& nomeOutput, int pagina, bool scartata) = 0;
    virtual void FastGeneraMostraPdf(const QString& nomeOutput, const QString& intestazione) = 0;
};

// The module's entry point. Its name carries the version of the interface
// above, so that a module of another build is refused rather than called
// with a different table.
#define IVA_MOTORE_PDF_INGRESSO "IvaMotorePdf_1"
using TIngressoMotorePdf = TMotorePdf* (*)();

// The module, opened on first use; nullptr with the message for the user in
// *errore when it cannot be opened.
TMotorePdf* CaricaMotorePdf(QString* errore);

// The module's file: beside the executable, else where the build writes it
// (the tests run from their own folders). For the tests: another file from
// the next use on.
QByteArray FileMotorePdf();
void ImpostaFileMotorePdf(const QByteArray& file);
