// The filing-file viewer: records sorted into their three grids, cells cut
// from the right columns, a second file replacing the first, files refused
// for their length, the model checked by Qt's model tester, and a screenshot.

#include "filing/stampa/LibDisplayTelematico.h"

#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"
#include "support/FinestreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds filing files byte by byte, loads them into the viewer through a planned file choice and
// reads the outcome from the grids' models. Record makes one 1900-byte record: type at offset 0,
// code at 1 to 16, "00000001" at 17, slot from 89 (column 90), then "A", CR and LF at 1897 to
// 1899. A code over 16 characters would lengthen the record and spoil the file length. Tests join
// records, Scrivi saves them, Apri shows the window and Seleziona loads the file, with m_scelta
// carrying the path to the chooser.
QByteArray Record(char tipo, const QByteArray& codice = {}, const QByteArray& slot = {}) {
    QByteArray r(LUNGHEZZA_RECORD_TELEMATICO, ' ');
    r[0] = tipo;
    r.replace(1, 16, codice.leftJustified(16, ' '));
    r.replace(17, 8, "00000001");
    r.replace(89, slot.size(), slot);
    r.replace(LUNGHEZZA_RECORD_TELEMATICO - 3, 3, "A\r\n");
    return r;
}

} // namespace

class VisoreTelematico : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs.
        ASSERT_TRUE(m_dir.isValid());
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    }
    void TearDown() override { AzzeraPrgConf(); }
    // Truncates an existing file of that name. The QFile closes when the function returns, so the
    // bytes are on disk before the viewer opens the path.
    QString Scrivi(const QString& nome, const QByteArray& dati) {
        const QString p = m_dir.filePath(nome);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dati);
        return p;
    }
    // The window with a chooser that answers what the test planned.
    std::unique_ptr<TDisplayTelematicoForm> Apri() {
        // The chooser reads m_scelta when it is called, not when the window is built, so one
        // window can be given several files in turn. It captures the fixture, which outlives the
        // window because the test body owns the returned pointer.
        auto f = std::make_unique<TDisplayTelematicoForm>([this] { return m_scelta; });
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        return f;
    }
    // The choice must be stored before the click, as the click runs the chooser. An empty name
    // stands for a cancelled choice.
    void Seleziona(TDisplayTelematicoForm* f, const QString& file) {
        m_scelta = file;
        QTest::mouseClick(Controllo<QPushButton>(f, "ButtonSeleziona"), Qt::LeftButton);
    }
    // Reads the display role from the model, so a cell can be checked even when it is scrolled out
    // of view.
    static QString Cella(QTableView* g, int riga, int colonna) {
        return g->model()->index(riga, colonna).data().toString();
    }

    QTemporaryDir m_dir;
    QString m_scelta;
    TUiScriptata m_ui{true};
};

TEST_F(VisoreTelematico, RecordDivisiNelleTreGriglie) {
    // Six records, one per type A, B and Z and three of type D. The first D carries a 24-character
    // slot, 8 of code and 16 of value; the other two leave it blank.
    const QString file = Scrivi("IVA25.TEL", Record('A') + Record('B', "RSSMRA80A01H501U", "1") +
                                                 Record('D', "RSSMRA80A01H501U", "VE001001      1234567,00") +
                                                 Record('D', "RSSMRA80A01H501U") +
                                                 Record('D', "RSSMRA80A01H501U") + Record('Z'));
    auto f = Apri();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Dichiarazione IVA - 2025"));
    Seleziona(f.get(), file);
    EXPECT_EQ(f->NomeComodo, file);
    EXPECT_EQ(Controllo<QLabel>(f, "LabelInfo")->text(),
              QStringLiteral("la fornitura è composta da: 6 record"));
    EXPECT_EQ(Controllo<QTableView>(f, "RecordTipoB")->model()->rowCount(), 1);
    EXPECT_EQ(Controllo<QTableView>(f, "Record_C")->model()->rowCount(), 3);
    // A and Z land here: 1 + 3 + 2 rows add up to the 6 records of the label.
    EXPECT_EQ(Controllo<QTableView>(f, "Record_z")->model()->rowCount(), 2);
    EXPECT_EQ(Controllo<QTabWidget>(f, "Pagine")->tabText(1), QStringLiteral("Record C-D-E-F-G-H-I-M"));

    // Record B: the head columns, then one column per record column from 91.
    QAbstractItemModel* b = Controllo<QTableView>(f, "RecordTipoB")->model();
    // 8 head columns plus record columns 91 to 1900, which are 1810, make 1818. Grid column n from
    // 8 on is headed n + 83, so 8 gives 91 and 1817 gives 1900.
    EXPECT_EQ(b->columnCount(), 1818);
    EXPECT_EQ(b->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Dichiarante"));
    EXPECT_EQ(b->headerData(8, Qt::Horizontal).toString(), QStringLiteral("91"));
    EXPECT_EQ(b->headerData(1817, Qt::Horizontal).toString(), QStringLiteral("1900"));
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "RecordTipoB"), 0, 0), QStringLiteral("B"));
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "RecordTipoB"), 0, 1), QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "RecordTipoB"), 0, 2), QStringLiteral("00000001"));
    // The last head column shows record column 90, which is offset 89, where Record puts the slot.
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "RecordTipoB"), 0, 7), QStringLiteral("1"));

    // Detail records: 75 code/value pairs from column 90.
    QAbstractItemModel* c = Controllo<QTableView>(f, "Record_C")->model();
    EXPECT_EQ(c->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Codice"));
    EXPECT_EQ(c->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Valore"));
    // Pairs start at grid column 7 and take two columns each, so the value of the 75th pair is at
    // 7 + 2 * 74 + 1 = 156.
    EXPECT_EQ(c->headerData(7 + 2 * 74 + 1, Qt::Horizontal).toString(), QStringLiteral("Valore"));
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "Record_C"), 0, 7), QStringLiteral("VE001001"));
    // Cells keep their padding: the value is the full 16 characters, and an empty code in the next
    // row is 8 spaces rather than an empty string.
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "Record_C"), 0, 8), QStringLiteral("      1234567,00"));
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "Record_C"), 1, 7), QStringLiteral("        "));

    // Everything else column by column, headed 1 to 1900.
    QAbstractItemModel* z = Controllo<QTableView>(f, "Record_z")->model();
    EXPECT_EQ(z->columnCount(), 1900);
    EXPECT_EQ(z->headerData(0, Qt::Horizontal).toString(), QStringLiteral("1"));
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "Record_z"), 0, 0), QStringLiteral("A"));
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "Record_z"), 1, 0), QStringLiteral("Z"));
    // Grid column 1897 is the record's offset 1897, the "A" that stands before the CR and LF.
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "Record_z"), 1, 1897), QStringLiteral("A"));

    // The testers examine a model when they are built and again when it signals a change; in this
    // mode they log what they find as warnings. Declared after the window, they are destroyed
    // before it and its models.
    QAbstractItemModelTester t1(b, QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester t2(c, QAbstractItemModelTester::FailureReportingMode::Warning);

    // The type and the taxpayer's code stay in sight while the rest scrolls.
    auto* griglia = Controllo<TGrigliaColonneFisse>(f, "RecordTipoB");
    ASSERT_NE(griglia, nullptr);
    // Fisse() is the view holding the columns that stay put. For this grid it shows columns 0 and
    // 1 and hides the rest from 2 on, and its widths must match the main grid's or the two would
    // not line up.
    EXPECT_FALSE(griglia->Fisse()->isColumnHidden(1));
    EXPECT_TRUE(griglia->Fisse()->isColumnHidden(2));
    EXPECT_EQ(griglia->Fisse()->columnWidth(1), griglia->columnWidth(1));
    // In this grid column 1 is just the record's second character, so the type alone is fixed.
    EXPECT_TRUE(Controllo<TGrigliaColonneFisse>(f, "Record_z")->Fisse()->isColumnHidden(1));

    f->resize(1000, 380);
    Controllo<QTabWidget>(f, "Pagine")->setCurrentIndex(1);
    // The new size and the page change must be processed first, because the scroll bar limits any
    // value to its current range.
    QCoreApplication::processEvents();
    // Scrolled so that the first code/value slot stands beside the fixed columns.
    QTableView* c2 = Controllo<QTableView>(f, "Record_C");
    // The fixed columns cover the left edge of the grid, so their two widths are taken off the
    // position of column 7. Without that, the first code would be hidden behind them.
    c2->horizontalScrollBar()->setValue(c2->horizontalHeader()->sectionPosition(7) - c2->columnWidth(0) -
                                        c2->columnWidth(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->grab().save(QStringLiteral(IVA_PNG_DIR "/visualizza_telematico.png")));
}

// Type P has no grid of its own and goes with A and Z into Record_z, in file order, which puts it
// in row 1. The first file's B row must be gone, since a load replaces the rows and does not add
// to them.
TEST_F(VisoreTelematico, UnSecondoFileSostituisceIlPrimoEPVaInAltro) {
    const QString primo = Scrivi("primo.tel", Record('A') + Record('B', "X") + Record('Z'));
    const QString secondo = Scrivi("secondo.tel", Record('A') + Record('P', "Y") + Record('Z'));
    auto f = Apri();
    Seleziona(f.get(), primo);
    EXPECT_EQ(Controllo<QTableView>(f, "RecordTipoB")->model()->rowCount(), 1);
    Seleziona(f.get(), secondo);
    EXPECT_EQ(Controllo<QTableView>(f, "RecordTipoB")->model()->rowCount(), 0);
    // Loading new rows must not bring hidden columns back into the fixed view.
    EXPECT_TRUE(Controllo<TGrigliaColonneFisse>(f, "Record_z")->Fisse()->isColumnHidden(1));
    EXPECT_EQ(Controllo<QTableView>(f, "Record_C")->model()->rowCount(), 0);
    ASSERT_EQ(Controllo<QTableView>(f, "Record_z")->model()->rowCount(), 3);
    EXPECT_EQ(Cella(Controllo<QTableView>(f, "Record_z"), 1, 0), QStringLiteral("P"));
    EXPECT_EQ(Controllo<QLabel>(f, "LabelInfo")->text(),
              QStringLiteral("la fornitura è composta da: 3 record"));
    // Cancelling the choice keeps what is shown.
    Seleziona(f.get(), QString());
    EXPECT_EQ(Controllo<QTableView>(f, "Record_z")->model()->rowCount(), 3);
}

// Zero bytes is a multiple of the record length, so an empty file is accepted as a filing of 0
// records and raises no message.
TEST_F(VisoreTelematico, FileVuotoSenzaRighe) {
    const QString vuoto = Scrivi("vuoto.tel", QByteArray());
    auto f = Apri();
    Seleziona(f.get(), vuoto);
    EXPECT_EQ(Controllo<QLabel>(f, "LabelInfo")->text(),
              QStringLiteral("la fornitura è composta da: 0 record"));
    EXPECT_EQ(Controllo<QTableView>(f, "Record_z")->model()->rowCount(), 0);
    EXPECT_EQ(m_ui->Richieste.size(), 0u);
}

TEST_F(VisoreTelematico, LunghezzaNonMultiplaRifiutataConMessaggioChiaro) {
    const QString buono = Scrivi("buono.tel", Record('A') + Record('Z'));
    // 1900 + 1000 = 2900 bytes, one whole record and a part of another.
    const QString tronco = Scrivi("tronco.tel", Record('A') + Record('B', "X").left(1000));
    auto f = Apri();
    // A valid file is loaded first so that the empty grid checked below shows that the refusal
    // clears earlier rows, not merely that nothing was ever loaded.
    Seleziona(f.get(), buono);
    Seleziona(f.get(), tronco);
    // Fatal on purpose: the next line reads element 0 of the list.
    ASSERT_EQ(m_ui->Richieste.size(), 1u);
    const QString testo = m_ui->Richieste[0].Richiesta.Testo;
    EXPECT_TRUE(
        testo.startsWith(QStringLiteral("Lunghezza record non conforme alle specifiche Ministeriali")));
    EXPECT_TRUE(testo.contains(QStringLiteral("tronco.tel è lungo 2900 byte"))) << testo.toStdString();
    // The grids keep their headings only.
    EXPECT_EQ(Controllo<QTableView>(f, "Record_z")->model()->rowCount(), 0);
    EXPECT_EQ(Controllo<QTableView>(f, "Record_z")->model()->columnCount(), 1900);
    EXPECT_EQ(Controllo<QLabel>(f, "LabelInfo")->text(), QString());
}
