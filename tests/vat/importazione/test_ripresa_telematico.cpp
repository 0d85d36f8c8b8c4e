// The fixed-record road of the filing-file import on both engines: the
// program's own IVA25 file read back into an empty archive, the file's
// length, new and existing taxpayers, modules, the map's lines, and the
// XML road of the IRAP return.

#include "FixtureRipresa.h"
#include "RecordProva.h"

#include "database/LibDB.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "imports/KRipresaTelematico.h"

#include <QDir>
#include <QFile>

namespace {

const QString CF_BIANCHI = QStringLiteral("BNCLRA75B41F205I");

const QStringList ColonneFrontespizio{QStringLiteral("key1"), QStringLiteral("key3"),
                                      QStringLiteral("cognome"), QStringLiteral("nome")};
const QStringList ColonneAnagrafica{QStringLiteral("key1"),       QStringLiteral("cogn_rag_s"),
                                    QStringLiteral("nome"),       QStringLiteral("datanascit"),
                                    QStringLiteral("luogonasci"), QStringLiteral("prov_nasci"),
                                    QStringLiteral("sesso"),      QStringLiteral("part_iva")};

} // namespace

class RipresaTelematico : public RipresaTel {
protected:
    // Two taxpayers of two modules each, with values of every kind the map
    // carries: codes, boxes, amounts, a year, a date and a text longer than
    // one slot.
    void DueContribuenti() {
        Anagrafica(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO"),
                   {{"part_iva", "12345678903"},
                    {"datanascit", "01/01/1980"},
                    {"luogonasci", "ROMA"},
                    {"prov_nasci", "RM"},
                    {"sesso", "M"}});
        Frontespizio(CF_ROSSI, {{"key3", 2}, {"cognome", "ROSSI"}, {"nome", "MARIO"}});
        Modulo(CF_ROSSI, 1,
               {{"q_va", "X"},
                {"va002001", "471100"},
                {"va001002", "X"},
                {"q_ve", "X"},
                {"ve023001_25", 12345.4},
                {"q_vf", "X"},
                {"vf023001", "STUDIO ASSOCIATO ROSSI E BIANCHI DI ROMA"},
                {"q_vl", "X"},
                {"vl001001", 2716.0}});
        Modulo(CF_ROSSI, 2,
               {{"q_va", "X"},
                {"va002001", "620100"},
                {"va013001", "2023"},
                {"va013002", 150.0},
                {"q_vm", "X"},
                {"vm001002", "ABCDEFGHIJKLMNOPQ"},
                {"vm001003", "16/02/2024"}});
        Anagrafica(CF_ALFA, QStringLiteral("ALFA COSTRUZIONI S.R.L."), QString(), {{"part_iva", CF_ALFA}});
        // The file holds the returns in code order and the import numbers
        // new front pages in file order.
        Frontespizio(CF_ALFA, {{"key3", 1}, {"cognome", "ALFA COSTRUZIONI S.R.L."}});
        Modulo(CF_ALFA, 1,
               {{"q_va", "X"},
                {"va002001", "412000"},
                {"q_ve", "X"},
                {"ve023001_25", 100000.0},
                {"q_vl", "X"},
                {"vl001001", 22000.0}});
        Modulo(CF_ALFA, 2,
               {{"q_va", "X"},
                {"va002001", "433900"},
                {"q_ve", "X"},
                {"ve023001_25", 5000.49},
                {"q_vh", "X"},
                {"vh_stampa", "X"},
                {"vh001001", 500.0}});
    }
};

TEST_P(RipresaTelematico, IlFileDelProgrammaRitornaUguale) {
    ASSERT_NO_FATAL_FAILURE(DueContribuenti());
    ASSERT_TRUE(ScriviFile({CF_ROSSI, CF_ALFA}));
    const QStringList colonne = ColonneMappa();
    const QStringList moduli = Righe(90, colonne);
    const QStringList frontespizi = Righe(3, ColonneFrontespizio);
    const QStringList anagrafica = Righe(0, ColonneAnagrafica);
    ASSERT_EQ(moduli.size(), 4);
    ASSERT_EQ(frontespizi.size(), 2);

    for (const int id : {3, 90, 0, 500})
        Svuota(id);
    m_ui->Port().Richieste.clear();
    ASSERT_TRUE(RipresaDaVelmarino(Risultato(), QStringLiteral("IVA"), QString()));

    // The file holds whole euros: amounts an earlier version stored with
    // cents come back rounded half-up (12,345.40 is 12,345; 5,000.49 is 5,000).
    QStringList moduliInEuro = moduli;
    for (QString& r : moduliInEuro)
        r.replace(QStringLiteral("|12345.4|"), QStringLiteral("|12345|"))
            .replace(QStringLiteral("|5000.49|"), QStringLiteral("|5000|"));
    EXPECT_NE(moduliInEuro, moduli);
    EXPECT_EQ(Righe(90, colonne), moduliInEuro);
    EXPECT_EQ(Righe(3, ColonneFrontespizio), frontespizi);
    EXPECT_EQ(Righe(0, ColonneAnagrafica), anagrafica);
    EXPECT_TRUE(MessaggiDiTipo(tmErrore).isEmpty()) << MessaggiDiTipo(tmErrore).join(u'\n').toStdString();
}

TEST_P(RipresaTelematico, LunghezzaErrataNonScriveNulla) {
    const QByteArray b = RecordBIva(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    const QByteArray d = RecordD(CF_ROSSI, 1, {{QStringLiteral("VA002001"), QStringLiteral("471100")}});
    const QString errato = ScriviFileRecord(QStringLiteral("errato.IVA"), {b, d, QByteArray(1, ' ')});
    EXPECT_FALSE(RipresaDaVelmarino(errato, QStringLiteral("IVA"), QString()));
    EXPECT_TRUE(Messaggi().join(u'\n').contains(MSG_LUNGHEZZA_RECORD_ERRATA));
    EXPECT_EQ(MessaggiDiTipo(tmInformazione).size(), 1);
    EXPECT_EQ(ContaRighe(3), 0);
    EXPECT_EQ(ContaRighe(90), 0);
    EXPECT_EQ(ContaRighe(0), 0);
    const QString vuoto = ScriviFileRecord(QStringLiteral("vuoto.IVA"), {});
    EXPECT_FALSE(RipresaDaVelmarino(vuoto, QStringLiteral("IVA"), QString()));
    EXPECT_EQ(ContaRighe(3), 0);

    // The same two records without the extra byte: 3800 bytes, two records.
    const QString giusto = ScriviFileRecord(QStringLiteral("giusto.IVA"), {b, d});
    ASSERT_EQ(QFileInfo(giusto).size(), 3800);
    EXPECT_TRUE(RipresaDaVelmarino(giusto, QStringLiteral("IVA"), QString()));
    EXPECT_EQ(Righe(3, ColonneFrontespizio), QStringList{CF_ROSSI + QStringLiteral("|1|ROSSI|MARIO")});
    EXPECT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("va002001")}),
              QStringList{CF_ROSSI + QStringLiteral("|1|471100")});
}

TEST_P(RipresaTelematico, ContribuenteNuovoEdEsistente) {
    // An existing taxpayer: front page and registry of its own, key3 41.
    Anagrafica(CF_ROSSI, QStringLiteral("ROSSI VECCHIO"), QStringLiteral("MARIO"),
               {{"part_iva", "99999999990"}});
    Frontespizio(CF_ROSSI, {{"key3", 41}, {"cognome", "ROSSI VECCHIO"}, {"nome", "MARIO"}});
    // Blanks inside the codice fiscale of the records are removed (a code of
    // 11 digits, so that the code with its blank fits the 16 columns).
    const QString cfSpazi = CF_ALFA.left(5) + u' ' + CF_ALFA.mid(5);
    TRecordProva b('B');
    b.Testa(cfSpazi, 1)
        .Campo(94, QStringLiteral("BIANCHI").leftJustified(24))
        .Campo(118, QStringLiteral("LAURA").leftJustified(20))
        .Campo(198, QStringLiteral("11111111115"))
        .Campo(335, QStringLiteral("MILANO"))
        .Campo(375, QStringLiteral("MI"))
        .Campo(377, QStringLiteral("01021975"))
        .Campo(385, QStringLiteral("F"))
        .Campo(386, QStringLiteral("00"));
    const QString file = ScriviFileRecord(
        QStringLiteral("due.IVA"),
        {RecordBIva(CF_ROSSI, QStringLiteral("ROSSI NUOVO"), QStringLiteral("MARIO"),
                    QStringLiteral("12345678903")),
         RecordD(CF_ROSSI, 2, {{QStringLiteral("VA002001"), QStringLiteral("471100")}}), b.Byte(),
         RecordD(cfSpazi, 1, {{QStringLiteral("VE023001"), QStringLiteral("      1500,00")}})});
    ASSERT_TRUE(RipresaDaVelmarino(file, QStringLiteral("IVA"), QString()));

    EXPECT_EQ(Righe(3, ColonneFrontespizio),
              (QStringList{CF_ALFA + QStringLiteral("|42|BIANCHI|LAURA"),
                           CF_ROSSI + QStringLiteral("|41|ROSSI VECCHIO|MARIO")}));
    EXPECT_EQ(Righe(0, ColonneAnagrafica),
              (QStringList{CF_ALFA + QStringLiteral("|BIANCHI|LAURA|1975-02-01|MILANO|MI|F|11111111115"),
                           CF_ROSSI + QStringLiteral("|ROSSI VECCHIO|MARIO|||||99999999990")}));
    // Each detail record lands on the module it names.
    EXPECT_EQ(
        Righe(90, {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("va002001"),
                   QStringLiteral("ve023001_25"), QStringLiteral("q_va"), QStringLiteral("q_ve")}),
        (QStringList{CF_ALFA + QStringLiteral("|1||1500||X"), CF_ROSSI + QStringLiteral("|2|471100|0|X|")}));
    // The user is told which front page was made and which was kept.
    const QStringList detti = MessaggiDiTipo(tmInformazione);
    ASSERT_EQ(detti.size(), 1) << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(detti.front().split(QStringLiteral("\r\n")),
              (QStringList{
                  QStringLiteral("File: due.IVA"), QStringLiteral("Importate 2 dichiarazioni:"),
                  CF_ROSSI + QStringLiteral(" ROSSI NUOVO MARIO: frontespizio già presente, lasciato "
                                            "com'era; modulo 2; quadro VA"),
                  CF_ALFA + QStringLiteral(" BIANCHI LAURA: frontespizio creato; modulo 1; quadro VE"),
                  QStringLiteral("Dichiarazioni già presenti in archivio, i cui dati sono stati sostituiti "
                                 "con quelli del file:"),
                  CF_ROSSI + QStringLiteral(" ROSSI NUOVO MARIO")}));
}

TEST_P(RipresaTelematico, RecordSenzaCodiciDellaMappaNonCreaRighe) {
    Frontespizio(CF_ROSSI, {{"key3", 1}, {"cognome", "ROSSI"}, {"nome", "MARIO"}});
    const QString file = ScriviFileRecord(
        QStringLiteral("vs.IVA"),
        {RecordD(CF_ROSSI, 3, {{QStringLiteral("VS001001"), QStringLiteral("22222222226")}})});
    EXPECT_TRUE(RipresaDaVelmarino(file, QStringLiteral("IVA"), QString()));
    EXPECT_EQ(ContaRighe(90), 0);
}

TEST_P(RipresaTelematico, RigaErrataDellaMappaSegnalataESaltata) {
    for (const QString& n : QDir(PrgConf.Dirs.Temp).entryList({QStringLiteral("iva-2025-record-d.*")}))
        ASSERT_TRUE(QFile::remove(PrgConf.Dirs.Temp + n));
    QFile mappa(PrgConf.Dirs.Temp + MAPPA_RECORD_D_IVA);
    ASSERT_TRUE(mappa.open(QIODevice::WriteOnly));
    mappa.write("VA002001|41|AN\r\nVE023001|1O4|VP\r\nVL001001|385|VP\r\nVL002001|9999|VP\r\n");
    mappa.close();
    const QString file = ScriviFileRecord(
        QStringLiteral("mappa.IVA"), {RecordD(CF_ROSSI, 1,
                                              {{QStringLiteral("VA002001"), QStringLiteral("471100")},
                                               {QStringLiteral("VE023001"), QStringLiteral("   9,00")},
                                               {QStringLiteral("VL001001"), QStringLiteral("   7,00")},
                                               {QStringLiteral("VL002001"), QStringLiteral("   5,00")}})});
    ASSERT_TRUE(RipresaDaVelmarino(file, QStringLiteral("IVA"), QString()));
    // A second file: the map's faults are told once.
    ASSERT_TRUE(RipresaDaVelmarino(file, QStringLiteral("IVA"), QString()));
    const QStringList errori = MessaggiDiTipo(tmErrore);
    ASSERT_EQ(errori.size(), 2) << errori.join(u'\n').toStdString();
    EXPECT_EQ(errori[0],
              QStringLiteral("Errore nella riga con id: VE023001 nfile: iva-2025-record-d.def riga: 2"));
    EXPECT_TRUE(errori[1].startsWith(
        QStringLiteral("Errore nella riga con id: VL002001 nfile: iva-2025-record-d.def riga: 4")))
        << errori[1].toStdString();
    // Neither column 1 (the digit before the wrong character) nor any other
    // receives the value of the wrong line.
    EXPECT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("va002001"),
                         QStringLiteral("ve023001_25"), QStringLiteral("vl001001")}),
              QStringList{CF_ROSSI + QStringLiteral("|1|471100|0|7")});
}

TEST_P(RipresaTelematico, ValoreTroppoLungoRifiutaIlFileIntero) {
    const QString file = ScriviFileRecord(
        QStringLiteral("lungo.IVA"),
        {RecordBIva(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
         RecordD(CF_ROSSI, 1, {{QStringLiteral("VA002001"), QStringLiteral("1234567890")}})});
    EXPECT_THROW(RipresaDaVelmarino(file, QStringLiteral("IVA"), QString()), std::exception);
    // One transaction: the front page of the same file is not kept either.
    EXPECT_EQ(ContaRighe(3), 0);
    EXPECT_EQ(ContaRighe(90), 0);
}

TEST_P(RipresaTelematico, FornituraDiUnAltroProgrammaDellaFamiglia) {
    TRecordProva b('B');
    b.Testa(CF_VERDI, 1)
        .Campo(107, QStringLiteral("VERDI").leftJustified(24))
        .Campo(131, QStringLiteral("LUIGI").leftJustified(20))
        .Campo(211, QStringLiteral("11111111115"))
        .Campo(296, QStringLiteral("MILANO"))
        .Campo(336, QStringLiteral("MI"))
        .Campo(338, QStringLiteral("05031960"))
        .Campo(346, QStringLiteral("M"));
    // The activity code: the last of RF, RG, RE that has a value.
    const QString file = ScriviFileRecord(
        QStringLiteral("altro.UPF"),
        {b.Byte(), RecordD(CF_VERDI, 1, {{QStringLiteral("RF001001"), QStringLiteral("011100")}}, 'C'),
         RecordD(CF_VERDI, 2, {{QStringLiteral("RE001001"), QStringLiteral("692000")}}, 'C')});
    ASSERT_TRUE(RipresaDaVelmarino(file, QStringLiteral("upf"), QString()));
    EXPECT_EQ(Righe(3, ColonneFrontespizio), QStringList{CF_VERDI + QStringLiteral("|1|VERDI|LUIGI")});
    EXPECT_EQ(Righe(0, ColonneAnagrafica),
              QStringList{CF_VERDI + QStringLiteral("|VERDI|LUIGI|1960-03-05|MILANO|MI|M|11111111115")});
    EXPECT_EQ(Righe(98, {QStringLiteral("key1"), QStringLiteral("cod_att_")}),
              QStringList{CF_VERDI + QStringLiteral("|692000")});
    // The detail tables of that program are not among this one's: nothing else.
    EXPECT_EQ(ContaRighe(90), 0);
    // A supply the routine does not know reads nothing.
    Svuota(3);
    EXPECT_FALSE(RipresaDaVelmarino(file, QStringLiteral("XYZ"), QString()));
    EXPECT_EQ(ContaRighe(3), 0);
}

TEST_P(RipresaTelematico, CodiciNonValidiRifiutanoIlRecordConIlMotivo) {
    // Each file: a taxpayer whose record B carries a code the masks refuse,
    // then a sound taxpayer. The first is refused with its reason, naming the
    // file and the code; the second is stored.
    struct TCaso {
        const char* Descrizione;
        QString Codice;     // record B's own code
        int Posizione;      // another code of record B, 0 for none
        QString Altro;      // that code
        QString PartitaIva; // record B's partita IVA
        const char* Motivo; // part of the reason told
    };
    const TCaso casi[] = {
        {"risalita di cartelle", QStringLiteral("../../X"), 0, {}, {}, "caratteri non ammessi"},
        {"separatore", QStringLiteral("A/B"), 0, {}, {}, "caratteri non ammessi"},
        {"carattere di controllo", QStringLiteral("RSSMRA80A01H50\x01U"), 0, {}, {}, "caratteri non ammessi"},
        {"cifra di controllo errata", QStringLiteral("RSSMRA80A01H501X"), 0, {}, {}, "Codice fiscale errato"},
        {"lunghezza errata", QStringLiteral("RSSMRA80A01H501"), 0, {}, {}, "lunghezza errata"},
        {"cancelletto con risalita", QStringLiteral("#../../X"), 0, {}, {}, "non valido"},
        {"partita IVA errata",
         QStringLiteral("VRDLGU60C05F205G"),
         0,
         {},
         QStringLiteral("12345678901"),
         "Partita IVA: errata"},
        {"firmatario ostile",
         QStringLiteral("VRDLGU60C05F205G"),
         1431,
         QStringLiteral("../../FIRMA"),
         {},
         "posizione 1431"},
        {"intermediario ostile",
         QStringLiteral("VRDLGU60C05F205G"),
         1724,
         QStringLiteral("..\\X"),
         {},
         "posizione 1724"},
    };
    int n = 0;
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Descrizione);
        Svuota(0);
        Svuota(3);
        Svuota(90);
        m_ui->Port().Richieste.clear();
        TRecordProva b('B');
        b.Testa(c.Codice, 1)
            .Campo(94, QStringLiteral("OSTILE").leftJustified(24))
            .Campo(118, QStringLiteral("NOME").leftJustified(20))
            .Campo(377, QStringLiteral("00000000"))
            .Campo(386, QStringLiteral("00"));
        if (!c.PartitaIva.isEmpty()) b.Campo(198, c.PartitaIva);
        if (c.Posizione > 0) b.Campo(c.Posizione, c.Altro.leftJustified(16));
        const QString nome = QStringLiteral("ostile%1.IVA").arg(++n);
        const QString file = ScriviFileRecord(
            nome, {b.Byte(), RecordD(c.Codice, 1, {{QStringLiteral("VA002001"), QStringLiteral("999999")}}),
                   RecordBIva(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
                   RecordD(CF_ROSSI, 1, {{QStringLiteral("VA002001"), QStringLiteral("471100")}})});
        EXPECT_TRUE(RipresaDaVelmarino(file, QStringLiteral("IVA"), QString()));
        EXPECT_EQ(Righe(3, {QStringLiteral("key1")}), QStringList{CF_ROSSI});
        EXPECT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("va002001")}),
                  QStringList{CF_ROSSI + QStringLiteral("|471100")});
        // No registry card of the hostile taxpayer nor of its other codes.
        EXPECT_EQ(Righe(0, {QStringLiteral("key1")}), QStringList{CF_ROSSI});
        const QString avviso = MessaggiDiTipo(tmAttenzione).join(u'\n');
        EXPECT_TRUE(avviso.contains(nome)) << avviso.toStdString();
        EXPECT_TRUE(avviso.contains(QLatin1String(c.Motivo))) << avviso.toStdString();
        QString leggibile;
        for (const QChar ch : QString(c.Codice).remove(u' '))
            leggibile += ch.isPrint() ? ch : QChar(u'?');
        EXPECT_TRUE(avviso.contains(leggibile)) << avviso.toStdString();
    }
    // A file whose only taxpayer is refused stores nothing at all.
    Svuota(0);
    Svuota(3);
    Svuota(90);
    const QString solo = ScriviFileRecord(
        QStringLiteral("solo.IVA"),
        {RecordBIva(QStringLiteral("../../PWN"), QStringLiteral("PWN"), QStringLiteral("NOME")),
         RecordD(QStringLiteral("../../PWN"), 1, {{QStringLiteral("VA002001"), QStringLiteral("999999")}})});
    EXPECT_FALSE(RipresaDaVelmarino(solo, QStringLiteral("IVA"), QString()));
    EXPECT_EQ(ContaRighe(0), 0);
    EXPECT_EQ(ContaRighe(3), 0);
    EXPECT_EQ(ContaRighe(90), 0);
}

INSTANTIATE_TEST_SUITE_P(Motori, RipresaTelematico, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);
