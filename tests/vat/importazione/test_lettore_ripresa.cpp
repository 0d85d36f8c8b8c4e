// The record reader and the field maps of the filing-file import, without a
// database: lengths, positional fields, slots and continuations, map lines,
// the conversion by format code, and a fuzz run over both readers.

#include "RecordProva.h"

#include "imports/KRipresaTelematico.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

namespace {

QByteArray MappaSpedita() {
    QFile f(QStringLiteral(IVA_DEFINIZIONI_DIR "/iva-2025-record-d.DEF"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST(LettoreRipresa, LunghezzeDelFile) {
    const struct {
        qsizetype Byte;
        bool Valido;
        size_t Record;
    } casi[] = {{0, true, 0}, {1900, true, 1}, {3800, true, 2}, {3801, false, 0}, {1899, false, 0}};
    for (const auto& c : casi) {
        // The vector starts with a leftover element, which shows that the reader replaces what is
        // there, also on refusal: 3801 bytes are refused and leave no record at all. An empty file
        // is valid and holds none.
        std::vector<QByteArray> record{QByteArray("x")};
        EXPECT_EQ(DividiRecordTelematici(QByteArray(c.Byte, ' '), record), c.Valido) << c.Byte;
        EXPECT_EQ(record.size(), c.Record) << c.Byte;
        for (const QByteArray& r : record)
            EXPECT_EQ(r.size(), LUNGHEZZA_RECORD_TELEMATICO);
    }
}

TEST(LettoreRipresa, CampiPosizionali) {
    TRecordProva r('B');
    r.Campo(10, QStringLiteral("00000000"))
        .Campo(20, QStringLiteral(" ROSSI\t "))
        .Campo(30, QStringLiteral("0010"));
    const QByteArray& b = r.Byte();
    // A field of zeros counts as not filled in and reads as empty, while 0010 keeps its zeros.
    // Blanks and tabs are trimmed at both ends.
    EXPECT_EQ(LeggiCampoPosizionale(b, 10, 8), QString());
    EXPECT_EQ(LeggiCampoPosizionale(b, 20, 8), QStringLiteral("ROSSI"));
    EXPECT_EQ(LeggiCampoPosizionale(b, 30, 4), QStringLiteral("0010"));
    EXPECT_EQ(LeggiCampoPosizionale(b, 1, 1), QStringLiteral("B"));
    // Outside the record: nothing, never a read past its end.
    EXPECT_EQ(LeggiCampoPosizionale(b, 0, 5), QString());
    EXPECT_EQ(LeggiCampoPosizionale(b, 1901, 5), QString());
    // Columns 1899 and 1900 hold CR and LF. The length of 50 is cut at the record's end, and
    // trimming what is left gives an empty text.
    EXPECT_EQ(LeggiCampoPosizionale(b, 1899, 50), QStringLiteral(""));
}

TEST(LettoreRipresa, Date) {
    const std::pair<const char*, const char*> casi[] = {
        {"", ""}, {"00000000", ""}, {"1503202", ""}, {"15032025", "15/03/2025"}, {"01011980", "01/01/1980"}};
    for (const auto& [testo, atteso] : casi)
        EXPECT_EQ(FormattaData(QString::fromLatin1(testo)), QString::fromLatin1(atteso)) << testo;
}

TEST(LettoreRipresa, CodiceFiscaleSenzaSpaziEModulo) {
    TRecordProva r('D');
    // The sixteen characters fill columns 2 to 17 with a blank inside, which is dropped as well,
    // leaving fifteen. A module that is not a number reads as 0.
    r.Campo(2, QStringLiteral("RSS MRA80A01H501")).Campo(18, QStringLiteral("00000002"));
    EXPECT_EQ(CodiceFiscaleRecord(r.Byte()), QStringLiteral("RSSMRA80A01H501"));
    EXPECT_EQ(ModuloRecord(r.Byte()), 2);
    r.Campo(18, QStringLiteral("  ab    "));
    EXPECT_EQ(ModuloRecord(r.Byte()), 0);
}

TEST(LettoreRipresa, ContinuazioniUnite) {
    // A value that begins with + under the code of the slot before it continues that value: the
    // plus is dropped and QRS is added to the sixteen characters already read.
    const QByteArray d = RecordD(QStringLiteral("RSSMRA80A01H501U"), 1,
                                 {{QStringLiteral("VF023001"), QStringLiteral("ABCDEFGHIJKLMNOP")},
                                  {QStringLiteral("VF023001"), QStringLiteral("+QRS")},
                                  {QStringLiteral("VE001001"), QStringLiteral("        1234,00")}});
    EXPECT_EQ(CercaCodiceNelRecord(d, QStringLiteral("VF023001")), QStringLiteral("ABCDEFGHIJKLMNOPQRS"));
    EXPECT_EQ(CercaCodiceNelRecord(d, QStringLiteral("VE001001")), QStringLiteral("1234,00"));
    EXPECT_EQ(CercaCodiceNelRecord(d, QStringLiteral("VL001001")), QString());
    // A continuation that the packing carried into the next record of the
    // module is joined as well.
    std::vector<TVoceTelematico> voci;
    // The sixteenth character of this value is a blank. It has to be kept until the parts are
    // joined, since trimming each slot first would give VIAROMA 1.
    AggiungiVociRecord(
        RecordD(QStringLiteral("X"), 1, {{QStringLiteral("VF023001"), QStringLiteral("ROSSI MARIO VIA ")}}),
        voci);
    AggiungiVociRecord(
        RecordD(QStringLiteral("X"), 1, {{QStringLiteral("VF023001"), QStringLiteral("+ROMA 1")}}), voci);
    EXPECT_EQ(ValoriVoci(voci).value(QStringLiteral("VF023001")), QStringLiteral("ROSSI MARIO VIA ROMA 1"));
}

TEST(LettoreRipresa, ElencoDeiRecordC) {
    const std::vector<QByteArray> record{
        RecordD(QStringLiteral("X"), 1, {{QStringLiteral("RF001001"), QStringLiteral("  011100 ")}}, 'C'),
        RecordD(QStringLiteral("X"), 1, {{QStringLiteral("RE001001"), QStringLiteral("692000")}}, 'C'),
        RecordD(QStringLiteral("X"), 1, {{QStringLiteral("RG001001"), QStringLiteral("999999")}}, 'D')};
    // Just the type C records enter the list, one code|value text for each item, in record order.
    // The RG code sits in a D record and so is not found below.
    const QStringList elenco = ElencoCampiRecordC(record);
    EXPECT_EQ(elenco, (QStringList{QStringLiteral("RF001001|011100"), QStringLiteral("RE001001|692000")}));
    EXPECT_EQ(CercaCodiceInElenco(elenco, QStringLiteral("RE001001")), QStringLiteral("692000"));
    EXPECT_EQ(CercaCodiceInElenco(elenco, QStringLiteral("RG001001")), QString());
}

TEST(LettoreRipresa, RigheDellaMappa) {
    const QByteArray testo = "VA001001|38|PI\r\n"
                             "corta\r\n"
                             "VE001001|3x|VP\r\n"
                             "VE002001| 40 |VP|\r\n"
                             "VE003001||VP\r\n"
                             "VE004001|0|VP\r\n";
    const TMappaDef m = LeggiMappaDef(testo, QStringLiteral("prova.def"));
    ASSERT_EQ(m.Righe.size(), 2u);
    EXPECT_EQ(m.Righe[0].Codice, QStringLiteral("VA001001"));
    EXPECT_EQ(m.Righe[0].Colonna, 38);
    EXPECT_EQ(m.Righe[0].Formato, QStringLiteral("PI"));
    EXPECT_EQ(m.Righe[1].Codice, QStringLiteral("VE002001"));
    EXPECT_EQ(m.Righe[1].Colonna, 40);
    EXPECT_EQ(m.Righe[1].Riga, 4);
    EXPECT_EQ(m.Errori,
              (QStringList{QStringLiteral("Errore nella riga con id: VE001001 nfile: prova.def riga: 3"),
                           QStringLiteral("Errore nella riga con id: VE003001 nfile: prova.def riga: 5"),
                           QStringLiteral("Errore nella riga con id: VE004001 nfile: prova.def riga: 6")}));
}

TEST(LettoreRipresa, LaMappaSpeditaSiLeggeTutta) {
    const QByteArray testo = MappaSpedita();
    const TMappaDef m = LeggiMappaDef(testo, MAPPA_RECORD_D_IVA);
    EXPECT_TRUE(m.Errori.isEmpty()) << m.Errori.join(u'\n').toStdString();
    // Short lines are skipped without an error, so an empty error list is not enough. One row for
    // each line end shows that no line was dropped, and it needs the map to finish with a line
    // end.
    EXPECT_EQ(static_cast<qsizetype>(m.Righe.size()), testo.count('\n'));
}

// Amounts go from decimal comma to decimal point and keep their sign; N2 stays text, so 01 keeps
// its zero; a date of zeros becomes empty.
TEST(LettoreRipresa, ConversionePerFormato) {
    const struct {
        const char* Valore;
        const char* Formato;
        const char* Atteso;
    } casi[] = {
        {"1", "CB", "X"},
        {"      1234,50", "VP", "1234.50"},
        {"-12,00", "VN", "-12.00"},
        {"  2716", "NP", "2716"},
        {"15032025", "DT", "15/03/2025"},
        {"00000000", "DT", ""},
        {" ABC DEF ", "AN", "ABC DEF"},
        {"01", "N2", "01"},
        {"RSSMRA80A01H501U", "CF", "RSSMRA80A01H501U"},
        {"", "VP", ""},
    };
    for (const auto& c : casi)
        EXPECT_EQ(ValoreDaFormato(QString::fromLatin1(c.Valore), QString::fromLatin1(c.Formato)),
                  QString::fromLatin1(c.Atteso))
            << c.Valore << " " << c.Formato;
}

// Random bytes, random lengths and mutations of the shipped map: the readers
// answer, never crash, and keep their invariants.
TEST(LettoreRipresa, FuzzLettoreEMappa) {
    // The fixed seed makes every run draw the same data, so a failure can be repeated.
    QRandomGenerator g(20250613);
    const QByteArray mappa = MappaSpedita();
    const auto casuali = [&g](qsizetype n) {
        QByteArray b(n, '\0');
        for (qsizetype i = 0; i < n; ++i)
            b[i] = static_cast<char>(g.bounded(256));
        return b;
    };
    for (int giro = 0; giro < 400; ++giro) {
        // About a third of the rounds get 1, 2 or 3 whole records, because the upper bound is
        // excluded; a free length from 0 to 5999 would hardly ever be a multiple of 1900.
        const qsizetype lunghezza = g.bounded(3) == 0 ? 1900 * g.bounded(1, 4) : g.bounded(6000);
        QByteArray dati = casuali(lunghezza);
        // Half the records look like detail records, with codes in some slots.
        for (qsizetype p = 0; p + 1900 <= dati.size(); p += 1900)
            if (g.bounded(2)) {
                dati[p] = "ABCDZ"[g.bounded(5)];
                // Slot 0 starts at byte 89 and slot 74 ends at byte 1888, ahead of the record end.
                // Eight bytes replace eight, so the length of the data, on which the validity
                // check rests, does not change.
                for (int s = 0; s < 75; s += g.bounded(1, 9))
                    dati.replace(p + 89 + 24 * s, 8,
                                 g.bounded(2) ? QByteArray("VF023001") : QByteArray(8, ' '));
            }
        std::vector<QByteArray> record;
        const bool valido = DividiRecordTelematici(dati, record);
        EXPECT_EQ(valido, dati.size() % 1900 == 0);
        if (valido) {
            EXPECT_EQ(static_cast<qsizetype>(record.size()) * 1900, dati.size());
        }
        // The list is shared by the round's records, so a continuation may join a value from the
        // record before. With 75 slots in a record, it cannot grow beyond the limit checked after
        // the loop.
        std::vector<TVoceTelematico> voci;
        for (const QByteArray& r : record) {
            (void)CodiceFiscaleRecord(r);
            (void)ModuloRecord(r);
            (void)LeggiCampoPosizionale(r, g.bounded(-5, 2000), g.bounded(-5, 100));
            (void)CercaCodiceNelRecord(r, QStringLiteral("VF023001"));
            AggiungiVociRecord(r, voci);
        }
        EXPECT_LE(voci.size(), record.size() * 75);
        (void)ValoriVoci(voci);
        (void)CercaCodiceInElenco(ElencoCampiRecordC(record), QStringLiteral("VF023001"));

        // A map of random bytes, and the shipped map with bytes changed,
        // lines cut and separators added.
        for (const TRigaDef& r : LeggiMappaDef(casuali(g.bounded(3000)), QStringLiteral("x.def")).Righe)
            EXPECT_GE(r.Colonna, 1);
        // The edits pile up on one copy. Each removal takes at most 39 bytes, so twenty of them
        // cannot empty a map longer than 780 bytes, and p stays a valid index.
        QByteArray mutata = mappa;
        for (int k = 0; k < 20; ++k) {
            const qsizetype p = g.bounded(mutata.size());
            switch (g.bounded(3)) {
            case 0:
                mutata[p] = static_cast<char>(g.bounded(256));
                break;
            case 1:
                mutata.insert(p, '|');
                break;
            default:
                mutata.remove(p, g.bounded(1, 40));
                break;
            }
        }
        const TMappaDef m = LeggiMappaDef(mutata, QStringLiteral("mutata.def"));
        for (const TRigaDef& r : m.Righe)
            EXPECT_GE(r.Colonna, 1);
        for (const QString& v : {QStringLiteral("1,5"), QString::fromLatin1(casuali(20))})
            for (const TRigaDef& r : m.Righe)
                (void)ValoreDaFormato(v, r.Formato);
    }
}
