// The receipts import on both engines: the register, the front page's
// protocol, the cache, and the files that are reported and skipped.

#include "FixtureRicevute.h"

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "filing/LibRicevute.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <QFile>

namespace {

// CF_A and CF_B get a front page in SetUp while CF_SENZA gets none, so an accepted detail for it
// has nowhere to store its protocol.
const QString CF_A = QStringLiteral("RSSMRA70C05F205Z");
const QString CF_B = QStringLiteral("VRDLGU80A01H501U");
const QString CF_SENZA = QStringLiteral("BNCGNN75B02L219X");
const QString NOME_TEL = QStringLiteral("1203_0001_IVA25.tel");
// The text stored in key99: protocol of the receipt, number of the detail (000001), then date and
// time of sending taken from the header.
const QString PROTOCOLLO_A = QStringLiteral("25031212345678901 - 000001  DEL: 12/03/2025-10:30");

// A receipt of the three returns: A accepted, B rejected, one of a taxpayer
// without front page accepted.
QByteArray RicevutaTipica(const TTestataProva& t = TTestataProva()) {
    // One header followed by three details. Only accepted details are counted, so with the front
    // pages of SetUp this gives one found (CF_A) and one lost (CF_SENZA); the rejected CF_B is in
    // neither count.
    return t.Record() + DettaglioProva(CF_A.toLatin1(), 'R', "000001") +
           DettaglioProva(CF_B.toLatin1(), 'Q', "000002") + DettaglioProva("BNCGNN75B02L219X", 'R', "000003");
}

} // namespace

// The import fills in rows that already exist, so each test starts with a register row for the
// sent file and two front pages with no protocol.
class ImportaRicevute : public Ricevute {
protected:
    void SetUp() override {
        Ricevute::SetUp();
        // A fatal failure in the base SetUp only leaves that function. Without this check the rows
        // below would be inserted into a database that may not be ready.
        if (HasFatalFailure()) return;
        RigaRegistro(QStringLiteral("IVA"), 1, NOME_TEL);
        Frontespizio(CF_A);
        Frontespizio(CF_B);
    }
};

TEST_P(ImportaRicevute, AccoltaScriveRegistroEProtocolloUnaVolta) {
    const QString cartella = Cartella(QStringLiteral("ricevute"));
    // The header names the sent file with another extension: the register row is the ".tel".
    TTestataProva t;
    t.NomeFile = "1203_0001_IVA25.xml      ";
    Scrivi(cartella + QStringLiteral("1203_0001_IVA25.rel"), RicevutaTipica(t));
    // Longer than one record but with another extension: it must be neither imported nor listed
    // among the discarded files.
    Scrivi(cartella + QStringLiteral("leggimi.txt"), QByteArray(3000, 'x'));

    ImportaCartellaRicevute(cartella);
    EXPECT_TRUE(ContatoriRicevute.Scartati.isEmpty()) << ContatoriRicevute.Scartati.join(u'\n').toStdString();
    EXPECT_EQ(ContatoriRicevute.Ricevute, 1);
    EXPECT_EQ(ContatoriRicevute.Trovate, 1);
    // CF_SENZA was accepted but has no front page. The rejected CF_B is not lost, just not
    // counted.
    EXPECT_EQ(ContatoriRicevute.Perse, 1);
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("stato")), STATO_FILE_ACCOLTO);
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("protocollo")), QStringLiteral("25031212345678901"));
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("dtinvio")), QStringLiteral("12/03/2025"));
    // The register keeps the day of sending and the day of the receipt apart, here the 12th and
    // the 14th.
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("dtricevuta")), QStringLiteral("14/03/2025"));
    // Two blanks stand before "DEL:" in a 2502-byte receipt.
    EXPECT_EQ(Key99(CF_A), PROTOCOLLO_A);
    // In a receipt of this length a rejected detail leaves the front page as it was; the short
    // receipts further down store a text for it.
    EXPECT_EQ(Key99(CF_B), QString());
    // The marker tells a missing row from an empty field: the import must not create a front page
    // for an unknown taxpayer.
    EXPECT_EQ(Key99(CF_SENZA), QStringLiteral("<nessuna riga>"));
    EXPECT_EQ(RigheCache(), 1);
    const QStringList riepilogo = RiepilogoRicevute();
    EXPECT_EQ(riepilogo, (QStringList{QStringLiteral("Elaborazione terminata"), QString(),
                                      QStringLiteral("N. ricevute: 1"), QString(),
                                      QStringLiteral("N. anagrafiche trovate: 1"),
                                      QStringLiteral("N. anagrafiche perse: 1")}));

    // A rerun imports nothing: a protocol the user cleared stays cleared.
    ASSERT_TRUE(UniDB
                    ->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
                                    QStringLiteral(" set key99 = null"))
                    .isActive());
    // The counters are shared by the runs, so they are cleared to let the zeros below speak for
    // the second run alone.
    AzzeraContatoriRicevute();
    ImportaCartellaRicevute(cartella);
    EXPECT_EQ(ContatoriRicevute.Ricevute, 0);
    EXPECT_EQ(ContatoriRicevute.Trovate, 0);
    EXPECT_EQ(Key99(CF_A), QString());
    EXPECT_EQ(RigheCache(), 1);
}

// Outcome Z in the header overrides the details: CF_A is marked accepted in its own detail but
// gets no protocol. State and sending date still reach the register, and the file enters the cache
// like an accepted one.
TEST_P(ImportaRicevute, RespintaRegistraLEsitoSenzaProtocollo) {
    const QString cartella = Cartella(QStringLiteral("ricevute"));
    TTestataProva t;
    t.Esito = 'Z';
    Scrivi(cartella + QStringLiteral("scartata.rel"), RicevutaTipica(t));
    ImportaCartellaRicevute(cartella);
    EXPECT_TRUE(ContatoriRicevute.Scartati.isEmpty());
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("stato")), STATO_FILE_RESPINTO);
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("protocollo")), QString());
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("dtinvio")), QStringLiteral("12/03/2025"));
    EXPECT_EQ(Key99(CF_A), QString());
    EXPECT_EQ(ContatoriRicevute.Trovate, 0);
    EXPECT_EQ(RigheCache(), 1);
}

TEST_P(ImportaRicevute, AltreFornitureEAnniNonSonoPresi) {
    const QString cartella = Cartella(QStringLiteral("ricevute"));
    struct TCaso {
        const char* Nome;
        QByteArray Sigla;
        QByteArray Data;
        char Esito;
    };
    // Each case departs from a good receipt in one header field: the supply code, the year or the
    // outcome. Each still holds an accepted detail for CF_A, so one taken by mistake would raise
    // the count.
    const std::vector<TCaso> casi{{"altra fornitura.rel", "RPF25", "20250312", 'P'},
                                  {"anno vecchio.rel", "IVA25", "20230312", 'P'},
                                  {"esito ignoto.rel", "IVA25", "20250312", 'X'}};
    for (const TCaso& c : casi) {
        TTestataProva t;
        t.Sigla = c.Sigla;
        t.Data = c.Data;
        t.Esito = c.Esito;
        Scrivi(cartella + QLatin1String(c.Nome), RicevutaTipica(t));
    }
    // The year before is taken.
    TTestataProva prima;
    prima.Data = "20241230";
    Scrivi(cartella + QStringLiteral("anno prima.rel"), RicevutaTipica(prima));
    ImportaCartellaRicevute(cartella);
    EXPECT_EQ(ContatoriRicevute.Ricevute, 1);
    // The protocol is the same in all four files, so it is the date 30/12/2024 that proves which
    // of them was written. The other three are passed over without being reported as discarded.
    EXPECT_EQ(Key99(CF_A), QStringLiteral("25031212345678901 - 000001  DEL: 30/12/2024-10:30"));
    EXPECT_TRUE(ContatoriRicevute.Scartati.isEmpty());
}

// The file name alone cannot identify a receipt: two different ones share RICEVUTA.rel and both
// must come in, while an identical copy in a third folder must not count again.
TEST_P(ImportaRicevute, StessoNomeInCartelleDiverseEntrambiImportati) {
    const QString a = Cartella(QStringLiteral("archivio/2025/a"));
    const QString b = Cartella(QStringLiteral("archivio/2025/b"));
    const QString c = Cartella(QStringLiteral("archivio/2025/copia"));
    Scrivi(a + QStringLiteral("RICEVUTA.rel"),
           TTestataProva().Record() + DettaglioProva(CF_A.toLatin1(), 'R', "000001"));
    TTestataProva t2;
    t2.Protocollo = "25031299999999999";
    // The detail is given the protocol of its own header, so the two records agree.
    Scrivi(b + QStringLiteral("RICEVUTA.rel"),
           t2.Record() + DettaglioProva(CF_B.toLatin1(), 'R', "000007", t2.Protocollo));
    // The same receipt copied elsewhere is the same receipt.
    QFile::copy(a + QStringLiteral("RICEVUTA.rel"), c + QStringLiteral("RICEVUTA.rel"));
    // The import starts two levels above the files, so it has to go down into the subfolders.
    // Three files lead to two imports and two cache rows.
    ImportaCartellaRicevute(Cartella(QStringLiteral("archivio")));
    EXPECT_EQ(ContatoriRicevute.Ricevute, 2);
    EXPECT_EQ(Key99(CF_A), PROTOCOLLO_A);
    EXPECT_EQ(Key99(CF_B), QStringLiteral("25031299999999999 - 000007  DEL: 12/03/2025-10:30"));
    EXPECT_EQ(RigheCache(), 2);
    AzzeraContatoriRicevute();
    ImportaCartellaRicevute(Cartella(QStringLiteral("archivio")));
    EXPECT_EQ(ContatoriRicevute.Ricevute, 0);
}

TEST_P(ImportaRicevute, FileDifettosiSegnalatiESaltatiLaCorsaProsegue) {
    const QString cartella = Cartella(QStringLiteral("ricevute"));
    const QByteArray buona = TTestataProva().Record() + DettaglioProva(CF_A.toLatin1(), 'R', "000001");
    struct TCaso {
        const char* Nome;
        QByteArray Dati;
        const char* Motivo;
    };
    // The files with a bad field name altro.tel in their header, which has its own register row.
    // Anything they wrote would show there and not be hidden by the good receipt.
    TTestataProva altra;
    altra.NomeFile = "altro.tel";
    // The first three break the rule that a file is a whole number of records: less than one, one
    // and a part, and 100 bytes too many. The last two have the right size and fields of full
    // length, 16 and 17 characters, so only the characters in them can be the reason for refusal.
    const std::vector<TCaso> casi{
        {"troncato.rel", buona.left(1500), "file troncato"},
        {"corto.rel", buona.left(LUNGHEZZA_RICEVUTA + 1200), "lunghezza non valida"},
        {"lungo.rel", buona + QByteArray(100, ' '), "lunghezza non valida"},
        {"apice cf.rel", altra.Record() + DettaglioProva("VRD'LGU80A01H501", 'R', "000002"),
         "codice fiscale"},
        {"virgolette protocollo.rel",
         altra.Record() + DettaglioProva(CF_B.toLatin1(), 'R', "000002", "2503121234\"' or 1"), "protocollo"},
    };
    for (const TCaso& c : casi)
        Scrivi(cartella + QLatin1String(c.Nome), c.Dati);
    // A name with an apostrophe is a name like any other.
    Scrivi(cartella + QStringLiteral("l'ultima.rel"), buona);
    // The row must exist before the import, otherwise the empty state checked below would prove
    // nothing.
    RigaRegistro(QStringLiteral("IVA"), 2, QStringLiteral("altro.tel"));

    ImportaCartellaRicevute(cartella);
    EXPECT_EQ(ContatoriRicevute.Ricevute, 1);
    EXPECT_EQ(Key99(CF_A), PROTOCOLLO_A);
    ASSERT_EQ(ContatoriRicevute.Scartati.size(), qsizetype(casi.size()))
        << ContatoriRicevute.Scartati.join(u'\n').toStdString();
    for (const TCaso& c : casi) {
        // Finds the report line naming this file. With no such line the empty string makes the
        // check on the reason fail, so each file must be reported with its own reason and in no
        // set order.
        const QString riga = [&] {
            for (const QString& s : ContatoriRicevute.Scartati)
                if (s.contains(QLatin1String(c.Nome))) return s;
            return QString();
        }();
        EXPECT_TRUE(riga.contains(QLatin1String(c.Motivo))) << c.Nome << ": " << riga.toStdString();
    }
    // Nothing of the skipped files was written, and none entered the cache.
    EXPECT_EQ(Key99(CF_B), QString());
    EXPECT_EQ(Registro(QStringLiteral("altro.tel"), QStringLiteral("stato")), QString());
    EXPECT_EQ(RigheCache(), 1);
    // The condition matches every row, which is enough because the cache was just found to hold a
    // single one. The stored key is the bare file name, without its folder.
    EXPECT_EQ(Valore(GetNomeTabellaRes(202, 0), QStringLiteral("key1"), QStringLiteral("1 = 1"), {}),
              QStringLiteral("l'ultima.rel"));
    // The summary names them.
    const QStringList riepilogo = RiepilogoRicevute();
    EXPECT_TRUE(riepilogo.contains(QStringLiteral("File non importati: 5")));
}

// The register and the front page are written together or not at all. With one table renamed away
// the file must leave no trace, not even in the cache, since a cached file would be skipped when
// the import is tried again.
TEST_P(ImportaRicevute, UnaScritturaFallitaNonEntraInCacheENonLasciaNulla) {
    const QString cartella = Cartella(QStringLiteral("ricevute"));
    Scrivi(cartella + QStringLiteral("ric.rel"), RicevutaTipica());
    // The front page's table is gone: the file's writes cannot all be made.
    UniDB->EseguiDiretto(QStringLiteral("alter table ") + GetNomeTabellaRes(3, 0) +
                         QStringLiteral(" rename to frontespizio_altrove"));
    // The table was renamed by direct SQL, so UniDB is told that the schema changed; the same is
    // done after the name is put back.
    UniDB->SchemaCambiato();
    ImportaCartellaRicevute(cartella);
    EXPECT_EQ(ContatoriRicevute.Ricevute, 0);
    ASSERT_EQ(ContatoriRicevute.Scartati.size(), 1);
    EXPECT_TRUE(ContatoriRicevute.Scartati.first().contains(QStringLiteral("scrittura non riuscita")));
    // The register's write of the same file was undone with it.
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("stato")), QString());
    EXPECT_EQ(RigheCache(), 0);

    // Once the table is back the same file is imported.
    UniDB->EseguiDiretto(QStringLiteral("alter table frontespizio_altrove rename to ") +
                         GetNomeTabellaRes(3, 0));
    UniDB->SchemaCambiato();
    // Clears the discarded file of the failed run, so the count below belongs to the retry.
    AzzeraContatoriRicevute();
    ImportaCartellaRicevute(cartella);
    EXPECT_EQ(ContatoriRicevute.Ricevute, 1);
    EXPECT_EQ(Key99(CF_A), PROTOCOLLO_A);
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("stato")), STATO_FILE_ACCOLTO);
    EXPECT_EQ(RigheCache(), 1);
}

// Reading a single file writes the register and the front pages but leaves the cache alone.
// Marking the file as done is a separate step, which lets a caller do it only once the reading has
// succeeded.
TEST_P(ImportaRicevute, LetturaSenzaCacheERegistroDiretto) {
    const QString file = Cartella(QStringLiteral("r")) + QStringLiteral("x.rel");
    Scrivi(file, RicevutaTipica());
    EXPECT_TRUE(LeggiFileRicevuta(file));
    EXPECT_EQ(Key99(CF_A), PROTOCOLLO_A);
    EXPECT_EQ(RigheCache(), 0);
    EXPECT_FALSE(EsisteNomeFileInCache(file));
    EXPECT_TRUE(ScriviCacheNomeFile(file));
    EXPECT_TRUE(EsisteNomeFileInCache(file));
    // The register row is found whatever the letter case and extension.
    ScriviRegistroRicevute(QStringLiteral("  1203_0001_iva25.REL "), QStringLiteral("P1"),
                           QStringLiteral("01/04/2025"), QStringLiteral("02/04/2025"),
                           QStringLiteral("File accolto"));
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("protocollo")), QStringLiteral("P1"));
    // The state is stored in capitals whatever case it was passed in. The values given here
    // replace those the receipt had written to the same row.
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("stato")), QStringLiteral("FILE ACCOLTO"));
}

TEST_P(ImportaRicevute, RicevuteBreviConPrefissoEAddebitiMancati) {
    // A program of the 2002-byte family: its header has the date at 47-54,
    // the time at 55-58 and the file name at 69-115; its details carry the
    // prefix of their outcome, a rejected one included.
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IRI12");
    const QString cartella = Cartella(QStringLiteral("brevi"));
    // Builds a record of the short length from pairs of column and text, with columns counted from
    // 1.
    auto breve = [](const std::vector<std::pair<int, QByteArray>>& campi) {
        return RecordRicevuta(LUNGHEZZA_RICEVUTA_BREVE, campi);
    };
    const QByteArray p = "25031200000000042";
    // Column 18 holds the outcome in header and details alike, 39 the tax code and 553 the number
    // of the detail. The header's .txt name must still lead to the .tel row of the register.
    Scrivi(
        cartella + QStringLiteral("iri.rel"),
        breve(
            {{1, p}, {18, "P"}, {28, "IRI12"}, {47, "20250401"}, {55, "0915"}, {69, "1203_0001_IVA25.txt"}}) +
            breve({{1, p}, {18, "R"}, {39, CF_A.toLatin1()}, {553, "000004"}}) +
            breve({{1, p}, {18, "Q"}, {39, CF_B.toLatin1()}, {553, "000005"}}));
    ImportaCartellaRicevute(cartella);
    EXPECT_TRUE(ContatoriRicevute.Scartati.isEmpty()) << ContatoriRicevute.Scartati.join(u'\n').toStdString();
    EXPECT_EQ(Key99(CF_A), QStringLiteral("25031200000000042 - 000004 PROTOCOLLO  DEL: 01/04/2025-09:15"));
    // Here a rejected detail does write to the front page, with RESPINTA in place of PROTOCOLLO.
    // The header time 0915 becomes 09:15.
    EXPECT_EQ(Key99(CF_B), QStringLiteral("25031200000000042 - 000005 RESPINTA DEL: 01/04/2025-09:15"));
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("dtinvio")), QStringLiteral("01/04/2025"));
    // This header is given a single date, and the register shows it both as sending and as receipt
    // date.
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("dtricevuta")), QStringLiteral("01/04/2025"));
    EXPECT_EQ(Registro(NOME_TEL, QStringLiteral("protocollo")), QString::fromLatin1(p));

    // The F24 program: payments not charged are counted and nothing is written.
    PrgConf.AppInfo.SiglaTel = QStringLiteral("F24A0");
    AzzeraContatoriRicevute();
    const QString f24 = Cartella(QStringLiteral("f24"));
    // The header says I24A0 while the program is F24A0: the two match only through the conversion
    // tested in LunghezzeESigle.
    Scrivi(f24 + QStringLiteral("f24.rel"),
           breve({{1, p}, {18, "P"}, {28, "I24A0"}, {47, "20250416"}}) +
               breve({{1, p}, {18, "R"}, {39, CF_A.toLatin1()}, {669, "16-04-2025"}, {748, "1.234,56"}}) +
               breve({{1, p},
                      {18, "R"},
                      {39, CF_B.toLatin1()},
                      {669, "16-04-2025"},
                      {748, "10,00"},
                      {909, "NON ADDEB."}}) +
               breve({{1, p}, {18, "R"}, {39, CF_B.toLatin1()}}));
    ImportaCartellaRicevute(f24);
    EXPECT_TRUE(ContatoriRicevute.Scartati.isEmpty()) << ContatoriRicevute.Scartati.join(u'\n').toStdString();
    EXPECT_EQ(ContatoriRicevute.Ricevute, 1);
    // Counted by detail and not by file: two of the three details in this one receipt.
    EXPECT_EQ(ContatoriRicevute.MancatiAddebiti, 2);
    EXPECT_EQ(RiepilogoRicevute().last(), QStringLiteral("N. mancati addebiti: 2"));
}

// The tests of ImportaRicevute run once for each engine; those of FormatoRicevute below are plain
// tests and run once.
INSTANTIATE_TEST_SUITE_P(Motori, ImportaRicevute, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// ---------------------------------------------------------------------------
// Fields and conversions, no database

TEST(FormatoRicevute, LunghezzeESigle) {
    EXPECT_EQ(LunghezzaRecordRicevuta(QStringLiteral("IVA25")), 2502);
    for (const char* s : {"F24A0", "IRI12", "NSP00"})
        EXPECT_EQ(LunghezzaRecordRicevuta(QLatin1String(s)), 2002) << s;
    // Only an F24 code is converted; for another one the empty result tells the caller that there
    // is nothing to convert.
    EXPECT_EQ(ConvertiSiglaF24(QStringLiteral("I24A0")), QStringLiteral("F24A0"));
    EXPECT_TRUE(ConvertiSiglaF24(QStringLiteral("IVA25")).isEmpty());
    EXPECT_EQ(DataRicevuta(QStringLiteral("20250312")), QStringLiteral("12/03/2025"));
    // Month 13 and day 32 give an empty text, not a date carried over into the next year.
    EXPECT_TRUE(DataRicevuta(QStringLiteral("20251332")).isEmpty());
}

TEST(FormatoRicevute, ImportiInCentesimiInteri) {
    struct TCaso {
        const char* Testo;
        bool Valido;
        qint64 Centesimi;
    };
    // A single decimal counts as tenths, so 0,1 is 10 cents, and a whole number is in euros, so 12
    // is 1200. Empty text is a valid zero. A third decimal is refused and not rounded, and so is a
    // second comma.
    const std::vector<TCaso> casi{
        {"1.234,56", true, 123456}, {"  0,10 ", true, 10}, {"0,1", true, 10},
        {"12", true, 1200},         {"", true, 0},         {"1.000.000,01", true, 100000001},
        {"-5,50", true, -550},      {"12,345", false, 0},  {"1,2,3", false, 0},
        {"abc", false, 0}};
    for (const TCaso& c : casi) {
        // No valid case expects -1, so a conversion that reports success without setting the
        // result is caught.
        qint64 v = -1;
        EXPECT_EQ(ImportoInCentesimi(QLatin1String(c.Testo), v), c.Valido) << c.Testo;
        // After a refusal only the return value is checked, so callers should not count on what
        // the amount then holds.
        if (c.Valido) {
            EXPECT_EQ(v, c.Centesimi) << c.Testo;
        }
    }
    // 0,1 + 0,2 in floating point is not 0,3; in cents it is.
    qint64 a = 0, b = 0, s = 0;
    ImportoInCentesimi(QStringLiteral("0,1"), a);
    ImportoInCentesimi(QStringLiteral("0,2"), b);
    ImportoInCentesimi(QStringLiteral("0,3"), s);
    // 10 + 20 equals 30 exactly, which is why amounts are kept as whole cents.
    EXPECT_EQ(a + b, s);
}
