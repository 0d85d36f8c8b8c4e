// The agency's lists of controls and index, and the jar check: no database,
// no server.

#include "SupportoDownload.h"

#include "filing/LibControlliTelematici.h"
#include "framework/LibPrgConf.h"

#include <QTemporaryDir>

namespace {

// One record whose Link is an array, so it names two jars at once. The reader has to keep their
// order: the first address fills Link1 and NomeFileJar1, the second fills Link2 and NomeFileJar2.
const QString RIGA_DUE_LINK =
    QStringLiteral("{\"CodiceFornitura\":\"IVA25\",\"Descrizione\":\"Dichiarazione IVA 2025\",\"Link\":["
                   "\"https://www.agenzia.example/controlli/ControlliIva25.jar\","
                   "\"https://www.agenzia.example/controlli/DiagnosticoIva25.jar\"],"
                   "\"MainControllo\":\"it.controlli.Iva25\",\"MainDiagnostico\":\"it.diagnostico.Iva25\"}");

} // namespace

// A list is accepted when it has at least one line and its lines are enclosed in braces. One bad
// line spoils the whole list: "{a:1}" followed by an empty line is refused, and so is an HTML page
// whose second line happens to be a good record.
TEST(ListeControlli, FormatoDellaLista) {
    const struct {
        QStringList Righe;
        bool Valida;
    } casi[] = {
        {{QStringLiteral("{a:1}"), QStringLiteral("{b:2}")}, true},
        {{QStringLiteral("{a:1}")}, true},
        {{QStringLiteral("{a:1}"), QString()}, false},
        {{QStringLiteral("{a:1"), QStringLiteral("{b:2}")}, false},
        {{QStringLiteral("a:1}")}, false},
        {{QStringLiteral("<html>"), QStringLiteral("{b:2}")}, false},
        {{}, false},
    };
    // The rows have no name of their own, so the message of a failed case shows its lines joined
    // by a bar.
    for (const auto& c : casi)
        EXPECT_EQ(ListaControlliValida(c.Righe), c.Valida) << c.Righe.join(u'|').toStdString();
}

TEST(ListeControlli, RecordConDueLink) {
    TRecordControllo r;
    // ASSERT, because the fields checked below mean nothing when the record could not be read.
    ASSERT_TRUE(LeggiRecordControllo(RIGA_DUE_LINK, r));
    EXPECT_EQ(r.CodiceFornitura, QStringLiteral("IVA25"));
    EXPECT_EQ(r.Descrizione, QStringLiteral("Dichiarazione IVA 2025"));
    EXPECT_EQ(r.Link1, QStringLiteral("https://www.agenzia.example/controlli/ControlliIva25.jar"));
    EXPECT_EQ(r.Link2, QStringLiteral("https://www.agenzia.example/controlli/DiagnosticoIva25.jar"));
    EXPECT_EQ(r.MainControllo, QStringLiteral("it.controlli.Iva25"));
    EXPECT_EQ(r.MainDiagnostico, QStringLiteral("it.diagnostico.Iva25"));
    EXPECT_EQ(r.NomeFileJar1, QStringLiteral("ControlliIva25.jar"));
    EXPECT_EQ(r.NomeFileJar2, QStringLiteral("DiagnosticoIva25.jar"));
    // The record has no Sha256 field; a missing hash reads as empty and does not make the record
    // invalid.
    EXPECT_TRUE(r.Sha256_1.isEmpty());
}

// Field names match without regard to case, quotes are optional and blanks around a value are
// dropped: " IVB18 " gives "IVB18". Code, description and link are required, the hash is not. A
// link ending in a slash still makes a valid record, with an empty jar name.
TEST(ListeControlli, RecordValidiENon) {
    const struct {
        const char* Riga;
        bool Valido;
        const char* Codice;
        const char* Jar1;
        const char* Sha;
    } casi[] = {
        {"{\"codicefornitura\":\"IVG10\",\"DESCRIZIONE\":\"Gruppo\",\"link\":\"https://a.example/c/"
         "Ivg10.jar\"}",
         true, "IVG10", "Ivg10.jar", ""},
        {"{CodiceFornitura: IVB18 , Descrizione: Base , Link: https://a.example/c/Ivb18.jar, Sha256: ab12}",
         true, "IVB18", "Ivb18.jar", "ab12"},
        {"{\"CodiceFornitura\":\"IVA25\",\"Link\":\"https://a.example/c/a.jar\"}", false, "IVA25", "a.jar",
         ""},
        {"{\"CodiceFornitura\":\"IVA25\",\"Descrizione\":\"x\"}", false, "IVA25", "", ""},
        {"{\"Descrizione\":\"x\",\"Link\":\"https://a.example/c/a.jar\"}", false, "", "a.jar", ""},
        {"{\"CodiceFornitura\":\"IVA25\",\"Descrizione\":\"x\",\"Link\":\"https://a.example/c/\"}", true,
         "IVA25", "", ""},
        {"{senza due punti, niente}", false, "", "", ""},
    };
    for (const auto& c : casi) {
        // A new record for each row, so a field expected to be empty cannot be filled by the row
        // before.
        TRecordControllo r;
        EXPECT_EQ(LeggiRecordControllo(QString::fromLatin1(c.Riga), r), c.Valido) << c.Riga;
        // The fields are checked for refused records too: without a description the result is
        // false, yet the code "IVA25" and the jar "a.jar" have already been filled in.
        EXPECT_EQ(r.CodiceFornitura, QString::fromLatin1(c.Codice)) << c.Riga;
        EXPECT_EQ(r.NomeFileJar1, QString::fromLatin1(c.Jar1)) << c.Riga;
        EXPECT_EQ(r.Sha256_1, QString::fromLatin1(c.Sha)) << c.Riga;
    }
}

// Dates come as day, month, year, with or without slashes, and are turned to year first with zeros
// added: "5/1/2025" becomes "20250105". An empty version date stays empty and does not make the
// record invalid.
TEST(ListeControlli, IndiceDateOreEVersioni) {
    const struct {
        const char* Data;
        const char* Ora;
        const char* DataVer;
        const char* AttesaData;
        const char* AttesaOra;
        const char* AttesaDataVer;
    } casi[] = {
        {"15/01/2025", "14:30:00", "10/01/2025", "20250115", "143000", "20250110"},
        {"5/1/2025", "9.05.00", "10012025", "20250105", "90500", "20250110"},
        {"15012025", "143000", "", "20250115", "143000", ""},
    };
    for (const auto& c : casi) {
        // The three texts go to a single arg call, which replaces all the markers in one pass;
        // chained calls would search the text already inserted for further markers.
        const QString riga =
            QStringLiteral("{\"CodiceFornitura\":\"IVA25\",\"DataPubblicazione\":\"%1\","
                           "\"OraPubblicazione\":\"%2\",\"Versione\":\"1.0.3\",\"DataVersione\":\"%3\","
                           "\"Link\":[\"https://a.example/c/Iva25.jar\",\"https://a.example/c/"
                           "Iva25D.jar\"]}")
                .arg(QString::fromLatin1(c.Data), QString::fromLatin1(c.Ora), QString::fromLatin1(c.DataVer));
        TRecordIndice r;
        EXPECT_TRUE(LeggiRecordIndice(riga, r)) << c.Data;
        EXPECT_EQ(r.DataPubblicazione, QString::fromLatin1(c.AttesaData));
        EXPECT_EQ(r.OraPubblicazione, QString::fromLatin1(c.AttesaOra));
        EXPECT_EQ(r.DataVersione, QString::fromLatin1(c.AttesaDataVer));
        EXPECT_EQ(r.Versione, QStringLiteral("1.0.3"));
        // Joining the two names checks both, and their order, in one comparison.
        EXPECT_EQ(r.NomeFileJar1 + u';' + r.NomeFileJar2, QStringLiteral("Iva25.jar;Iva25D.jar"));
    }
    // Fifteenth of January 2025 at half past two in the afternoon, as stored and compared.
    TRecordIndice r;
    // Without quotes the values still hold colons of their own, as in 14:30:00 and https:, so a
    // field is divided at its first colon and the rest belongs to the value.
    ASSERT_TRUE(LeggiRecordIndice(QStringLiteral("{CodiceFornitura:IVA25,DataPubblicazione:15/01/2025,"
                                                 "OraPubblicazione:14:30:00,Link:https://a.example/c/I.jar}"),
                                  r));
    EXPECT_EQ(r.DataPubblicazione + r.OraPubblicazione, QStringLiteral("20250115143000"));
    // With the year first and equal lengths, comparing the texts gives the order in time: 143000
    // comes after 090000 on the same day.
    EXPECT_GT(r.DataPubblicazione + r.OraPubblicazione, QStringLiteral("20250115090000"));
    // An index record without publication date and time is refused, although code and link are
    // there.
    EXPECT_FALSE(
        LeggiRecordIndice(QStringLiteral("{CodiceFornitura:IVA25,Link:https://a.example/c/I.jar}"), r));
}

// The first row has the right code but no date, so it is passed over. The second matches in lower
// case and is taken. The third is valid and one day newer, but the search stops at the first valid
// row and does not look for the latest.
TEST(ListeControlli, CercaRecordIndicePrimoValidoSenzaRiguardoAlleMaiuscole) {
    const QStringList indice{
        QStringLiteral("{CodiceFornitura:IVA25,Link:https://a.example/c/senzadata.jar}"),
        QStringLiteral("{CodiceFornitura:iva25,DataPubblicazione:01/02/2025,OraPubblicazione:10:00:00,"
                       "Link:https://a.example/c/primo.jar}"),
        QStringLiteral("{CodiceFornitura:IVA25,DataPubblicazione:02/02/2025,OraPubblicazione:10:00:00,"
                       "Link:https://a.example/c/secondo.jar}")};
    TRecordIndice r;
    ASSERT_TRUE(CercaRecordIndice(QStringLiteral("Iva25"), indice, r));
    EXPECT_EQ(r.NomeFileJar1, QStringLiteral("primo.jar"));
    EXPECT_FALSE(CercaRecordIndice(QStringLiteral("IVG10"), indice, r));
    // The same record is used again on purpose: it still held the row found before, and a search
    // without result has to empty it.
    EXPECT_TRUE(r.CodiceFornitura.isEmpty());
}

TEST(ListeControlli, JarValidoSoloSeArchivioZipIntegro) {
    QTemporaryDir d;
    ASSERT_TRUE(d.isValid());
    const QByteArray jar = CreaJar(QStringLiteral("uno"));
    // The cases below cut the archive in half and write near its end, so it must be long enough
    // for those positions to fall on real content.
    ASSERT_GT(jar.size(), 100);
    QByteArray conCommento = jar;
    // A zip comment after the end record is allowed (its length is in the record).
    conCommento[conCommento.size() - 2] = 5;
    // Five bytes, to match the 5 just written in the low byte of the comment length, which is the
    // last field of the end record. The length has to be set before appending, while that field is
    // still two bytes from the end.
    conCommento += "abcde";
    // The beginning alone proves nothing: the half archive still starts correctly but has lost its
    // end record, and one missing last byte is enough to refuse it. The web page stands for a
    // server's answer saved under a jar's name. The one-byte and empty files are shorter than the
    // signature and must simply give false.
    const struct {
        const char* Nome;
        QByteArray Dati;
        bool Valido;
    } casi[] = {
        {"buono.jar", jar, true},
        {"commento.jar", conCommento, true},
        {"tronco.jar", jar.left(jar.size() / 2), false},
        {"senzacoda.jar", jar.left(jar.size() - 1), false},
        {"pagina.jar", "<html><body>Servizio non disponibile</body></html>", false},
        {"soloPK.jar", QByteArray("PK") + QByteArray(100, '\0'), false},
        {"unbyte.jar", "P", false},
        {"vuoto.jar", "", false},
    };
    for (const auto& c : casi) {
        ScriviFile(d.filePath(QString::fromLatin1(c.Nome)), c.Dati);
        EXPECT_EQ(CheckValidFileJar(d.filePath(QString::fromLatin1(c.Nome))), c.Valido) << c.Nome;
    }
    // This file was not written: a missing jar counts as invalid.
    EXPECT_FALSE(CheckValidFileJar(d.filePath(QStringLiteral("manca.jar"))));
}

TEST(ListeControlli, IndirizzoDelFileDiGestioneENomiLocali) {
    // PrgConf is shared by the whole program, so the test starts from a cleared one and clears it
    // again at the end.
    AzzeraPrgConf();
    PrgConf.Dirs.ControlliTelematici = QStringLiteral("/dati/ControlliTelematici/");
    EXPECT_TRUE(IndirizzoFileGestioneControlli().isEmpty());
    PrgConf.UpgradeInfo.UrlFileIni =
        QStringLiteral("https://aggiornamenti.example:8443/uptxt/set-iva-25-zr.txt");
    // The last part of the ini file's address is replaced; scheme, host, port and folder are kept.
    EXPECT_EQ(IndirizzoFileGestioneControlli(),
              QStringLiteral("https://aggiornamenti.example:8443/uptxt/GestioneControlliTelematici.txt"));
    // The last extension gives way to .txt, so "lista.v2.json" becomes "lista.v2.txt", and a name
    // without extension gets it added. An address ending in a slash has no file name and gives an
    // empty result, not the bare folder.
    const struct {
        const char* Url;
        const char* Nome;
    } casi[] = {
        {"https://a.example/controlli/ElencoControlli.json", "/dati/ControlliTelematici/ElencoControlli.txt"},
        {"https://a.example/controlli/indice", "/dati/ControlliTelematici/indice.txt"},
        {"https://a.example/controlli/lista.v2.json", "/dati/ControlliTelematici/lista.v2.txt"},
        {"https://a.example/controlli/", ""},
    };
    for (const auto& c : casi)
        EXPECT_EQ(NomeFileListaLocale(QString::fromLatin1(c.Url)), QString::fromLatin1(c.Nome)) << c.Url;
    AzzeraPrgConf();
}
