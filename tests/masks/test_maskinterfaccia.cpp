// The mask interface and the callback road on a mask without a window: the
// same routines a calculation uses on screen, run on the field model alone.

#include "MascheraProva.h"

#include "framework/LibPrgConf.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Fixture for a mask built as a bare field model: test definitions are loaded, one mask is made
// from them, and a guard makes it the current mask that the free routines work on. A scripted UI
// port records the requests for the user, so a test can count them or read their text.
class MaskInterfaccia : public ::testing::Test {
protected:
    // A fatal assertion here skips the test body but TearDown still runs, so it may meet pointers
    // that were never set. The guard comes last because it needs the finished mask.
    void SetUp() override {
        m_ui = std::make_unique<TUiScriptata>(true);
        AzzeraPrgConf();
        ASSERT_TRUE(CaricaDefinizioniProva());
        m_maschera = std::make_unique<TMaschera>();
        ASSERT_NO_THROW(m_maschera->CostruisciModello(ID_SINGOLO));
        m_maschera->CurrIdRes = ID_SINGOLO;
        m_maschera->CurrNomeTabella = GetNomeTabellaRes(ID_SINGOLO, 0);
        m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
    }
    // Undoes SetUp from the end: the guard goes before the mask because it was given only a raw
    // pointer to it, and the definitions are freed once the mask built from them is gone.
    void TearDown() override {
        m_corrente.reset();
        m_maschera.reset();
        LiberaDefinizioniProva();
        m_ui.reset();
        AzzeraPrgConf();
    }
    TScriptedUiPort& Ui() { return m_ui->Port(); }
    // With no request recorded this gives an empty string instead of calling back() on an empty
    // list, so a missing message shows up as a failed comparison.
    QString UltimoTesto() {
        return Ui().Richieste.empty() ? QString() : Ui().Richieste.back().Richiesta.Testo;
    }

    std::unique_ptr<TUiScriptata> m_ui;
    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;
};

} // namespace

// With no current mask the lookups answer null or -1, the readers zero or an empty text, and the
// writers do nothing. No message is raised, even where the last argument is 1, the value that
// elsewhere asks for an error.
TEST_F(MaskInterfaccia, SenzaMascheraCorrenteOgniRoutineRispondeNeutra) {
    // Dropping the guard leaves the mask itself alive; only CurrMaskForm goes back to null.
    m_corrente.reset();
    ASSERT_EQ(CurrMaskForm, nullptr);
    EXPECT_EQ(GetMaskObj(101, 1), nullptr);
    EXPECT_EQ(IndexOfMaskObj(101), -1);
    EXPECT_EQ(GetIdMaskByNomeCampo("va001"), -1);
    EXPECT_EQ(GetMaskObjAsInteger(15, 1), 0);
    EXPECT_EQ(GetMaskObjAsFloat(101, 1), 0.0);
    EXPECT_EQ(GetMaskObjAsString(101, 1), "");
    SetMaskObjAsString(101, "x", 1);
    ClearMaskObjs(100, 110, 1);
    EXPECT_EQ(AddEditButtonMaskObj(101, 119, -1, "x", 1), nullptr);
    EXPECT_FALSE(CanFocusMaskObj(101, 1));
    EXPECT_FALSE(GetRicalcoloMaskForm());
    EXPECT_FALSE(IsEnabledBottoneMaskForm(bmfSalva));
    EXPECT_FALSE(IsSezioniCollassate({1}));
    // The neutral answer here is true, unlike the other yes/no queries of this test: without a
    // mask, sections count as visible and not collapsed.
    EXPECT_TRUE(IsSezioniVisibili({1}));
    EXPECT_EQ(AddLabelSezioneRiga(1, 0, 3, "x", 8, alSinistra, -1, Qt::black), nullptr);
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_F(MaskInterfaccia, ICampiSiLeggonoESiScrivonoPerIdMaskSecondoIlTipo) {
    EXPECT_EQ(GetIdMaskByNomeCampo("VA003"), 103);
    // The index is the position of the field in the model, not its id: id 103 sits at 3.
    EXPECT_EQ(IndexOfMaskObj(103), 3);
    SetMaskObjAsString(101, "Rossi srl", 1);
    SetMaskObjAsFloat(102, 1234.4, 1);
    SetMaskObjAsInteger(103, 42, 1);
    SetMaskObjAsString(104, "15/03/2025", 1);
    EXPECT_EQ(GetMaskObjAsString(101, 1), "Rossi srl");
    EXPECT_EQ(GetMaskObjAsInteger(103, 1), 42);
    // A field written as an integer can be read through the float routine too, 42 giving 42.0.
    EXPECT_EQ(GetMaskObjAsFloat(103, 1), 42.0);
    EXPECT_EQ(GetMaskObjAsString(104, 1), "15/03/2025");
    // Only a non-zero value is asked for, so this test does not fix how field 102 rounds or stores
    // 1234.4.
    EXPECT_NE(GetMaskObjAsFloat(102, 1), 0.0);
    // Both ends of the range are included: 101 and 104 are emptied as well, and the numeric and
    // date values read back as empty text, not as "0".
    ClearMaskObjs(101, 104, 0);
    for (int id = 101; id <= 104; ++id)
        EXPECT_EQ(GetMaskObjAsString(id, 1), "") << id;
    EXPECT_TRUE(Ui().Richieste.empty());
}

// The last argument decides only whether a missing id is told to the user; the caller gets the
// neutral value in both cases.
TEST_F(MaskInterfaccia, UnIdMaskMancanteSiSegnalaSoloConIlFlag) {
    EXPECT_EQ(GetMaskObjAsString(999, 0), "");
    EXPECT_TRUE(Ui().Richieste.empty());
    // Outside a recalculation the float reader reports id 15, while the integer reader in the next
    // test answers 0 for the selection box without a message. The text names GetMaskObj because
    // the error comes from the field lookup, not from the typed reader.
    EXPECT_EQ(GetMaskObjAsFloat(15, 1), 0.0);
    EXPECT_EQ(UltimoTesto(), "Errore interno\r\nGetMaskObj\r\nIdentificativo campo non trovato nella res\r\n"
                             "IdMask: 15\r\nIdRes: 5\r\nNomeTabella: mf_singolo");
    // A range with holes: the ids without a field are skipped, silently with 0.
    const size_t prima = Ui().Richieste.size();
    ClearMaskObjs(100, 108, 0);
    SetVisibleMaskObjs(100, 108, false, 0);
    EXPECT_EQ(Ui().Richieste.size(), prima);
    // Field 101 is hidden although 100, the start of the range, has no field: a hole does not end
    // the loop.
    EXPECT_FALSE(GetMaskObj(101, 0)->Visible());
    SetVisibleMaskObjs(105, 101, true, 1); // first > last: nothing
    EXPECT_FALSE(GetMaskObj(101, 0)->Visible());
    EXPECT_EQ(Ui().Richieste.size(), prima);
}

// The selection box id has no field behind it in this model. During a recalculation its value
// stands for the element number: with CurrKey2 at 4 it reads 0 before SetRicalcolo(true) and 4
// after.
TEST_F(MaskInterfaccia, LaCasellaDiSelezioneEIlNumeroDellElementoNelRicalcolo) {
    m_maschera->CurrKey2 = 4;
    EXPECT_EQ(GetMaskObjAsInteger(ID_MASK_SELEZIONE, 1), 0);
    m_maschera->SetRicalcolo(true);
    EXPECT_TRUE(GetRicalcoloMaskForm());
    EXPECT_EQ(GetMaskObjAsInteger(ID_MASK_SELEZIONE, 1), 4);
    SetMaskObjAsInteger(ID_MASK_SELEZIONE, 7, 1);
    EXPECT_EQ(GetMaskObjAsString(ID_MASK_SELEZIONE, 1), "7");
    // The value also keeps a fraction, and its text form uses the decimal comma: 2.5 reads as
    // "2,5".
    SetMaskObjAsFloat(ID_MASK_SELEZIONE, 2.5, 1);
    EXPECT_EQ(GetMaskObjAsString(ID_MASK_SELEZIONE, 1), "2,5");
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_F(MaskInterfaccia, RangeOpzioniObbligatoriEBottoni) {
    SetMaskObjIntRange(103, 1, 10, 1);
    int32_t minimo = 0, massimo = 0;
    GetMaskObj(103, 1)->GetIntRange(minimo, massimo);
    EXPECT_EQ(minimo, 1);
    EXPECT_EQ(massimo, 10);
    SetMaskObjFloatRange(102, -5, 5, 1);
    double fmin = 0, fmax = 0;
    GetMaskObj(102, 1)->GetFloatRange(fmin, fmax);
    EXPECT_EQ(fmin, -5.0);
    EXPECT_EQ(fmax, 5.0);
    // Field 105 starts with its own options, twelve of them in the info list test at the end, so a
    // count of 2 proves that the old ones went before the new ones were added.
    ClearItemsComboBoxMaskObj(105, 1);
    AddItemComboBoxMaskObj(105, "A", "Prima", 1);
    AddItemComboBoxMaskObj(105, "B", "Seconda", 1);
    EXPECT_EQ(GetMaskObj(105, 1)->GetCountComboBox(), 2);
    // The missing 999 is skipped silently because the flag is 0, and 102, which is not in the
    // list, stays optional.
    SetObbligatorioMaskObjs({101, 103, 999}, true, 0);
    EXPECT_TRUE(GetMaskObj(101, 1)->Obbligatorio());
    EXPECT_TRUE(GetMaskObj(103, 1)->Obbligatorio());
    EXPECT_FALSE(GetMaskObj(102, 1)->Obbligatorio());
    // Buttons are numbered from 0 in the order they are added to the field. Callers may keep the
    // returned pointer, so the storage must not move existing buttons when another one is added.
    TEditButtonMaskObj* b0 = AddEditButtonMaskObj(101, 119, 84, "Tabella anagrafica", 1);
    TEditButtonMaskObj* b1 = AddEditButtonMaskObj(101, 116, -1, "Forza", 1, QString(), "F", false);
    ASSERT_NE(b0, nullptr);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(b0->Indice, 0);
    EXPECT_EQ(b1->Indice, 1);
    EXPECT_EQ(b0->Tasto, 119);
    EXPECT_EQ(m_maschera->EditButton(*GetMaskObj(101, 1), 0), b0); // stays valid after the second
    EXPECT_EQ(m_maschera->NumeroEditButtons(*GetMaskObj(101, 1)), 2);
    // Visible and enabled are separate states: bmfSalva is disabled below and still counts as
    // visible.
    SetVisibleBottoniMaskForm({bmfDuplica, bmfNuovo}, false);
    SetEnabledBottoniMaskForm({bmfSalva}, false);
    EXPECT_FALSE(IsVisibleBottoneMaskForm(bmfDuplica));
    EXPECT_FALSE(IsVisibleBottoneMaskForm(bmfNuovo));
    EXPECT_TRUE(IsVisibleBottoneMaskForm(bmfSalva));
    EXPECT_FALSE(IsEnabledBottoneMaskForm(bmfSalva));
    // Without a window nothing can take the focus and no label is made.
    EXPECT_FALSE(CanFocusMaskObj(101, 1));
    // Nothing is asserted on this call; it only has to return without a window.
    SetFocusMaskObj(101, 1);
    EXPECT_EQ(AddLabelSezione(1, 10, 10, "x", 8, alSinistra, -1, Qt::black), nullptr);
}

// The code of a row is the text before the dash, without the blanks around it and regardless of
// case: "a1" finds "A1 - uno" and "B2" finds "b2- due". A row without a dash has no code, and an
// empty code finds nothing.
TEST_F(MaskInterfaccia, LaListaInfoTrovaIlCodicePrimaDelTrattino) {
    // True empties the list before adding, false appends. The four calls make three rows: the
    // string list becomes one row joined by line breaks, and the empty string adds none.
    DisplayInfoMask(true, QStringLiteral("A1 - uno"));
    DisplayInfoMask(false, QStringList{QStringLiteral("b2- due"), QStringLiteral("seguito")});
    DisplayInfoMask(false, QStringLiteral("senza trattino"));
    DisplayInfoMask(false, QString());
    ASSERT_EQ(m_maschera->RigheInfo().size(), 3);
    EXPECT_EQ(m_maschera->RigheInfo().at(1), "b2- due\r\nseguito");
    struct TCaso {
        const char* Codice;
        int Riga;
    };
    for (const TCaso& c : {TCaso{"a1", 0}, TCaso{"B2", 1}, TCaso{"senza trattino", -1}, TCaso{"", -1}}) {
        // Each case starts with no focused row; otherwise the row 1 found for "B2" could still be
        // there when the next code, which must give -1, is checked.
        m_maschera->SetRigaInfoFocus(-1);
        FocusDisplayInfoMask(QString::fromLatin1(c.Codice));
        EXPECT_EQ(m_maschera->RigaInfoFocus(), c.Riga) << c.Codice;
    }
    DisplayInfoMask(true, QString());
    EXPECT_TRUE(m_maschera->RigheInfo().isEmpty());
}

// An exception thrown by the callback is caught by InviaEvento and shown once. The caller then
// gets a code that depends on the message: non-zero for steps that can be stopped, such as 2 for a
// save or 3 for a delete, and 0 for those that just go on.
TEST_F(MaskInterfaccia, UnEccezioneNelCallbackFermaIlPassoCheSiPuoFermare) {
    m_maschera->Caption = QStringLiteral("Quadro VA di prova");
    m_maschera->HandleEvent = [](uint32_t msg, int32_t, int32_t, THandleEventParams&) -> int32_t {
        // MSG_SETUP_CAMPI alone does not throw, so its 9 shows at the end that a normal result
        // passes through unchanged.
        if (msg != MSG_SETUP_CAMPI) throw std::runtime_error("calcolo fallito");
        return 9;
    };
    struct TCaso {
        uint32_t Msg;
        int32_t Atteso;
    };
    const TCaso casi[] = {{MSG_ON_SAVE_DB, 2},
                          {MSG_ON_SAVE_DB_RICALCOLO, 2},
                          {MSG_ON_QUADRO_VUOTO, 2},
                          {MSG_ON_AFTER_SAVE_DB, 2},
                          {MSG_ON_DELETE_DB, 3},
                          {MSG_BEFORE_DUPLICA_ELEMENTO, 4},
                          {MSG_ON_EXIT_EDIT_EXTERNAL, 1},
                          {MSG_DORIPRESA, 0},
                          {MSG_ON_ENTER, 0},
                          {MSG_CALCOLO, 0}};
    for (const TCaso& c : casi) {
        // Requests pile up over the loop, so each case compares with the count taken just before
        // it.
        const size_t prima = Ui().Conta(TTipoRichiesta::Eccezione);
        EXPECT_EQ(m_maschera->InviaEvento(c.Msg, 101, 0), c.Atteso) << c.Msg;
        ASSERT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), prima + 1) << c.Msg;
        const TRichiestaUi& r = Ui().Ultima(TTipoRichiesta::Eccezione).Richiesta;
        // The details may be in the main or in the expanded text, so both are searched as one.
        const QString tutto = r.Testo + r.TestoEspanso;
        EXPECT_TRUE(tutto.contains("DoHandleEvent (TMaskForm)")) << tutto.toStdString();
        EXPECT_TRUE(tutto.contains("Quadro: Quadro VA di prova")) << tutto.toStdString();
        EXPECT_TRUE(tutto.contains("WParam: 101")) << tutto.toStdString();
    }
    EXPECT_EQ(m_maschera->InviaEvento(MSG_SETUP_CAMPI, 0, 0), 9);
}

// In a recalculation MSG_IF_ESEGUI_RICALCOLO goes out first with the same WParam, and a non-zero
// answer drops the calculation. Here 1 is asked and then calculated, while 2 is asked, answered
// with 1 and never calculated; the first call, made outside the recalculation, is not preceded by
// the question.
TEST_F(MaskInterfaccia, NelRicalcoloOgniCalcoloEPrecedutoDal98) {
    std::vector<std::pair<uint32_t, int32_t>> visti;
    m_maschera->HandleEvent = [&](uint32_t msg, int32_t w, int32_t, THandleEventParams&) -> int32_t {
        visti.emplace_back(msg, w);
        return msg == MSG_IF_ESEGUI_RICALCOLO && w == 2 ? 1 : 0;
    };
    m_maschera->InviaEvento(MSG_CALCOLO, 1, 0);
    m_maschera->SetRicalcolo(true);
    m_maschera->InviaEvento(MSG_CALCOLO, 1, 0);
    m_maschera->InviaEvento(MSG_CALCOLO, 2, 0);
    EXPECT_EQ(
        visti,
        (std::vector<std::pair<uint32_t, int32_t>>{
            {MSG_CALCOLO, 1}, {MSG_IF_ESEGUI_RICALCOLO, 1}, {MSG_CALCOLO, 1}, {MSG_IF_ESEGUI_RICALCOLO, 2}}));
}

// The table's own number is appended with a minus sign, even if already listed: {91, -90} for
// table 90 ends with -90 twice. A second call replaces the old list, so an empty one for table 3
// leaves just -3.
TEST_F(MaskInterfaccia, LeRelazioniDipendenzeFinisconoConLaTabellaStessa) {
    m_maschera->CreaRelazioniDipendenze({91, -90}, 90);
    EXPECT_EQ(m_maschera->RelazioniDipendenze, (std::vector<int>{91, -90, -90}));
    m_maschera->CreaRelazioniDipendenze({}, 3);
    EXPECT_EQ(m_maschera->RelazioniDipendenze, (std::vector<int>{-3}));
}

TEST_F(MaskInterfaccia, ICampiCollegatiAllAnagraficaVoglionoListeCoerenti) {
    struct TCaso {
        QStringList Nomi;
        std::vector<int> Id;
        const char* Riga;
    };
    // The checks run in order: names, ids, then equal counts. One name with no ids is therefore
    // told as missing ids, not as a difference in number. Nothing is stored until all three pass.
    const TCaso casi[] = {{{}, {101}, "Nome campi anagrafica unica non assegnato"},
                          {{"cogn_rag_s"}, {}, "IdMaskDest non assegnato"},
                          {{"cogn_rag_s", "nome"}, {101}, "Numero NomeCampiAnagrUnica <> IdMaskDest"}};
    for (const TCaso& c : casi) {
        AssignIdMaskExtToAnagrUnica(c.Nomi, c.Id);
        EXPECT_TRUE(UltimoTesto().startsWith(QStringLiteral("Funzione: AssignIdMaskExtToAnagrUnica\r\n") +
                                             QString::fromLatin1(c.Riga)))
            << UltimoTesto().toStdString();
        EXPECT_TRUE(m_maschera->NomeCampiAUExt.isEmpty());
    }
    AssignIdMaskExtToAnagrUnica({"cogn_rag_s"}, {101});
    EXPECT_EQ(m_maschera->NomeCampiAUExt, QStringList{"cogn_rag_s"});
    EXPECT_EQ(m_maschera->IdMaskDestAUExt, std::vector<int>{101});
}

// A text field linked to the registry: wrong lists or a field of another
// input type are told and add nothing; a good link adds the list button
// (F8) and, without columns, the card (F5), with columns the forced fill.
// Id 15 links the selection box instead.
TEST_F(MaskInterfaccia, UnCampoDiTestoSiCollegaAllAnagraficaConISuoiBottoni) {
    struct TErrato {
        int IdMask;
        QStringList Nomi;
        std::vector<int> Id;
        const char* Riga;
    };
    // The first case has matching lists, so only the type of field 102 can be refused; the others
    // use the valid text field 101 and fail on the lists.
    const TErrato errati[] = {
        {102,
         {"cogn_rag_s"},
         {101},
         "Tipo di input valido: [TIPO_INPUT_STRINGA, TIPO_INPUT_STRING_NUMERICA]"},
        {101, {}, {104}, "NomeCampiAnagrUnica non assegnato"},
        {101, {"cogn_rag_s"}, {}, "IdMaskDest non assegnato"},
        {101, {"cogn_rag_s", "nome"}, {104}, "Numero NomeCampiAnagrUnica <> IdMaskDest"}};
    for (const TErrato& c : errati) {
        AssignIdMaskToAnagrUnica(c.IdMask, c.Nomi, c.Id);
        EXPECT_TRUE(UltimoTesto().startsWith(QStringLiteral("Funzione: AssignIdMaskToAnagrUnica\r\n") +
                                             QString::fromLatin1(c.Riga)))
            << UltimoTesto().toStdString();
        TMaskObj* campo = GetMaskObj(c.IdMask, 1);
        ASSERT_NE(campo, nullptr);
        // A refused link leaves the field as it was, which is why the same mask and field 101 can
        // serve the following cases.
        EXPECT_FALSE(campo->LinkAnagrUnica);
        EXPECT_EQ(m_maschera->NumeroEditButtons(*campo), 0);
    }
    // Taken after the wrong cases, so the good links below can be shown to add no message.
    const size_t messaggi = Ui().Richieste.size();

    struct TLegame {
        QStringList Nomi;
        std::vector<int> Id;
        const char* SecondoBottone;
    };
    // Two empty lists are a valid link here, while one empty list beside a filled one is an error.
    // They choose the second button: the card without columns, the forced fill with them.
    const TLegame legami[] = {{{}, {}, "Visualizza/Gestione informazioni anagrafica"},
                              {{"cogn_rag_s", "telefono"}, {104, 106}, "Forza ripresa da anagrafica"}};
    for (const TLegame& l : legami) {
        SCOPED_TRACE(l.SecondoBottone);
        // A new mask for each case makes the count of two buttons start from zero. The guard must
        // be dropped before the old mask is destroyed and set again before the link, since the
        // free routines act on the current mask.
        m_corrente.reset();
        m_maschera = std::make_unique<TMaschera>();
        m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
        ASSERT_NO_THROW(m_maschera->CostruisciModello(ID_SINGOLO));
        AssignIdMaskToAnagrUnica(101, l.Nomi, l.Id);
        TMaskObj* campo = GetMaskObj(101, 1);
        ASSERT_NE(campo, nullptr);
        EXPECT_TRUE(campo->LinkAnagrUnica);
        EXPECT_EQ(campo->NomeCampiAU, l.Nomi);
        EXPECT_EQ(campo->IdMaskDestAU, l.Id);
        ASSERT_EQ(m_maschera->NumeroEditButtons(*campo), 2);
        EXPECT_EQ(m_maschera->EditButton(*campo, 0)->Hint, "Tabella anagrafica");
        EXPECT_EQ(m_maschera->EditButton(*campo, 0)->Tasto, 119);
        EXPECT_EQ(m_maschera->EditButton(*campo, 1)->Hint, QString::fromLatin1(l.SecondoBottone));
        EXPECT_EQ(m_maschera->EditButton(*campo, 1)->Tasto, 116);
        EXPECT_TRUE(m_maschera->EditButton(*campo, 1)->Flat);
    }
    EXPECT_EQ(Ui().Richieste.size(), messaggi);

    // For the selection box the lists go to the mask's own external link, the same place
    // AssignIdMaskExtToAnagrUnica fills, and not to a field.
    AssignIdMaskToAnagrUnica(ID_MASK_SELEZIONE, {"cogn_rag_s"}, {101});
    EXPECT_EQ(m_maschera->NomeCampiAUExt, QStringList{"cogn_rag_s"});
    EXPECT_EQ(m_maschera->IdMaskDestAUExt, std::vector<int>{101});
}

// Entering an option field fills the info list with one row per option, in order, and focuses the
// row of the current value; a double click writes the code of the focused row back. Rows count
// from 0, so "03" is row 2 and row 4 gives "05".
TEST_F(MaskInterfaccia, UnaListaDiOpzioniSiScegliePerRigaDallaListaInfo) {
    TMaskObj* mese = GetMaskObj(105, 1);
    ASSERT_NE(mese, nullptr);
    mese->SetAsString("03");
    m_maschera->MaskObjEnter(*mese);
    ASSERT_EQ(m_maschera->RigheInfo().size(), 12);
    // An option without a description still gets its dash, so its code can be told from the rest
    // of the row.
    EXPECT_EQ(m_maschera->RigheInfo().at(0), "01 - ");
    EXPECT_EQ(m_maschera->RigaInfoFocus(), 2);
    EXPECT_EQ(m_maschera->CaptionInfo(), "Doppio click per selezionare");
    m_maschera->SetRigaInfoFocus(4);
    m_maschera->TreeListInfoDblClick();
    EXPECT_EQ(GetMaskObjAsString(105, 1), "05");
    // A read-only field keeps its value.
    mese->SetReadOnly(true);
    // Row 6 is another option than the current "05", so an unchanged value shows that the double
    // click was refused.
    m_maschera->SetRigaInfoFocus(6);
    m_maschera->TreeListInfoDblClick();
    EXPECT_EQ(GetMaskObjAsString(105, 1), "05");
}
