// The one table of record B's fields, proved field by field: every field
// written through the writer's routine lands in its own columns and nowhere
// else, and the import of the program's own file reads it back from there
// as the front page holds it; the table agrees with the front page's
// catalogue. Nothing here touches a database.

#include "LettoreTelematico.h"
#include "RecordProva.h"

#include "filing/CreaTelematico.h"
#include "filing/LibTracciatoRecordB.h"
#include "imports/KRipresaTelematicoRecord.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

namespace {

// A value of its own for the i-th field, as the front page holds it, and
// the bytes the field takes in the record.
struct TValoreProva {
    QString Valore;
    QString Letto;
    QByteArray Scritto;
};

TValoreProva ValoreDiProva(const TCampoRecordB& c, int i) {
    const QString cifre = QString::number(i % 9 + 1).repeated(c.Lunghezza);
    switch (c.Formato) {
    case TFormatoCampoB::Testo: {
        const QString t = (QStringLiteral("T%1").arg(i) + QStringLiteral("ABCDEFGHIJ")).left(c.Lunghezza);
        return {t, t, t.toLatin1()};
    }
    case TFormatoCampoB::Maiuscolo: {
        const QString t = (QStringLiteral("m%1").arg(i) + QStringLiteral("abcdefghij")).left(c.Lunghezza);
        return {t, t.toUpper(), t.toUpper().toLatin1()};
    }
    case TFormatoCampoB::Numero:
        return {cifre, cifre, cifre.toLatin1()};
    case TFormatoCampoB::Casella:
        return {QStringLiteral("X"), QStringLiteral("X"), "1"};
    case TFormatoCampoB::Data: {
        const QString giorno = QString::number(i % 28 + 1).rightJustified(2, u'0');
        const QString data = giorno + QStringLiteral("/0%1/20%2").arg(i % 9 + 1).arg(10 + i % 80);
        return {data, data, QString(data).remove(u'/').toLatin1()};
    }
    }
    return {};
}

class TracciatoRecordB : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_cartella.isValid());
        m_scrittore = std::make_unique<TCreaTelematico>(
            QString(), m_cartella.filePath(QStringLiteral("REC.TEL")), true, STAMPA);
        m_scrittore->PulisciBuffer();
    }
    QByteArray Byte() const { return QByteArray(m_scrittore->BufRec.data(), LUNGHEZZA_RECORD_TELEMATICO); }

    TUiScriptata m_ui{true};
    QTemporaryDir m_cartella;
    std::unique_ptr<TCreaTelematico> m_scrittore;
};

} // namespace

TEST_F(TracciatoRecordB, NessunCampoFuoriDalRecordONeiCampiDiUnAltro) {
    QHash<int, QString> occupate;
    for (const TCampoRecordB& c : TracciatoB::Tutti) {
        SCOPED_TRACE(c.Nome);
        EXPECT_GE(c.Inizio, 2);
        EXPECT_GE(c.Lunghezza, 1);
        EXPECT_LE(c.Inizio + c.Lunghezza - 1, 1897);
        if (c.Formato == TFormatoCampoB::Casella) {
            EXPECT_EQ(c.Lunghezza, 1);
        }
        if (c.Formato == TFormatoCampoB::Data) {
            EXPECT_EQ(c.Lunghezza, 8);
        }
        for (int colonna = c.Inizio; colonna < c.Inizio + c.Lunghezza; ++colonna) {
            EXPECT_FALSE(occupate.contains(colonna))
                << "colonna " << colonna << " anche di " << occupate.value(colonna).toStdString();
            occupate.insert(colonna, QString::fromLatin1(c.Nome));
        }
    }
}

TEST_F(TracciatoRecordB, OgniCampoSiScriveESiLeggeNelleSueColonne) {
    const QByteArray pulito = Byte();
    int i = 0;
    for (const TCampoRecordB& c : TracciatoB::Tutti) {
        SCOPED_TRACE(c.Nome);
        const TValoreProva v = ValoreDiProva(c, i++);
        // Alone in a clean record: its bytes in its columns, the rest as it was.
        m_scrittore->PulisciBuffer();
        m_scrittore->ScrivoCampoB(c, v.Valore);
        QByteArray atteso = pulito;
        atteso.replace(c.Inizio - 1, c.Lunghezza, v.Scritto.leftJustified(c.Lunghezza, ' '));
        EXPECT_EQ(Byte(), atteso);
        // Read back by the import and by the tests' reader.
        EXPECT_EQ(LeggiCampoRecordB(Byte(), c), v.Letto);
        EXPECT_EQ(TRecordLetto{Byte()}.Campo(c), QString::fromLatin1(v.Scritto).leftJustified(c.Lunghezza));
    }

    // All together in one record, each read back unchanged by the others.
    m_scrittore->PulisciBuffer();
    i = 0;
    for (const TCampoRecordB& c : TracciatoB::Tutti)
        m_scrittore->ScrivoCampoB(c, ValoreDiProva(c, i++).Valore);
    const QByteArray record = Byte();
    i = 0;
    for (const TCampoRecordB& c : TracciatoB::Tutti)
        EXPECT_EQ(LeggiCampoRecordB(record, c), ValoreDiProva(c, i++).Letto) << c.Nome;
}

TEST_F(TracciatoRecordB, UnCampoVuotoSiLeggeVuoto) {
    for (const TCampoRecordB& c : TracciatoB::Tutti) {
        SCOPED_TRACE(c.Nome);
        m_scrittore->PulisciBuffer();
        m_scrittore->ScrivoCampoB(c, QString());
        EXPECT_EQ(LeggiCampoRecordB(Byte(), c), QString());
    }
}

TEST_F(TracciatoRecordB, IlFrontespizioDelCatalogoHaLeStessePosizioni) {
    QFile f(QStringLiteral(IVA_DEFINIZIONI_DIR "/catalogo/iva-2025-frontespizio.res.tsv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QHash<QString, QString> codici;
    for (const QByteArray& riga : f.readAll().split('\n')) {
        const QList<QByteArray> celle = riga.trimmed().split('\t');
        if (celle.size() > 8 && celle.at(8).startsWith("B:"))
            codici.insert(QString::fromUtf8(celle.at(0)), QString::fromUtf8(celle.at(8)));
    }
    for (const TCampoRecordB& c : TracciatoB::Frontespizio)
        EXPECT_EQ(codici.take(QString::fromLatin1(c.Nome)), QStringLiteral("B:%1").arg(c.Inizio)) << c.Nome;
    // Every catalogue column with a place in record B is in the table.
    EXPECT_TRUE(codici.isEmpty()) << QStringList(codici.keys()).join(u' ').toStdString();
}
