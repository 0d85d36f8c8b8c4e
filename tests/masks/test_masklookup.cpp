// Searching a registry code while it is typed and the table of admitted
// values of a field, on both engines, driven by keys as a user would.

#include "CampiProva.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskControlli.h"
#include "masks/LibMaskLookup.h"
#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibDBGridModel.h"

#include "FinestraModale.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Lookup : public TProvaMotore {
protected:
    void SetUp() override {
        AvviaUi();
        AzzeraPrgConf();
        ASSERT_TRUE(m_cartella.isValid());
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_lookup")));
        UniDB->EseguiDiretto(
            QStringLiteral("create table anagr_lookup (key1 varchar(16), part_iva varchar(11), "
                           "cogn_rag_s varchar(60), nome varchar(30))"));
        const std::vector<QVariantList> righe = {
            {"RSSMRA80A01H501U", "", "ROSSI", "MARIO"},
            {"RSSLGU75B02F205X", "", "ROSSI", "LUIGI"},
            {"VRDGPP60C03L219Z", "01234567897", "VERDI SRL", ""},
            {"12345678901", "12345678901", "BIANCHI & C. SAS", QVariant()},
        };
        for (const auto& r : righe)
            UniDB->EseguiDiretto(QStringLiteral("insert into anagr_lookup (key1, part_iva, cogn_rag_s, nome) "
                                                "values (?, ?, ?, ?)"),
                                 r);
        UniDB->EseguiDiretto(
            QStringLiteral("create table tbcontrollo (codice varchar(5), descr varchar(20))"));
        for (const auto& r : std::vector<QVariantList>{{"A1", "PRIMO"}, {"B2", "SECONDO"}, {"C3", "TERZO"}})
            UniDB->EseguiDiretto(QStringLiteral("insert into tbcontrollo (codice, descr) values (?, ?)"), r);
        PrgConf.LookupAU.NomeTabella = QStringLiteral("anagr_lookup");
    }
    void TearDown() override {
        m_pagine.reset();
        ChiudiSessione();
        m_ui.reset();
        AzzeraPrgConf();
    }

    // A page with a registry code (100) and a plain text field.
    void Costruisci() {
        m_pagine = std::make_unique<TMaskPagine>();
        BuildMaskPagine(*m_pagine,
                        {Colonna("key1", 0, 0), Colonna("codice", 100, 301, 16), Colonna("testo", 1, 302, 5)},
                        QStringLiteral("[Pagina 1]\n###\nCodice:\nTesto:\n"), QStringLiteral("lookup.msk"),
                        QString(), 700);
        m_pagine->resize(720, 120);
        m_pagine->show();
    }
    TMaskObj& Campo(const char* nome) {
        return *m_pagine->Modello.Campi.PerNomeCampo(QString::fromLatin1(nome));
    }
    QLineEdit* Editor(const char* nome) {
        return m_pagine->Pannelli[0]->findChild<QLineEdit*>(QString::fromLatin1(nome));
    }
    TMaskLabelInput* Descrizione(const char* nome) {
        return m_pagine->Pannelli[0]->findChild<TMaskLabelInput*>(QString::fromLatin1(nome) +
                                                                  QStringLiteral("_Descrizione"));
    }

    std::unique_ptr<TMaskPagine> m_pagine;
};

INSTANTIATE_TEST_SUITE_P(Motori, Lookup, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Lookup, IlCodiceSiCompletaMentreSiScriveEIlNomeCompareAccanto) {
    ASSERT_NO_FATAL_FAILURE(Costruisci());
    TMaskObj& campo = Campo("codice");
    QLineEdit* edit = Editor("codice");
    TMaskLabelInput* label = Descrizione("codice");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(label, nullptr);
    campo.HandleOnEnter();

    struct {
        const char* Tasti;
        const char* Testo;      // the editor's text after the keys
        const char* Selezione;  // the completed rest, selected
        const char* Nome;       // beside the field
        const char* Completato; // the completion offered
    } passi[] = {
        // Lower case is searched as upper case; the lowest code that begins so.
        {"rss", "RSSLGU75B02F205X", "LGU75B02F205X", "Rossi - Luigi", "RSSLGU75B02F205X"},
        // The next key replaces the selected rest.
        {"m", "RSSMRA80A01H501U", "RA80A01H501U", "Rossi - Mario", "RSSMRA80A01H501U"},
        // Nothing begins so: the name goes, the text stays as typed.
        {"z", "RSSMZ", "", "", ""},
    };
    for (const auto& p : passi) {
        SCOPED_TRACE(p.Tasti);
        QTest::keyClicks(edit, QString::fromLatin1(p.Tasti));
        EXPECT_EQ(edit->text(), QString::fromLatin1(p.Testo));
        EXPECT_EQ(campo.AsString(), QString::fromLatin1(p.Testo));
        EXPECT_EQ(edit->selectedText(), QString::fromLatin1(p.Selezione));
        EXPECT_EQ(label->text(), QString::fromLatin1(p.Nome));
        EXPECT_EQ(CompletamentoLookup(campo), QString::fromLatin1(p.Completato));
    }
    // Backspace only removes: no completion comes back.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("RSSM"));
    EXPECT_FALSE(edit->hasSelectedText());

    // A company without first name, a symbol that is not searched.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("v"));
    EXPECT_EQ(edit->text(), QStringLiteral("VRDGPP60C03L219Z"));
    EXPECT_EQ(label->text(), QStringLiteral("Verdi srl"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1"));
    EXPECT_EQ(label->text(), QStringLiteral("Bianchi & c. sas"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("*"));
    EXPECT_EQ(edit->text(), QStringLiteral("*"));
    EXPECT_EQ(label->text(), QStringLiteral("Bianchi & c. sas")) << "a symbol is no search";

    // Left: no more search data; read-only: no search.
    DestroyLookup(campo);
    EXPECT_TRUE(CompletamentoLookup(campo).isEmpty());
    campo.HandleOnEnter();
    campo.SetReadOnly(true);
    LookupKeyPress(campo, u'R');
    EXPECT_TRUE(CompletamentoLookup(campo).isEmpty());
    campo.SetReadOnly(false);
    // A typed text longer than the longest code is searched cut to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_EQ(edit->text(), QStringLiteral("RSSMRA80A01H501U"));
    LookupKeyPress(campo, u'Q');
    EXPECT_EQ(CompletamentoLookup(campo), QStringLiteral("RSSMRA80A01H501U"));
    // The editor refused that key (the field is full): removing a character
    // afterwards brings back no completion.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("RSSMRA80A01H501"));
    EXPECT_FALSE(edit->hasSelectedText());

    // A plain text field has no search.
    TMaskObj& testo = Campo("testo");
    testo.HandleOnEnter();
    QTest::keyClicks(Editor("testo"), QStringLiteral("rs"));
    EXPECT_EQ(Editor("testo")->text(), QStringLiteral("RS"));
    EXPECT_TRUE(CompletamentoLookup(testo).isEmpty());
    for (const auto& r : Ui().Richieste)
        ADD_FAILURE() << r.Richiesta.Testo.toStdString();
}

TEST_P(Lookup, SenzaTabellaDiRicercaSiSegnalaEIlCampoFunzionaLostesso) {
    PrgConf.LookupAU.NomeTabella = QStringLiteral("manca_lookup");
    ASSERT_NO_FATAL_FAILURE(Costruisci());
    TMaskObj& campo = Campo("codice");
    campo.HandleOnEnter();
    QTest::keyClicks(Editor("codice"), QStringLiteral("rss"));
    EXPECT_EQ(Editor("codice")->text(), QStringLiteral("RSS"));
    EXPECT_TRUE(CompletamentoLookup(campo).isEmpty());
    ASSERT_FALSE(Ui().Richieste.empty());
    bool segnalato = false;
    for (const auto& r : Ui().Richieste)
        segnalato = segnalato || r.Richiesta.Testo.contains(QStringLiteral("CreateLookup")) ||
                    r.Richiesta.TestoEspanso.contains(QStringLiteral("CreateLookup")) ||
                    r.Richiesta.Testo.contains(QStringLiteral("manca_lookup"));
    EXPECT_TRUE(segnalato);
}

TEST_P(Lookup, LaTabellaDiControlloAmmetteSoloISuoiValori) {
    auto campo = CampoProva(1, 5, 0, QStringLiteral("codice"), 301);
    TUniQuery* q =
        EseguiQuery(QStringLiteral("select codice, descr from tbcontrollo"), false, QString(), true);
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(AssignTabellaDiControllo(*campo, q, QStringLiteral("codice")));
    // The copy is the field's: the caller's dataset may go.
    ChiudiQuery(q);
    ASSERT_NE(campo->TabellaDiControllo(), nullptr);

    struct {
        const char* Valore;
        TEsitoUscita Esito;
    } casi[] = {
        {"B2", TEsitoUscita::Completata},
        {"b2 ", TEsitoUscita::Completata}, // case and blanks ignored
        {"", TEsitoUscita::Completata},    // an empty value is not checked
        {"ZZ", TEsitoUscita::Correggi},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Valore);
        Ui().Richieste.clear();
        campo->SetAsString(QString::fromLatin1(c.Valore));
        EXPECT_EQ(campo->HandleOnExit(), c.Esito);
        if (c.Esito == TEsitoUscita::Correggi) {
            ASSERT_EQ(Ui().Richieste.size(), 1u);
            EXPECT_EQ(Ui().Richieste.back().Richiesta.Testo,
                      QStringLiteral("Valore non presente in tabella"));
        } else {
            EXPECT_TRUE(Ui().Richieste.empty());
        }
    }

    // The browse of the admitted values stands on the field's value; the
    // chosen row's code is written into the field.
    campo->SetAsString(QStringLiteral("b2"));
    QString corrente;
    QuandoAperta([&corrente](QWidget* w) {
        auto* f = qobject_cast<TDBGridForm*>(w);
        ASSERT_NE(f, nullptr);
        const QModelIndex i = f->Griglia->currentIndex();
        corrente = f->Filtro->index(i.row(), 0).data().toString();
        int riga = -1;
        for (int r = 0; r < f->Filtro->rowCount(); ++r)
            if (f->Filtro->index(r, 0).data().toString() == QLatin1String("C3")) riga = r;
        ASSERT_GE(riga, 0);
        const QRect rect = f->Griglia->visualRect(f->Filtro->index(riga, 1));
        QTest::mouseClick(f->Griglia->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(f->Griglia->viewport(), Qt::LeftButton, {}, rect.center());
    });
    ViewTabellaDiControllo(*campo);
    EXPECT_EQ(corrente, QStringLiteral("B2"));
    EXPECT_EQ(campo->AsString(), QStringLiteral("C3"));

    // A column the dataset lacks: refused, no control table; none at all: true.
    q = EseguiQuery(QStringLiteral("select codice, descr from tbcontrollo"), false, QString(), true);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(AssignTabellaDiControllo(*campo, q, QStringLiteral("manca")));
    ChiudiQuery(q);
    EXPECT_EQ(campo->TabellaDiControllo(), nullptr);
    EXPECT_TRUE(AssignTabellaDiControllo(*campo, nullptr, QString()));
    EXPECT_EQ(campo->TabellaDiControllo(), nullptr);
    campo->SetAsString(QStringLiteral("ZZ"));
    EXPECT_EQ(campo->HandleOnExit(), TEsitoUscita::Completata);
}

} // namespace
