/*
 * Prepares a fresh database for each VX test and gives the tests short ways to fill it, query it
 * and open a mask on it. SetUp resets the global state, loads the definitions, opens the database,
 * creates the tables and keeps their names; TearDown undoes this. A test sets the current return
 * first, inserts its rows, then opens the mask, which takes its key from that return. What the
 * user would have been shown is recorded by the test's user interface and read back from there.
 */
#include "FixtureVX.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibIniFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaschera.h"
#include "vat/IvaServizi.h"
#include "vat/f24/ArchivioF24.h"
#include "vat/f24/LibF24.h"

#include <QDir>
#include <QFile>

#include <iostream>

// GoogleTest picks this up by overload, so a failed comparison prints the text of a QString.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

void VXProva::SetUp() {
    AvviaUi();
    AzzeraPrgConf();
    AzzeraServiziIva();
    ASSERT_TRUE(m_cartella.isValid());
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.AppInfo.UserName = QStringLiteral("mario");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.Dirs.Temp = m_cartella.path() + u'/';

    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniInstallate());
    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_vx")));
    // Lets the framework ask the open database whether a table exists; TearDown clears it once the
    // session is closed.
    EsisteTabellaRes = [](const QString& nome) { return EsisteTabella(nome, false); };
    ASSERT_TRUE(InitLocks(m_params.Database));

    TOpzioniCreaTabella opzioni;
    // Creation has to stay silent, or the check at the end of SetUp would find requests.
    opzioni.GeneraMessaggio = false;
    for (int id : {0, 500, ID_RES_TRACE, 3, 7, 10, 90, 91})
        ASSERT_TRUE(CreaTabella(id, opzioni)) << id;
    // The F24 archive as the program's start makes it, with its shipped rows.
    ASSERT_TRUE(AggiornaArchivioF24SeServe());
    m_tabDebiti = NomeTabellaF24(ID_F24_DEBITI);
    m_tabCrediti = NomeTabellaF24(ID_F24_CREDITI);
    m_tabUtilizzi = NomeTabellaF24(ID_F24_UTILIZZI);
    m_tabDeleghe = NomeTabellaF24(ID_F24_DELEGHE);
    m_tabTributi = NomeTabellaF24(ID_F24_TRIBUTI);
    m_tabFrontF24 = NomeTabellaF24(ID_F24_FRONTESPIZIO);
    m_tabRate = NomeTabellaF24(ID_F24_RATE_IVA);
    m_tabModuli = GetNomeTabellaRes(90, 0);
    m_tabVX = GetNomeTabellaRes(91, 0);
    for (const QString& t : {m_tabDebiti, m_tabCrediti, m_tabUtilizzi, m_tabDeleghe, m_tabTributi,
                             m_tabFrontF24, m_tabRate, m_tabModuli, m_tabVX})
        ASSERT_FALSE(t.isEmpty());
    // The preparation says nothing when it succeeds.
    ASSERT_TRUE(Ui().Richieste.empty()) << Ui().Richieste.front().Richiesta.Testo.toStdString();
}

// The mask goes first, while its database is still open, and the locks are freed before the
// session that follows them is closed.
void VXProva::TearDown() {
    ChiudiMaschera();
    MostraMessaggiSeFallito(false);
    FreeLocks();
    ChiudiSessione();
    EsisteTabellaRes = nullptr;
    ChiudiDefinizioni();
    AzzeraServiziIva();
    m_ui.reset();
    AzzeraPrgConf();
}

void VXProva::ImpostaDichiarante(const QString& codice) {
    PrgConf.CurrDich.CodFiscReale = codice;
    PrgConf.CurrDich.CodFiscEsteso = codice;
}

void VXProva::InserisciAnagrafica(const QString& codice, const QString& cognome, const QString& liquidazione,
                                  const QString& contabilitaSeparata) {
    ASSERT_NO_FATAL_FAILURE(Inserisci(GetNomeTabellaRes(0, 0), {"key1", "cogn_rag_s"}, {codice, cognome}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(GetNomeTabellaRes(500, 0), {"key1", "liquidaz", "c_separata"},
                                      {codice, liquidazione, contabilitaSeparata}));
}

void VXProva::Inserisci(const QString& tabella, const QStringList& colonne, const QVariantList& valori) {
    ASSERT_TRUE(InsertValoreCampo(tabella, colonne, valori)) << tabella.toStdString();
}

QList<QVariantList> VXProva::Righe(const QString& sql, const QVariantList& valori) {
    return SelezionaRighe(sql, valori);
}

// Message texts in the order they were shown; questions are left out and counted by Domande.
QStringList VXProva::TestiMessaggi() const {
    QStringList r;
    for (const TRichiestaRegistrata& q : m_ui->Port().Richieste)
        if (q.Richiesta.Tipo == TTipoRichiesta::Messaggio) r << q.Richiesta.Testo;
    return r;
}

int VXProva::Domande() const {
    int n = 0;
    for (const TRichiestaRegistrata& q : m_ui->Port().Richieste)
        if (q.Richiesta.Tipo == TTipoRichiesta::Domanda) ++n;
    return n;
}

// The returned reference is valid until the next ApriMaschera or ChiudiMaschera, as a single mask
// is kept at a time.
TMaschera& VXProva::ApriMaschera(int idRes, const THandleEventCallBack& callback) {
    ChiudiMaschera();
    m_maschera = std::make_unique<TMaschera>();
    TMaschera& m = *m_maschera;
    m.CostruisciModello(idRes);
    m.SetTipoQuadro(tqSingolo);
    m.CurrIdRes = idRes;
    m.CurrNomeTabella = GetNomeTabellaRes(idRes, 0);
    m.CurrKey1 = PrgConf.CurrDich.CodFiscEsteso;
    // Set before the init event is sent, so the test's callback receives that event too.
    m.HandleEvent = callback;
    m_corrente = std::make_unique<TMascheraCorrente>(&m);
    m.InviaEvento(MSG_INIT_MASK_FORM, 0, 0);
    // Not an ASSERT, which can only be used in a function returning void.
    EXPECT_TRUE(m.CaricaQuadro(true));
    for (int b = 0; b < NUMERO_BOTTONI_MASK_FORM; ++b)
        m.SetBottoneAbilitato(b, true);
    return m;
}

void VXProva::ChiudiMaschera() {
    // Holds a pointer to the mask, so it is released before the mask itself.
    m_corrente.reset();
    m_maschera.reset();
}
