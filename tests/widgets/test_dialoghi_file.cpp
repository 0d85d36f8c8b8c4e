// The program's file dialogs on a workstation whose language is not Italian
// (the C locale, as a fresh system or a server has): "Salva su file" of the
// long-message window opens a dialog whose labels, buttons, column headers,
// kinds and dates read in Italian. The run starts as the program starts:
// Italian formats and Qt's Italian translations, when installed.

#include "framework/LibAmbiente.h"
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUtils.h"
#include "widgets/LibMsgMemoForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Every text the dialog shows: labels, buttons, the list's headers and rows.
QStringList TestiVisibili(QFileDialog& d) {
    QStringList testi;
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) testi << l->text();
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty()) testi << b->text();
    return testi;
}

} // namespace

TEST(DialoghiFile, SalvaSuFileParlaItalianoConLaLinguaDelSistemaInglese) {
    ASSERT_EQ(QLocale::system().language(), QLocale::C) << "il test gira con LANG=C";
    QTemporaryDir cartella;
    ASSERT_TRUE(cartella.isValid());
    AzzeraPrgConf();
    PrgConf.AppInfo.Titolo = QStringLiteral("IVA 2025 prova");
    PrgConf.Dirs.Temp = cartella.path() + u'/';
    PrgConf.Dirs.App = cartella.path() + u'/';
    // The program is running: the long-message window, not the fallback of the start.
    FrameworkAvviato = true;
    RunTerminato = false;
    ASSERT_TRUE(QDir(cartella.path()).mkdir(QStringLiteral("Archivio")));
    const QDateTime modificata = QFileInfo(cartella.filePath(QStringLiteral("Archivio"))).lastModified();

    QStringList testi;
    QStringList intestazioni;
    QString tipoCartella;
    QString dataCartella;
    bool vista = false;
    QElapsedTimer tempo;
    tempo.start();
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* memo = qobject_cast<TMsgMemoForm*>(w)) {
            if (vista || tempo.elapsed() > 60000) {
                memo->reject();
                return;
            }
            for (QAbstractButton* b : memo->findChildren<QAbstractButton*>())
                if (b->text() == QStringLiteral("Salva su file")) {
                    vista = true;
                    // Out of this tick: the dialog's own loop must see the timer again.
                    QTimer::singleShot(0, b, &QAbstractButton::click);
                    return;
                }
            return;
        }
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d || !d->isVisible()) return;
        auto* lista = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!lista || !lista->model()) {
            if (tempo.elapsed() > 60000) d->reject();
            return;
        }
        // The folder's entries come from a thread of Qt's file model.
        QAbstractItemModel* m = lista->model();
        const QModelIndex radice = lista->rootIndex();
        int riga = -1;
        for (int r = 0; r < m->rowCount(radice); ++r)
            if (m->index(r, 0, radice).data().toString() == QStringLiteral("Archivio")) riga = r;
        if (riga < 0 && tempo.elapsed() < 60000) return;
        testi = TestiVisibili(*d);
        for (int c = 0; c < m->columnCount(radice); ++c)
            intestazioni << m->headerData(c, Qt::Horizontal).toString();
        if (riga >= 0) {
            tipoCartella = m->index(riga, 2, radice).data().toString();
            dataCartella = m->index(riga, 3, radice).data().toString();
        }
        d->reject();
    });
    timer.start();
    ViewMsgMemoForm(QStringList{QStringLiteral("Riga di dettaglio")}, QStringLiteral("Dettaglio errore"));
    timer.stop();
    FrameworkAvviato = false;
    ASSERT_TRUE(vista);

    const QString tutti = testi.join(u'|');
    for (const char* inglese : {"Folder", "File name", "Look in", "Cancel", "Save", "Files of type", "Open"})
        EXPECT_FALSE(tutti.contains(QLatin1String(inglese))) << inglese << " in " << tutti.toStdString();
    for (const char* italiano : {"Cerca in:", "Nome file:", "Salva", "Annulla"})
        EXPECT_TRUE(testi.contains(QLatin1String(italiano))) << italiano << " in " << tutti.toStdString();
    EXPECT_EQ(intestazioni.mid(0, 4), (QStringList{QStringLiteral("Nome"), QStringLiteral("Dimensione"),
                                                   QStringLiteral("Tipo"), QStringLiteral("Data modifica")}));
    EXPECT_EQ(tipoCartella, QStringLiteral("Cartella"));
    EXPECT_EQ(dataCartella, modificata.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    AzzeraPrgConf();
}

// The workstation speaks no Italian; the program sets its own formats and
// translations at start, as here.
int main(int argc, char* argv[]) {
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    qunsetenv("LANGUAGE");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    TraduciRisorse();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
