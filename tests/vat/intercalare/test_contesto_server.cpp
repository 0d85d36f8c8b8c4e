// Command 311 on the server, reached through a relay that counts the round
// trips: the exchanges of a block of returns, and a connection lost while a
// block's writes await their answer.
#include "FixtureContesto.h"

#include "support/AndateProprie.h"

namespace {

// The same on the server, reached through a relay that counts the round
// trips (bench/ProxyLatenza.h).
class ContestoSulServer : public Contesto {
protected:
    // The session and the lock manager through the relay on porta (or
    // straight to the server, with porta 0).
    void Collega(int porta) { ASSERT_TRUE(RicollegaSessioneELock(m_params, porta)); }
    void ConnessionePersaConLeScrittureDelBlocco(int n);
};
INSTANTIATE_TEST_SUITE_P(Motori, ContestoSulServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

} // namespace

// A server a network away costs its round trip at every exchange: command 311
// takes the key locks a block of returns at a time, reads the block's
// returns once their keys are held, and sends the writes and commits of all
// the block's returns together before releasing the keys. Counted on a second run, when the statements the
// run keeps are prepared.
TEST_P(ContestoSulServer, IlComando311FaPocheAndateERitorniPerDichiarazione) {
    constexpr int n = 40;
    std::vector<TDichiaranteProva> dichiaranti;
    std::vector<TModuloProva> moduli;
    for (int i = 0; i < n; ++i) {
        const QString key = QStringLiteral("0%1").arg(1000000000 + i);
        dichiaranti.push_back({key, QStringLiteral("SOCIETA %1").arg(i), QString()});
        moduli.push_back(ModuloVaVe(key, 1, 1000 + i));
        moduli.push_back(ModuloVaVe(key, 2, 10 + i));
    }
    ASSERT_NO_FATAL_FAILURE(Archivi(dichiaranti));
    for (const TDichiaranteProva& d : dichiaranti)
        Scheda(d.Key1, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0));
    const int porta = relay.Avvia();
    ASSERT_GT(porta, 0);
    ASSERT_NO_FATAL_FAILURE(Collega(porta));
    EXPECT_EQ(Comando311(), n);
    // On the session's and the lock store's connections, the only ones the
    // run uses.
    const double perDichiarazione = double(AndateProprie(relay, [&] { EXPECT_EQ(Comando311(), n); })) / n;
    ASSERT_NO_FATAL_FAILURE(Collega(0));
    // 0.23 to 0.25 today (about 10 for the 40): each block of returns costs
    // its key locks (one exchange for each change), one exchange for its
    // reads and one message with the writes and commits of all its returns,
    // whatever their number.
    EXPECT_LE(perDichiarazione, 0.35);
    std::printf("andate e ritorni del 311: %.2f per dichiarazione\n", perDichiarazione);
    for (int i = 0; i < n; ++i)
        EXPECT_DOUBLE_EQ(Colonna(dichiaranti[size_t(i)].Key1, 1, "ve023002").toDouble(),
                         std::round((1000 + i) * 0.22));
}

// The connection ends while the message that carries the writes and commits
// of a block's returns awaits its answer: whether the server stored them
// cannot be known, and the run says so for each of them as for any commit
// without an answer, none reported done; the session is opened again, and a
// run after it recalculates them all. With a single return the client
// library takes the whole message and nothing else of the run follows on
// the session: what opens it again is the next statement.
void ContestoSulServer::ConnessionePersaConLeScrittureDelBlocco(int n) {
    const std::vector<TDichiaranteProva> dichiaranti = Societa(n);
    ASSERT_FALSE(HasFatalFailure());
    const int incerte = ConfermeIncerte();
    bool tagliata = false;
    PrimaDellaConfermaTransazione = [&] {
        if (tagliata) return;
        tagliata = true;
        // Gone for sure before the message is sent.
        const int pid = UniDB->SPID();
        AltraPostazione(QStringLiteral("select pg_terminate_backend(?)"), {pid});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            const QString nome = QStringLiteral("controllo_sessione");
            bool finita = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
                db.setHostName(m_params.Server);
                db.setPort(m_params.Porta);
                db.setDatabaseName(m_params.Istanza);
                db.setUserName(m_params.Username);
                db.setPassword(m_params.Password);
                if (db.open()) {
                    QSqlQuery q(db);
                    finita = q.exec(QStringLiteral("select count(*) from pg_stat_activity where pid = ") +
                                    QString::number(pid)) &&
                             q.next() && q.value(0).toInt() == 0;
                }
            }
            QSqlDatabase::removeDatabase(nome);
            if (finita) break;
            QThread::msleep(20);
        }
    };
    TLockChiaviConCambi lock;
    ImpostaLockChiaviBatch(&lock);
    const int elaborati = Comando311();
    PrimaDellaConfermaTransazione = nullptr;
    EXPECT_TRUE(tagliata);
    EXPECT_EQ(elaborati, n);
    const QStringList nominate = IncerteNominate(dichiaranti);
    // The first for sure; one the client library could not even take is
    // known not to be stored, and is recalculated from the tables.
    ASSERT_FALSE(nominate.isEmpty());
    EXPECT_EQ(nominate.first(), dichiaranti.front().Key1);
    EXPECT_EQ(ConfermeIncerte(), incerte + nominate.size());
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), size_t(nominate.size()));
    // Nothing of the message reached the server.
    for (int i = 0; i < n; ++i) {
        const QString& key = dichiaranti[size_t(i)].Key1;
        SCOPED_TRACE(key.toStdString());
        const QVariant v = Colonna(key, 1, "ve023002");
        if (nominate.contains(key))
            EXPECT_TRUE(v.isNull() || v.toDouble() == 0);
        else
            EXPECT_DOUBLE_EQ(v.toDouble(), std::round((1000 + i) * 0.22));
    }
    Ui().Richieste.clear();
    EXPECT_EQ(Comando311(), n);
    ImpostaLockChiaviBatch(nullptr);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    for (int i = 0; i < n; ++i)
        EXPECT_DOUBLE_EQ(Colonna(dichiaranti[size_t(i)].Key1, 1, "ve023002").toDouble(),
                         std::round((1000 + i) * 0.22))
            << i;
}

TEST_P(ContestoSulServer, UnaConnessionePersaConLeScrittureDiUnBloccoHaEsitoIncerto) {
    ConnessionePersaConLeScrittureDelBlocco(4);
}

TEST_P(ContestoSulServer, UnaConnessionePersaConLaSolaDichiarazioneDelBloccoLasciaLaSessioneRiaperta) {
    ConnessionePersaConLeScrittureDelBlocco(1);
}

// The connection ends half-way through a block's message, while the server
// runs the third return's writes: the two returns before it, whose commits
// were answered, are stored; for the third and every one after it the run
// says that it cannot know, none reported done.
TEST_P(ContestoSulServer, UnaConnessionePersaAMetaBloccoLasciaRegistrateSoloLeConfermate) {
    constexpr int n = 6;
    const std::vector<TDichiaranteProva> dichiaranti = Societa(n);
    ASSERT_FALSE(HasFatalFailure());
    const QString tabella = GetNomeTabellaRes(90, 0);
    UniDB->EseguiDiretto(QStringLiteral("create function iva_prova_taglio() returns trigger language plpgsql "
                                        "as $$ begin if new.key1 = '%1' then perform "
                                        "pg_terminate_backend(pg_backend_pid()); end if; return new; end $$")
                             .arg(dichiaranti[2].Key1));
    UniDB->EseguiDiretto(QStringLiteral("create trigger iva_prova_taglio before update on %1 for each row "
                                        "execute function iva_prova_taglio()")
                             .arg(tabella));
    const int incerte = ConfermeIncerte();
    TLockChiaviConCambi lock;
    ImpostaLockChiaviBatch(&lock);
    const int elaborati = Comando311();
    ImpostaLockChiaviBatch(nullptr);
    EXPECT_EQ(elaborati, n);
    const QStringList nominate = IncerteNominate(dichiaranti);
    // The third for sure, and none of the two answered; one after it the
    // client library could not even take is known not to be stored, and
    // is recalculated from the tables.
    ASSERT_FALSE(nominate.isEmpty());
    EXPECT_EQ(nominate.first(), dichiaranti[2].Key1);
    EXPECT_EQ(ConfermeIncerte(), incerte + nominate.size());
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), size_t(nominate.size()));
    ASSERT_NO_FATAL_FAILURE(Collega(0));
    UniDB->EseguiDiretto(QStringLiteral("drop trigger iva_prova_taglio on ") + tabella);
    for (int i = 0; i < n; ++i) {
        const QString& key = dichiaranti[size_t(i)].Key1;
        SCOPED_TRACE(key.toStdString());
        const QVariant v = Colonna(key, 1, "ve023002");
        if (nominate.contains(key))
            EXPECT_TRUE(v.isNull() || v.toDouble() == 0);
        else
            EXPECT_DOUBLE_EQ(v.toDouble(), std::round((1000 + i) * 0.22));
    }
}

// Another workstation changes the front page of a return in the middle of
// a block after the block was read, before its writes go: the server
// refuses that return alone, in one exchange with the block's others, which
// are stored; that one is recalculated from what is stored now, keeping
// the other workstation's change. Nothing is reported.
TEST_P(ContestoSulServer, UnaDichiarazioneCambiataNelBloccoERifiutataSolaERicalcolata) {
    constexpr int n = 6;
    const std::vector<TDichiaranteProva> dichiaranti = Societa(n);
    ASSERT_FALSE(HasFatalFailure());
    const QString cambiata = dichiaranti[3].Key1;
    QString quadro6 = QString(100, u'V');
    quadro6[5] = u'C';
    std::map<QString, QString> prima;
    for (const TDichiaranteProva& d : dichiaranti)
        prima[d.Key1] = Stato(d.Key1);
    int conferme = 0;
    PrimaDellaConfermaTransazione = [&] {
        if (conferme++ == 0)
            AltraPostazione(QStringLiteral("update %F set statosq = ? where key1 = ?"), {quadro6, cambiata});
    };
    TLockChiaviConCambi lock;
    ImpostaLockChiaviBatch(&lock);
    const int elaborati = Comando311();
    ImpostaLockChiaviBatch(nullptr);
    PrimaDellaConfermaTransazione = nullptr;
    EXPECT_EQ(elaborati, n);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    // The block's message, and the refused return's own commit.
    EXPECT_EQ(conferme, 2);
    for (int i = 0; i < n; ++i) {
        const QString& key = dichiaranti[size_t(i)].Key1;
        SCOPED_TRACE(key.toStdString());
        EXPECT_DOUBLE_EQ(Colonna(key, 1, "ve023002").toDouble(), std::round((1000 + i) * 0.22));
        EXPECT_DOUBLE_EQ(Colonna(key, 2, "ve023002").toDouble(), std::round((10 + i) * 0.22));
        QString atteso = key == cambiata ? quadro6 : prima[key];
        atteso = atteso.leftJustified(100, u'V');
        atteso[89] = u'C';
        EXPECT_EQ(Stato(key), atteso);
    }
}

// A run of several blocks: each block's returns are stored, as another
// workstation sees them, before the window gives up their keys, whether
// they go in the exchange that takes the next block or at the end.
TEST_P(ContestoSulServer, OgniBloccoERegistratoPrimaCheLeSueChiaviSianoLasciate) {
    constexpr int n = 25;
    const std::vector<TDichiaranteProva> dichiaranti = Societa(n);
    ASSERT_FALSE(HasFatalFailure());
    std::map<QString, double> attesi;
    for (int i = 0; i < n; ++i)
        attesi[dichiaranti[size_t(i)].Key1] = std::round((1000 + i) * 0.22);
    // What another workstation reads of each key when it is given up.
    class TLockCheGuarda : public TLockChiaviConCambi {
    public:
        std::function<void(const QStringList&)> AlRilascio;
        void RilasciaBlocco(const QStringList& chiavi) override { AlRilascio(chiavi); }
    } lock;
    std::map<QString, double> visti;
    int blocchi = 0;
    lock.AlRilascio = [&](const QStringList& chiavi) {
        ++blocchi;
        const QString nome = QStringLiteral("altra_postazione");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
            QString schema;
            ASSERT_NO_FATAL_FAILURE(ApriComeAltraPostazione(db, schema));
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(QStringLiteral("select ve023002 from ") + schema +
                                  GetNomeTabellaRes(90, 0) + QStringLiteral(" where key1 = ? and key2 = 1")));
            for (const QString& c : chiavi) {
                q.addBindValue(c);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
                visti[c] = q.next() ? q.value(0).toDouble() : -1;
            }
        }
        QSqlDatabase::removeDatabase(nome);
    };
    ImpostaLockChiaviBatch(&lock);
    const int elaborati = Comando311();
    ImpostaLockChiaviBatch(nullptr);
    EXPECT_EQ(elaborati, n);
    EXPECT_GE(blocchi, 2);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    EXPECT_EQ(visti, attesi);
}
