// The custom export wizard's grid for 1,000 taxpayers x 5 quadri x 20 fields
// on SQLite, in both layouts, then the "Excel" export of the vertical grid.
// The floor of the grids is the same data read the plainest way: the five
// "select *" queries through EseguiQuery with every value taken as text; the
// floor of the export is the vertical grid's headings and cells handed as
// text to libxlsxwriter, with no formats, straight to a file.
//
//   bench_stampe_pers

#include "admin/LibStampePersForm.h"
#include "database/LibDB.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"

#include <xlsxwriter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// With 20 columns cycling through three kinds, each quadro gets 7 amounts (0, 3 ... 18), 7 check
// boxes (1, 4 ... 19) and 6 texts (2, 5 ... 17).
constexpr int kDichiaranti = 1000;
constexpr int kQuadri = 5;
constexpr int kCampi = 20;

// Registers an in-memory definition under idRes and hands its ownership to ResInfoList, which must
// already exist. The text has to come with bare \n: each one is turned into \r\n, so a \r\n passed
// in would end up as \r\r\n.
void Definizione(int idRes, const QString& testo) {
    QString t = testo;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    auto ri = std::make_unique<TResInfo>(QStringLiteral("def%1.res").arg(idRes), t.toLatin1());
    ri->SetIdRes(idRes);
    ResInfoList->Set(idRes, std::move(ri));
}

// Builds definitions and tables side by side, since the column names of each table must match the
// sections of its definition. Needs UniDB already connected; returns false when a table cannot be
// created or the commit fails.
bool Prepara() {
    ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
    Definizione(3, QStringLiteral("[globale]\nFileDBF=frontespizio\n[key1]\n[cognome]\n[nome]\n"));
    if (!UniDB->EseguiSQL(
            QStringLiteral(
                "create table frontespizio (key1 varchar(20), cognome varchar(60), nome varchar(40))"),
            QStringLiteral("bench"), true))
        return false;
    // One transaction spans all 6,000 inserts (1,000 taxpayers plus 5 x 1,000 rows); otherwise
    // SQLite would commit each one separately and the preparation would take far longer.
    TTransazione t;
    for (int d = 0; d < kDichiaranti; ++d)
        UniDB->EseguiSQL(QStringLiteral("insert into frontespizio values ('CF%1', 'COGNOME%1', 'NOME')")
                             .arg(d, 6, 10, QLatin1Char('0')),
                         QStringLiteral("bench"), true);
    for (int q = 0; q < kQuadri; ++q) {
        // Ids 10 to 14 keep clear of 3, already taken by the frontespizio.
        const int id = 10 + q;
        QString def = QStringLiteral("[globale]\nFileDBF=quadro%1\nTitolo=Quadro %1\n[key1]\n").arg(q);
        QString crea = QStringLiteral("create table quadro%1 (key1 varchar(20)").arg(q);
        for (int c = 0; c < kCampi; ++c) {
            // Amounts, check boxes and plain texts in turn.
            const int tipo = c % 3 == 0 ? 2 : c % 3 == 1 ? 12 : 0;
            def += QStringLiteral("[campo%1]\nDescrizione=Campo %1\nTipoInput=%2\n").arg(c).arg(tipo);
            crea += QStringLiteral(", campo%1 varchar(20)").arg(c);
        }
        Definizione(id, def);
        if (!UniDB->EseguiSQL(crea + u')', QStringLiteral("bench"), true)) return false;
        for (int d = 0; d < kDichiaranti; ++d) {
            QString ins =
                QStringLiteral("insert into quadro%1 values ('CF%2'").arg(q).arg(d, 6, 10, QLatin1Char('0'));
            // The c % 3 cycle must stay the same as the one that chose TipoInput above, and the
            // values follow the column order of the create table. For taxpayer 7, column 3 gets
            // '73,5', column 4 'X' and column 5 'testo 5'.
            for (int c = 0; c < kCampi; ++c)
                ins += c % 3 == 0   ? QStringLiteral(", '%1,5'").arg(d * 10 + c)
                       : c % 3 == 1 ? QStringLiteral(", 'X'")
                                    : QStringLiteral(", 'testo %1'").arg(c);
            UniDB->EseguiSQL(ins + u')', QStringLiteral("bench"), true);
        }
    }
    if (!t.Consolida()) return false;
    // Runs last, once all six definitions are in the list.
    ResInfoList->IndicizzaTabelle();
    return true;
}

// Reading does not stop the timer, so every measurement begins with its own start().
double Secondi(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so this has to come first; a
    // value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    QTemporaryDir cartella;
    AzzeraPrgConf();
    PrgConf.Dirs.Documenti = cartella.path() + u'/';
    // Must be the id under which Prepara registers the frontespizio.
    PrgConf.SelDich.IdRes = 3;
    PrgConf.SelDich.View.ListaNomeCampi = QStringLiteral("cognome,nome,key1");
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(false, cartella, QStringLiteral("bench_stampe"), params, errore) || !Prepara()) {
        std::printf("preparazione fallita: %s\n", errore.toUtf8().constData());
        return 1;
    }
    ApriDocumentoStampePersHook = [](const QString&) { return true; };

    QElapsedTimer t;
    t.start();
    // The total is printed at the end, so the text read in the loop is really used.
    qint64 caratteri = 0;
    for (int q = 0; q < kQuadri; ++q) {
        TUniQuery* query =
            EseguiQuery(QStringLiteral("select * from quadro%1").arg(q), false, QString(), true);
        for (query->First(); !query->Eof(); query->Next())
            for (int c = 0; c < query->FieldCount(); ++c)
                caratteri += query->Fields(c)->AsString().size();
        ChiudiQuery(query);
    }
    const double pavimento = Secondi(t);

    TStampePersForm form;
    // Loading and selecting stay outside the timed section: only the building of the grid is
    // measured.
    form.LoadDichiaranti();
    form.SelDeselDich(true);
    form.SelDeselQuadri(true);
    t.start();
    form.ViewEsportaVert();
    const double verticale = Secondi(t);
    // Taken now because the horizontal view later changes what Griglia() returns.
    const int lineeVert = form.Griglia()->rowCount();
    t.start();
    form.EsportazioneExcel();
    const double excel = Secondi(t);
    t.start();
    {
        // The floor reads the vertical grid still held by the form, so this block has to run
        // before ViewEsportaHorz.
        const TGrigliaEsportaModel& g = *form.Griglia();
        lxw_workbook_options o{};
        // In this mode libxlsxwriter flushes each row as soon as a later one begins, so cells must
        // be written in ascending row order, as the loops below do.
        o.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(
            QFile::encodeName(cartella.filePath(QStringLiteral("pavimento.xlsx"))).constData(), &o);
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        for (int c = 0; c < g.Intestazioni().size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), g.Intestazioni().at(c).toUtf8().constData(), nullptr);
        lxw_row_t r = 1;
        for (const auto& linea : g.Linee()) {
            // Empty cells are skipped but c still advances, so the following texts keep their
            // column.
            for (size_t c = 0; c < linea.size(); ++c)
                if (!linea[c].Testo.isEmpty())
                    worksheet_write_string(ws, r, lxw_col_t(c), linea[c].Testo.toUtf8().constData(), nullptr);
            ++r;
        }
        // The xlsx is assembled and the workbook freed here, so the call belongs inside the
        // measured time.
        workbook_close(wb);
    }
    const double excelPavimento = Secondi(t);
    t.start();
    form.ViewEsportaHorz();
    const double orizzontale = Secondi(t);
    const int lineeOrizz = form.Griglia()->rowCount();

    // Both grids are divided by the same floor, the export by its own: 3 s against a floor of 0.5
    // s prints as 6.0x.
    std::printf(
        "%d dichiaranti x %d quadri x %d campi: griglia verticale %.2f s (%d linee, rapporto %.1fx), "
        "orizzontale %.2f s (%d linee, rapporto %.1fx); pavimento (5 select lette come testo) %.2f s; "
        "Export.xlsx della verticale %.2f s (pavimento libxlsxwriter diretto %.2f s, rapporto %.1fx; %lld "
        "caratteri)\n",
        kDichiaranti, kQuadri, kCampi, verticale, lineeVert, verticale / pavimento, orizzontale, lineeOrizz,
        orizzontale / pavimento, pavimento, excel, excelPavimento, excel / excelPavimento,
        static_cast<long long>(caratteri));
    ApriDocumentoStampePersHook = nullptr;
    ResInfoList.reset();
    // Closed explicitly while the temporary folder still exists; cartella deletes it on leaving
    // main.
    ChiudiConnessioneSQLServer(UniDB);
    return 0;
}
