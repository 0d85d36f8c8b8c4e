/*
 * Runs the VAT program inside a test: events sent by the framework are first recorded by the
 * fixture's program and then answered by HandleEventIva. Tests load a variant of the definitions
 * if they need one, then create the tables, because table names and columns come from the
 * definitions loaded at that moment. Start-up messages are sent in a fixed order around the
 * creation of the main window. Handlers, services and the current tab are global, so SetUp and
 * TearDown bring them back to a known state. A timer lets a test act on a modal window whose
 * opening blocks the caller.
 */
#include "FixtureIva.h"

#include "database/LibDB.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "framework/LibAppHandleEvent.h"
#include "framework/LibApplicazione.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskForm.h"
#include "vat/IvaHandleEvent.h"
#include "vat/IvaServizi.h"
#include "vat/LibComandiComuni.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

void IvaProva::SetUp() {
    // An ASSERT that fails inside the base only returns from the base; the macro makes this method
    // stop too.
    ASSERT_NO_FATAL_FAILURE(MainFormProva::SetUp());
    AzzeraServiziIva();
    // The handler keeps a pointer to this fixture, so it must not be called once the test is over.
    // Recording comes first, so an event is on record even if the program fails while handling it.
    ImpostaHandlerProgramma([this](uint32_t msg, int32_t w, int32_t l, THandleEventParams& p) {
        m_programma.Gestisci(msg, w, l);
        return HandleEventIva(msg, w, l, p);
    });
}

void IvaProva::TearDown() {
    // The windows first: a mask still up would outlive its database.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != m_form && w->isModal()) w->close();
    // Drops the callback into the main form set by CreaArchiviIva before the base takes its things
    // down.
    ServiziMaskForm = TServiziMaskForm();
    MainFormProva::TearDown();
    AzzeraServiziIva();
    SetTabCorrente(nullptr);
}

// Calls the program directly, past the handler set in SetUp, so messages sent this way are not
// recorded in m_programma.
int32_t IvaProva::Messaggio(uint32_t msg, int32_t wParam, int32_t lParam) {
    THandleEventParams p;
    return HandleEventIva(msg, wParam, lParam, p);
}

void IvaProva::AvviaProgrammaIva() {
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    EXPECT_EQ(Messaggio(MSG_INIT_VIEW_LISTA_NOME_CAMPI), 0);
    // The window has to exist before the messages that fill it, so a failure here ends the
    // start-up, whereas a wrong answer to a message is only noted.
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    EXPECT_EQ(Messaggio(MSG_INIT_PRG), 0);
    EXPECT_EQ(Messaggio(MSG_INIT_SQ_FORM), 0);
}

void IvaProva::CreaTabelle(std::initializer_list<int> idRes) {
    TOpzioniCreaTabella opzioni;
    opzioni.GeneraMessaggio = false;
    for (int id : idRes) {
        const QString nome = GetNomeTabellaRes(id, 0);
        // An empty name means that the loaded definitions have no table with this id.
        ASSERT_FALSE(nome.isEmpty()) << id;
        // A table already there is kept with its rows, so the method can be called again for the
        // same id, as InserisciModulo does for each module.
        if (EsisteTabella(nome, false)) continue;
        ASSERT_TRUE(CreaTabella(id, opzioni)) << id;
    }
}

void IvaProva::CreaArchiviIva(const std::vector<TDichiaranteProva>& dichiaranti) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivi({}));
    // CreaTabelle would skip a table that exists, so the one left by CreaArchivi is dropped to
    // have it made from the definition. This must come before the inserts, as the drop takes the
    // rows with it.
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("drop table ") + GetNomeTabellaRes(3, 0),
                                 QStringLiteral("test"), true));
    ASSERT_NO_FATAL_FAILURE(CreaTabelle({3}));
    for (const TDichiaranteProva& p : dichiaranti) {
        if (p.Registro) InserisciRegistro(p.Key1, p.Cognome, p.Nome);
        if (p.Frontespizio) InserisciFrontespizio(p.Key1, p.Cognome, p.Nome);
    }
    // The tree of quadri is read from the file table, where start-up stores it.
    const QString albero = QStringLiteral("IVA-2025-SQ.MSK");
    QFile f(QDir(QStringLiteral(IVA_DEFINIZIONI_DIR)).filePath(albero));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The entry is created first and then filled with the file's contents.
    ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella(albero)));
    ASSERT_TRUE(AggiornaFileTabella(GetNomeFileTabella(albero), albero, f.readAll(),
                                    QStringLiteral("20250101000000")));
    ServiziMaskForm.MaskFormChiusa = &MaskFormChiusaMainForm;
}

void IvaProva::CopiaDefinizioniSenzaModuli() {
    ASSERT_TRUE(m_definizioni.isValid());
    const QDir spediti(QStringLiteral(IVA_DEFINIZIONI_DIR));
    // QFile::copy does not overwrite, so a second copy into the same folder fails: a test can load
    // only one of the two variants, and only once.
    for (const QString& nome : spediti.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(spediti.filePath(nome), m_definizioni.filePath(nome))) << nome.toStdString();
    // The shipped table 90 leaves the list; its files stay, unreferenced.
    QFile inf(m_definizioni.filePath(QStringLiteral("IVA-2025.INF")));
    ASSERT_TRUE(inf.open(QIODevice::ReadOnly));
    // Latin-1 maps each byte to one character and back, so the rest of the file is written again
    // unchanged.
    QString testo = QString::fromLatin1(inf.readAll());
    inf.close();
    // Takes away the line "[90]" and all that follows up to the next "[": from "[90]",
    // "FileRes=x", "[91]" only "[91]" is left. The multiline option lets ^ match at the start of
    // any line.
    testo.remove(
        QRegularExpression(QStringLiteral("^\\[90\\]\r?\n[^\\[]*"), QRegularExpression::MultilineOption));
    ASSERT_TRUE(inf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    inf.write(testo.toLatin1());
    inf.close();
}

void IvaProva::CaricaDefinizioni() {
    // The old list is emptied and the source pointed at the copied folder before loading, so that
    // nothing of the shipped definitions remains in use.
    LiberaResInfoList();
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(m_definizioni.path()));
    TMessaggiRes messaggi;
    const bool caricato = CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi);
    // What the loader reported goes into the failure text, since a bare false would not say which
    // definition is wrong.
    QStringList righe;
    for (const TMessaggioRes& m : messaggi)
        righe << m.Righe << m.TestoEccezione;
    ASSERT_TRUE(caricato) << righe.join(u'\n').toStdString();
}

void IvaProva::CaricaDefinizioniSenzaModuli() {
    ASSERT_NO_FATAL_FAILURE(CopiaDefinizioniSenzaModuli());
    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioni());
    ASSERT_TRUE(GetNomeTabellaRes(90, 0).isEmpty());
}

void IvaProva::CaricaDefinizioniConModuli() {
    // Starts from the copy without table 90, so the section appended below is the only one with
    // that number.
    ASSERT_NO_FATAL_FAILURE(CopiaDefinizioniSenzaModuli());
    QFile inf(m_definizioni.filePath(QStringLiteral("IVA-2025.INF")));
    ASSERT_TRUE(inf.open(QIODevice::Append));
    inf.write("\r\n[90]\r\nFileRes=iva-2025-moduli-prova.res\r\n");
    inf.close();
    QFile res(m_definizioni.filePath(QStringLiteral("iva-2025-moduli-prova.res")));
    ASSERT_TRUE(res.open(QIODevice::WriteOnly));
    res.write("[globale]\r\nFileDBF=iva_2025_moduli_prova\r\nTitolo=Moduli\r\n\r\n"
              "[key1]\r\nPosizione=1\r\nTipoCampo=A\r\nLenCampo=16\r\n\r\n"
              "[key2]\r\nPosizione=2\r\nTipoCampo=N\r\nLenCampo=3\r\n\r\n"
              "[va002001]\r\nPosizione=3\r\nTipoCampo=A\r\nLenCampo=6\r\n\r\n"
              "[ve040001]\r\nPosizione=4\r\nTipoCampo=N\r\nLenCampo=15\r\n\r\n"
              "[newstatus]\r\nPosizione=5\r\nTipoCampo=A\r\nLenCampo=5\r\n\r\n"
              "[ultmoddate]\r\nPosizione=6\r\nTipoCampo=A\r\nLenCampo=12\r\n\r\n"
              "[username]\r\nPosizione=7\r\nTipoCampo=A\r\nLenCampo=30\r\n");
    res.close();
    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioni());
    ASSERT_FALSE(GetNomeTabellaRes(90, 0).isEmpty());
}

// Requests of other kinds, such as questions, are left out; the rest keep the order in which they
// were shown.
std::vector<TMessaggioMostrato> IvaProva::Messaggi() const {
    std::vector<TMessaggioMostrato> r;
    for (const TRichiestaRegistrata& q : m_ui->Port().Richieste)
        if (q.Richiesta.Tipo == TTipoRichiesta::Messaggio)
            r.push_back({q.Richiesta.Icona, q.Richiesta.Caption, q.Richiesta.Testo});
    return r;
}

void IvaProva::ImpostaDichiarante(const QString& codice) {
    PrgConf.CurrDich.CodFiscReale = codice;
    PrgConf.CurrDich.CodFiscEsteso = codice;
}

// To be called before opening the window: opening it blocks the caller, but its event loop keeps
// the timer running, and the timer finds the window and hands it over. The guard must be kept
// until then, since dropping it deletes the timer.
std::unique_ptr<TGuardiaModale> SuProssimaFinestraModale(const std::function<void(QWidget*)>& azione,
                                                         int timeoutMs) {
    auto* timer = new QTimer(qApp);
    // Shared because the lambda holds copies of what it captures and cannot change them; through
    // the pointer the count lasts from one tick to the next.
    auto trascorso = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        *trascorso += 20;
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible()) {
            // Stopped before azione runs: it may start an event loop of its own, where another
            // tick would call it again.
            timer->stop();
            timer->deleteLater();
            azione(w);
            return;
        }
        // Time is counted in ticks of 20 ms: with a limit of 10000 the 500th tick still waits and
        // the 501st, at 10020, gives up. deleteLater empties the guard's QPointer, so the guard
        // then deletes nothing.
        if (*trascorso > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
    return std::make_unique<TGuardiaModale>(timer);
}
