/*
 * Drives one window that serves as three tools: replacing a code, copying its rows onto another
 * code, or searching for and deleting it. The mode given to the constructor fixes captions, fields
 * and buttons, and Esegui branches on it again when the action button is pressed. Input is checked
 * and confirmed here; the change itself is made by the archive routines, which report back through
 * the two callbacks of a TEcoStrumento, one for the log and one for the status panels. Their
 * result decides the closing message. The free functions at the end open the window modally
 * through Apri.
 */
#include "archivio/LibCodiciForm.h"

#include "archivio/LibArchivioCodici.h"
#include "database/LibDBIstruzioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibCreaCodFiscForm.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "widgets/LibDBGridForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QVBoxLayout>

#include <memory>

namespace {

// Command ids of the ribbon buttons. The three modes share cbAzione for their main button, since a
// window only ever has one of them.
enum : int { cbAzione = 1, cbCerca, cbPulisci, cbElenco, cbCrea };

// Upper-cases while the user types. textEdited fires for user edits only, so the setText inside
// the handler does not call it again, and text set by the program is not converted. setText moves
// the cursor to the end, hence the saved position: typing "r" as the third character of a longer
// code leaves the cursor at 3.
QLineEdit* CampoCodice(QWidget* parent, const QString& nome) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(nome);
    e->setFixedWidth(180);
    // Codes are entered in upper case.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        if (t != t.toUpper()) {
            const int pos = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(pos);
        }
    });
    return e;
}

} // namespace

TCodFiscForm::TCodFiscForm(TStrumentoCodice strumento, QWidget* parent)
    : TRibbonForm(parent), m_strumento(strumento) {
    const bool elimina = strumento == TStrumentoCodice::Elimina;
    const bool rinomina = strumento == TStrumentoCodice::Rinomina;
    setObjectName(rinomina  ? QStringLiteral("RenameDichForm")
                  : elimina ? QStringLiteral("DeleteCodFiscForm")
                            : QStringLiteral("CloneDichForm"));
    setWindowTitle(rinomina  ? QStringLiteral("Sostituzione dichiarante")
                   : elimina ? QStringLiteral("Elimina codice fiscale")
                             : QStringLiteral("Duplica dichiarante"));
    setMinimumSize(400, 400);
    resize(640, 520);
    TRibbonTab* tab = Ribbon->AddRibbonTab(windowTitle());
    TRibbonGroup* sel =
        Ribbon->AddRibbonGroup(tab, elimina ? QStringLiteral("Testo") : QStringLiteral("Selezione"));
    auto* campi = new QWidget(sel);
    auto* form = new QFormLayout(campi);
    form->setContentsMargins(0, 0, 0, 0);
    EditCodice = CampoCodice(campi, QStringLiteral("EditCodice"));
    LabelInfoDich = new QLabel(this);
    LabelInfoDich->setObjectName(QStringLiteral("LabelInfoDich"));
    form->addRow(rinomina  ? QStringLiteral("Vecchio codice fiscale:")
                 : elimina ? QStringLiteral("Codice fiscale")
                           : QStringLiteral("Codice fiscale orgine:"),
                 EditCodice);
    // The delete window has no second field, so EditDestinazione stays null there and code
    // reachable in that mode must not touch it. The label refresh on leaving the field is also
    // connected only here; in delete mode the label is filled only after a choice from the list.
    if (!elimina) {
        EditDestinazione = CampoCodice(campi, QStringLiteral("EditDestinazione"));
        form->addRow(rinomina ? QStringLiteral("Nuovo codice fiscale:")
                              : QStringLiteral("Codice fiscale destinazione:"),
                     EditDestinazione);
        connect(EditCodice, &QLineEdit::editingFinished, this, [this] { AggiornaLabelInfoDich(); });
    }
    sel->Righe()->addWidget(campi);
    AggiungiComando(
        sel, QStringLiteral("..."), cbElenco, QStringLiteral("BtnElenco"), [this] { ScegliDaElenco(); },
        false, elimina ? QStringLiteral("Lista codici fiscali") : QStringLiteral("Elenco angrafiche"));
    if (!elimina)
        AggiungiComando(
            sel, QStringLiteral("Crea"), cbCrea, QStringLiteral("BtnCreaCodFisc"),
            [this] {
                // codice stays empty when no code comes back, and then the destination already
                // typed is kept.
                QString codice;
                InputCodiceFiscale(codice);
                if (!codice.isEmpty()) EditDestinazione->setText(codice);
            },
            false, QStringLiteral("Crea nuovo codice fiscale"));
    TRibbonGroup* azioni =
        Ribbon->AddRibbonGroup(tab, rinomina ? QStringLiteral("Azione") : QStringLiteral("Azioni"));
    if (elimina) {
        AggiungiComando(
            azioni, QStringLiteral("Cerca"), cbCerca, QStringLiteral("BtnCerca"), [this] { Cerca(); }, true,
            QStringLiteral("Cerca codici fiscali in tutte le tabelle"));
        // The handler reads Log when the button is pressed, so it does not matter that the log
        // widget is created further down.
        AggiungiComando(
            azioni, QStringLiteral("Pulisci"), cbPulisci, QStringLiteral("BtnPulisci"),
            [this] { Log->clear(); }, true, QStringLiteral("Pulisci"));
    }
    AggiungiComando(
        azioni,
        rinomina  ? QStringLiteral("Rinomina")
        : elimina ? QStringLiteral("Elimina")
                  : QStringLiteral("Duplica"),
        cbAzione,
        rinomina  ? QStringLiteral("BtnRinomina")
        : elimina ? QStringLiteral("BtnElimina")
                  : QStringLiteral("BtnDuplica"),
        [this] { Esegui(); }, true,
        elimina ? QStringLiteral("Elimina records con key1=codice fiscale") : QString());

    Log = new QPlainTextEdit(this);
    Log->setObjectName(QStringLiteral("Log"));
    Log->setReadOnly(true);
    Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* stato = new QStatusBar(this);
    stato->setSizeGripEnabled(false);
    Pannello1 = new QLabel(stato);
    Pannello1->setObjectName(QStringLiteral("Pannello1"));
    Pannello2 = new QLabel(stato);
    Pannello2->setObjectName(QStringLiteral("Pannello2"));
    Pannello2->setFixedWidth(200);
    // The stretch factor gives the first panel all the width left over by the second, which is
    // fixed at 200 pixels.
    stato->addWidget(Pannello1, 1);
    stato->addWidget(Pannello2);
    Colonna()->addWidget(LabelInfoDich);
    Colonna()->addWidget(Log, 1);
    Colonna()->addWidget(stato);
}

void TCodFiscForm::Riga(const QString& testo) {
    Log->appendPlainText(testo);
}

// Called back while an archive routine is working. The immediate repaint and the pass through the
// event queue let the new text appear before the routine returns to the window's event loop.
void TCodFiscForm::Stato(const QString& p1, const QString& p2) {
    Pannello1->setText(p1);
    Pannello2->setText(p2);
    Pannello1->repaint();
    QCoreApplication::processEvents();
}

void TCodFiscForm::AggiornaLabelInfoDich() {
    // Cleared before anything else, so an empty, unknown or unreadable code never leaves the
    // previous taxpayer's name on show.
    LabelInfoDich->clear();
    const QString codice = EditCodice->text().trimmed();
    if (codice.isEmpty()) return;
    try {
        const auto r = SelezionaRighe(QStringLiteral("select part_iva, cogn_rag_s, nome from ") +
                                          GetNomeTabellaRes(0, 0) + QStringLiteral(" where key1 = ?"),
                                      {codice});
        if (r.isEmpty()) return;
        QStringList v;
        // Joins the columns of the first row in select order: "01234567890", "ROSSI" and "MARIO"
        // give "01234567890 ROSSI MARIO". A null column counts as an empty string but keeps its
        // separating blank.
        for (const QVariant& x : r.first())
            v << (x.isNull() ? QString() : x.toString());
        LabelInfoDich->setText(v.join(u' '));
    } catch (...) {
        // No registry row to show: the label stays empty.
    }
}

// The code now in the field is passed along to the list. When the list answers false, field and
// label stay as they were.
void TCodFiscForm::ScegliDaElenco() {
    QVariant scelto;
    if (!ViewDBGridFormBySQL(QStringLiteral("select key1,part_iva,cogn_rag_s,nome from ") +
                                 GetNomeTabellaRes(0, 0),
                             {}, {}, QString(), QStringLiteral("key1"), EditCodice->text(), 0,
                             QStringLiteral("key1"), scelto, QString(), QString(), false))
        return;
    EditCodice->setText(scelto.toString());
    // setText does not raise editingFinished, so the label has to be refreshed by hand.
    AggiornaLabelInfoDich();
}

// Searches for the text exactly as typed, without trimming, as the deletion in Esegui does, so
// both work on the same code. A miss is written to the log as well as shown in a message.
void TCodFiscForm::Cerca() {
    const QString codice = EditCodice->text();
    Riga(QString());
    Riga(QStringLiteral("Verifica esistenza del codice fiscale: ") + codice);
    TEcoStrumento eco;
    eco.Riga = [this](const QString& r) { Riga(r); };
    eco.Stato = [this](const QString& p1, const QString& p2) { Stato(p1, p2); };
    if (CercaCodFisc(codice, eco)) {
        ViewMessaggioTesto(QStringLiteral("Codice fiscale: ") + codice +
                           QStringLiteral(" presente in una o più tabella"));
    } else {
        Riga(QStringLiteral("Codice fiscale: ") + codice + QStringLiteral(" non trovato"));
        ViewMessaggioTesto(QStringLiteral("Codice fiscale: non trovato"));
    }
}

// Runs the action of the window's mode. Deletion is handled first and returns, because the rest
// reads EditDestinazione. For the other two modes the order is: both fields filled, codes
// different, new code valid, user's consent, then the run. Each failed check returns before any
// data is touched.
void TCodFiscForm::Esegui() {
    TEcoStrumento eco;
    eco.Riga = [this](const QString& r) { Riga(r); };
    eco.Stato = [this](const QString& p1, const QString& p2) { Stato(p1, p2); };
    if (m_strumento == TStrumentoCodice::Elimina) {
        // The code as typed: surrounding blanks are part of it.
        const QString codice = EditCodice->text();
        if (ViewQueryMessaggioRighe({QStringLiteral("Il codice fiscale selezionato verrà eliminato"),
                                     QStringLiteral("Procedere con l'operazione?")},
                                    QString(), tmConferma, {tbSi, tbNo}, tbSi) == mrNo)
            return;
        Riga(QString());
        // Only Completato brings up the success notice; with any other outcome this method adds no
        // message of its own.
        if (EliminaCodFisc(codice, eco) == TEsitoArchivio::Completato)
            ViewMessaggioTesto(QStringLiteral("Operazione completata con successo"));
        return;
    }
    const bool rinomina = m_strumento == TStrumentoCodice::Rinomina;
    const QString primo = EditCodice->text().trimmed();
    const QString secondo = EditDestinazione->text().trimmed();
    if (primo.isEmpty()) {
        ViewMessaggioTesto(rinomina ? QStringLiteral("Campo vecchio codice fiscale non assegnato")
                                    : QStringLiteral("Campo origine codice fiscale non assegnato"));
        EditCodice->setFocus();
        return;
    }
    if (secondo.isEmpty()) {
        ViewMessaggioTesto(rinomina ? QStringLiteral("Campo nuovo codice fiscale non assegnato")
                                    : QStringLiteral("Campo destinazione codice fiscale non assegnato"));
        EditDestinazione->setFocus();
        return;
    }
    // Case is ignored because a code set by the program skips the upper-casing: "abc" and "ABC"
    // count as the same code and are refused.
    if (primo.compare(secondo, Qt::CaseInsensitive) == 0) {
        ViewMessaggioTesto(
            rinomina
                ? QStringLiteral("Campo nuovo codice fiscale e vecchio codice fiscale non possono coincidere")
                : QStringLiteral(
                      "Campo origine codice fiscale e destinazione codice fiscale non possono coincidere"));
        EditDestinazione->setFocus();
        return;
    }
    // Only the new code goes through this check. The old or source code is not checked for form
    // here, so a malformed one can still be entered in order to be replaced.
    if (!ControllaCodiceFiscale(secondo, QString(), QString(), false)) return;
    if (ViewQueryMessaggio(rinomina ? QStringLiteral("Procedere con la sostituzione del codice fiscale?")
                                    : QStringLiteral("Procedere con la duplica del codice fiscale?"),
                           QString(), tmConferma, {tbSi, tbNo}, tbSi) == mrNo)
        return;
    Riga(QString());
    const TEsitoArchivio esito =
        rinomina ? RinominaCodFisc(primo, secondo, eco) : DuplicaCodFisc(primo, secondo, eco);
    // The code reported as already present is the second one, the target of the rename or copy.
    // Outcomes other than these two show no message here.
    if (esito == TEsitoArchivio::CodicePresente)
        ViewMessaggio({QStringLiteral("Impossibile completare l'operazione"),
                       QStringLiteral("Codice fiscale: ") + secondo +
                           QStringLiteral(" già presente in una o più tabella")});
    else if (esito == TEsitoArchivio::Completato)
        ViewMessaggioTesto(QStringLiteral("Operazione completata con successo"));
}

namespace {
// The window is a child of the active window, yet the unique_ptr frees it as soon as exec returns
// or throws; a destroyed child leaves its parent's list, so it is not deleted twice. Exceptions
// that escape the window are reported under nomeRoutine and do not reach the caller.
void Apri(TStrumentoCodice s, const QString& nomeRoutine) {
    try {
        auto f = std::make_unique<TCodFiscForm>(s, QApplication::activeWindow());
        f->exec();
    } catch (...) {
        SegnalaEccezione(nomeRoutine);
    }
}
} // namespace

void RenameDichForm() {
    Apri(TStrumentoCodice::Rinomina, QStringLiteral("RenameDichForm"));
}

void CloneDichForm() {
    Apri(TStrumentoCodice::Duplica, QStringLiteral("CloneDichForm"));
}

void DeleteCodFiscForm() {
    Apri(TStrumentoCodice::Elimina, QStringLiteral("DeleteCodFiscForm"));
}
