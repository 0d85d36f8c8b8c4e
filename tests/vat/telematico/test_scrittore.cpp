// The VAT return's filing file on both engines: a byte-exact golden file of
// two returns read back by the engine's independent reader, the columns of
// record B, the counts of record Z, the modules in order after a gap in
// their numbering, returns without registry card or front page left out
// whole, the forcing flag, VX left out for E_Unico, the map without VH, the
// abolished quadro VB never written, and the signatory's block of record B
// from the front page with or without his registry card.

#include "FixtureIvaTel.h"

#include "vat/frontespizio/Frontespizio.h"
#include "vat/telematico/MakeIVA.h"
#include "vat/telematico/TelematicoIva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString Golden = QStringLiteral(IVA_TEST_DATA_DIR "/golden/iva25_due_dichiarazioni.tel");
const QString GoldenQuattro = QStringLiteral(IVA_TEST_DATA_DIR "/golden/iva25_quattro_dichiarazioni.tel");
const QString CF_BIANCHI = QStringLiteral("BNCLCU75B41F205Z");
const QString CF_GAMMA = QStringLiteral("02468135799");

QByteArray Contenuto(const QString& nome) {
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The items of every record D of one return and module, in file order.
std::vector<TItemLetto> Item(const TLettoreTelematico& l, const QString& cf, int modulo) {
    std::vector<TItemLetto> item;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'D' && r.CodiceFiscale().trimmed() == cf && r.Modulo() == modulo)
            for (const TItemLetto& i : r.Item())
                item.push_back(i);
    return item;
}

bool HaCodice(const std::vector<TItemLetto>& item, const QString& prefisso) {
    return std::any_of(item.begin(), item.end(),
                       [&](const TItemLetto& i) { return i.Codice.startsWith(prefisso); });
}

QString Valore(const std::vector<TItemLetto>& item, const QString& codice) {
    QString v;
    for (const TItemLetto& i : item)
        if (i.Codice == codice) v += i.Valore;
    return v;
}

const TRecordLetto* RecordB(const TLettoreTelematico& l, const QString& cf) {
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'B' && r.CodiceFiscale().trimmed() == cf) return &r;
    return nullptr;
}

} // namespace

class Scrittore : public IvaTel {};
INSTANTIATE_TEST_SUITE_P(Motori, Scrittore, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Scrittore, DueDichiarazioniComeIlFileCampione) {
    // The system account that runs the program never reaches the file.
    PrgConf.AppInfo.UserName = QStringLiteral("UTENTESISTEMA");
    DueDichiarazioni();
    ASSERT_TRUE(ScriviFile({CF_ROSSI, CF_ALFA}));
    EXPECT_TRUE(Scartate.isEmpty()) << Scartate.join(u'\n').toStdString();
    const QByteArray scritto = Contenuto(Risultato());
    if (qEnvironmentVariableIsSet("IVA_RIGENERA_CAMPIONI")) {
        QFile g(Golden);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(scritto);
    }
    EXPECT_EQ(scritto, Contenuto(Golden)) << "il file differisce dal campione " << Golden.toStdString();
    EXPECT_FALSE(scritto.toUpper().contains("UTENTESISTEMA"));

    // The independent reader agrees with the layout.
    const TLettoreTelematico l = Leggi();
    QByteArray tipi;
    for (const TRecordLetto& r : l.Record())
        tipi += r.Tipo();
    // A; the company (its code sorts first) with B, module 1 (with VS
    // element 1), module 2 (VS element 2), then the person.
    EXPECT_EQ(tipi, "ABDDBDZ");
    EXPECT_EQ(l.ZRecordB(), 2);
    EXPECT_EQ(l.ZRecordD(), 3);
    std::vector<int> moduli;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'D') moduli.push_back(r.Modulo());
    EXPECT_EQ(moduli, (std::vector<int>{1, 2, 1}));

    // Record A: supply code, sender type and code, free space.
    const TRecordLetto& a = l.Record().front();
    EXPECT_EQ(a.Campo(16, 5), "IVA25");
    EXPECT_EQ(a.Campo(21, 2), "10");
    EXPECT_EQ(a.Campo(23, 16).trimmed(), CF_INTERMEDIARIO);

    // Record B of the person.
    const TRecordLetto* b = RecordB(l, CF_ROSSI);
    ASSERT_NE(b, nullptr);
    struct Colonna {
        int Da, Lung;
        const char* Atteso;
    };
    const Colonna persona[] = {
        {18, 8, "00000001"},
        {26, 3, "001"},
        // The sender's space: blank, never the system account.
        {54, 20, "                    "},
        {74, 16, "09876543217     "},
        {90, 1, "0"},
        {91, 1, "1"},
        {93, 1, "0"},
        {94, 24, "ROSSI                   "},
        {118, 20, "MARIO               "},
        {138, 60, QByteArray(60, ' ').constData()},
        {198, 11, "12345678903"},
        {211, 22, "MARIO.ROSSI@EXAMPLE.IT"},
        {311, 12, "061234567   "},
        {335, 4, "ROMA"},
        {375, 2, "RM"},
        {377, 8, "01011980"},
        {385, 1, "M"},
        {386, 2, "00"},
        {412, 3, "000"},
        {540, 1, "0"},
        {1210, 2, "03"},
        {1447, 2, "00"},
        {1449, 8, "00000000"},
        {1661, 8, "00000000"},
        {1719, 1, "1"},
        {1724, 16, "01234567889     "},
        {1740, 5, "00000"},
        {1745, 1, "1"},
        {1746, 8, "15032025"},
        {1754, 1, "1"},
    };
    for (const Colonna& c : persona)
        EXPECT_EQ(b->Campo(c.Da, c.Lung), QLatin1String(c.Atteso)) << c.Da;

    // Record B of the company, with its signatory and control body.
    b = RecordB(l, CF_ALFA);
    ASSERT_NE(b, nullptr);
    const Colonna societa[] = {
        {94, 44, QByteArray(44, ' ').constData()},
        {138, 23, "ALFA COSTRUZIONI S.R.L."},
        {198, 11, "01234567897"},
        {377, 8, "00000000"},
        {386, 2, "00"},
        {450, 1, "1"},
        {451, 16, "VRDLGU60C05F205G"},
        {467, 1, "1"},
        {468, 1, "0"},
        {1431, 16, "VRDLGU60C05F205G"},
        {1447, 2, "01"},
        {1449, 8, "01022020"},
        {1468, 5, "VERDI"},
        {1492, 5, "LUIGI"},
        {1513, 8, "05031960"},
        {1521, 6, "MILANO"},
        {1745, 1, "2"},
    };
    for (const Colonna& c : societa)
        EXPECT_EQ(b->Campo(c.Da, c.Lung), QLatin1String(c.Atteso)) << c.Da;

    // Detail items: ascending codes in each record, amounts in whole euros,
    // long texts continued, module 1 with VD, VS element 1 and VX.
    for (const TRecordLetto& r : l.Record()) {
        if (r.Tipo() != 'D') continue;
        EXPECT_EQ(r.Campo(54, 20), QString(20, u' '));
        EXPECT_EQ(r.Campo(74, 16).trimmed(), CF_PRODUTTORE);
        const std::vector<TItemLetto> item = r.Item();
        EXPECT_TRUE(std::is_sorted(item.begin(), item.end(), [](const TItemLetto& x, const TItemLetto& y) {
            return x.Codice < y.Codice;
        }));
    }
    const auto rossi = Item(l, CF_ROSSI, 1);
    EXPECT_EQ(Valore(rossi, "VA002001"), "471100          ");
    // Stored with cents by an earlier version (12,345.40): whole euros,
    // right-aligned, without decimals.
    EXPECT_EQ(Valore(rossi, "VE023001"), "           12345");
    EXPECT_EQ(Valore(rossi, "VD001001"), "ABCDEFGHIJKLMNOP+QRSTUVWXYZ01234+56789ABCD      ");
    EXPECT_TRUE(HaCodice(rossi, "VX001001"));
    // Without vh_stampa the module goes through the map without VH.
    EXPECT_FALSE(HaCodice(rossi, "VH"));
    const auto alfa1 = Item(l, CF_ALFA, 1);
    const auto alfa2 = Item(l, CF_ALFA, 2);
    EXPECT_TRUE(HaCodice(alfa1, "VS001001"));
    EXPECT_TRUE(HaCodice(alfa1, "VX002001"));
    EXPECT_FALSE(HaCodice(alfa1, "VK"));
    EXPECT_EQ(Valore(alfa2, "VS001001").trimmed(), "33333333335");
    EXPECT_TRUE(HaCodice(alfa2, "VH001001"));
    EXPECT_EQ(Valore(alfa2, "VK001001").trimmed(), "11111111115");
    EXPECT_EQ(Valore(alfa2, "VK001003").trimmed(), "CAPOGRUPPO S.P.A+.");
    EXPECT_FALSE(HaCodice(alfa2, "VX"));
    EXPECT_FALSE(HaCodice(alfa2, "VD"));
    // 5,000.49 stored: 5,000 (below one half).
    EXPECT_EQ(Valore(alfa2, "VE023001").trimmed(), "5000");
    // No item of the file is an amount with decimals.
    static const QRegularExpression conDecimali(QStringLiteral("^\\s*-?[0-9]+,[0-9]+$"));
    for (const TRecordLetto& r : l.Record()) {
        if (r.Tipo() != 'D') continue;
        for (const TItemLetto& i : r.Item()) {
            EXPECT_FALSE(conDecimali.match(i.Valore).hasMatch())
                << i.Codice.toStdString() << " " << i.Valore.toStdString();
        }
    }
}

// Four returns in one supply, each kind of column the maps read: the two of
// the first golden file; a person in credit (VL, VX credit, a payment date,
// boxes, a year, codes checked before filing, half-euro amounts); a company
// with three modules in debit, a name with an accented letter and a text
// long enough to continue. The file must stay the same byte for byte
// whatever way the writer reads and formats the rows.
TEST_P(Scrittore, QuattroDichiarazioniComeIlFileCampione) {
    DueDichiarazioni();
    Anagrafica(CF_BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("LUCIA"),
               {{"sesso", "F"},
                {"datanascit", "01/02/1975"},
                {"luogonasci", "MILANO"},
                {"prov_nasci", "MI"},
                {"part_iva", "13579246805"},
                {"telefono", "02/7654321"}});
    Frontespizio(CF_BIANCHI, {{"cognome", "BIANCHI"},
                              {"nome", "LUCIA"},
                              {"key4", CF_INTERMEDIARIO},
                              {"key5", "28/02/2025"},
                              {"key6", "1"},
                              {"key20", "X"}});
    Modulo(CF_BIANCHI, 1,
           {{"quadricomp", "VA VE VF VL VM VX"},
            {"va001001", "13579246805"},
            {"va001002", "X"},
            {"va002001", "960201"},
            {"va007001", CF_VERDI},
            {"va013001", "2019"},
            {"va012001", "3"},
            {"ve001001", 1000.5},
            {"ve001002", 220.11},
            {"ve023001_25", 1000.5},
            {"vf001001", 5000.0},
            {"vf001002", 1100.0},
            {"vl001001", 220.0},
            {"vl002001", 1100.0},
            {"l8credito", 880.5},
            {"vl033001", 1500.49},
            {"vm001001", "11111111115"},
            {"vm001002", "ACCONTO DICEMBRE"},
            {"vm001003", "16/12/2024"}});
    Vx(CF_BIANCHI, {{"x2", 1500.0}, {"x4_3", "5"}});

    Anagrafica(CF_GAMMA, QStringLiteral("GAMMA SOCIETÀ COOPERATIVA"), QString(),
               {{"part_iva", CF_GAMMA}, {"email", "gamma@example.it"}});
    Frontespizio(CF_GAMMA, {{"cognome", "GAMMA SOCIETÀ COOPERATIVA"},
                            {"cfrapprleg", CF_VERDI},
                            {"codcarica", 1},
                            {"datacarica", "10/10/2010"},
                            {"key4", CF_INTERMEDIARIO},
                            {"key5", "01/04/2025"},
                            {"key6", "2"},
                            {"key20", "X"}});
    for (int m = 1; m <= 3; ++m)
        Modulo(CF_GAMMA, m,
               {{"quadricomp", "VA VE VF VL"},
                {"va002001", m == 2 ? "433900" : "412000"},
                {"va003001", m == 3 ? "X" : ""},
                {"va007001", m == 1 ? CF_ROSSI : QString()},
                {"ve001001", 10000.0 * m + 0.5},
                {"ve001002", 2200.0 * m},
                {"ve023001_25", 12345678.49 + m},
                {"vf001001", 300.25 * m},
                {"vl001001", 2200.0 * m},
                {"l8debito", 1000.0 * m + 0.51},
                {"vl032001", 990.0 * m}});
    Vd(CF_GAMMA, {{"vd01_1", "ATTIVITÀ DI COSTRUZIONE E MANUTENZIONE"}, {"tot1", 12.5}});
    Vx(CF_GAMMA, {{"x1_1", 3000.0}});

    // Return by return, and with the supply's returns read a block at a time.
    const QStringList codici{CF_ROSSI, CF_ALFA, CF_BIANCHI, CF_GAMMA};
    for (const QStringList& elenco : {QStringList(), codici}) {
        SCOPED_TRACE(elenco.isEmpty() ? "una dichiarazione alla volta" : "per blocchi");
        ASSERT_TRUE(ScriviFile(codici, {}, false, elenco));
        EXPECT_TRUE(Scartate.isEmpty()) << Scartate.join(u'\n').toStdString();
        const QByteArray scritto = Contenuto(Risultato());
        if (elenco.isEmpty() && qEnvironmentVariableIsSet("IVA_RIGENERA_CAMPIONI")) {
            QFile g(GoldenQuattro);
            ASSERT_TRUE(g.open(QIODevice::WriteOnly));
            g.write(scritto);
        }
        EXPECT_EQ(scritto, Contenuto(GoldenQuattro))
            << "il file differisce dal campione " << GoldenQuattro.toStdString();
    }

    const TLettoreTelematico l = Leggi();
    EXPECT_EQ(l.ZRecordB(), 4);
    EXPECT_EQ(l.ZRecordD(), l.Conta('D'));
    std::vector<int> moduli;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'D' && r.CodiceFiscale().trimmed() == CF_GAMMA) moduli.push_back(r.Modulo());
    EXPECT_EQ(moduli, (std::vector<int>{1, 2, 3}));
    const auto bianchi = Item(l, CF_BIANCHI, 1);
    EXPECT_EQ(Valore(bianchi, "VL004001").trimmed(), "881");
    EXPECT_EQ(Valore(bianchi, "VL033001").trimmed(), "1500");
    EXPECT_EQ(Valore(bianchi, "VM001003").trimmed(), "16122024");
    EXPECT_TRUE(HaCodice(bianchi, "VX002001"));
    EXPECT_EQ(Valore(Item(l, CF_GAMMA, 3), "VL003001").trimmed(), "3001");
}

// The supply's returns read ahead give the file read return by return,
// whatever order the list has and whatever codes it holds besides; a row
// changed through the database layer after its block was read goes into the
// file as it now stands.
TEST_P(Scrittore, LeDichiarazioniLetteInAnticipoSonoQuelleDelDatabase) {
    DueDichiarazioni();
    const QStringList codici{CF_ROSSI, CF_ALFA};
    ASSERT_TRUE(ScriviFile(codici));
    const QByteArray unaAllaVolta = Contenuto(Risultato());
    ASSERT_FALSE(unaAllaVolta.isEmpty());
    ASSERT_TRUE(ScriviFile(codici, {}, false, {CF_ALFA, "NESSUNA0000", "CF CON SPAZI", CF_ROSSI.toLower()}));
    EXPECT_EQ(Contenuto(Risultato()), unaAllaVolta);

    TMakeIVA w(Risultato(), FileRecord(), true, TELEMATICO);
    MakeIVA = &w;
    w.ChiaviFornitura(codici);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    Corrente(CF_ROSSI);
    EXPECT_EQ(GeneraTelematicoIVA(CF_ROSSI, false, false), 0);
    UniDB->EseguiPreparata(QStringLiteral("update ") + GetNomeTabellaRes(90, 0) +
                               QStringLiteral(" set vl001001 = ? where key1 = ? and key2 = ?"),
                           {4321.0, CF_ALFA, 1});
    Corrente(CF_ALFA);
    EXPECT_EQ(GeneraTelematicoIVA(CF_ALFA, false, false), 0);
    MakeIVA = nullptr;
    ASSERT_TRUE(w.Dealloca(true));
    const TLettoreTelematico l = Leggi();
    EXPECT_EQ(Valore(Item(l, CF_ALFA, 1), "VL001001").trimmed(), "4321");
    EXPECT_EQ(l.ZRecordB(), 2);
}

TEST_P(Scrittore, UnBucoNeiModuliNonPerdeModuli) {
    Anagrafica(CF_ROSSI, "ROSSI", "MARIO");
    Frontespizio(CF_ROSSI);
    Modulo(CF_ROSSI, 1, {{"va002001", "471100"}});
    Modulo(CF_ROSSI, 3, {{"va002001", "561010"}});
    Vx(CF_ROSSI, {{"x1_1", 10.0}});
    ASSERT_TRUE(ScriviFile({CF_ROSSI}));
    const TLettoreTelematico l = Leggi();
    EXPECT_EQ(Valore(Item(l, CF_ROSSI, 1), "VA002001").trimmed(), "471100");
    EXPECT_EQ(Valore(Item(l, CF_ROSSI, 2), "VA002001").trimmed(), "561010");
    EXPECT_TRUE(HaCodice(Item(l, CF_ROSSI, 1), "VX001001"));
    EXPECT_EQ(l.ZRecordD(), 2);
}

// The modules of a block of returns come in key2 order whatever order they
// were stored in, as each return read on its own has them.
TEST_P(Scrittore, IModuliLettiPerBlocchiSeguonoKey2ComeLettiUnoAllaVolta) {
    for (const QString& cf : {CF_ROSSI, CF_ALFA}) {
        if (cf == CF_ROSSI)
            Anagrafica(cf, "ROSSI", "MARIO");
        else
            Anagrafica(cf, "ALFA SRL", QString());
        Frontespizio(cf);
        Vx(cf, {{"x1_1", 10.0}});
    }
    // Stored last module first, and a return with a gap in its numbering.
    Modulo(CF_ROSSI, 3, {{"va002001", "561010"}, {"ve001001", 300.0}});
    Modulo(CF_ROSSI, 1, {{"va002001", "471100"}, {"ve001001", 100.0}});
    Modulo(CF_ROSSI, 2, {{"va002001", "433900"}, {"ve001001", 200.0}});
    Modulo(CF_ALFA, 7, {{"va002001", "412000"}, {"ve001001", 20.0}});
    Modulo(CF_ALFA, 4, {{"va002001", "412000"}, {"ve001001", 10.0}});
    const QStringList codici{CF_ROSSI, CF_ALFA};
    ASSERT_TRUE(ScriviFile(codici));
    const QByteArray unaAllaVolta = Contenuto(Risultato());
    ASSERT_FALSE(unaAllaVolta.isEmpty());
    ASSERT_TRUE(ScriviFile(codici, {}, false, codici));
    EXPECT_EQ(Contenuto(Risultato()), unaAllaVolta);
    const TLettoreTelematico l = Leggi();
    for (int m = 1; m <= 3; ++m)
        EXPECT_EQ(Valore(Item(l, CF_ROSSI, m), "VE001001").trimmed(), QString::number(100 * m)) << m;
    EXPECT_EQ(Valore(Item(l, CF_ALFA, 1), "VE001001").trimmed(), "10");
    EXPECT_EQ(Valore(Item(l, CF_ALFA, 2), "VE001001").trimmed(), "20");
    EXPECT_EQ(l.ZRecordD(), 5);
}

TEST_P(Scrittore, SenzaAnagraficaOFrontespizioLaDichiarazioneRestaFuori) {
    // One complete return, one without registry card, one without front page.
    Anagrafica(CF_ROSSI, "ROSSI", "MARIO");
    Frontespizio(CF_ROSSI);
    Modulo(CF_ROSSI, 1, {{"va002001", "471100"}});
    Frontespizio(CF_ALFA);
    Modulo(CF_ALFA, 1, {{"va002001", "412000"}});
    Anagrafica(CF_VERDI, "VERDI", "LUIGI");
    Modulo(CF_VERDI, 1, {{"va002001", "433900"}});
    ASSERT_TRUE(ScriviFile({CF_ROSSI, CF_ALFA, CF_VERDI}));
    EXPECT_EQ(Scartate, (QStringList{CF_ALFA + ": manca la scheda in Anagrafica Unica",
                                     CF_VERDI + ": manca il frontespizio"}));
    const TLettoreTelematico l = Leggi();
    for (const TRecordLetto& r : l.Record()) {
        if (r.Tipo() == 'B' || r.Tipo() == 'D') {
            EXPECT_EQ(r.CodiceFiscale().trimmed(), CF_ROSSI);
        }
    }
    EXPECT_EQ(l.ZRecordB(), 1);
    EXPECT_EQ(l.ZRecordD(), 1);

    // The run tells the user which returns it left out.
    m_ui->Port().Richieste.clear();
    MostraDichiarazioniScartate(Scartate);
    ASSERT_EQ(m_ui->Port().Richieste.size(), 1u);
    const QString t = m_ui->Port().Richieste[0].Richiesta.Testo;
    EXPECT_TRUE(t.contains("Dichiarazioni non inserite nel file telematico:"));
    EXPECT_TRUE(t.contains(CF_ALFA + ": manca la scheda in Anagrafica Unica"));
}

TEST_P(Scrittore, ForzaturaEUnicoEQuadroVBAbolito) {
    Anagrafica(CF_ROSSI, "ROSSI", "MARIO");
    Anagrafica(QStringLiteral("OPFNZR01"), "BANCA OPERATRICE", QString(), {{"cf_estero", "FR123"}});
    Frontespizio(CF_ROSSI);
    // The stored VB operators of an older year stay in the row only.
    Modulo(CF_ROSSI, 1, {{"va002001", "471100"}, {"va020001", "OPFNZR01"}});
    Vx(CF_ROSSI, {{"x1_1", 10.0}});
    Vd(CF_ROSSI, {{"tot1", 5.0}});
    ASSERT_TRUE(ScriviFile({CF_ROSSI}, {CF_ROSSI}, true));
    const TLettoreTelematico l = Leggi();
    const TRecordLetto* b = RecordB(l, CF_ROSSI);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Campo(90, 1), "1");
    EXPECT_EQ(b->Campo(540, 1), "0");
    const auto item = Item(l, CF_ROSSI, 1);
    EXPECT_FALSE(HaCodice(item, "VX"));
    EXPECT_TRUE(HaCodice(item, "VD041001"));
    EXPECT_FALSE(HaCodice(item, "VB"));
}

// Work files an earlier run left in the temporary folder never reach the
// filing file: it is the golden file to the byte. Each return's own are
// cleared, and the run writes none in their place.
TEST_P(Scrittore, IFileDiLavoroDiUnaCorsaPrecedenteNonArrivanoAlFile) {
    DueDichiarazioni();
    for (const QString& nome : {CF_ROSSI + ".D", CF_ALFA + ".D", QStringLiteral("CICUS.FIL")}) {
        QFile f(PrgConf.Dirs.Temp + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("001|VA002001          987654|\r\n002|VE023001           55555|\r\n");
    }
    ASSERT_TRUE(ScriviFile({CF_ROSSI, CF_ALFA}));
    EXPECT_EQ(Contenuto(Risultato()), Contenuto(Golden));
    for (const QString& cf : {CF_ROSSI, CF_ALFA})
        for (const char* tipo : {".B", ".D"})
            EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.Temp + cf + tipo)) << cf.toStdString() << tipo;
}

TEST_P(Scrittore, IFileDiLavoroPortanoLaChiaveDellaDichiarazione) {
    // A further return of the same taxpayer: key1 "code_2".
    const QString chiave = CF_ALFA + "_2";
    Anagrafica(CF_ALFA, "ALFA S.R.L.", QString());
    Frontespizio(chiave);
    Modulo(chiave, 1, {{"va002001", "471100"}});
    TMakeIVA w(Risultato(), FileRecord(), true, STAMPA);
    MakeIVA = &w;
    PrgConf.CurrDich.CodFiscReale = CF_ALFA;
    PrgConf.CurrDich.CodFiscEsteso = chiave;
    for (int volta = 0; volta < 2; ++volta)
        EXPECT_EQ(GeneraTelematicoIVA(chiave, false, false), 0);
    MakeIVA = nullptr;
    EXPECT_TRUE(w.Dealloca(true));
    EXPECT_TRUE(w.Scartate.isEmpty()) << w.Scartate.join(u'\n').toStdString();
    const QByteArray b = Contenuto(PrgConf.Dirs.Temp + chiave + ".B");
    ASSERT_EQ(b.size(), 1900);
    EXPECT_EQ(b.mid(137, 11), "ALFA S.R.L.");
    // Written twice, listed once.
    const QStringList righe = RigheFileLavoro(PrgConf.Dirs.Temp + chiave + ".D");
    EXPECT_EQ(righe.filter("VA002001").size(), 1) << righe.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Risultato()));
}

TEST_P(Scrittore, IlSottoscrittoreDalFrontespizioConOSenzaScheda) {
    // A signatory with a registry card of his own; the other codes have none.
    Anagrafica(
        CF_VERDI, "VERDI", "LUIGI",
        {{"datanascit", "05/03/1960"}, {"luogonasci", "MILANO"}, {"prov_nasci", "MI"}, {"sesso", "M"}});
    const QString neri = QStringLiteral("NREGNN70M12L219I");
    const QString gialli = QStringLiteral("GLLFNC85T50A944F");
    // The signatory's block (1431-1565) as the file must hold it: codice
    // fiscale, role, date of the role, declaring company, then surname,
    // name, sex, birth date, place and province, foreign-state code.
    struct TBlocco {
        QString Codice, Carica, Data, Societa, Cognome, Nome, Sesso, Nascita, Luogo, Prov;
    };
    const TBlocco vuoto{"", "00", "00000000", "00000000000", "", "", "", "00000000", "", ""};
    struct TCaso {
        const char* Nome;
        QString Contribuente;
        QString Cognome, NomeContribuente; // the taxpayer's card (no name: not a person)
        TValori Frontespizio;
        TBlocco Atteso;
        QString Avviso; // empty: the return is complete
    };
    const std::vector<TCaso> casi = {
        {"società, sottoscrittore con scheda",
         CF_ALFA,
         "ALFA S.R.L.",
         "",
         {{"cfrapprleg", CF_VERDI}, {"codcarica", 1}, {"datacarica", "01/02/2020"}},
         {CF_VERDI, "01", "01022020", "00000000000", "VERDI", "LUIGI", "M", "05031960", "MILANO", "MI"},
         ""},
        {"società, sottoscrittore senza scheda",
         "11111111115",
         "BETA S.P.A.",
         "",
         {{"cfrapprleg", neri}, {"codcarica", 9}, {"datacarica", "15/06/2021"}, {"cfsocdich", "07654321095"}},
         {neri, "09", "15062021", "07654321095", "", "", "", "00000000", "", ""},
         ""},
        {"società senza sottoscrittore",
         "33333333335",
         "GAMMA S.N.C.",
         "",
         {},
         vuoto,
         MSG_MANCA_SOTTOSCRITTORE},
        {"società, codice senza carica",
         "44444444440",
         "DELTA S.R.L.",
         "",
         {{"cfrapprleg", CF_VERDI}},
         {CF_VERDI, "00", "00000000", "00000000000", "VERDI", "LUIGI", "M", "05031960", "MILANO", "MI"},
         MSG_MANCA_CODICE_CARICA},
        {"persona che firma per sé", CF_ROSSI, "ROSSI", "MARIO", {}, vuoto, ""},
        {"persona, carica senza codice",
         gialli,
         "GIALLI",
         "FRANCESCA",
         {{"codcarica", 7}},
         {"", "07", "00000000", "00000000000", "", "", "", "00000000", "", ""},
         MSG_MANCA_CF_SOTTOSCRITTORE},
    };
    QStringList codici;
    QStringList avvisi;
    for (const TCaso& c : casi) {
        Anagrafica(c.Contribuente, c.Cognome, c.NomeContribuente);
        Frontespizio(c.Contribuente, c.Frontespizio);
        codici << c.Contribuente;
        if (!c.Avviso.isEmpty()) avvisi << c.Contribuente + ": " + c.Avviso;
    }
    ASSERT_TRUE(ScriviFile(codici));
    EXPECT_TRUE(Scartate.isEmpty()) << Scartate.join(u'\n').toStdString();
    // Every return is in the file; the incomplete ones are named, in order.
    EXPECT_EQ(Avvisi, avvisi);

    const TLettoreTelematico l = Leggi();
    ASSERT_TRUE(l.Errori().isEmpty()) << l.Errori().join(u'\n').toStdString();
    const auto a = [](const QString& testo, int lung) { return testo.leftJustified(lung, u' '); };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        const TRecordLetto* b = RecordB(l, c.Contribuente);
        ASSERT_NE(b, nullptr);
        const TBlocco& e = c.Atteso;
        EXPECT_EQ(b->Campo(TracciatoB::CodiceFirmatario), a(e.Codice, 16));
        EXPECT_EQ(b->Campo(TracciatoB::CaricaFirmatario), e.Carica);
        EXPECT_EQ(b->Campo(1449, 8), e.Data);
        EXPECT_EQ(b->Campo(1457, 11), e.Societa);
        EXPECT_EQ(b->Campo(TracciatoB::CognomeFirmatario), a(e.Cognome, 24));
        EXPECT_EQ(b->Campo(TracciatoB::NomeFirmatario), a(e.Nome, 20));
        EXPECT_EQ(b->Campo(TracciatoB::SessoFirmatario), a(e.Sesso, 1));
        EXPECT_EQ(b->Campo(TracciatoB::DataNascitaFirmatario), e.Nascita);
        EXPECT_EQ(b->Campo(TracciatoB::ComuneNascitaFirmatario), a(e.Luogo, 40));
        EXPECT_EQ(b->Campo(TracciatoB::ProvinciaNascitaFirmatario), a(e.Prov, 2));
        EXPECT_EQ(b->Campo(TracciatoB::StatoEsteroFirmatario), "000");
        // The columns around the block keep their own content.
        EXPECT_EQ(b->Campo(1212, 219), QString(219, u' '));
        EXPECT_EQ(b->Campo(1566, 95), QString(95, u' '));
        EXPECT_EQ(b->Campo(1661, 8), "00000000");
        EXPECT_EQ(b->Campo(TracciatoB::NumeroAlboCaf), "00000");
        // The taxpayer's own name stays the taxpayer's.
        if (c.NomeContribuente.isEmpty())
            EXPECT_EQ(b->Campo(TracciatoB::Denominazione), a(c.Cognome, 60));
        else
            EXPECT_EQ(b->Campo(TracciatoB::Cognome), a(c.Cognome, 24));
    }
}

// Every codice fiscale and partita IVA the return files is checked before
// its first record is written: a return with one that fails its check is
// left out whole, the field and the code named, and the supply goes on with
// the others, written as they would be alone.
TEST_P(Scrittore, UnCodiceCheNonPassaIlControlloLasciaFuoriLaSolaDichiarazione) {
    DueDichiarazioni();
    ASSERT_TRUE(ScriviFile({CF_ROSSI}));
    const QByteArray soloRossi = Contenuto(Risultato());
    ASSERT_FALSE(soloRossi.isEmpty());

    const QString cfErrato = QStringLiteral("VRDLGU60C05F205K");
    const QString cf = QStringLiteral("Codice fiscale non valido (");
    const QString pi = QStringLiteral("Partita IVA non valida (");
    const auto nelModulo = [](const QString& cosa, const char* dove, const QString& codice) {
        return cosa + "modulo 1, " + dove + "): " + codice + "; " + cosa + "modulo 2, " + dove +
               "): " + codice;
    };
    struct TCaso {
        int IdRes; // 3 front page, 90 modules, 0 registry
        const char* Colonna;
        QString Errato;
        QVariant Originale;
        QString Atteso; // what the list of returns left out says of the company
    };
    const std::vector<TCaso> casi = {
        {3, "cfrapprleg", cfErrato, CF_VERDI, cf + "codice fiscale del sottoscrittore): " + cfErrato},
        {3, "cfsocdich", "07654321096", QVariant(),
         cf + "codice fiscale della società dichiarante): 07654321096"},
        {3, "key4", "01234567890", CF_INTERMEDIARIO, cf + "codice fiscale dell'intermediario): 01234567890"},
        {3, "cfrespcaf", "RSSMRA80A01H501X", QVariant(),
         cf + "codice fiscale del responsabile del CAF): RSSMRA80A01H501X"},
        {3, "cfcaf", "12345678901", QVariant(), pi + "partita IVA del CAF): 12345678901"},
        {3, "cfprofess", "rssmra80a01h501a", QVariant(),
         cf + "codice fiscale del professionista): RSSMRA80A01H501A"},
        {3, "revcf1", cfErrato, CF_VERDI,
         cf + "codice fiscale del primo componente dell'organo di controllo): " + cfErrato},
        {3, "revcf2", cfErrato, QVariant(),
         cf + "codice fiscale del secondo componente dell'organo di controllo): " + cfErrato},
        {3, "revcf3", cfErrato, QVariant(),
         cf + "codice fiscale del terzo componente dell'organo di controllo): " + cfErrato},
        {3, "revcf4", cfErrato, QVariant(),
         cf + "codice fiscale del quarto componente dell'organo di controllo): " + cfErrato},
        {3, "revcf5", cfErrato, QVariant(),
         cf + "codice fiscale del quinto componente dell'organo di controllo): " + cfErrato},
        {0, "part_iva", "01234567891", CF_ALFA, pi + "partita IVA del contribuente): 01234567891"},
        // Both modules of the company carry the item: each is named.
        {90, "va007001", cfErrato, QVariant(), nelModulo(cf, "rigo VA7, colonna 1 - VA007001", cfErrato)},
        {90, "va001001", "01234567891", QVariant(),
         nelModulo(pi, "rigo VA1, colonna 1 - VA001001", "01234567891")},
        {90, "vg001002", "01234567891", QVariant(),
         nelModulo(pi, "rigo VG1, colonna 2 - VG001002", "01234567891")},
    };
    const auto cambia = [](const TCaso& c, const QVariant& valore) {
        return UpdateValoreCampo(GetNomeTabellaRes(c.IdRes, 0), QStringLiteral("key1"), CF_ALFA,
                                 {QLatin1String(c.Colonna)}, {valore});
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Colonna);
        ASSERT_TRUE(cambia(c, c.Errato));
        ASSERT_TRUE(ScriviFile({CF_ALFA, CF_ROSSI}));
        EXPECT_EQ(Scartate, QStringList{CF_ALFA + ": " + c.Atteso});
        // Not a byte of the company: the file is the person's alone.
        EXPECT_EQ(Contenuto(Risultato()), soloRossi);
        // No message box stopped the run.
        EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join(u'\n').toStdString();
        ASSERT_TRUE(cambia(c, c.Originale));
    }

    // Two codes wrong at once are named together; the taxpayer's own code
    // is checked too.
    ASSERT_TRUE(cambia(casi[0], cfErrato));
    ASSERT_TRUE(cambia(casi[4], QStringLiteral("12345678901")));
    const QString bianchi = QStringLiteral("BNCLCU75B41F205X");
    Anagrafica(bianchi, QStringLiteral("BIANCHI"), QStringLiteral("LUCIA"));
    Frontespizio(bianchi, {{"cognome", "BIANCHI"}, {"key4", CF_INTERMEDIARIO}});
    Modulo(bianchi, 1, {{"va002001", "960201"}});
    ASSERT_TRUE(ScriviFile({CF_ALFA, bianchi, CF_ROSSI}));
    EXPECT_EQ(Scartate, (QStringList{CF_ALFA + ": " + casi[0].Atteso + "; " + casi[4].Atteso,
                                     bianchi + ": " + cf + "codice fiscale del contribuente): " + bianchi}));
    EXPECT_EQ(Contenuto(Risultato()), soloRossi);

    // The software producer's code goes into every record: no return can go.
    PrgConf.Copyright.CodFiscProduttore = QStringLiteral("09876543210");
    ScriviFile({CF_ROSSI});
    EXPECT_EQ(Scartate,
              QStringList{CF_ROSSI + ": " + cf + "codice fiscale del produttore del software): 09876543210"});
}

namespace {

// VK1 carries the controlling company's partita IVA the return holds, with
// or without a registry card for it, checked as every code of the file; a
// credit offset in F24 (VL9) beyond last year's credit (VL8) leaves out that
// return alone, named with the field.
TEST_P(Scrittore, VK1DellaDichiarazioneEVL9OltreVL8) {
    DueDichiarazioni();
    const QString moduli = GetNomeTabellaRes(90, 0);
    const auto imposta = [&](const QString& cf, int modulo, const QString& assegnazione) {
        return UniDB->EseguiSQL(QStringLiteral("update ") + moduli + QStringLiteral(" set ") + assegnazione +
                                    QStringLiteral(" where key1 = '") + cf + QStringLiteral("' and key2 = ") +
                                    QString::number(modulo),
                                QStringLiteral("test"), true);
    };
    // A valid code no registry card holds: written, without a name.
    ASSERT_TRUE(imposta(CF_ALFA, 2, QStringLiteral("vk001001 = '05678901231'")));
    ASSERT_TRUE(ScriviFile({CF_ALFA}));
    EXPECT_TRUE(Scartate.isEmpty()) << Scartate.join(u'\n').toStdString();
    {
        const TLettoreTelematico l = Leggi();
        const auto alfa2 = Item(l, CF_ALFA, 2);
        EXPECT_EQ(Valore(alfa2, "VK001001").trimmed(), "05678901231");
        EXPECT_FALSE(HaCodice(alfa2, "VK001003"));
    }
    // A bad check digit leaves the company out, naming the field.
    ASSERT_TRUE(imposta(CF_ALFA, 2, QStringLiteral("vk001001 = '12345678901'")));
    ASSERT_TRUE(ScriviFile({CF_ALFA, CF_ROSSI}));
    ASSERT_EQ(Scartate.size(), 1);
    EXPECT_TRUE(Scartate[0].startsWith(CF_ALFA + ": Partita IVA non valida (")) << Scartate[0].toStdString();
    EXPECT_TRUE(Scartate[0].contains(QStringLiteral("VK001001"))) << Scartate[0].toStdString();
    ASSERT_TRUE(imposta(CF_ALFA, 2, QStringLiteral("vk001001 = '11111111115'")));

    // VL8 1.000, VL9 1.500: 500 more offset than there was.
    ASSERT_TRUE(imposta(CF_ROSSI, 1, QStringLiteral("l26 = 1000, vl009001 = 1500")));
    ASSERT_TRUE(ScriviFile({CF_ALFA, CF_ROSSI}));
    EXPECT_EQ(Scartate,
              QStringList{CF_ROSSI + QStringLiteral(": VL9 (modulo 1): credito compensato in F24 1500 "
                                                    "superiore al credito dell'anno precedente di VL8 "
                                                    "1000")});
    EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join(u'\n').toStdString();
    {
        const TLettoreTelematico l = Leggi();
        EXPECT_FALSE(Item(l, CF_ALFA, 1).empty());
        EXPECT_TRUE(Item(l, CF_ROSSI, 1).empty());
    }
    // VL9 up to VL8 is filed.
    ASSERT_TRUE(imposta(CF_ROSSI, 1, QStringLiteral("l26 = 1500, vl009001 = 1500")));
    ASSERT_TRUE(ScriviFile({CF_ALFA, CF_ROSSI}));
    EXPECT_TRUE(Scartate.isEmpty()) << Scartate.join(u'\n').toStdString();
}

} // namespace
