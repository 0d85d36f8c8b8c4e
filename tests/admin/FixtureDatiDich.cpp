/*
 * Fills a database with a small set of returns and turns its rows into comparable text, so that a
 * test can check what a copy between databases kept. CreaArchivio needs the session opened by
 * SetUp and is called by the test itself. Impronta reads whichever database UniDB points to at
 * that moment, so the same call before and after a transfer gives two lists that can be compared
 * directly. It covers the four tables named by the accessors, not the two extra ones that
 * CreaArchivio adds.
 */
#include "FixtureDatiDich.h"

#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <QDate>
#include <QDir>
#include <QSet>

#include <algorithm>

void DatiDich::SetUp() {
    Finestre::SetUp();
    // A fatal failure in the base SetUp returns only from there, so it has to be checked here
    // before going on.
    if (HasFatalFailure()) return;
    TPrgConfAppInfo& a = PrgConf.AppInfo;
    a.Sigla = QStringLiteral("IVA");
    a.UserName = QStringLiteral("mario");
    a.NomeComputer = QStringLiteral("PC-UNO");
    // The same table id that Frontespizio looks up; the two field names below are columns of that
    // table, whereas the registry keeps the surname in cogn_rag_s.
    PrgConf.SelDich.IdRes = 3;
    PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
    PrgConf.CurrDich.NomeCampoNome = QStringLiteral("nome");
}

void DatiDich::TearDown() {
    Finestre::TearDown();
}

QString DatiDich::Registro() const {
    return GetNomeTabellaRes(0, 0);
}

QString DatiDich::RegistroAltro() const {
    return GetNomeTabellaRes(500, 0);
}

QString DatiDich::Frontespizio() const {
    return GetNomeTabellaRes(3, 0);
}

// Creates six tables and then their rows. The assertions stop at the first table that cannot be
// created, so no insert runs against a missing one. Calling it twice on one database would try to
// create the same tables again.
void DatiDich::CreaArchivio() {
    // These names come from a lookup by id; an empty one would otherwise surface later as a
    // confusing SQL error.
    ASSERT_FALSE(Registro().isEmpty());
    ASSERT_FALSE(RegistroAltro().isEmpty());
    ASSERT_TRUE(CreaTabella(Registro(), {{QStringLiteral("key1"), tcText, 20},
                                         {QStringLiteral("cogn_rag_s"), tcText, 60},
                                         {QStringLiteral("nome"), tcText, 30},
                                         {QStringLiteral("dt_nasc"), tcDate, 0}}));
    ASSERT_TRUE(CreaTabella(RegistroAltro(),
                            {{QStringLiteral("key1"), tcText, 20}, {QStringLiteral("note"), tcMemo, 0}}));
    ASSERT_TRUE(CreaTabella(Frontespizio(), {{QStringLiteral("key1"), tcText, 20},
                                             {QStringLiteral("cognome"), tcText, 60},
                                             {QStringLiteral("nome"), tcText, 30},
                                             {QStringLiteral("cf_rappr"), tcText, 16},
                                             {QStringLiteral("importo"), tcFloat, 0},
                                             {QStringLiteral("dt_vers"), tcDate, 0}}));
    ASSERT_TRUE(CreaTabella(Righe(), {{QStringLiteral("key1"), tcText, 20},
                                      {QStringLiteral("key2"), tcInteger, 0},
                                      {QStringLiteral("descr"), tcText, 40},
                                      {QStringLiteral("valore"), tcExtended, 0},
                                      {QStringLiteral("memo"), tcMemo, 0}}));
    ASSERT_TRUE(CreaTabella(QStringLiteral("q_vecchia_2024"),
                            {{QStringLiteral("key1"), tcText, 20}, {QStringLiteral("descr"), tcText, 20}}));
    ASSERT_TRUE(CreaTabella(QStringLiteral("q_senza_key"),
                            {{QStringLiteral("codice"), tcText, 20}, {QStringLiteral("descr"), tcText, 20}}));
    // An invalid QVariant, passed wherever a column is to hold NULL.
    const QVariant nullo;
    const QString insR = QStringLiteral("insert into ") + Registro() +
                         QStringLiteral(" (key1, cogn_rag_s, nome, dt_nasc) values (?, ?, ?, ?)");
    // Values travel as parameters, so the apostrophe here, and the quotes and line break in the
    // note further down, need no SQL escaping.
    EseguiIstruzione(insR,
                     {CF_A, QStringLiteral("Rossi d'Àmbrosio"), QStringLiteral("Mario"), QDate(1980, 1, 1)});
    EseguiIstruzione(insR, {CF_B, QStringLiteral("Verdi"), QString(), nullo});
    EseguiIstruzione(insR, {CF_C, QStringLiteral("Neri"), QStringLiteral("Luca"), QDate(1970, 4, 4)});
    EseguiIstruzione(insR,
                     {CF_RAPPR, QStringLiteral("Bianchi"), QStringLiteral("Giovanni"), QDate(1960, 3, 3)});
    const QString insA =
        QStringLiteral("insert into ") + RegistroAltro() + QStringLiteral(" (key1, note) values (?, ?)");
    EseguiIstruzione(insA, {CF_A, QStringLiteral("riga 1\nriga 2 <&> \"citata\"")});
    // CF_B and CF_C get no row in this table, so a copy must also cope with a taxpayer who has no
    // further data.
    EseguiIstruzione(insA, {CF_RAPPR, nullo});
    const QString insF =
        QStringLiteral("insert into ") + Frontespizio() +
        QStringLiteral(" (key1, cognome, nome, cf_rappr, importo, dt_vers) values (?, ?, ?, ?, ?, ?)");
    // Five decimals: Impronta writes this amount as 1234567.123450, so a copy rounded to two
    // places would show up.
    EseguiIstruzione(insF, {CF_A, QStringLiteral("Rossi d'Àmbrosio"), QStringLiteral("Mario"), CF_RAPPR,
                            1234567.12345, QDate(2025, 3, 14)});
    EseguiIstruzione(insF, {CF_B, QStringLiteral("Verdi"), QString(), nullo, -0.5, nullo});
    EseguiIstruzione(
        insF, {CF_C, QStringLiteral("Neri"), QStringLiteral("Luca"), QString(), 10, QDate(2025, 1, 31)});
    const QString insD = QStringLiteral("insert into ") + Righe() +
                         QStringLiteral(" (key1, key2, descr, valore, memo) values (?, ?, ?, ?, ?)");
    EseguiIstruzione(insD, {CF_A, 1, QStringLiteral(""), 98765432.123456, nullo});
    // The smallest step that the six decimals of Impronta can show; any coarser rounding turns it
    // into 0.000000. The NULL is in descr here and in memo in the row before, so both kinds of
    // text column are covered.
    EseguiIstruzione(insD, {CF_A, 2, nullo, 0.000001, QStringLiteral("")});
    EseguiIstruzione(insD, {CF_B, 1, QStringLiteral("B uno"), -12.5, QStringLiteral("memo di B")});
    EseguiIstruzione(insD, {CF_C, 1, QStringLiteral("C uno"), 1, nullo});
    EseguiIstruzione(QStringLiteral("insert into q_vecchia_2024 (key1, descr) values (?, ?)"),
                     {CF_A, QStringLiteral("vecchia")});
    EseguiIstruzione(QStringLiteral("insert into q_senza_key (codice, descr) values (?, ?)"),
                     {CF_A, QStringLiteral("senza")});
}

// Builds one line per matching row in a form that does not depend on column order, row order or
// the engine's numeric types.
QStringList DatiDich::Impronta(const QStringList& codici) {
    QSet<QString> scelti;
    for (const QString& c : codici)
        scelti.insert(c.toLower());
    QStringList out;
    for (const QString& t : {Registro(), RegistroAltro(), Frontespizio(), Righe()}) {
        // A table missing from the current database adds no lines instead of failing, so the
        // difference appears when the lists are compared.
        if (!UniDB->EsisteTabella(t, false)) continue;
        TListaCampiDef campi = GetListaCampiTabella(t);
        // The select below is built from this sorted list, which keeps value i of a row paired
        // with campi[i].
        std::sort(campi.begin(), campi.end(),
                  [](const TCampoDef& a, const TCampoDef& b) { return a.Nome.toLower() < b.Nome.toLower(); });
        QStringList nomi;
        for (const TCampoDef& c : campi)
            nomi << c.Nome;
        for (const QVariantList& r :
             SelezionaRighe(QStringLiteral("select ") + nomi.join(u',') + QStringLiteral(" from ") + t)) {
            QStringList v;
            // Stays false unless key1 holds one of the requested codes, compared without regard to
            // case.
            bool dentro = false;
            for (size_t i = 0; i < campi.size(); ++i) {
                const QVariant& x = r.value(int(i));
                const TCampoDef& c = campi[i];
                if (c.Nome.compare(QStringLiteral("key1"), Qt::CaseInsensitive) == 0)
                    dentro = scelti.contains(x.toString().toLower());
                QString s;
                // NULL is tested first: converted like the other values it would read as 0.000000
                // or as empty text and hide a lost NULL. Numbers are recognised by declared type
                // or by the type the driver returned, so an integer 1 and a double 1.0 both become
                // "1.000000".
                if (x.isNull())
                    s = QStringLiteral("<null>");
                else if (c.Tipo == tcDate)
                    s = x.toDate().toString(Qt::ISODate);
                else if (c.Tipo == tcFloat || c.Tipo == tcInteger || c.Tipo == tcPercent ||
                         c.Tipo == tcExtended || x.typeId() == QMetaType::Int ||
                         x.typeId() == QMetaType::LongLong || x.typeId() == QMetaType::Double)
                    s = QString::number(x.toDouble(), 'f', 6);
                else
                    s = x.toString();
                v << c.Nome.toLower() + u'=' + s;
            }
            // The detail row of CF_C becomes "q_righe_2025|descr=C
            // uno;key1=...;key2=1.000000;memo=<null>;valore=1.000000", with the code in place of
            // the dots.
            if (dentro) out << t + u'|' + v.join(u';');
        }
    }
    // The select has no order by, so the engine may return rows in any order.
    out.sort();
    return out;
}

QString DatiDich::CartellaExport(const QString& nome) {
    const QString c = m_cartella.path() + u'/' + nome + u'/';
    // Succeeds also when the folder exists, so asking twice for one name gives the same folder
    // with its files intact.
    QDir().mkpath(c);
    return c;
}
