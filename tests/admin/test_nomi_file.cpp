// Every place that makes a file name from text the program did not choose -
// a name read from the database, from a file, from a server's list - makes it
// through the one name routine (NomeFileDaTesto). Each place is driven here
// with hostile texts: what it gives is a name the routine leaves as it is,
// inside the folder it is joined to, or no name at all (refused).
//
// The places:
// - the company sheet (LibDatiSocieta): the company's name and its code;
// - the daily backup (LibBackupDatabase): the server's database (instance)
//   and the data database;
// - the XML dump of a database (LibDBDumpXML): the database and the table;
// - a table's export from the table maintenance (LibEditTablesDati), as XML
//   or workbook;
// - the export of returns (LibExportDich): each table's file;
// - the control modules (LibControlliTelematici): the names of the published
//   list and of the stored row, looked for, replaced and removed;
// - downloads and updates (LibDownload, LibUpgrade): the address's last
//   segment and the setup's "FileName";
// - the filing writers' work files (LibPdfDaTelematico): the taxpayer's code;
// - the property service's answers (LibPrepagato): the request's code;
// - a stored definition file written out (LibDBSistema, FileTabellaToFile):
//   its name, refused unless the routine leaves it as it is (its own test in
//   the database tests).
// The PDF documents (LibFastPDF) and the printed filing file
// (LibComandiTelematico) name theirs through the routine inline.

#include "admin/LibBackupDatabase.h"
#include "admin/LibEditTablesDati.h"
#include "admin/LibExportDich.h"
#include "database/LibDBDumpXML.h"
#include "filing/LibControlliTelematici.h"
#include "filing/LibDownload.h"
#include "filing/catasto/LibPrepagato.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/LibEccezioni.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"
#include "mainwindow/LibDatiSocieta.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

namespace {

// Texts a database, a file or a server may hold where a name is expected.
QStringList TestiOstili() {
    return {QStringLiteral("/"),
            QStringLiteral(".."),
            QStringLiteral("."),
            QStringLiteral("../../../fuori"),
            QStringLiteral("old/../../../../fuori"),
            QStringLiteral("x/y"),
            QStringLiteral("..\\..\\windows\\sistema"),
            QStringLiteral("C:\\fuori"),
            QStringLiteral(".nascosto"),
            QStringLiteral("-opzione"),
            QString::fromUtf8("nul\0dentro", 10),
            QStringLiteral("riga\r\nnuova"),
            QStringLiteral("fine\n"),
            QString(400, u'x'),
            QString(200, QChar(0x00E8)),
            QStringLiteral("CON"),
            QStringLiteral("   "),
            QStringLiteral("a\u2028b\u202Ec"),
            QStringLiteral("nome.")};
}

struct TLuogo {
    const char* Nome;
    // The full path the place makes from the text in the folder; empty when
    // it refuses the text.
    std::function<QString(const QString& cartella, const QString& testo)> Percorso;
};

QString ConBarra(const QString& cartella) {
    return cartella + u'/';
}

// The place's answer, a refusal by exception read as no name.
QString Percorso(const TLuogo& l, const QString& cartella, const QString& testo) {
    try {
        return l.Percorso(cartella, testo);
    } catch (const Exception&) {
        return QString();
    }
}

std::vector<TLuogo> Luoghi() {
    const QString stamp = QStringLiteral("20261217");
    return {
        {"scheda societa: denominazione",
         [](const QString& c, const QString& t) {
             PrgConf.Dirs.Extra = ConBarra(c);
             return NomeFileSocieta(t, QStringLiteral("12345678901"));
         }},
        {"scheda societa: codice",
         [](const QString& c, const QString& t) {
             PrgConf.Dirs.Extra = ConBarra(c);
             // The plain name is another company's: the code makes the name.
             TDatiSocieta altra;
             altra.CF = QStringLiteral("99999999999");
             ScriviFileSocieta(altra, ConBarra(c) + QStringLiteral("ROSSI SRL.soc"));
             return NomeFileSocieta(QStringLiteral("ROSSI SRL"), t);
         }},
        {"backup: istanza",
         [stamp](const QString& c, const QString& t) {
             const QString n = NomeFileBackup(t, QStringLiteral("dati"), stamp);
             return n.isEmpty() ? n : ConBarra(c) + n;
         }},
        {"backup: database",
         [stamp](const QString& c, const QString& t) {
             const QString n = NomeFileBackup(QStringLiteral("studio"), t, stamp);
             return n.isEmpty() ? n : ConBarra(c) + n;
         }},
        {"dump XML: database",
         [](const QString& c, const QString& t) {
             const QString n = NomeFileDumpXML(t, QStringLiteral("20261217120000"), QStringLiteral("quadri"));
             return n.isEmpty() ? n : QDir(c).filePath(n);
         }},
        {"dump XML: tabella",
         [](const QString& c, const QString& t) {
             const QString n = NomeFileDumpXML(QStringLiteral("dati"), QStringLiteral("20261217120000"), t);
             return n.isEmpty() ? n : QDir(c).filePath(n);
         }},
        {"manutenzione tabelle: XML",
         [](const QString& c, const QString& t) {
             return PercorsoFileTabella(ConBarra(c), t, QStringLiteral(".xml"));
         }},
        {"manutenzione tabelle: cartella di lavoro",
         [](const QString& c, const QString& t) {
             return PercorsoFileTabella(ConBarra(c), t, QStringLiteral(".xls"));
         }},
        {"esportazione dichiarazioni",
         [](const QString& c, const QString& t) { return PercorsoFileEsportazione(ConBarra(c), t); }},
        {"moduli di controllo",
         [](const QString& c, const QString& t) {
             PrgConf.Dirs.ControlliTelematici = ConBarra(c);
             return PercorsoModuloControllo(t);
         }},
        {"download: indirizzo",
         [](const QString& c, const QString& t) {
             const QString n = NomeFileDaIndirizzo(QStringLiteral("https://server.example/file/") +
                                                   QString::fromLatin1(QUrl::toPercentEncoding(t)));
             return n.isEmpty() ? n : ConBarra(c) + n;
         }},
        {"aggiornamento: FileName",
         [](const QString& c, const QString& t) {
             return IsNomeFileSemplice(t) ? ConBarra(c) + t : QString();
         }},
        {"file di comodo dei telematici",
         [](const QString& c, const QString& t) {
             const QString n = NomeFileDiComodo(t, QStringLiteral("B"));
             return n.isEmpty() ? n : ConBarra(c) + n;
         }},
        {"risposte del servizio catastale",
         [](const QString& c, const QString& t) {
             const QString n = NomeFileSicuro(t);
             return n.isEmpty() ? n : ConBarra(c) + n + QStringLiteral(".xml");
         }},
    };
}

} // namespace

TEST(NomiDiFile, OgniNomeDaTestoPassaPerLUnicaRoutine) {
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    for (const TLuogo& luogo : Luoghi()) {
        SCOPED_TRACE(luogo.Nome);
        for (const QString& testo : TestiOstili()) {
            SCOPED_TRACE(testo.left(40).toStdString());
            QTemporaryDir cartella;
            ASSERT_TRUE(cartella.isValid());
            const QString percorso = Percorso(luogo, cartella.path(), testo);
            if (percorso.isEmpty()) continue;
            const QFileInfo fi(percorso);
            EXPECT_EQ(fi.absolutePath(), QDir(cartella.path()).absolutePath()) << percorso.toStdString();
            const QString nome = fi.fileName();
            // What the routine gives, with the ending a place may add within
            // the room the routine leaves for it.
            EXPECT_EQ(NomeFileDaTesto(nome, 255), nome) << percorso.toStdString();
            EXPECT_LE(nome.toUtf8().size(), MAX_BYTE_NOME_DA_TESTO + 20);
            EXPECT_FALSE(nome.startsWith(u'.') || nome.startsWith(u'-')) << nome.toStdString();
        }
        // A plain name is taken as it is, or with only what the place adds.
        QTemporaryDir cartella;
        const QString semplice = Percorso(luogo, cartella.path(), QStringLiteral("semplice"));
        EXPECT_FALSE(semplice.isEmpty());
        EXPECT_TRUE(QFileInfo(semplice).fileName().contains(QStringLiteral("semplice"), Qt::CaseInsensitive))
            << semplice.toStdString();
    }
}
