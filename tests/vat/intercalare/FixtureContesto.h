/*
 * Sets up tests of the module context and of batch command 311: writes taxpayers, cards and module
 * rows to the test database, runs the program on them and reads the stored columns back. Archivi
 * has to come first, because it creates the tables that Scheda and Inserisci fill. A test then
 * either works on one module through Maschera and Evento, or recalculates in bulk through
 * Comando311, and checks the outcome with Colonna, Stato or the recorded rows. UniDB, PrgConf and
 * ContestoIntercalare are globals shared with the program, and the last is reset before and after
 * a test.
 */
#pragma once
// The fixture of the module context and of command 311 over both engines:
// taxpayers, cards and stored modules made for the case, the run of the
// batch command, the stored columns read back.

#include "../FixtureIva.h"
#include "../bench/ProxyLatenza.h"
#include "ModuloSenzaFinestra.h"

#include "database/LibDB.h"
#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/LockBatchProva.h"
#include "vat/IvaServizi.h"
#include "vat/intercalare/Intercalare.h"
#include "widgets/LibBatchForm.h"
#include "widgets/LibDBGridModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <map>

// Keys are 16 characters at most: a further return "_2" is a company's.
const QString PIVA = QStringLiteral("01234567897");
const QString PIVA_2 = QStringLiteral("01234567897_2");
// Already 16 characters, so a suffix "_2" would make 18 and exceed the key; on the 11 digits of
// PIVA it makes 13.
const QString CF = QStringLiteral("RSSMRA80A01H501U");

// Makes the variant a double even when the argument is an int expression such as 1000 + i, so
// amounts are bound with one type throughout.
inline QVariant N(double v) {
    return QVariant(v);
}

// One stored module: its key and the columns given (the others stay null).
struct TModuloProva {
    QString Key1;
    int Key2;
    // Sorted by column name, each name once. key1 and key2 must not appear here, since Inserisci
    // already puts them in the statement and a column named twice makes an insert fail.
    std::map<QString, QVariant> Colonne;
};

class Contesto : public IvaProva {
protected:
    void SetUp() override {
        // A fatal failure in the base only returns from the base; the wrapper makes it stop this
        // function too. The other helpers are wrapped for the same reason.
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ContestoIntercalare = TContestoIntercalare();
    }
    void TearDown() override {
        // m_corrente was built on the raw pointer of the mask, so it goes while the mask still
        // exists, and both go before the base takes its own environment down.
        m_corrente.reset();
        m_maschera.reset();
        ContestoIntercalare = TContestoIntercalare();
        IvaProva::TearDown();
    }
    void Archivi(const std::vector<TDichiaranteProva>& dichiaranti) {
        ASSERT_NO_FATAL_FAILURE(CreaArchiviIva(dichiaranti));
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({90, 500}));
    }
    // Inserts all the modules in one transaction, each with its own statement, because modules may
    // name different columns. Needs the tables made by Archivi.
    void Inserisci(const std::vector<TModuloProva>& moduli) {
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        for (const TModuloProva& m : moduli) {
            QStringList nomi{QStringLiteral("key1"), QStringLiteral("key2")};
            QStringList segni{QStringLiteral("?"), QStringLiteral("?")};
            QVariantList valori{m.Key1, m.Key2};
            // The three lists grow in step, so the n-th name, placeholder and value belong
            // together. A module from ModuloVaVe ends with six of each: the two keys, then q_va,
            // q_ve, va002001 and ve023001_25.
            for (const auto& [nome, valore] : m.Colonne) {
                nomi << nome;
                segni << QStringLiteral("?");
                valori << valore;
            }
            // Table and column names cannot be bound as parameters, so they go into the text,
            // while the values are bound in the order of the names.
            UniDB->EseguiDiretto(QStringLiteral("insert into %1 (%2) values (%3)")
                                     .arg(GetNomeTabellaRes(90, 0), nomi.join(u','), segni.join(u',')),
                                 valori);
        }
        ASSERT_TRUE(t.Consolida());
    }
    void Scheda(const QString& key1, const QString& liquidazione, const QString& separata,
                const QString& attivita) {
        UniDB->EseguiDiretto(QStringLiteral("insert into %1 (key1, liquidaz, c_separata, cod_att_) "
                                            "values (?, ?, ?, ?)")
                                 .arg(GetNomeTabellaRes(500, 0)),
                             {key1, liquidazione, separata, attivita});
    }
    // A person and a company, both monthly with activity 620100.
    void DueDichiaranti() {
        ASSERT_NO_FATAL_FAILURE(Archivi({{CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                         {PIVA, QStringLiteral("ALFA SRL"), QString()}}));
        Scheda(CF, QStringLiteral("T"), QString(), QStringLiteral("620100"));
        Scheda(PIVA, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    }
    // Module k of a return with quadri VA and VE ticked and line VE23 of the
    // given amount.
    static TModuloProva ModuloVaVe(const QString& key1, int k, double importo) {
        return {key1,
                k,
                {{QStringLiteral("q_va"), QStringLiteral("X")},
                 {QStringLiteral("q_ve"), QStringLiteral("X")},
                 {QStringLiteral("ve023001_25"), N(importo)},
                 {QStringLiteral("va002001"), QStringLiteral("620100")}}};
    }
    // The module mask without a window, current, on module numero of the return.
    void Maschera(const QString& esteso, const QString& reale, int numero) {
        // The program's current return and the mask's keys are set together, so that both point at
        // the same return; only esteso serves as the key of the rows.
        PrgConf.CurrDich.CodFiscEsteso = esteso;
        PrgConf.CurrDich.CodFiscReale = reale;
        // The mask is created on the first call and kept; later calls in the same test only move
        // it to another return or module.
        if (!m_maschera) {
            m_maschera = CreaMascheraModuli();
            ASSERT_NE(m_maschera, nullptr);
            m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
        }
        m_maschera->CurrKey1 = esteso;
        m_maschera->CurrKey2 = numero;
        m_maschera->SetTestoSelezione(QString::number(numero));
    }
    // Calls the module's handler directly, with both numeric arguments zero and fresh parameters.
    // Whatever the handler writes in p is dropped: the test sees only the returned value.
    int32_t Evento(uint32_t msg) {
        THandleEventParams p;
        return HandleEventIntercalare(msg, 0, 0, p);
    }
    // The column name goes into the text as given. When no row has that key the result is an
    // invalid QVariant, so isValid tells a missing module apart.
    QVariant Colonna(const QString& key1, int key2, const QString& colonna) {
        QVariant v;
        UniDB->EseguiPreparata(QStringLiteral("select %1 from %2 where key1 = ? and key2 = ?")
                                   .arg(colonna, GetNomeTabellaRes(90, 0)),
                               {key1, key2}, [&](QSqlQuery& q) {
                                   if (q.next()) v = q.value(0);
                               });
        return v;
    }

    // Command 311 over every return, through the batch window as the user
    // runs it: the returns recalculated.
    int Comando311() {
        // Stays -1 if the batch window never became ready, which keeps that case distinct from a
        // run that recalculated nothing.
        int elaborati = -1;
        auto* timer = new QTimer(qApp);
        // The call that opens the window does not return while the window is open, so the clicks
        // must come from a timer that fires inside the window's own event loop. It has to be
        // started before the command is sent.
        QObject::connect(timer, &QTimer::timeout, qApp, [&elaborati, timer] {
            auto* f = Modale<TBatchForm>(QStringLiteral("BatchForm"));
            // Until the window is visible and has its model, the tick does nothing and the next
            // one, 20 ms later, tries again.
            if (!f || !f->isVisible() || !f->Modello) return;
            // Stopped before the clicks, because a click may run events itself and another tick
            // would then press the buttons a second time.
            timer->stop();
            timer->deleteLater();
            QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnSelezionaTutti")),
                              Qt::LeftButton);
            QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnElabora")), Qt::LeftButton);
            elaborati = f->Elaborati;
        });
        timer->start(20);
        EXPECT_EQ(Messaggio(MSG_ON_MENU, 311), 0);
        delete timer;
        return elaborati;
    }
    // A statement run by another workstation on its own connection: %M
    // stands for the modules' table, %F for the front page's, %C after a
    // key compared as it is (the program's collation of texts is the
    // session's own on SQLite).
    void AltraPostazione(QString sql, const QVariantList& valori) {
        const QString nome = QStringLiteral("altra_postazione");
        {
            // The inner block ends the life of db and q before removeDatabase, which Qt requires
            // to be called with no connection object or query still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(
                IsPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), nome);
            QString schema;
            ASSERT_NO_FATAL_FAILURE(ApriComeAltraPostazione(db, schema));
            // Must follow the opening, which fills in schema. The replacement is plain text and
            // case-sensitive, so a literal such as '%Mario' in the statement would be altered too;
            // pass such patterns as bound values.
            sql.replace(QStringLiteral("%M"), schema + GetNomeTabellaRes(90, 0))
                .replace(QStringLiteral("%F"), schema + GetNomeTabellaRes(3, 0))
                .replace(QStringLiteral("%C"), IsPostgres() ? QString() : QStringLiteral(" collate binary"));
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
            for (const QVariant& v : valori)
                q.addBindValue(v);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
        }
        QSqlDatabase::removeDatabase(nome);
    }

    // n companies keyed "01000000000" on, each with two modules (VE23 of
    // 1000 + i and 10 + i) and a card.
    std::vector<TDichiaranteProva> Societa(int n) {
        std::vector<TDichiaranteProva> dichiaranti;
        std::vector<TModuloProva> moduli;
        for (int i = 0; i < n; ++i) {
            // The number keeps ten digits, so each key has eleven characters: i = 7 gives
            // 01000000007, whose modules carry 1007 and 17.
            const QString key = QStringLiteral("0%1").arg(1000000000 + i);
            dichiaranti.push_back({key, QStringLiteral("SOCIETA %1").arg(i), QString()});
            moduli.push_back(ModuloVaVe(key, 1, 1000 + i));
            moduli.push_back(ModuloVaVe(key, 2, 10 + i));
        }
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void. After a failure here the function goes on and still returns
        // the list.
        EXPECT_NO_FATAL_FAILURE(Archivi(dichiaranti));
        for (const TDichiaranteProva& d : dichiaranti)
            Scheda(d.Key1, QStringLiteral("T"), QString(), QStringLiteral("620100"));
        EXPECT_NO_FATAL_FAILURE(Inserisci(moduli));
        return dichiaranti;
    }
    // The returns named, in order, by the reports of commits without an
    // answer; every report is one of those.
    QStringList IncerteNominate(const std::vector<TDichiaranteProva>& dichiaranti) {
        QStringList nominate;
        for (const auto& r : Ui().Richieste) {
            if (r.Richiesta.Tipo != TTipoRichiesta::Eccezione) continue;
            const QString testo = r.Richiesta.Testo + u'|' + r.Richiesta.TestoEspanso;
            EXPECT_TRUE(testo.contains(QStringLiteral("non è possibile sapere se sono state registrate")))
                << testo.toStdString();
            // A search by containment, so no key passed may be the beginning of another: "Key1:
            // 01234567897_2" also contains "Key1: 01234567897". The keys of Societa, all of one
            // length, meet this. A return reported twice is listed twice.
            for (const TDichiaranteProva& d : dichiaranti)
                if (testo.contains(QStringLiteral("Key1: ") + d.Key1)) nominate << d.Key1;
        }
        return nominate;
    }
    // The front page's status string of the return.
    QString Stato(const QString& key1) {
        const auto r = SelezionaRighe(QStringLiteral("select statosq from ") + GetNomeTabellaRes(3, 0) +
                                          QStringLiteral(" where key1 = ?"),
                                      {key1});
        // A missing row and a null status both come back as an empty string.
        return r.isEmpty() ? QString() : r.first().value(0).toString();
    }

    // Three returns, the run of command 311 given, and the rows it leaves
    // against the recorded ones.
    void RigheRegistrateDopoIlRicalcolo(const std::function<void()>& ricalcola) {
        ASSERT_NO_FATAL_FAILURE(Archivi({{CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                         {PIVA, QStringLiteral("ALFA SRL"), QString()},
                                         {PIVA_2, QStringLiteral("ALFA SRL"), QString(), false}}));
        // Only the first two returns get a card, with different settings; PIVA_2 is left without
        // one.
        Scheda(CF, QStringLiteral("T"), QString(), QStringLiteral("620100"));
        Scheda(PIVA, QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("471100"));
        std::vector<TModuloProva> moduli;
        int n = 0;
        for (const QString& key : {CF, PIVA, PIVA_2}) {
            for (int k = 1; k <= 3; ++k) {
                // Runs from 1 to 9 across the returns, so the amounts built on it differ from
                // module to module. The second module of PIVA has n = 5 and k = 2: ve023001_25 is
                // 5000.45, ve010001 is 75 and vf013001 is 1250.5.
                ++n;
                moduli.push_back(
                    {key,
                     k,
                     {{QStringLiteral("q_va"), QStringLiteral("X")},
                      {QStringLiteral("q_ve"), QStringLiteral("X")},
                      {QStringLiteral("q_vf"), QStringLiteral("X")},
                      {QStringLiteral("q_vj"), k == 3 ? QStringLiteral("X") : QString()},
                      {QStringLiteral("q_vl"), k == 2 ? QString() : QStringLiteral("X")},
                      {QStringLiteral("ve023001_25"), N(1000.0 * n + 0.45)},
                      {QStringLiteral("ve010001"), N(37.5 * k)},
                      {QStringLiteral("vf013001"), N(250.1 * n)},
                      {QStringLiteral("l8debito"), N(3.0 * n)},
                      {QStringLiteral("l8credito"), N(k == 3 ? 11.0 : 0.0)},
                      {QStringLiteral("vj001001"), N(k == 3 ? 480.0 : 0.0)},
                      {QStringLiteral("vk001002"), k == 1 ? QStringLiteral("05") : QString()},
                      {QStringLiteral("va002001"), k == 2 ? QVariant(QString()) : QVariant("620100")}}});
            }
        }
        ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
        ricalcola();
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);

        QStringList righe;
        // The order of the tables is part of the comparison, as the rows are matched with the file
        // by position.
        for (int idRes : {90, 3, 0, 500}) {
            const QString tabella = GetNomeTabellaRes(idRes, 0);
            // Without an explicit order the engine may return rows in any sequence. The modules
            // need key2 as well, having three rows for each key1.
            UniDB->EseguiPreparata(
                QStringLiteral("select * from ") + tabella + QStringLiteral(" order by key1") +
                    (idRes == 90 ? QStringLiteral(", key2") : QString()),
                {}, [&](QSqlQuery& q) {
                    while (q.next()) {
                        QStringList riga{QString::number(idRes)};
                        const QSqlRecord r = q.record();
                        for (int i = 0; i < r.count(); ++i) {
                            const QString nome = r.fieldName(i).toLower();
                            const QVariant v = r.value(i);
                            // Null and empty values are both left out, so the comparison does not
                            // distinguish them; a stored zero is still written, as in l8credito=0.
                            if (nome == QLatin1String("username") || nome == QLatin1String("ultmoddate") ||
                                v.isNull() || v.toString().isEmpty())
                                continue;
                            // Integers and doubles are written alike, so a column that one engine
                            // returns as integer 1 and the other as 1.0 gives the same text.
                            // Fifteen digits keep 1000.45 free of binary rounding tails.
                            const bool numero = v.typeId() == QMetaType::Double ||
                                                v.typeId() == QMetaType::Int ||
                                                v.typeId() == QMetaType::LongLong;
                            riga << nome + u'=' +
                                        (numero ? QString::number(v.toDouble(), 'g', 15) : v.toString());
                        }
                        righe << riga.join(u'|');
                    }
                });
        }
        QFile f(QStringLiteral(IVA_TEST_DATA_DIR "/golden/ricalcolo_in_blocco.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList attese = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // A different count does not stop the check: the rows common to both lists are still
        // compared, which shows where they begin to differ.
        EXPECT_EQ(righe.size(), attese.size());
        for (qsizetype i = 0; i < std::min(righe.size(), attese.size()); ++i)
            EXPECT_EQ(righe[i].toStdString(), attese[i].toStdString()) << "riga " << i + 1;
    }

    // Declared before m_corrente so that, members being destroyed in reverse order, the mask
    // outlives the object pointing to it even without TearDown.
    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;
};
