// The front page's field rules, exclusions, intermediary rules and
// calculation on the mask without a window: the field model of the shipped
// definition, the callback reached through the mask's own field handlers,
// and every message the user would see recorded by the scripted port.

#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"
#include "masks/LibMaskValori.h"
#include "support/ScriptedUiPort.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "vat/frontespizio/Frontespizio.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using namespace IdFrontespizio;
using MaskValori::NumeroDaData;

// Computes the sixteenth character from the first fifteen, so a test code passes the
// check-character control. Pass exactly the fifteen leading characters: a complete code given here
// would get a second check character.
QString Codice(const QString& primi15) {
    return primi15 + CarattereControlloCodiceFiscale(primi15);
}

// The two codes must stay different: one is the taxpayer, the other serves as intermediary and as
// a representative who is not the taxpayer, so equal values would break the cases that expect no
// message.
const QString CF_CONTRIBUENTE = Codice(QStringLiteral("RSSMRA80A01H501"));
const QString CF_INTERMEDIARIO = Codice(QStringLiteral("BNCLRD70B02F205"));

using TValori = std::map<int, QString>;

// Each test gets a fresh mask. Imposta writes the starting values, Entra, Esci and Tasto go
// through the mask's handlers, Evento calls the callback directly, and the outcome is read back
// from the fields and from the requests recorded by the port.
class RegoleFrontespizio : public ::testing::Test {
protected:
    // The order matters: the configuration is cleared before it is filled, the definitions folder
    // is set before anything is loaded from it, and the mask becomes the current one last, once
    // its model and callback are in place. A failed ASSERT here ends SetUp and the test body is
    // skipped.
    void SetUp() override {
        m_ui = std::make_unique<TUiScriptata>(true);
        AzzeraPrgConf();
        // This title comes back as the caption of the error message checked in the legal
        // representative's test; change both together.
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        // Real and extended code are equal, which is the plain return: no "_2" suffix is involved
        // in these tests.
        PrgConf.CurrDich.CodFiscReale = CF_CONTRIBUENTE;
        PrgConf.CurrDich.CodFiscEsteso = CF_CONTRIBUENTE;
        SetSorgenteFileDefinizioni(
            std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
        TMessaggiRes messaggi;
        ASSERT_TRUE(CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi));
        m_maschera = std::make_unique<TMaschera>();
        ASSERT_NO_THROW(m_maschera->CostruisciModello(3));
        m_maschera->CurrIdRes = 3;
        m_maschera->CurrNomeTabella = GetNomeTabellaRes(3, 0);
        m_maschera->CurrKey1 = CF_CONTRIBUENTE;
        m_maschera->HandleEvent = &HandleEventFrontespizio;
        // SetMaskObjAsString and GetMaskObjAsString take a field id and no mask; this object tells
        // them which mask to work on, so it has to live as long as the test uses them.
        m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
    }
    // Undoes SetUp from the inside out: the current-mask object holds a raw pointer to the mask
    // and goes before it, and the mask goes before the definitions and the port. It runs also
    // after a SetUp that stopped halfway, when resetting a pointer still empty does nothing.
    void TearDown() override {
        m_corrente.reset();
        m_maschera.reset();
        LiberaResInfoList();
        SetSorgenteFileDefinizioni(nullptr);
        m_ui.reset();
        AzzeraPrgConf();
    }

    // An id absent from the model fails the test but does not stop it: the caller gets a static
    // stand-by object instead of a null dereference. That object is shared by all such calls, so
    // after this failure the later results on it mean nothing.
    TMaskObj& Campo(int id) {
        TMaskObj* c = m_maschera->MaskObjList().PerIdMask(id);
        EXPECT_NE(c, nullptr) << id;
        static TResInfoData vuoto;
        static TMaskObj nessuno(vuoto);
        return c ? *c : nessuno;
    }
    // The map is walked by ascending field id, not in the order written in the test, and a
    // repeated id keeps its first value. Fields not named keep what an earlier case left in them.
    void Imposta(const TValori& valori) {
        for (const auto& [id, v] : valori)
            SetMaskObjAsString(id, v, 1);
    }
    // The user enters, leaves, presses a key in and clicks the button of a field.
    void Entra(int id) { m_maschera->MaskObjEnter(Campo(id)); }
    void Esci(int id) { m_maschera->MaskObjExit(Campo(id)); }
    void Tasto(int id, int tasto) {
        int t = tasto;
        m_maschera->MaskObjKeyDown(Campo(id), t, Qt::NoModifier);
    }
    // Skips the mask and gives back the callback's own answer, which Entra and Esci do not return.
    // The parameters are new at each call, so nothing passes from one event to the next through
    // them.
    int32_t Evento(uint32_t msg, int32_t id, int32_t l = 0) {
        THandleEventParams p;
        return HandleEventFrontespizio(msg, id, l, p);
    }
    // Keeps the requests of type message and drops other kinds. The record grows through the whole
    // test unless Richieste is cleared, so one check at the end covers all the steps since the
    // last clearing.
    QStringList Messaggi() const {
        QStringList r;
        for (const TRichiestaRegistrata& q : m_ui->Port().Richieste)
            if (q.Richiesta.Tipo == TTipoRichiesta::Messaggio) r << q.Richiesta.Testo;
        return r;
    }
    // Code and description of each choice, in list order, so that a comparison also catches a
    // wrong order. Combo items are numbered from 1, hence the loop that includes the count.
    std::vector<std::pair<QString, QString>> Opzioni(int id) {
        std::vector<std::pair<QString, QString>> r;
        TMaskObj& c = Campo(id);
        for (int i = 1; i <= c.GetCountComboBox(); ++i)
            r.emplace_back(c.GetValoreComboBox(i, QString()), c.GetDescrizioneComboBox(i, QString()));
        return r;
    }
    // The limits of a date field are plain numbers, to be compared with those of NumeroDaData.
    std::pair<double, double> RangeDate(int id) {
        double minimo = 0, massimo = 0;
        Campo(id).GetFloatRange(minimo, massimo);
        return {minimo, massimo};
    }

    std::unique_ptr<TUiScriptata> m_ui;
    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;
};

} // namespace

TEST_F(RegoleFrontespizio, LeCaselleSiEscludonoAOgniEventoDiCampoAncheAiTasti) {
    struct TCaso {
        const char* Nome;
        TValori Prima;
        TValori Dopo;
    };
    // For each exclusion there is a case with both fields filled, where one gives way, and others
    // with one filled, which must stay: a rule that always emptied the loser would fail on "solo
    // integrativa".
    const std::vector<TCaso> casi = {
        {"integrativa e a favore: resta a favore",
         {{IntegrativaAFavore, "X"}, {Integrativa, "X"}},
         {{IntegrativaAFavore, "X"}, {Integrativa, ""}}},
        {"solo integrativa",
         {{IntegrativaAFavore, ""}, {Integrativa, "X"}},
         {{IntegrativaAFavore, ""}, {Integrativa, "X"}}},
        {"solo a favore",
         {{IntegrativaAFavore, "X"}, {Integrativa, ""}},
         {{IntegrativaAFavore, "X"}, {Integrativa, ""}}},
        {"fine procedura e non terminata",
         {{FineProcedura, "31/12/2024"}, {ProceduraNonTerminata, "X"}},
         {{FineProcedura, "31/12/2024"}, {ProceduraNonTerminata, ""}}},
        {"procedura non terminata senza fine",
         {{FineProcedura, ""}, {ProceduraNonTerminata, "X"}},
         {{FineProcedura, ""}, {ProceduraNonTerminata, "X"}}},
        {"8-ter svuota il caso",
         {{Integrativa8Ter, "X"}, {CasoIntegrativa, "2"}},
         {{Integrativa8Ter, "X"}, {CasoIntegrativa, ""}}},
        {"caso senza 8-ter",
         {{Integrativa8Ter, ""}, {CasoIntegrativa, "1"}},
         {{Integrativa8Ter, ""}, {CasoIntegrativa, "1"}}},
    };
    // Any field will do: the exclusions follow every event of every field.
    struct TModo {
        const char* Nome;
        std::function<void()> Azione;
    };
    // Entry, exit and key pass through the mask's handlers, the button goes straight to the
    // callback. With seven cases this makes 28 combinations.
    const std::vector<TModo> modi = {
        {"ingresso", [this] { Entra(205); }},
        {"uscita", [this] { Esci(SituazioniParticolari); }},
        {"tasto", [this] { Tasto(SituazioniParticolari, 65); }},
        {"bottone", [this] { Evento(MSG_ON_CLICK_EDIT_BUTTON, 205, 0); }},
    };
    for (const TCaso& c : casi)
        for (const TModo& m : modi) {
            // Written again for each event, because the previous one has already emptied the
            // losing field; otherwise the second event would find the work done and pass without
            // doing anything.
            Imposta(c.Prima);
            m.Azione();
            for (const auto& [id, atteso] : c.Dopo)
                EXPECT_EQ(GetMaskObjAsString(id, 1), atteso)
                    << c.Nome << " / " << m.Nome << " / campo " << id;
        }
    // Outside the field events (loading, calculation) nothing is excluded.
    Imposta({{IntegrativaAFavore, "X"}, {Integrativa, "X"}});
    // Neither message is a field event, so the two boxes ticked together must both survive them.
    Evento(MSG_CALCOLO, 0);
    Evento(MSG_DORIPRESA + 100, 0);
    EXPECT_EQ(GetMaskObjAsString(Integrativa, 1), "X");
    // The record was never cleared, so this also proves that the 28 combinations above excluded
    // the fields silently.
    EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join(u'|').toStdString();
}

TEST_F(RegoleFrontespizio, LaSezioneDellImpegnoSeguelIntermediario) {
    struct TCaso {
        const char* Nome;
        QString Intermediario;
        int CampoEntrato;
        QString ValorePrima;
        int32_t Risultato;
        QString ValoreDopo;
    };
    // Each field is tried first without and then with the intermediary: the second row thus also
    // proves that a new entry lifts the read-only state left by the first. Field 264 goes from "2"
    // to empty and read-only, then keeps "2" and is open.
    const std::vector<TCaso> casi = {
        {"264 senza intermediario", "", ImpegnoPredisposta, "2", 1, ""},
        {"264 con intermediario", CF_INTERMEDIARIO, ImpegnoPredisposta, "2", 0, "2"},
        {"262 senza intermediario", "", DataImpegno, "10/03/2025", 1, ""},
        {"262 con intermediario", CF_INTERMEDIARIO, DataImpegno, "10/03/2025", 0, "10/03/2025"},
        {"265 senza intermediario", "", AvvisoIntermediario, "X", 1, ""},
        {"265 con intermediario", CF_INTERMEDIARIO, AvvisoIntermediario, "X", 0, "X"},
    };
    for (const TCaso& c : casi) {
        Imposta({{Intermediario, c.Intermediario}, {c.CampoEntrato, c.ValorePrima}});
        // Through the mask, as the user enters the field: the result 1 leaves it read-only.
        Entra(c.CampoEntrato);
        EXPECT_EQ(GetMaskObjAsString(c.CampoEntrato, 1), c.ValoreDopo) << c.Nome;
        EXPECT_EQ(Campo(c.CampoEntrato).ReadOnly(), c.Risultato == 1) << c.Nome;
        // The mask does not hand back the callback's result, so the event is repeated directly. It
        // runs on the state the first entry left, for example a field already emptied, and must
        // answer the same.
        EXPECT_EQ(Evento(MSG_ON_ENTER, c.CampoEntrato), c.Risultato) << c.Nome;
    }
    // With an intermediary the commitment offers its two choices.
    Imposta({{Intermediario, CF_INTERMEDIARIO}});
    Entra(ImpegnoPredisposta);
    EXPECT_EQ(Opzioni(ImpegnoPredisposta),
              (std::vector<std::pair<QString, QString>>{{"1", "predisposta dal contribuente"},
                                                        {"2", "predisposta da chi effettua l'invio"}}));
    EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join(u'|').toStdString();
}

TEST_F(RegoleFrontespizio, LUscitaDallIntermediarioControllaIlCodiceEProponeLImpegno) {
    struct TCaso {
        const char* Nome;
        QString Intermediario;
        QString ImpegnoPrima;
        QString ImpegnoDopo;
        bool Errore;
    };
    // "1" is proposed when there is an intermediary and no choice yet; a "2" already there stays.
    // The eleven-digit code is valid because its first ten digits give 43 and 50 - 43 is the final
    // 7. The wrong code ends in A where its first fifteen characters call for U, yet the proposal
    // is still made.
    const std::vector<TCaso> casi = {
        {"codice valido, impegno vuoto", CF_INTERMEDIARIO, "", "1", false},
        {"codice valido, impegno gia' scelto", CF_INTERMEDIARIO, "2", "2", false},
        {"nessun intermediario", "", "", "", false},
        {"partita IVA valida", "01234567897", "", "1", false},
        // The code is told wrong and stays for the user to correct it.
        {"codice errato", "RSSMRA80A01H501A", "", "1", true},
    };
    for (const TCaso& c : casi) {
        // Messages are judged case by case, so those of the previous one must not remain.
        m_ui->Port().Richieste.clear();
        Imposta({{Intermediario, c.Intermediario}, {ImpegnoPredisposta, c.ImpegnoPrima}});
        Esci(Intermediario);
        EXPECT_EQ(GetMaskObjAsString(ImpegnoPredisposta, 1), c.ImpegnoDopo) << c.Nome;
        EXPECT_EQ(GetMaskObjAsString(Intermediario, 1), c.Intermediario) << c.Nome;
        EXPECT_EQ(!Messaggi().isEmpty(), c.Errore) << c.Nome << ": " << Messaggi().join(u'|').toStdString();
        // The exit is followed by the calculation: the flag and the mandatory fields.
        EXPECT_EQ(GetMaskObjAsString(IntermediarioPresente, 1), c.Intermediario.isEmpty() ? "" : "X")
            << c.Nome;
    }
}

TEST_F(RegoleFrontespizio, IlCalcoloImpostaFlagObbligatoriEGruppoIva) {
    struct TCaso {
        const char* Nome;
        QString Intermediario;
        QString Carica;
        QString Controllante;
        QString Partecipante;
        QString Flag272;
        bool Obbligatori260; // 262, 264 and 272
        bool Obbligatorio246;
        bool Obbligatorio233;
        QString Partecipante274;
    };
    // Office 7 makes 246 mandatory, 8 makes 233 mandatory, 9 neither. The participant's box is
    // emptied when the controlling one is ticked too, as in "tutto", and stays when alone, as in
    // "vuoto".
    const std::vector<TCaso> casi = {
        {"vuoto", "", "", "", "X", "", false, false, false, "X"},
        {"intermediario", CF_INTERMEDIARIO, "1", "", "", "X", true, false, false, ""},
        {"carica 7", "", "7", "", "", "", false, true, false, ""},
        {"carica 8", "", "8", "", "", "", false, false, true, ""},
        {"carica 9", "", "9", "", "", "", false, false, false, ""},
        {"tutto", CF_INTERMEDIARIO, "8", "X", "X", "X", true, false, true, ""},
        {"controllante senza partecipante", "", "", "X", "", "", false, false, false, ""},
        // Mandatory exactly while the condition holds: back to the first case.
        {"di nuovo vuoto", "", "", "", "X", "", false, false, false, "X"},
    };
    for (const TCaso& c : casi) {
        // All four inputs are rewritten, empty ones included, so a row does not depend on the one
        // before; the mandatory marks do carry over, which is what the last row tests.
        Imposta({{Intermediario, c.Intermediario},
                 {CodiceCarica, c.Carica},
                 {ControllanteGruppo, c.Controllante},
                 {PartecipanteGruppo, c.Partecipante}});
        EXPECT_EQ(Evento(MSG_CALCOLO, 0), 0);
        EXPECT_EQ(GetMaskObjAsString(IntermediarioPresente, 1), c.Flag272) << c.Nome;
        for (int id : {DataImpegno, ImpegnoPredisposta, IntermediarioPresente})
            EXPECT_EQ(Campo(id).Obbligatorio(), c.Obbligatori260) << c.Nome << " / " << id;
        EXPECT_EQ(Campo(InizioProcedura).Obbligatorio(), c.Obbligatorio246) << c.Nome;
        EXPECT_EQ(Campo(DataCarica).Obbligatorio(), c.Obbligatorio233) << c.Nome;
        EXPECT_EQ(GetMaskObjAsString(PartecipanteGruppo, 1), c.Partecipante274) << c.Nome;
    }
    EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join(u'|').toStdString();
}

TEST_F(RegoleFrontespizio, IlRappresentanteUgualeAlContribuenteSiSegnalaESiTiene) {
    struct TCaso {
        QString Valore;
        bool Errore;
    };
    // The comparison ignores case: the lower-case code is reported too. The other code is a valid
    // one, so that a message about a malformed code cannot be mistaken for this one.
    const std::vector<TCaso> casi = {
        {CF_CONTRIBUENTE, true},
        {CF_CONTRIBUENTE.toLower(), true},
        {CF_INTERMEDIARIO, false},
        {"", false},
    };
    for (const TCaso& c : casi) {
        m_ui->Port().Richieste.clear();
        Imposta({{RappresentanteLegale, c.Valore}});
        Esci(RappresentanteLegale);
        // The value must come back exactly as entered, neither emptied nor turned to upper case.
        EXPECT_EQ(GetMaskObjAsString(RappresentanteLegale, 1), c.Valore);
        if (!c.Errore) {
            EXPECT_TRUE(Messaggi().isEmpty()) << c.Valore.toStdString();
            continue;
        }
        // Exactly one request, and an ASSERT because the next line reads element 0.
        ASSERT_EQ(m_ui->Port().Richieste.size(), 1u) << c.Valore.toStdString();
        const TRichiestaUi& r = m_ui->Port().Richieste[0].Richiesta;
        EXPECT_EQ(r.Testo, MSG_RAPPRESENTANTE_UGUALE_CONTRIBUENTE);
        EXPECT_EQ(r.Icona, tmErrore);
        EXPECT_EQ(r.Caption, "Dichiarazione IVA - 2025");
    }
}

TEST_F(RegoleFrontespizio, DateEInteriHannoIlLoroIntervallo) {
    const double inizio = NumeroDaData("01/01/1901"), fine = NumeroDaData("31/12/2026");
    for (int id : {DataCarica, InizioProcedura}) {
        Entra(id);
        EXPECT_EQ(RangeDate(id), std::make_pair(inizio, fine)) << id;
    }
    // The start date has to be in place before the entry, since it is on entering the end date
    // that its lower limit is set.
    Imposta({{InizioProcedura, "15/03/2024"}});
    Entra(FineProcedura);
    EXPECT_EQ(RangeDate(FineProcedura), std::make_pair(NumeroDaData("15/03/2024"), fine));
    // A date before the start is refused on exit, the start itself is fine.
    Imposta({{FineProcedura, "14/03/2024"}});
    // Called on the field itself, without a new entry, so it judges against the range of the last
    // Entra: from 15/03/2024, the 14th is sent back and the 15th, the limit itself, passes.
    EXPECT_EQ(Campo(FineProcedura).HandleOnExit(), TEsitoUscita::Correggi);
    Imposta({{FineProcedura, "15/03/2024"}});
    EXPECT_EQ(Campo(FineProcedura).HandleOnExit(), TEsitoUscita::Completata);
    // Without a start date the end takes the general range again.
    Imposta({{InizioProcedura, ""}});
    Entra(FineProcedura);
    EXPECT_EQ(RangeDate(FineProcedura), std::make_pair(inizio, fine));

    // Without an intermediary the commitment date is closed on entry, so one is given before its
    // range is read.
    Imposta({{Intermediario, CF_INTERMEDIARIO}});
    Entra(DataImpegno);
    EXPECT_EQ(RangeDate(DataImpegno), std::make_pair(NumeroDaData("01/01/2025"), NumeroDaData("31/12/2025")));
    Entra(SituazioniParticolari);
    // Started at -1, outside the expected 0 to 99, so that a call which left them untouched would
    // be noticed.
    int32_t minimo = -1, massimo = -1;
    Campo(SituazioniParticolari).GetIntRange(minimo, massimo);
    EXPECT_EQ(minimo, 0);
    EXPECT_EQ(massimo, 99);
}

TEST_F(RegoleFrontespizio, LeListeDiOpzioniSiRiempionoAllIngresso) {
    const std::vector<std::pair<QString, QString>> qualifiche = {
        {"1", "revisore contabile"},
        {"2", "responsabile della revisione contabile"},
        {"3", "società di revisione contabile"},
        {"4", "collegio sindacale"}};
    // Five fields share the same four qualifications, each filled on its own entry.
    for (int id : {140, 143, 146, 149, 152}) {
        // An earlier list is replaced, not extended.
        AddItemComboBoxMaskObj(id, "9", "vecchia", 1);
        Entra(id);
        EXPECT_EQ(Opzioni(id), qualifiche) << id;
        EXPECT_FALSE(Campo(id).ReadOnly()) << id;
    }
    Entra(CasoIntegrativa);
    const auto casi = Opzioni(CasoIntegrativa);
    // Stops the test if the list is short, as both elements are read below. The descriptions are
    // checked by fragments, so the wording around them may change.
    ASSERT_EQ(casi.size(), 2u);
    EXPECT_EQ(casi[0].first, "1");
    EXPECT_TRUE(casi[0].second.contains("art. 8, comma 6-bis")) << casi[0].second.toStdString();
    EXPECT_TRUE(casi[0].second.contains("31 dicembre del quinto anno")) << casi[0].second.toStdString();
    EXPECT_EQ(casi[1].first, "2");
    EXPECT_TRUE(casi[1].second.contains("commi da 634 a 636")) << casi[1].second.toStdString();
    EXPECT_TRUE(casi[1].second.contains("legge n. 190 del 2014")) << casi[1].second.toStdString();
    Entra(EventiEccezionali);
    EXPECT_EQ(Opzioni(EventiEccezionali), (std::vector<std::pair<QString, QString>>{{"1", ""}}));
}

TEST_F(RegoleFrontespizio, ICampiDiSolaLetturaRestanoTali) {
    struct TCaso {
        int Id;
        bool SolaLettura;
    };
    // The expected state is checked twice: on the field after the mask's entry, and as the
    // callback's answer, 1 for read-only and 0 for open.
    const std::vector<TCaso> casi = {
        {Cognome, true},
        {Nome, true},
        {NumeroModuli, true},
        {DatiRipresi, true},
        {DataStampaDefinitiva, true},
        {ProtocolloTelematico, true},
        {RappresentanteLegale, false},
        {SituazioniParticolari, false},
        {CodiceCarica, false},
        {IntegrativaAFavore, false},
    };
    for (const TCaso& c : casi) {
        Entra(c.Id);
        EXPECT_EQ(Campo(c.Id).ReadOnly(), c.SolaLettura) << c.Id;
        EXPECT_EQ(Evento(MSG_ON_ENTER, c.Id), c.SolaLettura ? 1 : 0) << c.Id;
    }
}

TEST_F(RegoleFrontespizio, LAvvioCollegaLAnagraficaEAggiungeLElencoIntermediari) {
    EXPECT_EQ(m_maschera->InviaEvento(MSG_INIT_MASK_FORM, 0, 0), 0);
    EXPECT_EQ(m_maschera->NomeCampiAUExt, (QStringList{"cogn_rag_s", "nome", "cfrapprleg"}));
    // Runs parallel to the column names above: the column at a position fills the field at the
    // same position, so "cfrapprleg" goes to RappresentanteLegale. Adding or moving one requires
    // the same in the other.
    EXPECT_EQ(m_maschera->IdMaskDestAUExt, (std::vector<int>{Cognome, Nome, RappresentanteLegale}));
    ASSERT_EQ(m_maschera->NumeroEditButtons(Campo(Intermediario)), 1);
    const TEditButtonMaskObj* b = m_maschera->EditButton(Campo(Intermediario), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Tasto, 119); // F8
    EXPECT_EQ(b->Hint, "Elenco");
    // Messages the front page does not handle answer 0 and change nothing.
    Imposta({{IntegrativaAFavore, "X"}, {Integrativa, "X"}});
    // Both boxes are ticked beforehand so that an exclusion run by one of these messages would
    // show, by emptying Integrativa.
    for (uint32_t msg : {MSG_AFTER_INIT_MASK_FORM, MSG_ON_SAVE_DB, MSG_SETUP_CAMPI, MSG_ON_CLICK})
        EXPECT_EQ(Evento(msg, Integrativa), 0) << msg;
    EXPECT_EQ(GetMaskObjAsString(Integrativa, 1), "X");
    EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join(u'|').toStdString();
}
