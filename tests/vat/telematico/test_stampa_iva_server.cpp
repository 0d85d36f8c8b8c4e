// The print on a shared server: few exchanges with it per return, the
// signatories' registry cards read with each block, and a server that
// stops answering while a later block is read.

#include "FixtureStampaIva.h"

// The print asks the server little for each return: an office's server may
// be a network away, and every exchange waits for it. The relay between the
// session and the server counts the exchanges of a whole run through the
// batch window (the key locks left out: they are the window's own).
class StampaIvaSulServer : public StampaIvaABlocchi {
protected:
    // The documents of a run through the relay, its exchanges (counted, and
    // one line each in traccia when named) in andate.
    QStringList StampaAttraversoIlRelay(std::int64_t& andate, const QString& traccia = {}) {
        TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0), traccia.toStdString());
        const int porta = relay.Avvia();
        EXPECT_GT(porta, 0);
        if (porta <= 0) return {};
        TDBParams via = m_params;
        via.Porta = porta;
        TUniDB* diretta = UniDB;
        UniDB = CreaConnessioneSQLServer(via);
        EXPECT_TRUE(UniDB && ConnettiDatabase(m_params.Database));
        const std::int64_t prima = relay.Andate();
        TLockLiberi lock;
        const QStringList documenti = StampaDallaFinestra(lock);
        andate = relay.Andate() - prima;
        ChiudiConnessioneSQLServer(UniDB);
        UniDB = diretta;
        relay.Ferma();
        return documenti;
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, StampaIvaSulServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

TEST_P(StampaIvaSulServer, PocheAndateERitorniPerDichiarazione) {
    Societa();
    std::int64_t andate = 0;
    const QStringList documenti = StampaAttraversoIlRelay(andate);
    ASSERT_EQ(documenti.size(), Dichiarazioni) << Messaggi().join(u'\n').toStdString();
    // Every return printed has the date of the definitive print.
    const TOpzioniLettura t{QString(), false, TV_STRING};
    for (int i = 0; i < Dichiarazioni; ++i)
        EXPECT_EQ(SQLGetValoreCampo(GetNomeTabellaRes(3, 0), "key1", PartitaIvaProva(i), "key98", t)
                      .toString()
                      .trimmed(),
                  DataToStr(QDate::currentDate()))
            << i;
    // The batch list, the pages' files and the tables' descriptions once,
    // then for each block of returns one message for its tables' rows and
    // one with the dates of its definitive print (14 today).
    EXPECT_LE(andate, 85) << andate;
    std::printf("andate e ritorni della stampa: %lld per %d dichiarazioni\n", static_cast<long long>(andate),
                Dichiarazioni);
}

// The pages' maps, templates and positions and the detail records' layouts
// come from the file tables in one exchange at the run's start, where each
// page asked for each of its files several times (some sixty exchanges a
// run); the documents are those a run on a direct session prints.
TEST_P(StampaIvaSulServer, IFileDellePagineVengonoLettiInsieme) {
    Societa();
    const QString traccia = m_cartella.filePath(QStringLiteral("traccia.txt"));
    std::int64_t andate = 0;
    const QStringList documenti = StampaAttraversoIlRelay(andate, traccia);
    ASSERT_EQ(documenti.size(), Dichiarazioni) << Messaggi().join(u'\n').toStdString();
    QFile f(traccia);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> conIFile;
    for (const QByteArray& riga : f.readAll().split('\n'))
        if (riga.contains("tbl_file_")) conIFile << riga.left(200);
    // The files' read, and the table's presence where the session's
    // catalogue does not know it yet.
    EXPECT_LE(conIFile.size(), 2) << conIFile.join('\n').toStdString();
    EXPECT_EQ(std::count_if(conIFile.cbegin(), conIFile.cend(),
                            [](const QByteArray& r) { return r.contains("testofile"); }),
              1)
        << conIFile.join('\n').toStdString();
    // Every return's pages drawn from the files read so: its cover and its
    // quadri, with its own data.
    const QMap<QString, QString> codici = CodiciStampati(documenti);
    for (int i = 0; i < Dichiarazioni; ++i)
        EXPECT_EQ(codici.value(PartitaIvaProva(i)), CodiceAttivita(i)) << i;
    for (const QString& d : documenti) {
        if (!d.startsWith(PartitaIvaProva(0) + u'|')) continue;
        const QStringList titoli = Titoli(d.section(u'|', 1));
        EXPECT_EQ(titoli, (QStringList{"Modello IVA 2025 - Frontespizio", "Modello IVA 2025 - Quadro VA",
                                       "Modello IVA 2025 - Quadro VL"}));
    }
    // 30 today, where the pages' files took some sixty exchanges more.
    EXPECT_LE(andate, 40) << andate;
}

// Returns whose signatories have registry cards: the cards the front pages
// name travel in the message that reads a block's rows, each code once,
// rather than two exchanges (the card and its second table) for every
// return. Each cover carries its signatory's name from the card.
TEST_P(StampaIvaSulServer, LeSchedeDeiSottoscrittoriVengonoLetteColBlocco) {
    Societa(true);
    const QString traccia = m_cartella.filePath(QStringLiteral("traccia.txt"));
    std::int64_t andate = 0;
    const QStringList documenti = StampaAttraversoIlRelay(andate, traccia);
    ASSERT_EQ(documenti.size(), Dichiarazioni) << Messaggi().join(u'\n').toStdString();
    QMap<QString, QString> pdf;
    for (const QString& d : documenti)
        pdf.insert(d.section(u'|', 0, 0), d.section(u'|', 1));
    for (const int i : {0, 1, Dichiarazioni - 1})
        EXPECT_EQ(NelBox(pdf.value(PartitaIvaProva(i)), 0, "IVA-2025-copertina", 0, "COGNOMESOTT"),
                  i % 2 ? QStringLiteral("FIRMATARIO %1").arg(i) : QStringLiteral("VERDI"))
            << i;
    QFile f(traccia);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int conIlBlocco = 0;
    for (const QByteArray& riga : f.readAll().split('\n'))
        if (riga.contains("iva_nominato")) ++conIlBlocco;
    EXPECT_GE(conIlBlocco, 1);
    // The same returns without cards take 42 today; with them 110-125,
    // the cards of the later blocks' signatories partly still read on
    // their own, where every return read its signatory's card and its
    // second table in exchanges of their own.
    EXPECT_LE(andate, 85 + Dichiarazioni) << andate;
    std::printf("andate e ritorni della stampa con le schede dei sottoscrittori: %lld per %d dichiarazioni\n",
                static_cast<long long>(andate), Dichiarazioni);
}

// More returns than one block holds: the blocks after the first come read
// ahead on a connection of their own, their signatories' cards in a message
// of the block's; every cover carries its signatory's name from the card.
TEST_P(StampaIvaSulServer, LeSchedeDeiSottoscrittoriOltreIlPrimoBlocco) {
    constexpr int molte = 230;
    Societa(true, molte);
    std::int64_t andate = 0;
    const QStringList documenti = StampaAttraversoIlRelay(andate);
    ASSERT_EQ(documenti.size(), molte) << Messaggi().join(u'\n').toStdString();
    QMap<QString, QString> pdf;
    for (const QString& d : documenti)
        pdf.insert(d.section(u'|', 0, 0), d.section(u'|', 1));
    // Returns of the first block and of the second, with a card of their own
    // and with the shared one.
    for (const int i : {0, 1, 200, 201, molte - 2, molte - 1})
        EXPECT_EQ(NelBox(pdf.value(PartitaIvaProva(i)), 0, "IVA-2025-copertina", 0, "COGNOMESOTT"),
                  i % 2 ? QStringLiteral("FIRMATARIO %1").arg(i) : QStringLiteral("VERDI"))
            << i;
    std::printf("andate e ritorni della stampa di %d dichiarazioni con le schede dei sottoscrittori: %lld\n",
                molte, static_cast<long long>(andate));
}

// The server stops answering (its processes frozen) while the print reads a
// later block of returns: "Il server non risponde" comes within the bound,
// every PDF left under its name is whole, and the program closes within 5 s
// while the server is still frozen. On a private cluster: freezing reaches
// every session it serves.
class StampaIvaServerFermo : public StampaIvaABlocchi {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(TServerPostgresTest::Istanza().AvviaPrivato())
            << TServerPostgresTest::Istanza().Errore().toStdString();
    }
    void TearDown() override {
        m_fermo.reset();
        StampaIvaABlocchi::TearDown();
    }
    // The keys of each block taken as free; the second block's freeze the server first.
    class TLockCheFerma : public TLockLiberi {
    public:
        std::function<void()> AlSecondoBlocco;
        std::vector<bool> BloccaBlocco(const QStringList& chiavi, const QString& info) override {
            if (++m_blocchi == 2 && AlSecondoBlocco) AlSecondoBlocco();
            return TLockLiberi::BloccaBlocco(chiavi, info);
        }

    private:
        int m_blocchi = 0;
    };
    std::unique_ptr<TServerFermo> m_fermo;
};
INSTANTIATE_TEST_SUITE_P(Motori, StampaIvaServerFermo, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

TEST_P(StampaIvaServerFermo, IlServerFermoVieneDettoEntroIlLimiteSenzaPdfAMetaEIlProgrammaSiChiude) {
    Societa();
    const qint64 backend =
        SelezionaRighe(QStringLiteral("select pg_backend_pid()")).value(0).value(0).toLongLong();
    ASSERT_GT(backend, 0);
    QElapsedTimer dalFermo;
    TLockCheFerma lock;
    lock.AlSecondoBlocco = [&] {
        m_fermo = std::make_unique<TServerFermo>(backend);
        dalFermo.start();
    };
    for (int i = 0; i < 10; ++i)
        m_ui->Port().PremiBottone(1); // "Annulla"
    StampaDallaFinestra(lock);
    ASSERT_TRUE(m_fermo) << "il server non è stato fermato";
    const qint64 finita = dalFermo.elapsed();
    QStringList testi;
    bool avviso = false;
    for (const auto& r : m_ui->Port().Richieste) {
        testi << r.Richiesta.Testo;
        if (r.Richiesta.Tipo == TTipoRichiesta::Domanda &&
            r.Richiesta.Testo.startsWith(QStringLiteral("Il server non risponde da ")) &&
            r.Richiesta.Bottoni.size() == 2 && r.Richiesta.Bottoni[0].Caption == "Riprova" &&
            r.Richiesta.Bottoni[1].Caption == "Annulla")
            avviso = true;
    }
    EXPECT_TRUE(avviso) << testi.join(u'|').toStdString();
    // Nothing given up is told as missing from the archive.
    EXPECT_TRUE(testi.join(u'|').contains(
        QStringLiteral("il server non risponde: la dichiarazione non è stata letta")))
        << testi.join(u'|').toStdString();
    EXPECT_FALSE(testi.join(u'|').contains(QStringLiteral("manca la scheda")))
        << testi.join(u'|').toStdString();
    // The print stops at the return given up and says so once: the later
    // returns are not each given up in turn.
    EXPECT_LE(testi.join(u'|').count(QStringLiteral("la dichiarazione non è stata letta")), 1)
        << testi.join(u'|').toStdString();
    EXPECT_TRUE(testi.join(u'|').contains(QStringLiteral("l'elaborazione è stata interrotta")))
        << testi.join(u'|').toStdString();
    EXPECT_LT(finita, LimiteRispostaServer().count()) << testi.join(u'|').toStdString();
    std::printf("stampa col server fermo: finita %lld ms dopo il fermo\n", static_cast<long long>(finita));

    QElapsedTimer chiusura;
    chiusura.start();
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    EXPECT_LT(chiusura.elapsed(), 5000);
    m_fermo.reset();
    // Every PDF under its name is whole.
    QDirIterator pdf(m_cartella.path(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (pdf.hasNext()) {
        const QString f = pdf.next();
        EXPECT_EQ(ControlloQpdf(f), QString()) << f.toStdString();
    }
}

// The same print in another workstation's program, a process of its own:
// the server frozen as the second block is taken, "Annulla" at the outage
// question, and the process ends within 5 s of it while the server is still
// frozen; every PDF it left under its name is whole.
TEST_P(StampaIvaServerFermo, InAltroProcessoIlProgrammaFinisceEntro5SecondiColServerFermo) {
    Societa();
    const qint64 backend =
        SelezionaRighe(QStringLiteral("select pg_backend_pid()")).value(0).value(0).toLongLong();
    ASSERT_GT(backend, 0);
    const QString documenti = m_cartella.filePath(QStringLiteral("documenti_altra"));
    ASSERT_TRUE(QDir().mkpath(documenti));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(IVA_STAMPA_FERMO_HELPER),
            ArgomentiConnessione(m_params)
                << QStringLiteral("documenti=") + documenti << QStringLiteral("produttore=") + CF_PRODUTTORE
                << QStringLiteral("intermediario=") + CF_INTERMEDIARIO);
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray uscita;
    QByteArray letto;
    // The next line beginning with prefisso, or empty when none came within
    // ms or the process ended.
    const auto riga = [&](const QByteArray& prefisso, int ms) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const qsizetype fine = uscita.indexOf('\n');
            if (fine >= 0) {
                const QByteArray r = uscita.left(fine).trimmed();
                letto += r + '\n';
                uscita.remove(0, fine + 1);
                if (r.startsWith(prefisso)) return QString::fromUtf8(r);
                continue;
            }
            if (t.elapsed() > ms || p.state() == QProcess::NotRunning) return QString();
            p.waitForReadyRead(100);
            uscita += p.readAllStandardOutput();
        }
    };
    const auto invia = [&p](const QByteArray& r) {
        p.write(r + '\n');
        p.waitForBytesWritten(1000);
    };
    ASSERT_FALSE(riga("FERMA", 120000).isEmpty()) << letto.toStdString();
    m_fermo = std::make_unique<TServerFermo>(backend);
    ASSERT_GT(m_fermo->Processi(), 1);
    invia("fermato");
    const QString domanda = riga("DOMANDA", 60000);
    ASSERT_FALSE(domanda.isEmpty()) << letto.toStdString();
    EXPECT_LT(domanda.mid(8).toLongLong(), LimiteRispostaServer().count()) << domanda.toStdString();
    QElapsedTimer chiusura;
    chiusura.start();
    invia("annulla");
    const bool finito = p.waitForFinished(60000);
    const qint64 durata = chiusura.elapsed();
    letto += uscita + p.readAllStandardOutput();
    if (!finito) {
        p.kill();
        p.waitForFinished(10000);
    }
    EXPECT_TRUE(finito) << letto.toStdString();
    EXPECT_LT(durata, 5000) << letto.toStdString();
    ASSERT_TRUE(m_fermo) << "il server non è più fermo";
    m_fermo.reset();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << letto.toStdString();
    EXPECT_TRUE(letto.contains("l'elaborazione è stata interrotta")) << letto.toStdString();
    QDirIterator pdf(documenti, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    int pdfInteri = 0;
    while (pdf.hasNext()) {
        const QString f = pdf.next();
        EXPECT_EQ(ControlloQpdf(f), QString()) << f.toStdString();
        ++pdfInteri;
    }
    // The first block's returns were printed before the freeze.
    EXPECT_GT(pdfInteri, 0);
    std::printf("stampa in un altro processo col server fermo: finito %lld ms dopo Annulla\n",
                static_cast<long long>(durata));
}
