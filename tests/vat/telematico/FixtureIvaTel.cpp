/*
 * Fills a real database with VAT returns whose values the tests know, and writes them to a filing
 * file. The row helpers end in Inserisci, after Riga or Anagrafica has added the keys; ScriviFile
 * then makes each return current and passes it through the per-return step, with the writer
 * reachable through the global MakeIVA. The rest serves runs over many returns: numbered keys with
 * a check digit, and changes written over a second connection between one block and the next.
 * SetUp must have made the tables and copied the field maps first.
 */
#include "FixtureIvaTel.h"

#include "vat/telematico/MakeIVA.h"
#include "vat/telematico/TelematicoIva.h"

#include "database/LibDBCampi.h"
#include "database/LibDBTabelle.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

void IvaTel::SetUp() {
    TEL::SetUp();
    // An ASSERT in the base's set-up leaves only that function, so its failure has to be looked
    // for here.
    if (HasFatalFailure()) return;
    // 3, 7, 10, 90 and 91 are the tables the row helpers write to; the registry, table 0, is not
    // in the list, so Anagrafica relies on it being there already.
    for (const int id : {3, 7, 10, 90, 91, 493, 496})
        ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) << id;
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.AppInfo.UserName = QStringLiteral("operatore");
    PrgConf.Copyright.CodFiscProduttore = CF_PRODUTTORE;
    PrgConf.SelDich.IdRes = 3;
    // QFile::copy does not overwrite, so a map left over in the temporary folder fails the set-up.
    // The names are joined straight on, so Dirs.Temp must end with a separator.
    for (const char* mappa : {"iva-2025-record-d.DEF", "iva-2025-record-d-no-vh.DEF",
                              "iva-2025-record-d-VD.DEF", "iva-2025-record-d-VS.DEF", "iva-2025-VX.DEF"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(IVA_DEFINIZIONI_DIR "/") + QLatin1String(mappa),
                                PrgConf.Dirs.Temp + QLatin1String(mappa)));
    Intermediario(CF_INTERMEDIARIO, QStringLiteral("10"), QStringLiteral("STUDIO ALFA"), QString(),
                  {{QStringLiteral("spazio_ute"), QStringLiteral("SPAZIO")}});
    IntermediarioAttivoCF = CF_INTERMEDIARIO;
    IntermediarioAttivoTipo = QStringLiteral("10");
}

void IvaTel::TearDown() {
    // Writers are local objects of the functions that use them, so the global must not go on
    // pointing at one after the test.
    MakeIVA = nullptr;
    TEL::TearDown();
}

// keys() and the loop both follow the map's key order, which keeps names and values paired. The
// ASSERT leaves only this helper, so a caller goes on after a failed insert.
void IvaTel::Inserisci(int idRes, const TValori& valori) {
    QVariantList v;
    for (const QVariant& x : valori)
        v << x;
    ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(idRes, 0), valori.keys(), v)) << idRes;
}

void IvaTel::Anagrafica(const QString& cf, const QString& cognome, const QString& nome,
                        const TValori& altri) {
    TValori v = altri;
    v[QStringLiteral("key1")] = cf;
    v[QStringLiteral("cogn_rag_s")] = cognome;
    v[QStringLiteral("nome")] = nome;
    Inserisci(0, v);
}

void IvaTel::Riga(int idRes, const QString& cf, const TValori& valori, const char* chiave2,
                  const QVariant& key2) {
    TValori v = valori;
    v[QStringLiteral("key1")] = cf;
    // A second key already in the row wins over the default, while key1 is always replaced;
    // without chiave2 no second key is added, as for Vd and Vx.
    if (chiave2 && !v.contains(QLatin1String(chiave2))) v[QLatin1String(chiave2)] = key2;
    Inserisci(idRes, v);
}

void IvaTel::Frontespizio(const QString& cf, const TValori& valori) {
    Riga(3, cf, valori, "key3", 0);
}

void IvaTel::Modulo(const QString& cf, int key2, const TValori& valori) {
    Riga(90, cf, valori, "key2", key2);
}

void IvaTel::Vd(const QString& cf, const TValori& valori) {
    Riga(7, cf, valori);
}

void IvaTel::Vx(const QString& cf, const TValori& valori) {
    Riga(91, cf, valori);
}

void IvaTel::Prospetto(const QString& cf, int elemento, const TValori& valori) {
    Riga(10, cf, valori, "key2", elemento);
}

void IvaTel::Corrente(const QString& cf) {
    PrgConf.CurrDich.CodFiscReale = cf;
    PrgConf.CurrDich.CodFiscEsteso = cf;
}

bool IvaTel::ScriviFile(const QStringList& codici, const QStringList& forzate, bool eUnico,
                        const QStringList& elenco) {
    TMakeIVA w(Risultato(), FileRecord(), true, TELEMATICO);
    w.E_Unico = eUnico;
    if (!elenco.isEmpty()) w.ChiaviFornitura(elenco);
    MakeIVA = &w;
    EXPECT_TRUE(w.ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    for (const QString& cf : codici) {
        Corrente(cf);
        EXPECT_EQ(GeneraTelematicoIVA(cf, forzate.contains(cf), false), 0);
    }
    const bool ok = w.Dealloca(true);
    // Copied after Dealloca, so what closing adds is included, and before the writer goes out of
    // scope.
    Scartate = w.Scartate;
    Avvisi = w.Avvisi.Righe();
    MakeIVA = nullptr;
    return ok;
}

void IvaTel::DueDichiarazioni() {
    // A person with one module, VD and VX.
    Anagrafica(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO"),
               {{"part_iva", "12345678903"},
                {"datanascit", "01/01/1980"},
                {"luogonasci", "ROMA"},
                {"prov_nasci", "RM"},
                {"sesso", "M"},
                {"telefono", "06-1234.567"},
                {"email", "mario.rossi@example.it"}});
    Frontespizio(CF_ROSSI, {{"cognome", "ROSSI"},
                            {"nome", "MARIO"},
                            {"correttiva", "X"},
                            {"key4", CF_INTERMEDIARIO},
                            {"key5", "15/03/2025"},
                            {"key6", "1"},
                            {"key16", "X"},
                            {"key17", "X"},
                            {"sitpartico", 3},
                            {"key20", "X"}});
    Modulo(CF_ROSSI, 1,
           {{"quadricomp", "VA VE VF VL VX"},
            {"va002001", "471100"},
            {"ve023001_25", 12345.4},
            {"ve023001", 12345.0},
            {"vl001001", 2716.0},
            {"vh001001", 300.0},
            {"vl002001", 1200.0}});
    Vd(CF_ROSSI, {{"vd01_1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD"}, {"tot1", 450.0}});
    // Agrees with the module above: 2716 of vl001001 less 1200 of vl002001 gives 1516.
    Vx(CF_ROSSI, {{"x1_1", 1516.0}});

    // A company with two modules, the second with VH for print and
    // transmission, a controlling company in VK and a group prospectus.
    Anagrafica(CF_ALFA, QStringLiteral("ALFA COSTRUZIONI S.R.L."), QString(),
               {{"part_iva", CF_ALFA}, {"email", "amministrazione@alfa.example.it"}});
    Anagrafica(QStringLiteral("11111111115"), QStringLiteral("CAPOGRUPPO S.P.A."), QString(),
               {{"part_iva", "11111111115"}});
    Anagrafica(CF_VERDI, QStringLiteral("VERDI"), QStringLiteral("LUIGI"),
               {{"datanascit", "05/03/1960"}, {"luogonasci", "MILANO"}, {"sesso", "M"}});
    Frontespizio(CF_ALFA, {{"cognome", "ALFA COSTRUZIONI S.R.L."},
                           {"cfrapprleg", CF_VERDI},
                           {"codcarica", 1},
                           {"datacarica", "01/02/2020"},
                           {"key4", CF_INTERMEDIARIO},
                           {"key5", "20/03/2025"},
                           {"key6", "2"},
                           {"key16", "X"},
                           {"revcod1", "1"},
                           {"revcf1", CF_VERDI},
                           {"revfirma1", "X"},
                           {"key20", "X"}});
    Modulo(CF_ALFA, 1,
           {{"quadricomp", "VA VE VL"},
            {"v1000002", "VS"},
            {"va002001", "412000"},
            {"ve023001_25", 100000.0},
            {"vl001001", 22000.0}});
    Modulo(CF_ALFA, 2,
           {{"quadricomp", "VA VE VH VK VL"},
            {"va002001", "433900"},
            {"ve023001_25", 5000.49},
            {"vh_stampa", "X"},
            {"vh001001", 500.0},
            {"vk001002", "12"},
            {"vk001001", "11111111115"},
            {"vl001001", 1100.0}});
    Prospetto(CF_ALFA, 1, {{"vs01_pi", "22222222220"}, {"vs01_mese", 3}, {"vs01_rimb", 800.0}});
    Prospetto(CF_ALFA, 2, {{"vs01_pi", "33333333335"}});
    Vx(CF_ALFA, {{"x2", 7000.0}});
}

// Ten digits and a check digit. Digits at odd positions, counted from 0, are doubled, less 9 when
// over 9. For n = 60 the base is 1000060001: 1 + 3 (6 doubled is 12, less 9) + 2 = 6, so the check
// digit is 4 and the key 10000600014. The number leads the key, so keys sort as text in the order
// of n up to 8999999, beyond which the base would grow a digit.
QString IvaTel::PartitaIvaProva(int n) {
    const QString base = QString::number(1000000 + n) + QStringLiteral("001");
    int somma = 0;
    for (qsizetype i = 0; i < base.size(); ++i) {
        const int cifra = base.at(i).unicode() - u'0';
        const int doppio = cifra * 2;
        somma += i % 2 == 0 ? cifra : (doppio > 9 ? doppio - 9 : doppio);
    }
    return base + QString::number((10 - somma % 10) % 10);
}

void IvaTel::CambiaDaAltraPostazione(const QString& cf, const QString& codice) {
    const QString nome = QStringLiteral("altra_postazione");
    {
        // Connection and query must be destroyed before removeDatabase, which otherwise finds the
        // connection still in use; hence the inner block.
        QSqlDatabase db = QSqlDatabase::addDatabase(
            IsPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), nome);
        QString schema;
        ASSERT_NO_FATAL_FAILURE(ApriComeAltraPostazione(db, schema));
        const QString tabella = schema + GetNomeTabellaRes(90, 0);
        QSqlQuery q(db);
        // Without the program's collation of texts on SQLite: the key
        // compared as it is.
        EXPECT_TRUE(q.prepare(
            QStringLiteral("update ") + tabella + QStringLiteral(" set va002001 = ? where key1 = ?") +
            (IsPostgres() ? QString() : QStringLiteral(" collate binary")) + QStringLiteral(" and key2 = 1")))
            << q.lastError().text().toStdString() << " " << db.databaseName().toStdString();
        q.addBindValue(codice);
        q.addBindValue(cf);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        // An update that matches no row succeeds as well, so the count is what proves the change.
        EXPECT_EQ(q.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(nome);
}

QMap<QString, QString> IvaTel::CambiTraBlocchi(TLockChiaviConCambi& lock, int dichiarazioni) {
    // The three keys are distinct, and 100 is within the run, only with more than 101 returns; 110
    // gives 60, 109 and 100. The new codes lie far from CodiceAttivita, 400000 + n, so a stale row
    // can be told from a changed one.
    const QMap<QString, QString> cambi{{PartitaIvaProva(60), QStringLiteral("491000")},
                                       {PartitaIvaProva(dichiarazioni - 1), QStringLiteral("492000")},
                                       {PartitaIvaProva(100), QStringLiteral("493000")}};
    // The map and the count are captured by value because the lambda outlives this call; the
    // fixture is held by a bare pointer, so it must outlive the use of lock.
    lock.PrimaDi = [this, cambi, dichiarazioni](const QString& chiave) {
        if (chiave == PartitaIvaProva(5)) {
            CambiaDaAltraPostazione(PartitaIvaProva(60), cambi.value(PartitaIvaProva(60)));
            CambiaDaAltraPostazione(PartitaIvaProva(dichiarazioni - 1),
                                    cambi.value(PartitaIvaProva(dichiarazioni - 1)));
        }
        if (chiave == PartitaIvaProva(100)) CambiaDaAltraPostazione(chiave, cambi.value(chiave));
    };
    return cambi;
}
