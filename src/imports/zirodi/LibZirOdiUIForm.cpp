/*
 * Runs one request to the companion as a modal dialog. Showing it posts Apri, which registers a
 * receiver under the window's number and sends the command chosen by TipoForm; the reply returns
 * through that receiver as a posted call to Chiudi, which stores the answer in the matching
 * parameter record and accepts. Meanwhile a timer gives the request up if the companion's process
 * is gone. m_inAttesa is true while a reply is awaited, and FineAttesa ends that state once.
 * TipoForm and its record must be set before the window is shown.
 */
#include "imports/zirodi/LibZirOdiUIForm.h"

#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibProcessi.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int INTERVALLO_CONTROLLO_MS = 2000;

// Each waiting window gets a number of its own for the header; the
// companion's reply comes back to that number.
uint32_t NuovoNumeroFinestra() {
    static uint32_t ultimo = 0;
    // Zero is skipped when the counter wraps: after 4294967295 the next number is 1.
    if (++ultimo == 0) ++ultimo;
    return ultimo;
}

QString NomeChiusura(TTipoUIForm tipo) {
    switch (tipo) {
    case tuifAnagrafica:
        return QStringLiteral("ChiudiAnagrafica");
    case tuifCredenziali:
        return QStringLiteral("ChiudiCredenziali");
    default:
        return QStringLiteral("ChiudiImportazioneDaTelematico");
    }
}

} // namespace

TZirOdiUIForm::TZirOdiUIForm(QWidget* parent) : QDialog(parent), m_finestra(NuovoNumeroFinestra()) {
    setObjectName(QStringLiteral("ZirOdiUIForm"));
    setWindowTitle(QStringLiteral("DOT COM UI"));
    setModal(true);
    // The wait is shown, not hidden behind a transparent cover: the companion
    // may take long or never answer, and the user must see why the program
    // does not respond and be able to give up.
    LabelAttesa = new QLabel(QStringLiteral("In attesa di DuridaZE..."), this);
    LabelAttesa->setObjectName(QStringLiteral("LabelAttesa"));
    ButtonAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    ButtonAnnulla->setObjectName(QStringLiteral("ButtonAnnulla"));
    auto* pulsanti = new QHBoxLayout;
    pulsanti->addStretch();
    pulsanti->addWidget(ButtonAnnulla);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelAttesa);
    layout->addLayout(pulsanti);
    connect(ButtonAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(INTERVALLO_CONTROLLO_MS);
    connect(Timer1, &QTimer::timeout, this, &TZirOdiUIForm::TimerTick);
}

// Covers a window destroyed without passing through done; after done both calls find nothing left
// to do.
TZirOdiUIForm::~TZirOdiUIForm() {
    Timer1->stop();
    FineAttesa();
}

void TZirOdiUIForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Apri is posted because it runs events and may call reject, neither of which belongs inside
    // the show event.
    FinestreInAttesa::Rinvia(this, [this] { Apri(); });
    Timer1->start();
}

// accept and reject both end here in QDialog, so the timer and the receiver are released on either
// way out, before the window closes.
void TZirOdiUIForm::done(int esito) {
    Timer1->stop();
    FineAttesa();
    QDialog::done(esito);
}

void TZirOdiUIForm::FineAttesa() {
    if (!m_inAttesa) return;
    // Cleared before the removal, so a second call returns at once and the receiver is removed a
    // single time.
    m_inAttesa = false;
    RimuoviRicevitoreVezire(m_finestra);
}

void TZirOdiUIForm::Apri() {
    // The call was posted, and the window may have been closed before its turn came.
    if (!isVisible()) return;
    QApplication::processEvents();
    PortaInPrimoPiano(this);
    // The reply may come as soon as the command is out: the receiver is
    // ready before it leaves, and the reply is handled as a posted message.
    QPointer<TZirOdiUIForm> io(this);
    RegistraRicevitoreVezire(m_finestra, [io](int32_t wParam) {
        if (!io) return;
        FinestreInAttesa::Rinvia(io.data(), [io, wParam] {
            if (io) io->Chiudi(wParam);
        });
    });
    m_inAttesa = true;
    bool inviato = false;
    switch (TipoForm) {
    case tuifAnagrafica:
        inviato = ApriFormAnagrafica(m_finestra, AnagParam);
        break;
    case tuifCredenziali:
        inviato = ApriFormCredenziali(m_finestra, CredParam);
        break;
    case tuifImportazioneDaTelematico:
        inviato = ApriFormImportazioneDaTelematico(m_finestra, TelemParam);
        break;
    }
    // A sender may have shown a message and let events run, so the window's existence is checked
    // before a member is touched.
    if (!io) return;
    if (!inviato) reject();
}

void TZirOdiUIForm::Chiudi(int32_t wParam) {
    // Only the first reply to a window still waiting counts; a second one, or one that comes after
    // the user gave up, is dropped.
    if (!m_inAttesa || !isVisible()) return;
    FineAttesa();
    PortaInPrimoPiano(this);
    if (wParam != 0) {
        ControllaRisultatoVezire(wParam, NomeChiusura(TipoForm));
        reject();
        return;
    }
    TVezireOut risposta;
    // The order matters: the outcome is examined only if the reply could be read. A reply that
    // cannot be read closes the window without a message from here.
    if (!ProgrammaCompagno().LeggiRisposta(risposta).Riuscito || !ControllaEsitoVezire(risposta)) {
        reject();
        return;
    }
    switch (TipoForm) {
    case tuifAnagrafica: {
        bool ok = false;
        // " 125 " gives 125; text that is not a number gives id 0, and the window is still
        // accepted.
        const int id = risposta.ValoreStr.trimmed().toInt(&ok);
        AnagParam.IdAnagrafica = ok ? id : 0;
        break;
    }
    case tuifCredenziali:
        if (CredParam.Selezione == scdcCredenziali_Conto_Bilancio_XBRL)
            CredParam.Esito = risposta.ValoreStr;
        else
            CredParam.CodCliente = risposta.ValoreStr;
        break;
    case tuifImportazioneDaTelematico:
        TelemParam.Path = risposta.ValoreStr;
        break;
    }
    accept();
}

void TZirOdiUIForm::TimerTick() {
    // The wait window and the error report may run events, letting the timer fire again while a
    // check is under way; the nested tick leaves at once.
    if (m_inTick) return;
    m_inTick = true;
    try {
        TProgrammaCompagno& client = ProgrammaCompagno();
        if (!IsProcessoAttivo(client.NomeEseguibile())) {
            // The companion went away: it is started again for the next
            // request, and this one is given up.
            Timer1->stop();
            PortaInPrimoPiano(this);
            TWaitForm* attesa = CreateWaitForm(QStringLiteral("Riavvio di DuridaZE in corso..."));
            client.Avvia();
            FreeWaitForm(attesa);
            // Cleared here because the return skips the reset at the end.
            m_inTick = false;
            reject();
            return;
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Timer"));
    }
    m_inTick = false;
}

bool ApriZirOdiUIFormImportazioneDaTelematico(TZirOdiUITelemParam& param) {
    try {
        QApplication::processEvents();
        // The companion is started before the window exists, so a failed start shows nothing and
        // leaves param as it was.
        if (!ProgrammaCompagno().Avvia().Riuscito) return false;
        TZirOdiUIForm form(QApplication::activeWindow());
        form.TipoForm = tuifImportazioneDaTelematico;
        form.TelemParam = param;
        if (form.exec() != QDialog::Accepted) return false;
        // Copied back on acceptance alone: giving up leaves the caller's param unchanged.
        param = form.TelemParam;
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApriZirOdiUIFormImportazioneDaTelematico"));
        return false;
    }
}
