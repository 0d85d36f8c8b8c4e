// XML table files on both engines: every kind of value round-trips exactly,
// and a file that is malformed, truncated or of an unknown kind changes
// nothing.

#include "FixtureTabelle.h"

#include "database/LibDBDataSet.h"
#include "database/LibDBRecord.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBXML.h"
#include "support/ScriptedUiPort.h"

#include <QFile>
#include <QSqlQuery>

namespace {

// The order of these columns is a contract: the values in Righe, the insert in Crea and the
// numeric indexes in Contenuto all follow it, so a column added or moved here must change in those
// places too. Only contenuto, which holds raw bytes, has the last flag set.
const TColonneXML kColonne{
    {QStringLiteral("key1"), tcText, 40, false},    {QStringLiteral("nota"), tcMemo, 0, false},
    {QStringLiteral("importo"), tcFloat, 0, false}, {QStringLiteral("intero"), tcInteger, 0, false},
    {QStringLiteral("perc"), tcPercent, 0, false},  {QStringLiteral("esteso"), tcExtended, 0, false},
    {QStringLiteral("data"), tcDate, 0, false},     {QStringLiteral("contenuto"), tcUnknown, 0, true}};

// Returns the bytes 0 to 255 in order, so the binary column meets the zero byte, the control codes
// and sequences that are not valid text.
QByteArray TuttiIByte() {
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// Builds a NULL that still has a type. It differs from QString(""), which is a value, and the
// tests depend on that difference surviving the trip.
QVariant Nullo(QMetaType::Type t) {
    return QVariant(QMetaType(t));
}

// The rows of the test: every awkward value, NULL and empty.
QList<QVariantList> Righe() {
    // The literal is split because a hex escape swallows every hex digit after it: "\x01b" would
    // be one character, not code 1 followed by b. XML 1.0 does not admit these control codes even
    // as character references, so a writer has to give them some other form.
    const QString controllo = QStringLiteral("a\x01"
                                             "b\x1f"
                                             "c\x0b");
    // The keys are all different, the last being empty, so ordering by key1 is unambiguous. Row C
    // holds empty text and zeros where row D holds NULL, which shows up any confusion between the
    // two.
    return {
        {QStringLiteral("A'apice\"virgolette&<>"), QStringLiteral("riga1\r\nriga2\ttab  spazi  "),
         1234567890.12345, 999999.0, 100.0, 12345678901234.123456, QDate(2025, 12, 31), TuttiIByte()},
        {QStringLiteral("B Łódź 東京 € 😀"), controllo, -0.00001, -5.0, 12.345, -0.000001, QDate(1900, 1, 1),
         QByteArray()},
        {QStringLiteral("C vuoti"), QString(""), 0.0, 0.0, 0.0, 0.0, Nullo(QMetaType::QDate),
         Nullo(QMetaType::QByteArray)},
        {QStringLiteral("D nulli"), Nullo(QMetaType::QString), Nullo(QMetaType::Double),
         Nullo(QMetaType::Double), Nullo(QMetaType::Double), Nullo(QMetaType::Double),
         Nullo(QMetaType::QDate), Nullo(QMetaType::QByteArray)},
        {QString(""), QStringLiteral("chiave vuota"), 1.5, 1.0, 1.5, 1.5, QDate(2024, 2, 29),
         QByteArray("\0\0\0", 3)},
    };
}

} // namespace

class DBXML : public DBTab {
protected:
    // Creates the table and binds each row by position. An ASSERT in here leaves only this helper,
    // so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Crea(const QString& tabella) {
        ASSERT_NO_THROW(CreaTabellaXML(tabella, kColonne));
        for (const QVariantList& r : Righe())
            ASSERT_NO_THROW(UniDB->EseguiDiretto(
                QStringLiteral("insert into %1 (key1, nota, importo, intero, perc, esteso, data, contenuto) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?)")
                    .arg(tabella),
                r));
    }
    // Every row of the table as text, NULL written as "<null>", ordered by key1.
    QStringList Contenuto(const QString& tabella) {
        QStringList l;
        // The select list is spelled out because the loop below formats by index: 2 to 5 are
        // numbers, 6 is the date, 7 the bytes. Ordering by key makes two tables comparable
        // whatever their physical row order.
        QSqlQuery q = UniDB->EseguiDiretto(
            QStringLiteral(
                "select key1, nota, importo, intero, perc, esteso, data, contenuto from %1 order by key1")
                .arg(tabella));
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < 8; ++i) {
                const QVariant v = q.value(i);
                // NULL has to be tested first, since a NULL converted to text or number looks like
                // an empty string or zero. Text goes in brackets so that empty reads "[]". Six
                // decimals keep the smallest amount visible as -0.000001, and ten characters keep
                // 2025-12-31 while dropping any time part.
                if (v.isNull())
                    r << QStringLiteral("<null>");
                else if (i == 7)
                    r << QString::fromLatin1(v.toByteArray().toHex());
                else if (i >= 2 && i <= 5)
                    r << QString::number(v.toDouble(), 'f', 6);
                else if (i == 6)
                    r << v.toString().left(10);
                else
                    r << QStringLiteral("[") + v.toString() + QStringLiteral("]");
            }
            l << r.join(u'|');
        }
        return l;
    }
    QString File(const QString& nome) const { return m_cartella.filePath(nome); }
    // EXPECT is used because an ASSERT cannot return from a function that has a result. If the
    // file does not open, the failure is recorded and the caller gets an empty array.
    QByteArray Leggi(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Replaces whatever the file held. The QFile is flushed and closed when it goes out of scope,
    // so the data is on disk before the caller reads it back.
    void Scrivi(const QString& file, const QByteArray& dati) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dati);
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, DBXML, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// Follows two routes, table to file to table and dataset to file to in-memory table, and compares
// both with the same expected rows.
TEST_P(DBXML, OgniTipoDiValoreTornaUgualeDaTabellaEDaDataSet) {
    ASSERT_NO_FATAL_FAILURE(Crea(QStringLiteral("origine")));
    // The expectation is read back from the source table, not taken from Righe. Anything the
    // engine itself changes on storing is then the same on both sides, and only the trip through
    // XML is measured.
    const QStringList atteso = Contenuto(QStringLiteral("origine"));
    ASSERT_EQ(atteso.size(), 5);
    // The values as stored are what was written: NULL and empty kept apart.
    EXPECT_TRUE(atteso.join(u'\n').contains(QStringLiteral("[D nulli]|<null>|<null>")));
    EXPECT_TRUE(atteso.join(u'\n').contains(QStringLiteral("[C vuoti]|[]|")));

    const QString file = File(QStringLiteral("origine.xml"));
    ASSERT_TRUE(TabellaToXML(QStringLiteral("origine"), file, true));
    ASSERT_TRUE(XMLToTabella(file, QStringLiteral("copia")));
    EXPECT_EQ(Contenuto(QStringLiteral("copia")), atteso);
    // The rows alone cannot prove the column types, because Contenuto prints an integer and a
    // float column alike. The field descriptions are therefore compared too.
    EXPECT_EQ(Descrivi(GetListaCampiTabella(QStringLiteral("copia"))),
              Descrivi(GetListaCampiTabella(QStringLiteral("origine"))));

    // The persisted-recordset layout: the schema, then rows with their values as attributes.
    const QByteArray testo = Leggi(file);
    EXPECT_TRUE(testo.contains("urn:schemas-microsoft-com:rowset"));
    EXPECT_LT(testo.indexOf("<s:Schema"), testo.indexOf("<rs:data"));
    // An empty text keeps its attribute with nothing between the quotes. NULL must look different
    // in the file, or the reader could not tell them apart.
    EXPECT_TRUE(testo.contains("<z:row key1=\"C vuoti\" nota=\"\""));
    EXPECT_TRUE(testo.contains("dt:type=\"bin.hex\""));

    // From an open dataset, and back into an in-memory table.
    TUniQuery* q = UniDB->EseguiQuery(QStringLiteral("select * from origine"), false, QString(), true);
    ASSERT_NE(q, nullptr);
    const QString fileDs = File(QStringLiteral("dataset.xml"));
    EXPECT_TRUE(TabellaToXML(q, fileDs, false));
    // The export leaves the dataset open, so closing it stays with the caller.
    ChiudiQuery(q);
    TUniTable* v = XMLToTabellaVirtuale(fileDs);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->RecordCount(), 5);
    // The in-memory table can be queried by its TableName like a stored one, but only before
    // ChiudiTabellaVirtuale, which has to come last.
    EXPECT_EQ(Contenuto(v->TableName), atteso);
    ChiudiTabellaVirtuale(v);
    EXPECT_EQ(Messaggi(), 0u) << UltimoTesto().toStdString();
}

// A percentage and a plain number can hold the same value, so a matching 22.5 would not show that
// the kind was lost. The test checks the field types first and then the value.
TEST_P(DBXML, PercentualeTornaPercentualeNellaTabellaInMemoria) {
    ASSERT_TRUE(
        CreaTabella(QStringLiteral("perc"), TListaCampiDef{{QStringLiteral("key1"), tcText, 5},
                                                           {QStringLiteral("aliquota"), tcPercent, 0},
                                                           {QStringLiteral("numero"), tcInteger, 0}}));
    Esegui(QStringLiteral("insert into perc (key1, aliquota, numero) values ('a', 22.5, 7)"));
    const QString file = File(QStringLiteral("perc.xml"));
    ASSERT_TRUE(TabellaToXML(QStringLiteral("perc"), file, false));
    TUniTable* v = XMLToTabellaVirtuale(file);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(GetTipoCampo(v->TableName, QStringLiteral("aliquota")), tcPercent);
    EXPECT_EQ(GetTipoCampo(v->TableName, QStringLiteral("numero")), tcInteger);
    EXPECT_DOUBLE_EQ(v->FieldByName(QStringLiteral("aliquota"))->AsFloat(), 22.5);
    ChiudiTabellaVirtuale(v);
}

TEST_P(DBXML, FileEsistenteSenzaEliminaRestaIntatto) {
    ASSERT_NO_FATAL_FAILURE(Crea(QStringLiteral("origine")));
    const QString file = File(QStringLiteral("esistente.xml"));
    // The old content is deliberately not XML, so even a partial rewrite would show in the
    // comparison.
    Scrivi(file, "contenuto di prima");
    EXPECT_FALSE(TabellaToXML(QStringLiteral("origine"), file, false));
    EXPECT_EQ(Leggi(file), QByteArray("contenuto di prima"));
    TUniQuery* q = UniDB->EseguiQuery(QStringLiteral("select * from origine"), false, QString(), true);
    // The dataset overload must refuse an existing file just as the table one does.
    EXPECT_FALSE(TabellaToXML(q, file, false));
    ChiudiQuery(q);
    EXPECT_EQ(Leggi(file), QByteArray("contenuto di prima"));
}

TEST_P(DBXML, FileMalformatoOTroncatoNonScriveNulla) {
    ASSERT_TRUE(CreaTabella(QStringLiteral("molte"), TListaCampiDef{{QStringLiteral("key1"), tcText, 16},
                                                                    {QStringLiteral("importo"), tcFloat, 0},
                                                                    {QStringLiteral("data"), tcDate, 0}}));
    Esegui(QStringLiteral("insert into molte (key1, importo, data) values ('K0', 1.5, '2025-01-01')"));
    // Each pass copies all the rows with one more suffix, doubling them: 1 row becomes 2 to the
    // 11th, 2048. The longest key, K0 followed by 0 to 10, has 14 characters and fits the 16 of
    // the column.
    for (int i = 0; i < 11; ++i)
        Esegui(
            QStringLiteral("insert into molte (key1, importo, data) select key1 || '%1', importo + %1, data "
                           "from molte")
                .arg(i));
    ASSERT_EQ(GetNumeroRecord(QStringLiteral("molte")), 2048);
    const QString buono = File(QStringLiteral("buono.xml"));
    ASSERT_TRUE(TabellaToXML(QStringLiteral("molte"), buono, false));
    const QByteArray testo = Leggi(buono);
    // Finds the first row starting in the second half of the file. Damage placed here comes after
    // many good rows, so a loader that kept what it had already read would be caught.
    const qsizetype meta = testo.indexOf("<z:row", testo.size() / 2);
    ASSERT_GT(meta, 0);

    struct Caso {
        const char* nome;
        QByteArray dati;
    };
    QByteArray tipoIgnoto = testo;
    tipoIgnoto.replace("dt:type=\"date\"", "dt:type=\"uuid\"");
    QByteArray colonnaIgnota = testo;
    // This row and the next three are well-formed XML, so the refusal has to come from checking
    // the content: an unknown column, a decimal comma, a date not in ISO order, and 23 characters
    // for a column of 16.
    colonnaIgnota.insert(meta, "<z:row key1=\"X\" ignota=\"1\"/>");
    QByteArray numero = testo;
    numero.insert(meta, "<z:row key1=\"X\" importo=\"1,5\"/>");
    QByteArray data = testo;
    data.insert(meta, "<z:row key1=\"X\" data=\"31/12/2025\"/>");
    QByteArray lungo = testo;
    lungo.insert(meta, "<z:row key1=\"troppo lungo per sedici\"/>");
    QByteArray nonChiuso = testo;
    // The start tag is legal in itself. The fault appears only when a closing tag for an outer
    // element arrives while this row is still open.
    nonChiuso.insert(meta, "<z:row key1=\"X\">");
    // The first case cuts inside a start tag. The second keeps all 2048 rows and loses only the
    // closing tags, so a loader may not treat the rows as final before it has seen the end of the
    // document.
    const std::vector<Caso> casi{{"troncato", testo.left(meta + 7)},
                                 {"senza fine", testo.left(testo.lastIndexOf("</rs:data>"))},
                                 {"vuoto", QByteArray()},
                                 {"non xml", QByteArray("non è un file xml")},
                                 {"tipo ignoto", tipoIgnoto},
                                 {"colonna ignota", colonnaIgnota},
                                 {"numero con virgola", numero},
                                 {"data non iso", data},
                                 {"testo troppo lungo", lungo},
                                 {"elemento non chiuso", nonChiuso}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        const QString file = File(QStringLiteral("guasto.xml"));
        Scrivi(file, c.dati);
        // The count is taken anew for each case, so every refusal must produce a message of its
        // own. The target name is the same throughout, and a table left by one case would make the
        // check fail.
        const size_t prima = Messaggi();
        EXPECT_FALSE(XMLToTabella(file, QStringLiteral("destinazione")));
        EXPECT_FALSE(UniDB->EsisteTabella(QStringLiteral("destinazione"), false));
        EXPECT_GT(Messaggi(), prima);
        EXPECT_EQ(XMLToTabellaVirtuale(file), nullptr);
    }
    bool tipoNonTrovato = false;
    for (const auto& r : m_ui->Port().Richieste)
        tipoNonTrovato = tipoNonTrovato || r.Richiesta.Testo.contains(QStringLiteral("Tipo non trovato:"));
    EXPECT_TRUE(tipoNonTrovato);
    // The sound file loads whole.
    ASSERT_TRUE(XMLToTabella(buono, QStringLiteral("destinazione")));
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("destinazione")), 2048);
}

TEST_P(DBXML, TabellaEsistenteFileMancanteEInterruzione) {
    ASSERT_NO_FATAL_FAILURE(Crea(QStringLiteral("origine")));
    const QString file = File(QStringLiteral("origine.xml"));
    ASSERT_TRUE(TabellaToXML(QStringLiteral("origine"), file, false));

    EXPECT_FALSE(XMLToTabella(file, QStringLiteral("origine")));
    // The reason is expected on the third line of the message. With fewer lines, value(2) gives an
    // empty string and the comparison fails without reading out of range.
    EXPECT_EQ(UltimoTesto().split(u'\n').value(2).trimmed(), QStringLiteral("Tabella già presente"));
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("origine")), 5);

    EXPECT_FALSE(XMLToTabella(File(QStringLiteral("manca.xml")), QStringLiteral("nuova")));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("File XML non trovato: ")));

    // A stop asked by the progress callback half-way through the rows leaves nothing behind.
    ASSERT_TRUE(CreaTabella(QStringLiteral("tante"), TListaCampiDef{{QStringLiteral("key1"), tcText, 12}}));
    Esegui(QStringLiteral("insert into tante (key1) values ('K')"));
    // Eight doublings give 256 rows, enough for a stop at row 100 to fall well inside the load.
    for (int i = 0; i < 8; ++i)
        Esegui(QStringLiteral("insert into tante (key1) select key1 || '%1' from tante").arg(i));
    const QString fileTante = File(QStringLiteral("tante.xml"));
    ASSERT_TRUE(TabellaToXML(QStringLiteral("tante"), fileTante, false));
    int posizione = 0;
    // The callback returns 0 to go on and -1 to stop. Calls whose description does not start with
    // "Caricamento" are let through, so the stop comes while rows are being loaded.
    EXPECT_FALSE(XMLToTabella(fileTante, QStringLiteral("nuova"), [&](const QString& d, int pos, int) {
        if (!d.startsWith(QStringLiteral("Caricamento"))) return 0;
        posizione = pos;
        return pos >= 100 ? -1 : 0;
    }));
    // Exactly 100 means that the position was reported at that row and that no further loading
    // call followed the -1.
    EXPECT_EQ(posizione, 100);
    EXPECT_FALSE(UniDB->EsisteTabella(QStringLiteral("nuova"), false));
}
