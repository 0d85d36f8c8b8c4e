// Emission, sorting through "#telsort", the counts of record Z, and the runs
// that must leave no result file behind.

#include "FixtureTelematico.h"

#include "database/LibDB.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "support/DiscoPienoProva.h"
#include "support/IstruzioniProva.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {
// Takes the writer of the telematic file through its whole life and reads the result back record
// by record. A TELEMATICO run calls ScrivoRecordA first, then Emetti in whatever order the test
// likes, then Dealloca, which sorts what was emitted and closes the file with record Z. The result
// exists under its own name only after Dealloca returns true, so the failure tests break one step
// and then look for a file that must not be there. Errors reach the tests as EAbort, as a false
// return and as messages recorded by the fixture's port. A STAMPA run skips record A and produces
// a different file.
const QString CF_A = QStringLiteral("AAAAAA70C05F205Z");
// The two codes differ only in their first six letters, so CF_A sorts before CF_Z. Tests that emit
// CF_Z first therefore prove that the order comes from the sort and not from the emission.
const QString CF_Z = QStringLiteral("ZZZZZZ70C05F205Z");

// Looks for a fragment inside the messages, since the full texts also carry file names and other
// details. An empty list gives false, so a message that was never shown fails the expectation.
bool Contiene(const QStringList& messaggi, const QString& testo) {
    for (const QString& m : messaggi)
        if (m.contains(testo)) return true;
    return false;
}
} // namespace

class Ordinamento : public TEL {
protected:
    void SetUp() override {
        TEL::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // set-up would go on over a fixture that is not ready.
        if (HasFatalFailure()) return;
        IntermediarioAttivo();
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, Ordinamento, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The order expected is taxpayer code, then B before D, then module, and for equal keys the order
// of emission: Z-D1-a stays ahead of Z-D1-b, and Z-D2, emitted before both, comes after them.
TEST_P(Ordinamento, DueContribuentiFuoriOrdine) {
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    s->Emetti('B', CF_Z, 1, "Z-B");
    s->Emetti('D', CF_Z, 2, "Z-D2");
    s->Emetti('D', CF_Z, 1, "Z-D1-a");
    s->Emetti('D', CF_Z, 1, "Z-D1-b");
    s->Emetti('B', CF_A, 1, "A-B");
    s->Emetti('D', CF_A, 1, "A-D1");
    ASSERT_TRUE(s->Dealloca(true));
    // Index 0 counts the B records and index 2 the D records; records A and Z are in neither.
    EXPECT_EQ(s->TotRecordRis[0], 2);
    EXPECT_EQ(s->TotRecordRis[2], 4);

    const TLettoreTelematico l = Leggi();
    // Six emitted records plus A and Z make 8, at 1900 bytes each: 15200 bytes with nothing
    // between or after them.
    EXPECT_EQ(QFile(Risultato()).size(), 1900 * 8);
    struct Atteso {
        char Tipo;
        QString Cf;
        int Modulo;
        QString Segno;
        QString Colonne26;
    };
    const std::vector<Atteso> attesi{{'B', CF_A, 1, "A-B", "001"},    {'D', CF_A, 1, "A-D1", "001"},
                                     {'B', CF_Z, 1, "Z-B", "001"},    {'D', CF_Z, 1, "Z-D1-a", "001"},
                                     {'D', CF_Z, 1, "Z-D1-b", "001"}, {'D', CF_Z, 2, "Z-D2", "002"}};
    ASSERT_EQ(l.Record().size(), attesi.size() + 2);
    EXPECT_EQ(l.Record().front().Tipo(), 'A');
    for (size_t i = 0; i < attesi.size(); ++i) {
        // The + 1 skips record A, which stays at the front and is not part of the sort.
        const TRecordLetto& r = l.Record()[i + 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Tipo(), attesi[i].Tipo);
        EXPECT_EQ(r.CodiceFiscale(), attesi[i].Cf);
        EXPECT_EQ(r.Modulo(), attesi[i].Modulo);
        // Columns 26-28 are filled from the module, padded to three digits: module 2 gives "002".
        EXPECT_EQ(r.Campo(26, 3), attesi[i].Colonne26);
        // Column 90 onwards holds the mark given to Emetti, the only thing that tells two records
        // with the same key apart.
        EXPECT_EQ(r.Campo(90, 24).trimmed(), attesi[i].Segno);
    }
    // The totals are checked against the records really in the file and then against fixed
    // numbers, so a record lost from both the file and the count is still noticed.
    EXPECT_EQ(l.ZRecordB(), l.Conta('B'));
    EXPECT_EQ(l.ZRecordD(), l.Conta('D'));
    EXPECT_EQ(l.ZRecordB(), 2);
    EXPECT_EQ(l.ZRecordD(), 4);
    // Record Z is blank on both sides of its counts: columns 2-15 here and 34-1897 below, which
    // leaves columns 16-33 for the numbers.
    EXPECT_EQ(l.Record().back().Campo(2, 14), QString(14, u' '));
    EXPECT_EQ(l.Record().back().Campo(34, 1864), QString(1864, u' '));
}

TEST_P(Ordinamento, SenzaSettoElementiIlSegnapostoResta) {
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    s->Emetti('D', CF_A, 3, "D3");
    ASSERT_TRUE(s->Dealloca(false));
    const TLettoreTelematico l = Leggi();
    ASSERT_EQ(l.Record().size(), 3u);
    EXPECT_EQ(l.Record()[1].Campo(26, 3), QStringLiteral("???"));
}

TEST_P(Ordinamento, SoloRecordADaAeZConConteggiAZero) {
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    ASSERT_TRUE(s->Dealloca(true));
    const TLettoreTelematico l = Leggi();
    ASSERT_EQ(l.Record().size(), 2u);
    // The 18 count columns must hold zeros and not blanks when nothing was emitted between A and
    // Z.
    EXPECT_EQ(l.Record()[1].Campo(16, 18), QStringLiteral("000000000000000000"));
}

// A type without a counter is still sorted and copied: S is emitted first but comes out after B,
// in a file of four records.
TEST_P(Ordinamento, UnTipoNonContatoECopiatoMaNonContato) {
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    s->Emetti('S', CF_A, 1, "S");
    s->Emetti('B', CF_A, 1, "B");
    ASSERT_TRUE(s->Dealloca(true));
    const TLettoreTelematico l = Leggi();
    ASSERT_EQ(l.Record().size(), 4u);
    EXPECT_EQ(l.Record()[1].Tipo(), 'B');
    EXPECT_EQ(l.Record()[2].Tipo(), 'S');
    int totale = 0;
    // Adding up the whole array shows that S did not end up in some other type's counter: only the
    // B record is counted.
    for (const int n : s->TotRecordRis)
        totale += n;
    EXPECT_EQ(totale, 1);
}

// The module has three columns, so 999 is the last value that fits. Emitting 1000 aborts the run
// for good: the writer stays failed and a later Dealloca returns false, even though the records
// before it were valid.
TEST_P(Ordinamento, ModuloOltre999Rifiutato) {
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    s->Emetti('D', CF_A, 999, "ULTIMO AMMESSO");
    EXPECT_THROW(s->Emetti('D', CF_A, 1000, "OLTRE"), EAbort);
    EXPECT_TRUE(s->Fallito());
    EXPECT_FALSE(QFile::exists(Risultato()));
    EXPECT_FALSE(s->Dealloca(true));
    EXPECT_FALSE(QFile::exists(Risultato()));
    EXPECT_TRUE(Contiene(Messaggi(),
                         QStringLiteral("Numero di moduli superiore a 999 per il codice fiscale ") + CF_A));
    EXPECT_FALSE(ApplicazioneTerminata);
}

TEST_P(Ordinamento, ErroreDiScritturaEliminaIlFileEnonChiudeIlProgramma) {
    // On Linux /dev/full can be opened but refuses writes as if the disk were full. It stands
    // where the other tests pass FileRecord(), so construction succeeds and the first write fails.
    auto s = std::make_unique<TScrittoreProva>(Risultato(), QStringLiteral("/dev/full"), true, TELEMATICO);
    // Written beside its name until whole.
    EXPECT_FALSE(QFile::exists(Risultato()));
    EXPECT_TRUE(QFile::exists(TFileIntero::Temporaneo(Risultato())));
    EXPECT_THROW(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT), EAbort);
    EXPECT_FALSE(QFile::exists(Risultato()));
    // After the first failure the writer does not recover: Emetti aborts too, and Dealloca refuses
    // to close the file.
    EXPECT_THROW(s->Emetti('B', CF_A, 1, "B"), EAbort);
    EXPECT_FALSE(s->Dealloca(true));
    EXPECT_FALSE(QFile::exists(Risultato()));
    EXPECT_TRUE(Contiene(Messaggi(), QStringLiteral("Errore di scrittura nel file finale!!\r\nNome file: ") +
                                         Risultato()))
        << Messaggi().join(u'|').toStdString();
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Caption, QStringLiteral("Errore"));
    EXPECT_FALSE(ApplicazioneTerminata);
    // Cleaning up after the failure must leave the device in place, while the temporary file
    // beside the result has to go.
    EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/full")));
    EXPECT_FALSE(QFile::exists(TFileIntero::Temporaneo(Risultato())));
}

TEST_P(Ordinamento, OrdinamentoFallitoNonLasciaFileSenzaRecordZ) {
    struct Caso {
        bool ConRecordB;
        QString Messaggio;
    };
    // The message depends on whether a record was emitted before the table disappeared. With none
    // the sort itself is reported; with one B the error is reported on the sort table.
    for (const Caso& c :
         {Caso{false, "Ordinamento dei record non riuscito: il file telematico non è stato creato."},
          Caso{true, "Errore nella tabella di ordinamento del file telematico."}}) {
        SCOPED_TRACE(c.ConRecordB);
        // The writer lives inside the loop body, so it is released before the next round; two
        // telematic writers cannot exist together. The second drop succeeds only because the new
        // writer has its sort table again.
        auto s = Scrittore();
        ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
        if (c.ConRecordB) s->Emetti('B', CF_A, 1, "B");
        // Dropped after the emission and before Dealloca, so that the failure falls in the closing
        // step.
        ASSERT_TRUE(EseguiSQL(QStringLiteral("drop table #telsort"), {}, QString(), true));
        EXPECT_FALSE(s->Dealloca(true));
        EXPECT_FALSE(QFile::exists(Risultato()));
        EXPECT_TRUE(Contiene(Messaggi(), c.Messaggio)) << Messaggi().join(u'|').toStdString();
        EXPECT_FALSE(ApplicazioneTerminata);
    }
}

TEST_P(Ordinamento, ScrittoreLiberatoSenzaChiusuraNonLasciaFile) {
    {
        // The inner block destroys the writer without a call to Dealloca; the destructor alone
        // must leave no result.
        auto s = Scrittore();
        ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
        s->Emetti('B', CF_A, 1, "B");
    }
    EXPECT_FALSE(QFile::exists(Risultato()));
    // The sort table is free again for the next writer.
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    ASSERT_TRUE(s->Dealloca(true));
    // Only A and Z: the B record emitted by the abandoned writer must not turn up in the next
    // supply.
    EXPECT_EQ(Leggi().Record().size(), 2u);
}

TEST_P(Ordinamento, UnSoloScrittoreTelematicoAllaVolta) {
    auto s = Scrittore();
    // The paths differ from those of the first writer, so the refusal is not about a shared file:
    // one telematic writer excludes another while it lives.
    EXPECT_THROW(
        TScrittoreProva(m_cartella.filePath("ALTRO.TEL"), m_cartella.filePath("ALTRO.FIL"), true, TELEMATICO),
        Exception);
    // A STAMPA writer has no result name and is allowed beside the open telematic one.
    EXPECT_NO_THROW(TScrittoreProva(QString(), m_cartella.filePath("STAMPA.FIL"), true, STAMPA));
}

TEST_P(Ordinamento, CaratteriSostituitiSonoSegnalati) {
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    s->Emetti('B', CF_A, 1, QStringLiteral("SOCIETÀ 5€"));
    ASSERT_TRUE(s->Dealloca(true));
    const TLettoreTelematico l = Leggi();
    ASSERT_EQ(l.Record().size(), 3u);
    // À becomes two characters, A and an apostrophe, while € becomes a space. Here that space is
    // at the end and trimmed() removes it, so only the lines checked below prove the second
    // replacement.
    EXPECT_EQ(l.Record()[1].Campo(90, 24).trimmed(), QStringLiteral("SOCIETA' 5"));
    EXPECT_TRUE(
        Contiene(Messaggi(),
                 QStringLiteral("Alcuni caratteri non ammessi nel file telematico sono stati sostituiti")));
    // Each replacement says whose return, where and what took its place.
    EXPECT_EQ(s->RigheSostituzioni(), (QStringList{QStringLiteral("Contribuente ") + CF_A +
                                                       QStringLiteral(", colonne 90-113: À → A'"),
                                                   QStringLiteral("Contribuente ") + CF_A +
                                                       QStringLiteral(", colonne 90-113: € → uno spazio")}));
    EXPECT_TRUE(Contiene(Messaggi(), QStringLiteral("Contribuente ") + CF_A +
                                         QStringLiteral(", colonne 90-113: € → uno spazio")));
}

// Needs neither engine nor fixture. "VA002001" is split into VA, 002 and 001, and the leading
// zeros are dropped: rigo VA2, colonna 1. An empty module leaves out that part, and a code without
// this shape, such as "XY", is shown as it is.
TEST(DescrizioneItem, IlCodiceDelModelloDiventaRigoEColonna) {
    const struct {
        const char* Modulo;
        const char* Codice;
        const char* Atteso;
    } casi[] = {{"01", "VA002001", "modulo 1, rigo VA2, colonna 1 - VA002001"},
                {"", "VL030002", "rigo VL30, colonna 2 - VL030002"},
                {"", "XY", "campo XY"}};
    for (const auto& c : casi)
        EXPECT_EQ(TCreaTelematico::CampoDelModello(QString::fromLatin1(c.Modulo), QByteArrayView(c.Codice)),
                  QString::fromUtf8(c.Atteso))
            << c.Codice;
}

TEST_P(Ordinamento, StampaScriveIlFilePosizionaleDelContribuente) {
    // The name of the printed file comes from this extended code, "_2" included, while the record
    // inside carries the plain code passed to Emetti.
    PrgConf.CurrDich.CodFiscEsteso = CF_A + QStringLiteral("_2");
    auto s = Scrittore(STAMPA);
    s->Emetti('B', CF_A, 1, "B");
    s->Emetti('D', CF_A, 1, "D");
    EXPECT_TRUE(s->Dealloca(true));
    QFile b(PrgConf.Dirs.Temp + CF_A + QStringLiteral("_2.B"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    const QByteArray contenuto = b.readAll();
    // One record only: the D emitted after it is not in the ".B" file.
    EXPECT_EQ(contenuto.size(), 1900);
    // The type letter and the 16 characters of the code make the first 17 bytes.
    EXPECT_EQ(contenuto.left(17), ("B" + CF_A).toLatin1());
    // QFile::size() also gives 0 for a file that does not exist, so this holds whether the record
    // file is empty or absent.
    EXPECT_EQ(QFile(FileRecord()).size(), 0);
    EXPECT_FALSE(QFile::exists(Risultato()));
}

TEST_P(Ordinamento, PiuChiaviDiQuanteNeRegistraUnaTransazione) {
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    constexpr int kModuli = 999;
    // Modules go down from 999 and the two codes alternate, so the keys arrive in nearly the
    // reverse of the order expected.
    for (int m = kModuli; m >= 1; --m) {
        s->Emetti('D', CF_Z, m, QStringLiteral("Z%1").arg(m));
        s->Emetti('D', CF_A, m, QStringLiteral("A%1").arg(m));
    }
    s->Emetti('B', CF_Z, 1, "ZB");
    s->Emetti('B', CF_A, 1, "AB");
    ASSERT_TRUE(s->Dealloca(true));
    const TLettoreTelematico l = Leggi();
    // 1998 D records, two B, one A and one Z: 2002 in all.
    ASSERT_EQ(l.Record().size(), static_cast<size_t>(2 * kModuli + 4));
    size_t i = 1;
    for (const QString& cf : {CF_A, CF_Z}) {
        EXPECT_EQ(l.Record()[i].Tipo(), 'B');
        EXPECT_EQ(l.Record()[i++].CodiceFiscale(), cf);
        for (int m = 1; m <= kModuli; ++m, ++i) {
            ASSERT_EQ(l.Record()[i].CodiceFiscale(), cf);
            ASSERT_EQ(l.Record()[i].Modulo(), m);
            ASSERT_EQ(l.Record()[i].Campo(26, 3), TCreaTelematico::AddZeri(m, 3));
            ASSERT_EQ(l.Record()[i].Campo(90, 24).trimmed(), cf.left(1) + QString::number(m));
        }
    }
    EXPECT_EQ(l.ZRecordB(), 2);
    EXPECT_EQ(l.ZRecordD(), 2 * kModuli);
}

// More keys than one write takes: those written before and those still
// held come out together in one order, and the sort table holds them all.
TEST_P(Ordinamento, LeChiaviGiaScritteEQuelleRimasteInUnSoloOrdine) {
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    // Two codes differ only in the last letter, and two are 11-digit codes that leave blanks in
    // the 16-column field, hence the trimmed() in the comparisons below.
    QStringList codici{CF_Z, QStringLiteral("BBBBBB70C05F205Z"), QStringLiteral("12345678901"),
                       CF_A, QStringLiteral("01234567890"),      QStringLiteral("AAAAAA70C05F205Y")};
    constexpr int kModuli = 900;
    for (const QString& cf : codici) {
        for (int m = kModuli; m >= 1; --m)
            s->Emetti('D', cf, m, cf.left(2) + QString::number(m));
        s->Emetti('B', cf, 1, cf.left(2) + QStringLiteral("B"));
    }
    ASSERT_TRUE(s->Dealloca(true));
    const qsizetype chiavi = codici.size() * (kModuli + 1);
    // Six codes with 900 D and one B each give 5406 keys. The count is read while the writer still
    // exists, because its rows remain after Dealloca.
    EXPECT_EQ(ColonnaProva(QStringLiteral("select count(*) from \"#telsort\"")),
              QStringList{QString::number(chiavi)});
    // QString compares by character code, so digits come before letters: 01234567890, 12345678901,
    // the two AAAAAA codes, BBBBBB, ZZZZZZ. Both engines must sort the same way, whatever their
    // own collation.
    std::sort(codici.begin(), codici.end());
    const TLettoreTelematico l = Leggi();
    ASSERT_EQ(l.Record().size(), static_cast<size_t>(chiavi + 2));
    size_t i = 1;
    for (const QString& cf : codici) {
        SCOPED_TRACE(cf.toStdString());
        ASSERT_EQ(l.Record()[i].Tipo(), 'B');
        ASSERT_EQ(l.Record()[i++].CodiceFiscale().trimmed(), cf);
        for (int m = 1; m <= kModuli; ++m, ++i) {
            ASSERT_EQ(l.Record()[i].CodiceFiscale().trimmed(), cf);
            ASSERT_EQ(l.Record()[i].Modulo(), m);
            ASSERT_EQ(l.Record()[i].Campo(90, 24).trimmed(), cf.left(2) + QString::number(m));
        }
    }
    EXPECT_EQ(l.ZRecordB(), int(codici.size()));
    EXPECT_EQ(l.ZRecordD(), int(codici.size()) * kModuli);
}

// A disk that fills while the supply is written: the earlier file of the
// name stays as it was, nothing is left beside it, and the user reads that
// the disk is full and which file. On SQLite only: the child process that
// sees the small disk carries on the test's own session, which it could not
// share with a server.
class DiscoPienoFornitura : public Ordinamento {};
INSTANTIATE_TEST_SUITE_P(Motori, DiscoPienoFornitura, ::testing::Values("SQLITE"), NomeMotoreProva);

TEST_P(DiscoPienoFornitura, ConservaIlFilePrecedenteEDiceCheIlDiscoEPieno) {
    const QString disco = m_cartella.filePath(QStringLiteral("disco"));
    const QString finale = disco + QStringLiteral("/IVA25.TEL");
    const QByteArray precedente(1900, 'V');
    // The lambda runs in the child process, where a failed expectation would not reach this test.
    // It therefore returns its findings as one string of four parts separated by '|', and the
    // checks are made on that string afterwards.
    const QByteArray esito = InDiscoPiccolo(disco, "256k", [&]() -> QByteArray {
        {
            // The block closes the file, and so flushes it, before the disk is filled. If this
            // preparation fails, the single word returned has no separators and the check for four
            // parts stops the test.
            QFile f(finale);
            if (!f.open(QIODevice::WriteOnly) || f.write(precedente) != precedente.size())
                return "precedente";
        }
        RiempiDisco(disco);
        // Only requests recorded from here on belong to the writer under test.
        const size_t richieste = m_ui->Port().Richieste.size();
        bool riuscita = false;
        // The writer is destroyed on leaving the try, before the folder is read, so its own
        // cleaning up is part of what is checked. An abort thrown on the way leaves riuscita
        // false.
        try {
            TScrittoreProva s(finale, FileRecord(), true, TELEMATICO);
            if (s.ScrivoRecordA(QStringLiteral("IVA25"), LIGHT)) {
                // With A and Z this makes 22 records, 41800 bytes, which would fit in an empty
                // 256k disk: it is the filling that makes the write fail.
                for (int m = 1; m <= 20; ++m)
                    s.Emetti('D', CF_A, m, QStringLiteral("D%1").arg(m));
                riuscita = s.Dealloca(true);
            }
        } catch (...) {
        }
        QFile f(finale);
        const QByteArray dati = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<assente>");
        // Hidden files are listed too, so a leftover whose name starts with a dot would also show
        // up.
        QStringList cartella = QDir(disco).entryList(QDir::Files | QDir::Hidden);
        cartella.sort();
        QStringList detto;
        for (size_t i = richieste; i < m_ui->Port().Richieste.size(); ++i)
            detto << m_ui->Port().Richieste[i].Richiesta.Testo;
        return QByteArray(riuscita ? "riuscita" : "fallita") + '|' +
               QByteArray(dati == precedente ? "precedente" : "cambiato") + '|' +
               cartella.join(u' ').toUtf8() + '|' + detto.join(u'#').toUtf8();
    });
    const QList<QByteArray> parti = esito.split('|');
    ASSERT_EQ(parti.size(), 4) << esito.toStdString();
    EXPECT_EQ(parti[0], QByteArray("fallita"));
    EXPECT_EQ(parti[1], QByteArray("precedente"));
    // Just the earlier file and the one that fills the disk; a temporary file left behind would
    // add a third name.
    EXPECT_EQ(parti[2], QByteArray("IVA25.TEL riempimento"));
    const QString detto = QString::fromUtf8(parti[3]);
    // The text must start with this, so the full disk is the first thing the user is told; the
    // general write error must not appear at all.
    EXPECT_TRUE(
        detto.startsWith(QStringLiteral("Spazio esaurito sul disco: impossibile scrivere il file ") + finale))
        << detto.toStdString();
    EXPECT_FALSE(detto.contains(QStringLiteral("Errore di scrittura nel file finale!!")))
        << detto.toStdString();
}
