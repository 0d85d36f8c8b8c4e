// The modules' window opened as the user opens it, and, without a database,
// the defaults of a new module and the save warning.
#include "FixtureContesto.h"

// The mask in its window, opened from the tree's quadro code as the user
// opens it: the start-up's labels and buttons, the sections of the ticked
// quadri only, and a base typed in VE giving its tax on leaving the field.
TEST_P(Contesto, LaFinestraDeiModuliCalcolaAllUscitaDalCampo) {
    ASSERT_NO_FATAL_FAILURE(Archivi({{PIVA, QStringLiteral("ALFA SRL"), QString()}}));
    Scheda(PIVA, QStringLiteral("M"), QString(), QStringLiteral("620100"));
    TListaCampiDef ateco;
    AggiungiCampoListaCampi(ateco, QStringLiteral("key1"), tcText, 8);
    AggiungiCampoListaCampi(ateco, QStringLiteral("descrizione"), tcText, 80);
    ASSERT_TRUE(CreaTabella(QStringLiteral("tbgen_2007_atecofin"), ateco));
    ASSERT_TRUE(CreaTabella(QStringLiteral("tbgen_ateco2025"), ateco));
    UniDB->EseguiDiretto(QStringLiteral("insert into tbgen_ateco2025 (key1, descrizione) values (?, ?)"),
                         {QStringLiteral("620100"), QStringLiteral("Produzione di software")});
    ASSERT_NO_FATAL_FAILURE(Inserisci({{PIVA,
                                        1,
                                        {{QStringLiteral("q_va"), QStringLiteral("X")},
                                         {QStringLiteral("q_ve"), QStringLiteral("X")},
                                         {QStringLiteral("ve023001_25"), N(100)}}}}));
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    ImpostaDichiarante(PIVA);
    bool guidata = false;
    const auto guardia = SuProssimaFinestraModale([&guidata](QWidget* w) {
        auto* form = qobject_cast<TMaskForm*>(w);
        ASSERT_NE(form, nullptr);
        guidata = true;
        // The activity's description stands in VA2's own description box.
        bool descritta = false;
        for (const QLineEdit* e : form->findChildren<QLineEdit*>())
            descritta = descritta || e->text() == QStringLiteral("Produzione di software");
        EXPECT_TRUE(descritta);
        EXPECT_NE(ContestoIntercalare.LabelContabilitaSeparata, nullptr);
        EXPECT_EQ(GetMaskObjAsString(202, 1), QStringLiteral("620100"));
        EXPECT_FALSE(GetMaskObj(2102, 1)->Visible());
        TMaskObj* codice = GetMaskObj(202, 1);
        ASSERT_EQ(form->NumeroEditButtons(*codice), 2);
        EXPECT_EQ(form->EditButton(*codice, 0)->Caption, QStringLiteral("\"Vecchi\" codici ATECO"));
        EXPECT_EQ(form->EditButton(*codice, 0)->Tasto, 115);
        EXPECT_EQ(form->EditButton(*codice, 1)->Caption, QStringLiteral("\"Nuovi\" codici ATECO"));
        EXPECT_EQ(form->EditButton(*codice, 1)->Tasto, 116);
        for (int campo : {5127, 5111, 1360, 1361})
            EXPECT_EQ(form->NumeroEditButtons(*GetMaskObj(campo, 1)), 1) << campo;
        // VA and VE ticked: their sections; VJ and VH not.
        EXPECT_TRUE(IsSezioniVisibili({2}));
        EXPECT_TRUE(IsSezioniVisibili({4}));
        EXPECT_FALSE(IsSezioniVisibili({5}));
        EXPECT_FALSE(IsSezioniVisibili({10}));
        auto* base = form->findChild<QLineEdit*>(QStringLiteral("ve023001_25"));
        auto* imposta = form->findChild<QLineEdit*>(QStringLiteral("ve023002"));
        auto* variazioni = form->findChild<QLineEdit*>(QStringLiteral("ve025001_25"));
        ASSERT_TRUE(base && imposta && variazioni);
        EXPECT_EQ(imposta->text(), QStringLiteral("22,00"));
        base->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        base->selectAll();
        QTest::keyClicks(base, QStringLiteral("1234,57"));
        variazioni->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        // Typed with cents, the base is 1,235 euros; its 22 % is 271.70, 272
        // euros, printed with the ",00" of the form's boxes.
        EXPECT_DOUBLE_EQ(GetMaskObjAsFloat(5324, 1), 1235);
        EXPECT_EQ(imposta->text(), QStringLiteral("272,00"));
        EXPECT_DOUBLE_EQ(GetMaskObjAsFloat(327, 1), 272);
        w->close();
    });
    EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, 203, 90), 0);
    EXPECT_TRUE(guidata);
    // The window and its labels are gone; the context does not point at them.
    EXPECT_EQ(ContestoIntercalare.LabelDescrizioneAteco, nullptr);
    EXPECT_EQ(ContestoIntercalare.LabelContabilitaSeparata, nullptr);
}

// ---------------------------------------------------------------------------
// Without a database: the defaults and the save warning.

namespace {

class Callback : public ModuloSenzaFinestra {
protected:
    int32_t Evento(uint32_t msg, int32_t w = 0, int32_t l = 0) {
        THandleEventParams p;
        return HandleEventIntercalare(msg, w, l, p);
    }
    std::vector<TRichiestaRegistrata> Messaggi() const {
        std::vector<TRichiestaRegistrata> r;
        for (const TRichiestaRegistrata& q : m_ui->Port().Richieste)
            if (q.Richiesta.Tipo == TTipoRichiesta::Messaggio) r.push_back(q);
        return r;
    }
};

} // namespace

TEST_F(Callback, UnNuovoModuloHaVAVEVFEVLBarrati) {
    Barra(2102);
    EXPECT_EQ(Evento(MSG_SETUP_CAMPI), 0);
    EXPECT_EQ(S(2101), QStringLiteral("X"));
    EXPECT_EQ(S(2102), QString());
    EXPECT_EQ(S(2103), QStringLiteral("X"));
    EXPECT_EQ(S(2104), QStringLiteral("X"));
    EXPECT_EQ(S(2116), QStringLiteral("X"));
    EXPECT_EQ(S(2113), QString());
}

TEST_F(Callback, IlSalvataggioSenzaCodiceAttivitaAvvisaMaNonSiFerma) {
    struct TCaso {
        bool VA;
        QString Codice;
        bool Avviso;
    };
    const std::vector<TCaso> casi = {
        {true, QString(), true}, {true, QStringLiteral("620100"), false}, {false, QString(), false}};
    for (const TCaso& c : casi) {
        Scrivi(2101, c.VA ? QStringLiteral("X") : QString());
        Scrivi(202, c.Codice);
        const size_t prima = Messaggi().size();
        EXPECT_EQ(Evento(MSG_ON_SAVE_DB), 0);
        const auto messaggi = Messaggi();
        ASSERT_EQ(messaggi.size(), prima + (c.Avviso ? 1 : 0));
        if (!c.Avviso) continue;
        EXPECT_EQ(messaggi.back().Richiesta.Testo,
                  QStringLiteral("Il codice attività non è stato compilato"));
        EXPECT_EQ(messaggi.back().Richiesta.Icona, tmAttenzione);
        EXPECT_EQ(messaggi.back().Richiesta.Caption, QStringLiteral("Dichiarazione IVA - 2025"));
    }
}

TEST_F(Callback, IMessaggiDeiCampiVannoAlleRegoleEGliAltriNonFannoNulla) {
    for (uint32_t msg : {MSG_ON_ENTER, MSG_ON_EXIT, MSG_ON_KEY_DOWN, MSG_ON_CLICK_EDIT_BUTTON, MSG_ON_CLICK,
                         MSG_IF_ESEGUI_RICALCOLO, MSG_AFTER_INIT_MASK_FORM, MSG_ON_SAVE_DB_RICALCOLO})
        EXPECT_EQ(Evento(msg, 300, 0), 0) << msg;
    // The calculation message runs the calculation.
    Scrivi(5324, 100);
    Barra(2103);
    EXPECT_EQ(Evento(MSG_CALCOLO), 0);
    EXPECT_DOUBLE_EQ(F(5325), 22);
    EXPECT_TRUE(Messaggi().empty());
}
