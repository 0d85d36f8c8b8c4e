// The XML road of the filing-file import (the IRAP return) on both engines,
// over tables shaped as the IRAP program's: front page, registry, quadri IQ,
// IP and IC.

#include "FixtureRipresa.h"
#include "RecordProva.h"

#include "database/LibDBTabelle.h"
#include "framework/LibResUtils.h"
#include "imports/KRipresaTelematico.h"
#include "support/DefinizioniProva.h"

#include <QFile>

namespace {

// Builds the column list shared by the IQ and IP tables as name=type strings: the two keys, one
// numeric column per entry of numeri, then two groups of six. Numbers are padded to two digits, so
// "iq" with 5 gives iq05=N, which is the form the tests read back.
QStringList ColonneIqIp(const char* q, const std::vector<int>& numeri, const QString& aumento,
                        const QString& diminuzione) {
    QStringList c{QStringLiteral("key1=A16"), QStringLiteral("key2=S3")};
    for (const int n : numeri)
        c << QStringLiteral("%1%2=N").arg(QLatin1String(q)).arg(n, 2, 10, QChar(u'0'));
    // Each group is three pairs, an A4 code in the odd column and a numeric amount in the even
    // one: iq33_1=A4, iq33_2=N, up to iq33_6=N.
    for (const QString& base : {aumento, diminuzione})
        for (int k = 1; k <= 6; ++k)
            c << base + QString::number(k) + (k % 2 ? QStringLiteral("=A4") : QStringLiteral("=N"));
    return c;
}

// A return: the front page's extra elements, then the quadri's.
QByteArray Documento(const QString& frontespizio, const QString& quadri) {
    // The root declares the tm, ir and sc prefixes, so the fragments passed in can use them
    // without declaring anything. Both fragments are pasted in as they are, without escaping, and
    // must therefore be well-formed XML. The UTF-8 conversion has to agree with the encoding named
    // in the prolog.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                           "<tm:Messaggio xmlns:tm=\"urn:tm\" xmlns:ir=\"urn:ir\" xmlns:sc=\"urn:sc\">"
                           "<tm:Contenuto><ir:Fornitura><ir:Dichiarazione><ir:Frontespizio>") +
            frontespizio + QStringLiteral("</ir:Frontespizio><ir:DatiContabili>") + quadri +
            QStringLiteral(
                "</ir:DatiContabili></ir:Dichiarazione></ir:Fornitura></tm:Contenuto></tm:Messaggio>"))
        .toUtf8();
}

QString Persona(const QString& cf) {
    // Carries both PersoneFisiche and SoggettiDiversiDaPF, the latter with the tax period and no
    // Denominazione, so the import has to recognise a person although the second element is
    // present. The signatory's code differs from the taxpayer's, which lets a test tell the two
    // fields apart and spoil just one of them. Dates are written as day, month, year without
    // separators.
    return QStringLiteral("<sc:SoggettoFiscale><sc:CodiceFiscale>") + cf +
           QStringLiteral(
               "</sc:CodiceFiscale></sc:SoggettoFiscale>"
               "<ir:PartitaIVA>12345678903</ir:PartitaIVA><ir:CodiceRegione>08</ir:CodiceRegione>"
               "<ir:PersoneFisiche><ir:DatiAnagrafici><sc:Cognome>ROSSI</sc:Cognome><sc:Nome>MARIO</sc:Nome>"
               "<sc:Sesso>M</sc:Sesso><sc:DataNascita>01011980</sc:DataNascita>"
               "<sc:ComuneNascita>ROMA</sc:ComuneNascita><sc:ProvinciaNascita>RM</sc:ProvinciaNascita>"
               "</ir:DatiAnagrafici></ir:PersoneFisiche>"
               "<ir:SoggettiDiversiDaPF><ir:InizioPeriodoImposta>01012024</ir:InizioPeriodoImposta>"
               "<ir:FinePeriodoImposta>31122024</ir:FinePeriodoImposta></ir:SoggettiDiversiDaPF>"
               "<ir:DatiSottoscrittore><ir:CodiceFiscale>VRDLGU60C05F205G</ir:CodiceFiscale>"
               "</ir:DatiSottoscrittore>");
}

QString QuadroIQ(const QString& ricavi) {
    QString altre;
    // Writes one element more than the three code and amount pairs the table has room for. Entry k
    // holds code k and amount k * 100, so the third is 3 and 300 and the fourth, 4 and 400, has no
    // column to go to.
    for (int k = 1; k <= 4; ++k)
        altre += QStringLiteral("<ir:AltreVariazioniAumento><ir:CodiceAltraVariazioneAumento>%1</"
                                "ir:CodiceAltraVariazioneAumento>"
                                "<ir:ImportoAltraVariazioneAumento>%2</ir:ImportoAltraVariazioneAumento>"
                                "</ir:AltreVariazioniAumento>")
                     .arg(k)
                     .arg(k * 100);
    return QStringLiteral(
               "<ir:QuadroIQ><ir:PrimoModulo><ir:ProduzioneArt5Bis><ir:ComponentiNegativi>"
               "<ir:RegimeArt27>750</ir:RegimeArt27></ir:ComponentiNegativi></ir:ProduzioneArt5Bis>"
               "<ir:ProduzioneArt5><ir:ComponentiPositivi><ir:RicaviVendite>") +
           ricavi + QStringLiteral("</ir:RicaviVendite></ir:ComponentiPositivi><ir:VariazioniInAumento>") +
           altre +
           QStringLiteral("</ir:VariazioniInAumento></ir:ProduzioneArt5>"
                          "<ir:ProduzioneArtiProfessioni><ir:CompensiAtt>9000</ir:CompensiAtt>"
                          "</ir:ProduzioneArtiProfessioni></ir:PrimoModulo></ir:QuadroIQ>");
}

// The two amounts sit in different sections of the quadro, 4321 ending in ic01 and 12 in ic61, so
// one row shows that both sections are read.
const QString QuadroIC =
    QStringLiteral("<ir:QuadroIC><ir:PrimoModulo><ir:ImpreseIndustriali><ir:ComponentiPositivi>"
                   "<ir:RicaviVendite>4321</ir:RicaviVendite></ir:ComponentiPositivi>"
                   "</ir:ImpreseIndustriali><ir:SocRegimeForf><ir:Interessi>12</ir:Interessi>"
                   "</ir:SocRegimeForf></ir:PrimoModulo></ir:QuadroIC>");

} // namespace

// Adds the four IRAP tables to the base fixture: 3 for the front page, 6 for IQ, 7 for IP and 8
// for IC. These ids are what the tests hand to Righe and ContaRighe. The tests also read tables 0
// and 98, which are not created here.
class RipresaIrap : public RipresaTel {
protected:
    void SetUp() override {
        RipresaTel::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // tables would be built on a fixture that is not ready.
        if (HasFatalFailure()) return;
        DefinizioneProva(3, QStringLiteral("irp_frontespizio"),
                         {"key1=A16", "key3=S6", "cognome=A60", "nome=A20", "codicefis2=A16", "daperiodo=D",
                          "aperiodo=D", "cod_reg=A2", "tipo_unico=A1", "key20=A1"},
                         {QString(), true});
        // The gaps matter: 4 and 10 exist only with a suffix and are added below, while 33 and 37
        // are the two groups of six. Listing them here would create plain columns such as iq04 as
        // well.
        std::vector<int> iq{1,  2,  3,  5,  6,  7,  8,  9,  11, 13, 14, 15, 16, 17, 19, 20, 21, 22,
                            23, 24, 25, 27, 28, 29, 32, 41, 42, 43, 44, 46, 47, 48, 50, 51, 52};
        QStringList colonneIq = ColonneIqIp("iq", iq, QStringLiteral("iq33_"), QStringLiteral("iq37_"));
        colonneIq << QStringLiteral("iq04_1=N") << QStringLiteral("iq10_3=N");
        DefinizioneProva(6, QStringLiteral("irp_iq"), colonneIq, {QString(), true});
        // Same scheme as IQ with its own numbering: 4 and 10 are again suffixed, and the groups of
        // pairs are 37 and 43.
        std::vector<int> ip{1,  2,  3,  5,  6,  7,  8,  9,  11, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23,
                            24, 25, 26, 27, 29, 30, 31, 34, 47, 48, 49, 50, 52, 53, 54, 56, 57, 58};
        QStringList colonneIp = ColonneIqIp("ip", ip, QStringLiteral("ip37_"), QStringLiteral("ip43_"));
        colonneIp << QStringLiteral("ip04_1=N") << QStringLiteral("ip10_3=N");
        DefinizioneProva(7, QStringLiteral("irp_ip"), colonneIp, {QString(), true});
        QStringList colonneIc{QStringLiteral("key1=A16"), QStringLiteral("key2=S3")};
        // IC has no groups of code and amount pairs, so its columns are listed directly and not
        // through ColonneIqIp.
        for (const int n : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 59, 60, 61})
            colonneIc << QStringLiteral("ic%1=N").arg(n, 2, 10, QChar(u'0'));
        DefinizioneProva(8, QStringLiteral("irp_ic"), colonneIc, {QString(), true});
        // CreaTabella is given just the id, so the definitions above must be registered first. The
        // id is streamed to show which table failed.
        for (const int id : {3, 6, 7, 8})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) << id;
        // Drops whatever was recorded during the set-up, because a test below expects exactly one
        // request after the import.
        m_ui->Port().Richieste.clear();
    }

    // Writes the document under a fixed name in the test's folder and returns its path. Truncating
    // matters because some tests call this several times: a shorter document would otherwise keep
    // the tail of the previous one. The QFile is local, so it is flushed and closed before the
    // caller opens the path. EXPECT is used since a fatal assertion cannot stand in a function
    // that returns a value.
    QString File(const QByteArray& xml) {
        const QString percorso = m_cartella.filePath(QStringLiteral("irap.xml"));
        QFile f(percorso);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
        return percorso;
    }
};

TEST_P(RipresaIrap, PersonaConIqEIc) {
    ASSERT_TRUE(
        RipresaDaVelmarino(File(Documento(Persona(CF_ROSSI), QuadroIQ(QStringLiteral("150000")) + QuadroIC)),
                           QStringLiteral("IRP"), QString()));
    // With no earlier row the front page gets key3 1. tipo_unico is 3 for this person, against 2
    // for the company in the next test, and 01012024 comes back as 2024-01-01.
    EXPECT_EQ(
        Righe(3, {QStringLiteral("key1"), QStringLiteral("key3"), QStringLiteral("cognome"),
                  QStringLiteral("nome"), QStringLiteral("codicefis2"), QStringLiteral("daperiodo"),
                  QStringLiteral("aperiodo"), QStringLiteral("cod_reg"), QStringLiteral("tipo_unico")}),
        QStringList{CF_ROSSI + QStringLiteral("|1|ROSSI|MARIO|VRDLGU60C05F205G|2024-01-01|2024-12-31|08|3")});
    EXPECT_EQ(Righe(0, {QStringLiteral("key1"), QStringLiteral("cogn_rag_s"), QStringLiteral("nome"),
                        QStringLiteral("sesso"), QStringLiteral("datanascit"), QStringLiteral("luogonasci"),
                        QStringLiteral("part_iva"), QStringLiteral("cfrapprleg")}),
              QStringList{CF_ROSSI +
                          QStringLiteral("|ROSSI|MARIO|M|1980-01-01|ROMA|12345678903|VRDLGU60C05F205G")});
    // The region code goes to two tables, here and in cod_reg of the front page, and keeps its
    // leading zero.
    EXPECT_EQ(Righe(98, {QStringLiteral("key1"), QStringLiteral("cod_region")}),
              QStringList{CF_ROSSI + QStringLiteral("|08")});
    // Both columns of the one element; the fourth other increase ignored.
    EXPECT_EQ(Righe(6, {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("iq04_1"),
                        QStringLiteral("iq10_3"), QStringLiteral("iq13"), QStringLiteral("iq33_1"),
                        QStringLiteral("iq33_2"), QStringLiteral("iq33_5"), QStringLiteral("iq33_6"),
                        QStringLiteral("iq50")}),
              QStringList{CF_ROSSI + QStringLiteral("|1|750|750|150000|1|100|3|300|9000")});
    EXPECT_EQ(Righe(8, {QStringLiteral("key1"), QStringLiteral("ic01"), QStringLiteral("ic61")}),
              QStringList{CF_ROSSI + QStringLiteral("|4321|12")});
    // The document has no QuadroIP, and an absent quadro must not leave an empty row.
    EXPECT_EQ(ContaRighe(7), 0);
}

TEST_P(RipresaIrap, SocietaConLaSolaDenominazione) {
    const QString fronte =
        QStringLiteral("<sc:SoggettoFiscale><sc:CodiceFiscale>") + CF_ALFA +
        QStringLiteral("</sc:CodiceFiscale></sc:SoggettoFiscale>"
                       "<ir:SoggettiDiversiDaPF><ir:Denominazione>ALFA SRL</ir:Denominazione>"
                       "<ir:NaturaGiuridica>03</ir:NaturaGiuridica></ir:SoggettiDiversiDaPF>");
    const QString ip =
        QStringLiteral("<ir:QuadroIP><ir:PrimoModulo><ir:ProduzioneArt5><ir:ComponentiNegativi>"
                       "<ir:CostiMateriePrime>800</ir:CostiMateriePrime></ir:ComponentiNegativi>"
                       "</ir:ProduzioneArt5></ir:PrimoModulo></ir:QuadroIP>");
    // The module code is in lower case here and in upper case elsewhere; both must be accepted.
    ASSERT_TRUE(RipresaDaVelmarino(File(Documento(fronte, ip)), QStringLiteral("irp"), QString()));
    // The company name goes into cognome and nome stays empty, hence the two adjacent bars.
    EXPECT_EQ(Righe(3, {QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("nome"),
                        QStringLiteral("tipo_unico")}),
              QStringList{CF_ALFA + QStringLiteral("|ALFA SRL||2")});
    EXPECT_EQ(Righe(98, {QStringLiteral("key1"), QStringLiteral("cod_nat_gi")}),
              QStringList{CF_ALFA + QStringLiteral("|03")});
    EXPECT_EQ(Righe(7, {QStringLiteral("key1"), QStringLiteral("ip20")}),
              QStringList{CF_ALFA + QStringLiteral("|800")});
}

TEST_P(RipresaIrap, SoloQuelloCheLArchivioNonHa) {
    // key3 5 and the old surname differ from what the import would write, so a rewritten front
    // page would show at once.
    Frontespizio(CF_ROSSI, {{"key3", 5}, {"cognome", "ROSSI VECCHIO"}, {"nome", "MARIO"}});
    Riga(8, CF_ROSSI, {{"ic01", 1.0}}, "key2", 1);
    ASSERT_TRUE(
        RipresaDaVelmarino(File(Documento(Persona(CF_ROSSI), QuadroIQ(QStringLiteral("150000")) + QuadroIC)),
                           QStringLiteral("IRP"), QString()));
    EXPECT_EQ(Righe(3, {QStringLiteral("key1"), QStringLiteral("key3"), QStringLiteral("cognome")}),
              QStringList{CF_ROSSI + QStringLiteral("|5|ROSSI VECCHIO")});
    // The document does carry registry data, yet with the front page already in the archive no
    // registry row is added.
    EXPECT_EQ(ContaRighe(0), 0);
    // The check is made table by table: IQ had no row and is filled, while IC below keeps its 1
    // and does not take 4321.
    EXPECT_EQ(Righe(6, {QStringLiteral("key1"), QStringLiteral("iq13")}),
              QStringList{CF_ROSSI + QStringLiteral("|150000")});
    EXPECT_EQ(Righe(8, {QStringLiteral("key1"), QStringLiteral("ic01")}),
              QStringList{CF_ROSSI + QStringLiteral("|1")});
}

TEST_P(RipresaIrap, SenzaCodiceFiscaleNienteScritto) {
    const QString fronte =
        QStringLiteral("<ir:SoggettiDiversiDaPF><ir:Denominazione>ALFA SRL</ir:Denominazione>"
                       "</ir:SoggettiDiversiDaPF>");
    EXPECT_FALSE(RipresaDaVelmarino(File(Documento(fronte, QuadroIC)), QStringLiteral("IRP"), QString()));
    // Fatal because front() is called next, which is undefined on an empty container.
    ASSERT_EQ(m_ui->Port().Richieste.size(), 1u);
    // The two parts of the message are joined so that the checks do not depend on which one holds
    // the text.
    const QString testo = m_ui->Port().Richieste.front().Richiesta.Testo +
                          m_ui->Port().Richieste.front().Richiesta.TestoEspanso;
    EXPECT_TRUE(testo.contains(QStringLiteral("FormatXMLFile"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("Nome file: "))) << testo.toStdString();
    EXPECT_EQ(ContaRighe(3), 0);
    EXPECT_EQ(ContaRighe(8), 0);
    // A document that is no XML at all: the same report, nothing written.
    EXPECT_FALSE(RipresaDaVelmarino(File("non xml"), QStringLiteral("IRP"), QString()));
    EXPECT_EQ(ContaRighe(3), 0);
}

// The codes of the return are checked as the masks check them: a return
// with one that fails (the taxpayer's, the signatory's, the partita IVA)
// stores nothing and says which field and value; a sound one goes in after.
TEST_P(RipresaIrap, CodiciNonValidiNienteScritto) {
    // One spoiled field: Da is the text to find, A its replacement and Atteso a fragment the
    // report must contain.
    struct TCaso {
        QString Da, A; // in the taxpayer's front page
        QString Atteso;
    };
    // The taxpayer's code fails in three ways: a malformed value; sixteen characters with a slash
    // among them; and a well-formed code whose last letter is not the check character of the other
    // fifteen. The signatory's message includes the parent element, which separates it from the
    // taxpayer's. The last case stretches an eleven-digit partita IVA to seventeen digits.
    const std::vector<TCaso> casi = {
        {CF_ROSSI, QStringLiteral("../../X"),
         QStringLiteral("campo sc:CodiceFiscale, valore \"../../X\": codice fiscale non valido")},
        {CF_ROSSI, QStringLiteral("RSSMRA80A01/501U"), QStringLiteral("caratteri non ammessi")},
        {CF_ROSSI, QStringLiteral("GLLPLA85E05F839Z"), QStringLiteral("Codice fiscale errato")},
        {QStringLiteral("VRDLGU60C05F205G"), QStringLiteral("../X"),
         QStringLiteral("campo ir:DatiSottoscrittore/ir:CodiceFiscale, valore \"../X\"")},
        {QStringLiteral("12345678903"), QStringLiteral("12345678903123456"),
         QStringLiteral("campo ir:PartitaIVA, valore \"12345678903123456\": Errore lunghezza")},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.A.toStdString());
        // Without this, a message left by an earlier case could satisfy the search for the current
        // one.
        m_ui->Port().Richieste.clear();
        // replace() changes every occurrence, so each Da must be a value that appears in a single
        // field of Persona.
        const QString fronte = Persona(CF_ROSSI).replace(c.Da, c.A);
        EXPECT_FALSE(RipresaDaVelmarino(File(Documento(fronte, QuadroIC)), QStringLiteral("IRP"), QString()));
        QString detto;
        for (const TRichiestaRegistrata& r : m_ui->Port().Richieste)
            detto += r.Richiesta.Testo + r.Richiesta.TestoEspanso;
        EXPECT_TRUE(detto.contains(c.Atteso)) << detto.toStdString();
        EXPECT_EQ(ContaRighe(0), 0);
        EXPECT_EQ(ContaRighe(3), 0);
        // The quadro itself is sound, so an empty table shows that one bad code on the front page
        // holds back the whole return.
        EXPECT_EQ(ContaRighe(8), 0);
    }
    // Runs on the same tables after the five refusals: the unspoiled document is accepted, so the
    // failures came from the replaced values and left nothing that blocks a later import.
    ASSERT_TRUE(
        RipresaDaVelmarino(File(Documento(Persona(CF_ROSSI), QuadroIC)), QStringLiteral("IRP"), QString()));
    EXPECT_EQ(Righe(3, {QStringLiteral("key1")}), QStringList{CF_ROSSI});
}

// Runs each test above once per engine, with NomeMotoreProva supplying the suffix of the test
// names.
INSTANTIATE_TEST_SUITE_P(Motori, RipresaIrap, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);
