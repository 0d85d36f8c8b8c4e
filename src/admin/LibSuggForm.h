#pragma once
// The window "Suggerimenti": a notepad shared by every user and program of
// the installation, kept in PrgConf.Suggerimenti.FileName. The window reads
// the file when shown, saves it on "Salva", before printing, before the PDF
// and on "Si" at closing, prints it, turns it into a PDF beside it (same name,
// ".pdf") and opens the support ticket page.
//
// Saving holds the installation's semaphore, so that two users never write
// the file at the same time, and replaces the file only once the new text is
// written whole. When the file changed on disk since it was read (another
// user saved meanwhile), the user is warned and chooses whether to overwrite
// it; nothing is written otherwise.

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPlainTextEdit;

class TSuggForm : public QDialog {
    Q_OBJECT
public:
    explicit TSuggForm(QWidget* parent = nullptr);

    bool Modificato() const { return m_modificato; }
    void Leggi();
    // False when nothing was written (file in use, semaphore not taken, or
    // the user kept another user's newer text).
    bool Salva();
    void Stampa();
    // The PDF copy; its name, empty when none was written.
    QString CreaPDF();
    QString NomeFilePDF() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void TestoCambiato();
    bool ChiudiConDomanda();
    QStringList Righe() const;

    bool m_modificato = false;
    bool m_caricata = false;
    bool m_chiusuraDecisa = false;
    // The file's bytes as last read or written: a difference on disk means
    // somebody else saved.
    QByteArray m_letto;
    QPlainTextEdit* m_testo = nullptr;
    QLabel* m_stato = nullptr;
};

// Opens the window modally and frees it.
void OpenSuggForm();

// How the PDF copy and the ticket page are opened (tests replace it; an
// empty function restores opening with the associated program).
using TApriDocumento = std::function<bool(const QString& nomeFileOIndirizzo)>;
TApriDocumento InstallaApriDocumentoSugg(TApriDocumento apri);
