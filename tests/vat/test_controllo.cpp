// The control grid of the summary commands: one line per row of the chosen
// table next to the taxpayer's code and name, in surname order, under the
// command's headings.

#include "FixtureIva.h"

#include "database/LibDB.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "widgets/LibDBGridForm.h"

#include <QAbstractItemModel>
#include <QTableView>

namespace {

// Puts three taxpayers and four module rows in a database, sends menu command 304 and compares the
// grid it opens with the expected text. SetUp stores the data and sends MSG_INIT_APP, then Mostra
// copies title, headings and rows into a TGrigliaVista while the window is up. The tests look only
// at that copy, since the window is already closed by then. The suite is instantiated for both
// SQLite and PostgreSQL.
const QString CF_ROSSI = QStringLiteral("RSSMRA80A01H501U");
const QString CF_BIANCHI = QStringLiteral("BNCLGU75B02F205X");
const QString PI_VERDI = QStringLiteral("01234567897");

// What the grid window showed.
struct TGrigliaVista {
    QString Titolo;
    QStringList Intestazioni;
    QStringList Righe; // the cells of a line joined by "|"
};

class Controllo : public IvaProva {
protected:
    void SetUp() override {
        // A fatal assertion inside a called function returns from that function only. The wrapper
        // makes SetUp stop as well, so no later step works on half-prepared data.
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniConModuli());
        // ROSSI is listed before BIANCHI on purpose of the order check: a grid that kept this
        // sequence would fail it. VERDI SPA is a company, so its name is empty.
        ASSERT_NO_FATAL_FAILURE(
            CreaArchiviIva({{CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                            {CF_BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("LUIGI")},
                            {PI_VERDI, QStringLiteral("VERDI SPA"), QString()}}));
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({90}));
        const QString moduli = GetNomeTabellaRes(90, 0);
        // Three modules for ROSSI, one for BIANCHI, none for VERDI.
        const std::vector<QVariantList> righe = {{CF_ROSSI, 1, QStringLiteral("471110"), 1000},
                                                 {CF_ROSSI, 2, QStringLiteral("682001"), 2500},
                                                 {CF_ROSSI, 3, QStringLiteral("702209"), 300},
                                                 {CF_BIANCHI, 1, QStringLiteral("561011"), 42}};
        // The four values bind to the placeholders in order: tax code, module number, activity
        // code, amount. key1 carries the same code as the taxpayer's record, which is what ties a
        // module to its surname and name.
        for (const QVariantList& r : righe)
            UniDB->EseguiDiretto(QStringLiteral("insert into ") + moduli +
                                     QStringLiteral(" (key1, key2, va002001, ve040001) values (?, ?, ?, ?)"),
                                 r);
        EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    }

    // Sends a menu command and returns what its grid showed. The callback is registered before the
    // message because a modal window holds up the sender until it closes, so reading and closing
    // must both happen inside the callback.
    TGrigliaVista Mostra(int comando) {
        TGrigliaVista vista;
        const auto guardia = SuProssimaFinestraModale([&vista](QWidget* w) {
            auto* form = qobject_cast<TDBGridForm*>(w);
            // A window of another type leaves the result empty, and the comparisons in the test
            // then fail. It is closed all the same, or the message would not return.
            if (form) {
                vista.Titolo = form->windowTitle();
                const QAbstractItemModel* m = form->Griglia->model();
                for (int c = 0; c < m->columnCount(); ++c)
                    vista.Intestazioni << m->headerData(c, Qt::Horizontal).toString();
                for (int r = 0; r < m->rowCount(); ++r) {
                    QStringList celle;
                    // Trimming keeps padding around a value out of the comparison. The first
                    // module of ROSSI gives a line beginning RSSMRA80A01H501U|ROSSI|MARIO|471110.
                    for (int c = 0; c < m->columnCount(); ++c)
                        celle << m->index(r, c).data().toString().trimmed();
                    vista.Righe << celle.join(u'|');
                }
            }
            w->close();
        });
        EXPECT_EQ(Messaggio(MSG_ON_MENU, comando), 0);
        return vista;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, Controllo, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Controllo, VolumeDAffariUnaRigaPerModulo) {
    const TGrigliaVista v = Mostra(304);
    EXPECT_EQ(v.Titolo, QStringLiteral("Dichiarazione IVA - 2025 - Tabella di controllo"));
    // The command's headings, as the grid window writes every heading.
    EXPECT_EQ(v.Intestazioni,
              (QStringList{QStringLiteral("Cod.fiscale"), QStringLiteral("Cognome/denominazione"),
                           QStringLiteral("Nome"), QStringLiteral("Codice attività"),
                           QStringLiteral("Volume d'affari")}));
    ASSERT_EQ(v.Righe.size(), 4) << v.Righe.join(u'\n').toStdString();
    // BIANCHI comes first although stored after ROSSI. The closing bar makes 561011 a whole cell,
    // and the amount after it is left unchecked.
    EXPECT_TRUE(v.Righe[0].startsWith(CF_BIANCHI + QStringLiteral("|BIANCHI|LUIGI|561011|")));
    // Three lines for the three modules of ROSSI; VERDI has none and is not listed.
    QStringList attivita;
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(v.Righe[i].startsWith(CF_ROSSI + QStringLiteral("|ROSSI|MARIO|")))
            << v.Righe[i].toStdString();
        // Sections count from zero, so number 3 is the activity code, after tax code, surname and
        // name.
        attivita << v.Righe[i].section(u'|', 3, 3);
    }
    // The order of the three modules within ROSSI is not part of the check, so the codes are
    // sorted before comparing.
    attivita.sort();
    EXPECT_EQ(attivita,
              (QStringList{QStringLiteral("471110"), QStringLiteral("682001"), QStringLiteral("702209")}));
    EXPECT_TRUE(Messaggi().empty());
}

TEST_P(Controllo, SenzaColonnaDelNomeLaGrigliaNonLaMostra) {
    // Cleared after SetUp, so the command finds no name column configured. The five headings
    // become four, and in each line the surname is followed directly by the activity code.
    PrgConf.CurrDich.NomeCampoNome.clear();
    const TGrigliaVista v = Mostra(304);
    EXPECT_EQ(v.Intestazioni,
              (QStringList{QStringLiteral("Cod.fiscale"), QStringLiteral("Cognome/denominazione"),
                           QStringLiteral("Codice attività"), QStringLiteral("Volume d'affari")}));
    ASSERT_EQ(v.Righe.size(), 4);
    EXPECT_TRUE(v.Righe[0].startsWith(CF_BIANCHI + QStringLiteral("|BIANCHI|561011|")));
}

// Message 5 gives the modules' selection list its columns and order.
TEST_P(Controllo, IlMessaggio5ImpostaLElencoDeiModuli) {
    EXPECT_EQ(Messaggio(MSG_INIT_VIEW_LISTA_NOME_CAMPI), 0);
    const QString globale = QStringLiteral("globale");
    EXPECT_EQ(ReadStringRes(90, globale, QStringLiteral("ViewListaNomeCampi"), QString()),
              QStringLiteral("key1,key2,va002001"));
    // The fallback 0 differs from the expected 1, so the fallback alone could not pass this check.
    EXPECT_EQ(ReadIntegerRes(90, globale, QStringLiteral("ViewListaSortOrder"), 0), 1);
    // The expected value is empty, so the fallback is "x": getting an empty string back shows that
    // it is not just the fallback returned.
    EXPECT_EQ(ReadStringRes(90, globale, QStringLiteral("ViewListaGroupField"), QStringLiteral("x")),
              QString());
    EXPECT_EQ(ReadStringRes(90, globale, QStringLiteral("ViewListaDetail"), QStringLiteral("x")), QString());
}

} // namespace
