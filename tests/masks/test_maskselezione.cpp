// The selection box, the menu of sections and the fields linked to the
// central registry in the mask window, on SQLite and on a real PostgreSQL
// server, driven as a user drives them: typing an element number or a code
// and leaving the box, the element navigation landing on the same field,
// the sections offered by "Sezioni", and a representative's code filling
// surname, name and telephone from the registry cards the user wrote first.

#include "FinestraModale.h"
#include "MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/DatabaseProva.h"
#include "support/HelperLock.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"
#include "widgets/LibDBGridForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>

static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

namespace {

const QString kCF = QStringLiteral("RSSMRA80A01H501U");
const QString kVerdi = QStringLiteral("VRDLCU75B02F205X");

struct TEvento {
    uint32_t Msg;
    int32_t WParam;
    int32_t LParam;
    bool operator==(const TEvento& o) const {
        return Msg == o.Msg && WParam == o.WParam && LParam == o.LParam;
    }
};

std::ostream& operator<<(std::ostream& os, const TEvento& e) {
    return os << "{" << e.Msg << "," << e.WParam << "," << e.LParam << "}";
}

// The program's callback of one mask: it records every message, answers as
// planned and, once the window has started, drives it and closes it.
class TProgramma {
public:
    std::vector<TEvento> Eventi;
    std::function<int32_t(uint32_t, int32_t, int32_t)> Risposta;
    std::function<void()> AllInizio; // message 54: program code sets up the mask
    std::function<void(TMaskForm&)> Guida;
    bool Guidata = false;

    THandleEventCallBack Callback() {
        return [this](uint32_t msg, int32_t w, int32_t l, THandleEventParams&) -> int32_t {
            Eventi.push_back({msg, w, l});
            if (msg == MSG_INIT_MASK_FORM && AllInizio) AllInizio();
            if (msg == MSG_AFTER_INIT_MASK_FORM) Pianifica();
            return Risposta ? Risposta(msg, w, l) : 0;
        };
    }
    std::vector<TEvento> Da(size_t segno) const {
        return std::vector<TEvento>(Eventi.begin() + std::ptrdiff_t(std::min(segno, Eventi.size())),
                                    Eventi.end());
    }
    bool Ricevuto(size_t segno, const TEvento& e) const {
        const auto da = Da(segno);
        return std::find(da.begin(), da.end(), e) != da.end();
    }

private:
    void Pianifica() {
        QPointer<TMaskForm> form = dynamic_cast<TMaskForm*>(CurrMaskForm);
        QTimer::singleShot(0, [this, form] {
            if (!form) return;
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form.data()));
            Guidata = true;
            if (Guida) Guida(*form);
            if (form) form->close();
        });
        // A test gone wrong never leaves a modal window open.
        QTimer::singleShot(30000, [form] {
            if (form) form->close();
        });
    }
};

template <class T> T* Trova(QWidget& w, const QString& nome) {
    T* t = w.findChild<T*>(nome);
    EXPECT_NE(t, nullptr) << nome.toStdString();
    return t;
}

void Clic(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, w->height() / 2));
    QApplication::processEvents();
}

// Replaces the text of a line edit as a user does: click, select all, type.
void Digita(QLineEdit* e, const QString& testo) {
    Clic(e);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, testo);
}

// The codes this workstation holds a key lock on.
QStringList CodiciBloccati() {
    QStringList codici;
    for (const TSezioneLock& s : LeggiVociLock())
        if (s.Sezione.startsWith(QStringLiteral("KEY_")) && !s.Shared) codici << s.Sezione.mid(4);
    return codici;
}

// The texts of the menu that "Sezioni" drops down; when scelta is given,
// that entry is chosen, otherwise the menu is closed.
QStringList MenuSezioni(TMaskForm& form, const QString& scelta = QString()) {
    QStringList voci;
    bool visto = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        timer->stop();
        timer->deleteLater();
        visto = true;
        QAction* scelto = nullptr;
        for (QAction* a : menu->actions()) {
            voci << a->text();
            EXPECT_EQ(a->toolTip(), a->text());
            if (a->text() == scelta) scelto = a;
        }
        if (scelto)
            menu->setActiveAction(scelto), QTest::keyClick(menu, Qt::Key_Return);
        else
            menu->close();
    });
    timer->start();
    QTest::mouseClick(Trova<QToolButton>(form, QStringLiteral("ButtonSezioni")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(visto);
    return voci;
}

class MaskSelezione : public TProvaMotore {
protected:
    void SetUp() override {
        AvviaUi();
        AzzeraPrgConf();
        ApplicazioneTerminata = false;
        ASSERT_TRUE(m_cartella.isValid());
        ASSERT_TRUE(CaricaDefinizioniProva());
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_selezione")));
        for (const int id : {0, 3, ID_SINGOLO, ID_ELEMENTI, ID_CODICI, ID_COLLEGATO})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, false})) << id;
        PrgConf.SelDich.IdRes = 3;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Codice fiscale");
        PrgConf.CurrDich.CodFiscEsteso = kCF;
        ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(3, 0), {"key1"}, {kCF}));
        // The codes typed in a box are locked, as at every workstation.
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        PrgConf.AppInfo.UserName = QStringLiteral("mario");
        ASSERT_TRUE(InitLocks(m_params.Database));
    }

    void TearDown() override {
        MostraMessaggiSeFallito(false);
        ServiziMaskForm = TServiziMaskForm();
        FreeLocks();
        ChiudiSessione();
        LiberaDefinizioniProva();
        m_ui.reset();
        AzzeraPrgConf();
    }

    bool Apri(int idRes, TProgramma& p, const QString& valoreSelezione = QString()) {
        return CreateMaskForm(idRes, {}, QStringLiteral("1.0"), p.Callback(), {}, 0, 0, false, false,
                              valoreSelezione, false, 0);
    }
    void InserisciElementi(int quanti) {
        for (int n = 1; n <= quanti; ++n)
            ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(ID_ELEMENTI, 0), {"key1", "key2", "ve001"},
                                          {kCF, n, QStringLiteral("E%1").arg(n)}));
    }
    // What an element holds in the table.
    static QString Salvato(int elemento) {
        const auto righe =
            SelezionaRighe(QStringLiteral("select ve001 from ") + GetNomeTabellaRes(ID_ELEMENTI, 0) +
                               QStringLiteral(" where key1 = ? and key2 = ?"),
                           {kCF, elemento});
        return righe.isEmpty() ? QString() : righe.front().value(0).toString().trimmed();
    }
    QStringList Testi() const {
        QStringList t;
        for (const auto& r : m_ui->Port().Richieste)
            t << r.Richiesta.Testo;
        return t;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, MaskSelezione, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

// An element number typed in the box is loaded when the box is left: with
// Enter, by a click elsewhere, leading zeros dropped; a number out of range
// is told and the shown element stays; while the program answers 65 with 1
// the focus stays in the box and nothing loads.
TEST_P(MaskSelezione, UnNumeroDigitatoNellaCasellaCaricaLElementoQuandoSiEsce) {
    ASSERT_NO_FATAL_FAILURE(InserisciElementi(7));
    TProgramma p;
    p.Guida = [&](TMaskForm& form) {
        auto* box = Trova<QLineEdit>(form, QStringLiteral("EditSelezione"));
        auto* descrizione = Trova<QLineEdit>(form, QStringLiteral("ve001"));
        ASSERT_TRUE(box && descrizione);
        ASSERT_TRUE(box->hasFocus());
        EXPECT_TRUE(p.Ricevuto(0, {MSG_ON_ENTER_EDIT_EXTERNAL, 0, 0}));
        EXPECT_EQ(form.RigheInfo(), QStringList{QStringLiteral("F8-Lista elementi")});
        EXPECT_EQ(Trova<QListWidget>(form, QStringLiteral("TreeListInfo"))->item(0)->text(),
                  "F8-Lista elementi");

        // Enter: 65, then the load of element 7; the focus moves on.
        size_t segno = p.Eventi.size();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("007"));
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_GE(p.Da(segno).size(), 2u);
        EXPECT_EQ(p.Da(segno).front(), (TEvento{MSG_ON_EXIT_EDIT_EXTERNAL, 0, 0}));
        EXPECT_EQ(p.Da(segno).at(1), (TEvento{MSG_SETUP_CAMPI, 0, 0}));
        EXPECT_EQ(form.CurrKey2, 7);
        EXPECT_EQ(box->text(), "7");
        EXPECT_EQ(GetMaskObjAsString(101, 1), "E7");
        EXPECT_FALSE(box->hasFocus());

        // A click back into the box enters it again; a click on a field leaves it.
        segno = p.Eventi.size();
        Digita(box, QStringLiteral("3"));
        EXPECT_TRUE(p.Ricevuto(segno, {MSG_ON_ENTER_EDIT_EXTERNAL, 0, 0}));
        Clic(descrizione);
        EXPECT_EQ(form.CurrKey2, 3);
        EXPECT_EQ(GetMaskObjAsString(101, 1), "E3");
        EXPECT_TRUE(descrizione->hasFocus());

        // Out of range: the message, the shown number back in the box, the focus there.
        Digita(box, QStringLiteral("9"));
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(Testi().back(), "Valore fuori dai limiti.\r\nMin: 1\r\nMax: 8");
        EXPECT_EQ(form.CurrKey2, 3);
        EXPECT_EQ(box->text(), "3");
        EXPECT_TRUE(box->hasFocus());

        // The program keeps the focus in the box: nothing is loaded.
        p.Risposta = [](uint32_t msg, int32_t, int32_t) { return msg == MSG_ON_EXIT_EDIT_EXTERNAL ? 1 : 0; };
        Digita(box, QStringLiteral("5"));
        segno = p.Eventi.size();
        Clic(descrizione);
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(p.Da(segno), (std::vector<TEvento>{{MSG_ON_EXIT_EDIT_EXTERNAL, 0, 0}}));
        EXPECT_EQ(form.CurrKey2, 3);
        p.Risposta = nullptr;
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(form.CurrKey2, 5);
        EXPECT_EQ(GetMaskObjAsString(101, 1), "E5");
    };
    ASSERT_TRUE(Apri(ID_ELEMENTI, p));
    EXPECT_TRUE(p.Guidata);
}

// In a read-only window (a verified return) Enter in the box loads the
// stored element typed; the new element is out of reach, told once.
TEST_P(MaskSelezione, InSolaConsultazioneLaCasellaScorreSoloGliElementiMemorizzati) {
    ASSERT_NO_FATAL_FAILURE(InserisciElementi(3));
    ASSERT_TRUE(UpdateValoreCampo(GetNomeTabellaRes(3, 0), "key1", kCF, {"key20"}, {QStringLiteral("X")}));
    TProgramma p;
    p.Guida = [&](TMaskForm& form) {
        ASSERT_TRUE(form.QuadroSolaConsultazione());
        auto* box = Trova<QLineEdit>(form, QStringLiteral("EditSelezione"));
        ASSERT_NE(box, nullptr);
        Digita(box, QStringLiteral("3"));
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(form.CurrKey2, 3);
        EXPECT_EQ(GetMaskObjAsString(101, 1), "E3");
        const size_t messaggi = Ui().Richieste.size();
        Digita(box, QStringLiteral("4"));
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(Ui().Richieste.size(), messaggi + 1);
        EXPECT_EQ(Testi().back(), "Valore fuori dai limiti.\r\nMin: 1\r\nMax: 3");
        EXPECT_EQ(form.CurrKey2, 3);
        EXPECT_EQ(box->text(), "3");
    };
    ASSERT_TRUE(Apri(ID_ELEMENTI, p));
    EXPECT_TRUE(p.Guidata);
}

// "Successivo" and "Precedente" land on the field the user was in, of the
// element they load; the ends of the list stay where they are.
TEST_P(MaskSelezione, PrecedenteESuccessivoPortanoSulloStessoCampo) {
    ASSERT_NO_FATAL_FAILURE(InserisciElementi(3));
    TProgramma p;
    p.Guida = [&](TMaskForm& form) {
        auto* descrizione = Trova<QLineEdit>(form, QStringLiteral("ve001"));
        ASSERT_NE(descrizione, nullptr);
        const struct {
            Qt::Key Tasto;
            int32_t Elemento;
            bool Caricato; // on the last element "Successivo" is off
        } passi[] = {
            {Qt::Key_F6, 2, true}, {Qt::Key_F6, 3, true}, {Qt::Key_F6, 3, false}, {Qt::Key_F5, 2, true}};
        for (const auto& passo : passi) {
            Clic(descrizione);
            const size_t segno = p.Eventi.size();
            QTest::keyClick(descrizione, passo.Tasto);
            QApplication::processEvents();
            EXPECT_EQ(form.CurrKey2, passo.Elemento);
            EXPECT_EQ(GetMaskObjAsString(101, 1), QStringLiteral("E%1").arg(passo.Elemento));
            EXPECT_TRUE(descrizione->hasFocus());
            EXPECT_EQ(p.Ricevuto(segno, {MSG_SETUP_CAMPI, 0, 0}), passo.Caricato) << passo.Elemento;
        }
    };
    ASSERT_TRUE(Apri(ID_ELEMENTI, p));
    EXPECT_TRUE(p.Guidata);
}

// Moving to another element with changes typed and not saved asks first,
// by Successivo, Precedente and a number typed in the box, with the setting of the close question off:
// "Annulla" keeps the element and what was typed, "No" drops it, "Si" saves it and moves on.
TEST_P(MaskSelezione, CambiareElementoConModificheNonSalvateChiedePrima) {
    ASSERT_NO_FATAL_FAILURE(InserisciElementi(3));
    PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = false;
    TProgramma p;
    p.Guida = [&](TMaskForm& form) {
        auto* box = Trova<QLineEdit>(form, QStringLiteral("EditSelezione"));
        auto* descrizione = Trova<QLineEdit>(form, QStringLiteral("ve001"));
        ASSERT_TRUE(box && descrizione);
        ASSERT_EQ(form.CurrKey2, 1);
        enum TStrada { Successivo, Precedente, Casella };
        const struct {
            const char* Nome;
            TStrada Strada;
            int Bottone;      // 0 "Si", 1 "No", 2 "Annulla"; -1: nothing typed, no question
            QString Digitato; // typed in the field of the shown element
            int Elemento;     // the element shown afterwards
            QString Mostrato; // its field
            QString Salvato;  // what the element left holds in the table
        } passi[] = {
            {"successivo, annulla", Successivo, 2, "PRIMO", 1, "PRIMO", "E1"},
            {"successivo, no", Successivo, 1, "PRIMO", 2, "E2", "E1"},
            {"precedente, si", Precedente, 0, "SECONDO", 1, "E1", "SECONDO"},
            {"casella, annulla", Casella, 2, "TERZO", 1, "TERZO", "E1"},
            {"casella, si", Casella, 0, "TERZO", 3, "E3", "TERZO"},
            {"precedente senza modifiche", Precedente, -1, QString(), 2, "SECONDO", "E3"},
        };
        for (const auto& passo : passi) {
            SCOPED_TRACE(passo.Nome);
            const int partenza = form.CurrKey2;
            if (passo.Bottone >= 0) {
                Digita(descrizione, passo.Digitato);
                ASSERT_TRUE(form.QuadroModificato());
            } else {
                Clic(descrizione);
                ASSERT_FALSE(form.QuadroModificato());
            }
            const size_t domande = Ui().Conta(TTipoRichiesta::Domanda);
            if (passo.Bottone >= 0) Ui().PremiBottone(passo.Bottone);
            if (passo.Strada == Casella) {
                Digita(box, QStringLiteral("3"));
                QTest::keyClick(box, Qt::Key_Return);
            } else {
                QTest::keyClick(descrizione, passo.Strada == Successivo ? Qt::Key_F6 : Qt::Key_F5);
            }
            QApplication::processEvents();
            form.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
            if (passo.Bottone >= 0) {
                ASSERT_EQ(Ui().Conta(TTipoRichiesta::Domanda), domande + 1);
                EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
                          "Salvare il quadro prima di uscire?");
            } else {
                EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), domande);
            }
            EXPECT_EQ(form.CurrKey2, passo.Elemento);
            EXPECT_EQ(box->text(), QString::number(passo.Elemento));
            EXPECT_EQ(descrizione->text(), passo.Mostrato);
            EXPECT_EQ(Salvato(partenza), passo.Salvato);
            // "Annulla" keeps what was typed, still to be saved.
            EXPECT_EQ(form.QuadroModificato(), passo.Bottone == 2);
        }
    };
    ASSERT_TRUE(Apri(ID_ELEMENTI, p));
    EXPECT_TRUE(p.Guidata);
}

// The list of F8 asks too, once an element is chosen in it, before leaving
// an element with changes not saved: "Annulla" keeps the element and what
// was typed, "No" drops it, "Si" saves it; each then shows the chosen one.
TEST_P(MaskSelezione, LaListaDiF8ChiedePrimaDiLasciareModificheNonSalvate) {
    ASSERT_NO_FATAL_FAILURE(InserisciElementi(3));
    PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = false;
    TProgramma p;
    p.Guida = [&](TMaskForm& form) {
        auto* box = Trova<QLineEdit>(form, QStringLiteral("EditSelezione"));
        auto* descrizione = Trova<QLineEdit>(form, QStringLiteral("ve001"));
        ASSERT_TRUE(box && descrizione);
        ASSERT_EQ(form.CurrKey2, 1);
        const struct {
            const char* Nome;
            int Bottone; // 0 "Si", 1 "No", 2 "Annulla"
            QString Digitato;
            int Scelto;       // the element chosen in the list
            int Elemento;     // the element shown afterwards
            QString Mostrato; // its field
            QString Salvato;  // what the element left holds in the table
        } passi[] = {
            {"annulla", 2, "PRIMO", 3, 1, "PRIMO", "E1"},
            {"no", 1, "PRIMO", 3, 3, "E3", "E1"},
            {"si", 0, "TERZO", 2, 2, "E2", "TERZO"},
        };
        for (const auto& passo : passi) {
            SCOPED_TRACE(passo.Nome);
            const int partenza = form.CurrKey2;
            Digita(descrizione, passo.Digitato);
            ASSERT_TRUE(form.QuadroModificato());
            const size_t domande = Ui().Conta(TTipoRichiesta::Domanda);
            Ui().PremiBottone(passo.Bottone);
            // The list closed by the step before leaves no window active: the
            // key goes to the box only in the active window.
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
            Clic(box);
            ASSERT_EQ(QApplication::focusWidget(), box);
            bool scelto = false;
            const int elemento = passo.Scelto;
            QuandoApertaLa<TDBGridForm>(
                QStringLiteral("DBGridForm"), [&scelto, elemento](TDBGridForm* griglia) {
                    // A click on a list not yet shown is lost, and the list would
                    // wait for ever.
                    EXPECT_TRUE(QTest::qWaitForWindowExposed(griglia));
                    EXPECT_TRUE(griglia->LocateValue(QStringLiteral("key2"), QString::number(elemento)));
                    scelto = true;
                    QTest::mouseClick(griglia->BtnOk, Qt::LeftButton);
                    if (griglia->isVisible()) griglia->BtnOk->click();
                });
            QTest::keyClick(box, Qt::Key_F8);
            QApplication::processEvents();
            EXPECT_TRUE(scelto);
            ASSERT_EQ(Ui().Conta(TTipoRichiesta::Domanda), domande + 1);
            EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
                      "Salvare il quadro prima di uscire?");
            EXPECT_EQ(form.CurrKey2, passo.Elemento);
            EXPECT_EQ(box->text(), QString::number(passo.Elemento));
            EXPECT_EQ(descrizione->text(), passo.Mostrato);
            EXPECT_EQ(Salvato(partenza), passo.Salvato);
            EXPECT_EQ(form.QuadroModificato(), passo.Bottone == 2);
        }
    };
    ASSERT_TRUE(Apri(ID_ELEMENTI, p));
    EXPECT_TRUE(p.Guidata);
}

// A code typed in the box of a table of codes: letters in upper case,
// characters a code cannot hold refused; leaving the box loads the row,
// and the information list offers the list of F8.
TEST_P(MaskSelezione, UnCodiceDigitatoSiCaricaInMaiuscoloAllUscita) {
    for (const auto& [codice, descrizione] : {std::pair{"IVA22", "ORDINARIA"}, std::pair{"IVA10", "RIDOTTA"}})
        ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(ID_CODICI, 0), {"key1", "descrizione"},
                                      {QString::fromLatin1(codice), QString::fromLatin1(descrizione)}));
    TProgramma p;
    p.Guida = [&](TMaskForm& form) {
        auto* box = Trova<QLineEdit>(form, QStringLiteral("EditSelezione"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(form.CurrKey1, "IVA22");
        EXPECT_EQ(form.RigheInfo(), QStringList{QStringLiteral("F8-Elenco")});
        Digita(box, QStringLiteral("iva-1/0"));
        EXPECT_EQ(box->text(), "IVA10");
        const size_t segno = p.Eventi.size();
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(p.Da(segno).front(), (TEvento{MSG_ON_EXIT_EDIT_EXTERNAL, 0, 0}));
        EXPECT_EQ(form.CurrKey1, "IVA10");
        EXPECT_EQ(form.EditMode(), emModifica);
        EXPECT_EQ(GetMaskObjAsString(101, 1), "RIDOTTA");
        // A code not stored: a new row of that code.
        Digita(box, QStringLiteral("es"));
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(form.CurrKey1, "ES");
        EXPECT_EQ(form.EditMode(), emInserimento);
        EXPECT_EQ(GetMaskObjAsString(101, 1), "");
    };
    ASSERT_TRUE(Apri(ID_CODICI, p, QStringLiteral("IVA22")));
    EXPECT_TRUE(p.Guidata);
}

// "Sezioni" lists the sections shown, by their titles, and leaves out a
// hidden one; choosing one scrolls to its top.
TEST_P(MaskSelezione, IlMenuSezioniElencaLeSezioniMostrate) {
    TProgramma p;
    p.Guida = [&](TMaskForm& form) {
        EXPECT_EQ(MenuSezioni(form), (QStringList{"Dati generali", "Altri dati"}));
        SetStatoSezioni({2}, false, false, true);
        QApplication::processEvents();
        EXPECT_EQ(MenuSezioni(form, QStringLiteral("Dati generali")), QStringList{"Dati generali"});
        EXPECT_EQ(Trova<QScrollArea>(form, QStringLiteral("ScrollBoxSezioni"))->verticalScrollBar()->value(),
                  GetGroupSezione(form.Pagine(), 1)->y());
    };
    ASSERT_TRUE(Apri(ID_SINGOLO, p));
    EXPECT_TRUE(p.Guidata);
}

// Two registry cards written in the registry window, their codes typed in
// its box; then the representative's code of quadro 8, linked by program
// code to surname, name and telephone: leaving the field fills surname and
// name always and the telephone only when empty; the forced fill (F5
// button) overwrites every one; an empty code is said when forced and
// empties them; the list button (F8) puts the chosen card's code.
TEST_P(MaskSelezione, UnCodiceCollegatoAllAnagraficaCompilaICampiDallaScheda) {
    const struct {
        QString Codice, Cognome, Nome, Telefono;
    } schede[] = {{kCF, "ROSSI", "MARIO", "0612345"}, {kVerdi, "VERDI", "LUCA", "0298765"}};
    TProgramma registro;
    registro.Guida = [&](TMaskForm& form) {
        auto* box = Trova<QLineEdit>(form, QStringLiteral("EditSelezione"));
        ASSERT_NE(box, nullptr);
        for (const auto& s : schede) {
            Digita(box, s.Codice.toLower());
            QTest::keyClick(box, Qt::Key_Return);
            QApplication::processEvents();
            ASSERT_EQ(form.CurrKey1, s.Codice);
            EXPECT_EQ(form.EditMode(), emInserimento);
            // The typed code is locked while it is shown (a saved one is let go).
            EXPECT_EQ(CodiciBloccati(), QStringList{s.Codice});
            Digita(Trova<QLineEdit>(form, QStringLiteral("cogn_rag_s")), s.Cognome);
            Digita(Trova<QLineEdit>(form, QStringLiteral("nome")), s.Nome);
            Digita(Trova<QLineEdit>(form, QStringLiteral("telefono")), s.Telefono);
            QTest::keyClick(Trova<QLineEdit>(form, QStringLiteral("telefono")), Qt::Key_F10);
            QApplication::processEvents();
            EXPECT_EQ(form.EditMode(), emModifica) << s.Codice.toStdString();
        }
    };
    // No code to start from: the window asks a new one, which the user
    // leaves empty to type the codes in the box instead.
    PrgConf.CurrDich.CodFiscEsteso.clear();
    ASSERT_TRUE(Apri(0, registro));
    ASSERT_TRUE(registro.Guidata);
    for (const auto& s : schede)
        ASSERT_EQ(SelezionaRighe(QStringLiteral("select cogn_rag_s from ") + GetNomeTabellaRes(0, 0) +
                                     QStringLiteral(" where key1 = ?"),
                                 {s.Codice})
                      .size(),
                  1)
            << s.Codice.toStdString();

    PrgConf.CurrDich.CodFiscEsteso = kCF;
    TProgramma p;
    p.AllInizio = [] { AssignIdMaskToAnagrUnica(101, {"cogn_rag_s", "nome", "telefono"}, {102, 103, 104}); };
    p.Guida = [&](TMaskForm& form) {
        auto* codice = Trova<QLineEdit>(form, QStringLiteral("codrapp"));
        auto* importo = Trova<QLineEdit>(form, QStringLiteral("importo"));
        auto* lista = Trova<QToolButton>(form, QStringLiteral("codrapp_EditButton0"));
        auto* forza = Trova<QToolButton>(form, QStringLiteral("codrapp_EditButton1"));
        ASSERT_TRUE(codice && importo && lista && forza);
        EXPECT_EQ(lista->toolTip(), "Tabella anagrafica");
        EXPECT_EQ(forza->toolTip(), "Forza ripresa da anagrafica");
        const auto campi = [] {
            return QStringList{GetMaskObjAsString(102, 1), GetMaskObjAsString(103, 1),
                               GetMaskObjAsString(104, 1)};
        };

        // Leaving the field: surname and name always, the typed telephone kept.
        Digita(Trova<QLineEdit>(form, QStringLiteral("cognome")), QStringLiteral("X"));
        Digita(Trova<QLineEdit>(form, QStringLiteral("telefono")), QStringLiteral("333"));
        Digita(codice, kCF);
        Clic(importo);
        EXPECT_EQ(campi(), (QStringList{"ROSSI", "MARIO", "333"}));

        // The forced fill overwrites the telephone too, and message 63 follows.
        size_t segno = p.Eventi.size();
        Clic(codice);
        QTest::mouseClick(forza, Qt::LeftButton);
        EXPECT_EQ(campi(), (QStringList{"ROSSI", "MARIO", "0612345"}));
        EXPECT_TRUE(p.Ricevuto(segno, {MSG_ON_CLICK_EDIT_BUTTON, 101, 1}));

        // No code: said when forced, and the fields emptied.
        codice->selectAll();
        QTest::keyClick(codice, Qt::Key_Delete);
        const size_t messaggi = Ui().Richieste.size();
        QTest::mouseClick(forza, Qt::LeftButton);
        ASSERT_EQ(Ui().Richieste.size(), messaggi + 1);
        EXPECT_EQ(Testi().back(), "Codice fiscale/Partita I.V.A. non inserita");
        EXPECT_EQ(campi(), (QStringList{"", "", ""}));
        // Leaving an empty code empties them without a word.
        Digita(Trova<QLineEdit>(form, QStringLiteral("nome")), QStringLiteral("Y"));
        Clic(codice);
        Clic(importo);
        EXPECT_EQ(campi(), (QStringList{"", "", ""}));
        EXPECT_EQ(Ui().Richieste.size(), messaggi + 1);

        // The list of the registry: the chosen card's code goes into the field.
        QString titolo;
        QuandoApertaLa<TDBGridForm>(QStringLiteral("DBGridForm"), [&](TDBGridForm* griglia) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(griglia));
            titolo = griglia->windowTitle();
            EXPECT_TRUE(griglia->LocateValue(QStringLiteral("key1"), kVerdi));
            QTest::mouseClick(griglia->BtnOk, Qt::LeftButton);
            if (griglia->isVisible()) griglia->BtnOk->click();
        });
        segno = p.Eventi.size();
        Clic(codice);
        QTest::mouseClick(lista, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(titolo.contains(QStringLiteral("Anagrafica centrale"))) << titolo.toStdString();
        EXPECT_EQ(codice->text(), kVerdi);
        EXPECT_TRUE(p.Ricevuto(segno, {MSG_ON_CLICK_EDIT_BUTTON, 101, 0}));
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        Clic(codice);
        Clic(importo);
        EXPECT_EQ(campi(), (QStringList{"VERDI", "LUCA", "0298765"}));
    };
    ASSERT_TRUE(Apri(ID_COLLEGATO, p));
    EXPECT_TRUE(p.Guidata);
}
