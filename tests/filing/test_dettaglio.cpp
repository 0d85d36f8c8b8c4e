// Items of table rows through field maps, packing into detail records, and
// the maps that must stop the run, on both engines; every file is read back
// by the independent reader.

#include "FixtureTelematico.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QFile>

namespace {
const QString CF_A = QStringLiteral("AAAAAA70C05F205Z");
const QString CF_Z = QStringLiteral("ZZZZZZ70C05F205Z");
QString Destra(const QString& v) {
    return v.rightJustified(16, u' ');
}
} // namespace

class Dettaglio : public TEL {
protected:
    void SetUp() override {
        TEL::SetUp();
        if (HasFatalFailure()) return;
        IntermediarioAttivo();
        TListaCampiDef campi;
        AggiungiCampoListaCampi(campi, QStringLiteral("key1"), tcText, 20);
        AggiungiCampoListaCampi(campi, QStringLiteral("key2"), tcInteger, 0);
        AggiungiCampoListaCampi(campi, QStringLiteral("testo"), tcText, 60);
        AggiungiCampoListaCampi(campi, QStringLiteral("importo"), tcFloat, 0);
        AggiungiCampoListaCampi(campi, QStringLiteral("scelta"), tcText, 1);
        AggiungiCampoListaCampi(campi, QStringLiteral("data"), tcDate, 0);
        ASSERT_TRUE(CreaTabella(QStringLiteral("quadro_prova"), campi));
    }
    void Riga(const QString& cf, int key2, const QString& testo, double importo, const QString& scelta,
              const QString& data) {
        ASSERT_TRUE(InsertValoreCampo(QStringLiteral("quadro_prova"),
                                      {"key1", "key2", "testo", "importo", "scelta", "data"},
                                      {cf, key2, testo, importo, scelta, data}));
    }
    void Mappa(const QString& nome, const QStringList& righe) {
        QFile f(PrgConf.Dirs.Temp + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Cp1252::StringToAnsi(righe.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    // The work lines a writer keeps for the return, without their line ends.
    static QStringList RigheLavoro(const TScrittoreProva& s) { return RigheDiLavoro(s.RigheLavoro()); }
    // One taxpayer as the program's writers do it: record B, items, packing.
    void Contribuente(TScrittoreProva& s, const QString& cf) {
        PrgConf.CurrDich.CodFiscReale = cf;
        PrgConf.CurrDich.CodFiscEsteso = cf;
        s.Emetti('B', cf, 1, "B");
        s.CodiceFiscale = cf;
        s.PuliscoFileTemporaneo();
        s.Crea_Dettaglio(QStringLiteral("prova"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 1);
        s.Crea_Dettaglio(QStringLiteral("prova"), QStringLiteral("quadro_prova"), QStringLiteral("002"), 2);
        s.Tipo_Record = QStringLiteral("D");
        s.ScrivoGenerico();
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, Dettaglio, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Dettaglio, ItemDaUnaRigaAttraversoLaMappa) {
    PrgConf.CurrDich.CodFiscEsteso = CF_A;
    Riga(CF_A, 1, "TESTO DI QUARANTA CARATTERI PER TRE ITEM", 1234.56, "S", "31/12/2025");
    Riga(CF_A, 2, "ALTRO", 0, "N", "");
    Mappa("prova.DEF", {"VA001001|3|AN", "VA002001| 4 | NU ", "VA003001|5|UG|S|1|DX", "VA004001|6|D6",
                        "corta", "VA005001|4|O"});
    auto s = Scrittore();
    s->PuliscoFileTemporaneo();
    s->Crea_Dettaglio(QStringLiteral("prova"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 1);
    s->Crea_Dettaglio(QStringLiteral("prova"), QStringLiteral("quadro_prova"), QStringLiteral("002"), 2);
    EXPECT_EQ(RigheLavoro(*s), (QStringList{"001|VA001001TESTO DI QUARANT|", "001|VA001001+A CARATTERI PER|",
                                            "001|VA001001+ TRE ITEM|", "001|VA002001            1235|",
                                            "001|VA003001               1|", "001|VA004001          122025|",
                                            "001|VA005001            1235|", "002|VA001001ALTRO|",
                                            "002|VA005001            0000|"}));
}

TEST_P(Dettaglio, UnImportoGrandeStaInUnSoloItem) {
    PrgConf.CurrDich.CodFiscEsteso = CF_A;
    // Above 2^33 euros a double's binary tail shows at the sixth decimal.
    Riga(CF_A, 1, "T", 8884551090.55, "S", "");
    Mappa("prova.DEF", {"VA002001|4|VP", "VA003001|4|NU"});
    auto s = Scrittore();
    s->PuliscoFileTemporaneo();
    s->Crea_Dettaglio(QStringLiteral("prova"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 1);
    const QStringList righe = RigheLavoro(*s);
    ASSERT_EQ(righe.size(), 2) << righe.join(u'\n').toStdString();
    EXPECT_TRUE(righe[0].startsWith(QStringLiteral("001|VA002001"))) << righe[0].toStdString();
    EXPECT_TRUE(righe[0].contains(QStringLiteral("8884551090,55"))) << righe[0].toStdString();
    EXPECT_EQ(righe[1], QStringLiteral("001|VA003001      8884551091|"));
}

// Sixteen digits of whole euros fill the item exactly, stored and written on
// both engines, without a continuation item.
TEST_P(Dettaglio, SediciCifreDiEuroInteriRiempionoLItem) {
    PrgConf.CurrDich.CodFiscEsteso = CF_A;
    Riga(CF_A, 1, "T", 9000000000000000.0, "S", "");
    Riga(CF_A, 2, "T", 10000000000.49, "S", "");
    Mappa("prova.DEF", {"VA003001|4|NP"});
    auto s = Scrittore();
    s->PuliscoFileTemporaneo();
    s->Crea_Dettaglio(QStringLiteral("prova"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 1);
    s->Crea_Dettaglio(QStringLiteral("prova"), QStringLiteral("quadro_prova"), QStringLiteral("002"), 2);
    EXPECT_EQ(RigheLavoro(*s),
              (QStringList{"001|VA0030019000000000000000|", "002|VA003001     10000000000|"}));
    EXPECT_FALSE(s->Fallito());
}

TEST_P(Dettaglio, RigaMancanteNessunItem) {
    PrgConf.CurrDich.CodFiscEsteso = CF_Z;
    Riga(CF_A, 1, "ALTRO CONTRIBUENTE", 1, "S", "");
    Mappa("prova.DEF", {"VA001001|3|AN"});
    auto s = Scrittore();
    s->PuliscoFileTemporaneo();
    s->Crea_Dettaglio(QStringLiteral("prova"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 0);
    EXPECT_TRUE(RigheLavoro(*s).isEmpty());
    EXPECT_FALSE(s->Fallito());
}

struct CasoMappaErrata {
    const char* Nome;
    QString Riga;
    QString Messaggio;
};

TEST_P(Dettaglio, MappeErrateFermanoLaCreazioneNominandoFileERiga) {
    const std::vector<CasoMappaErrata> casi{
        {"ColonnaNonNumerica", "VA002001|quattro|NU",
         "Errore nella riga con id: VA002001 nfile: prova.DEF riga: 2"},
        {"FormatoSconosciuto", "VA002001|4|XY",
         "Codice di formato sconosciuto \"XY\" per il campo VA002001."},
        {"SenzaFormato", "VA002001|4", "Riga della mappa incompleta"},
        {"SenzaColonna", "VA002001", "Riga della mappa incompleta"},
        {"FormatoVuoto", "VA002001|4| |", "Riga della mappa incompleta"},
        {"UGSenzaValori", "VA002001|5|UG|S", "il formato \"UG\" vuole 3 valori"},
        {"CSenzaValori", "VA002001|5|C", "il formato \"C\" vuole 2 valori"},
        {"ColonnaOltreLaTabella", "VA002001|7|NU",
         "La colonna 7 del campo VA002001 non esiste nella tabella quadro_prova"},
        {"ColonnaZero", "VA002001|0|NU", "La colonna 0 del campo VA002001 non esiste"}};
    PrgConf.CurrDich.CodFiscEsteso = CF_A;
    Riga(CF_A, 1, "TESTO", 10, "S", "");
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Nome);
        Mappa("prova.DEF", {"VA001001|3|AN", c.Riga});
        m_ui->Port().Richieste.clear();
        {
            auto s = Scrittore();
            ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
            s->PuliscoFileTemporaneo();
            EXPECT_THROW(s->Crea_Dettaglio(QStringLiteral("prova"), QStringLiteral("quadro_prova"),
                                           QStringLiteral("001"), 1),
                         EAbort);
            EXPECT_FALSE(QFile::exists(Risultato()));
            EXPECT_FALSE(s->Dealloca(true));
            EXPECT_FALSE(QFile::exists(Risultato()));
            EXPECT_TRUE(RigheLavoro(*s).isEmpty()) << RigheLavoro(*s).join(u'\n').toStdString();
        }
        const QStringList m = Messaggi();
        ASSERT_EQ(m.size(), 1) << m.join(u'|').toStdString();
        EXPECT_TRUE(m[0].contains(c.Messaggio)) << m[0].toStdString();
        EXPECT_TRUE(
            m[0].contains(QStringLiteral("File: ") + PrgConf.Dirs.Temp + QStringLiteral("prova.DEF, riga 2")))
            << m[0].toStdString();
        EXPECT_FALSE(ApplicazioneTerminata);
    }
}

TEST_P(Dettaglio, MappaAssenteFermaLaCreazione) {
    PrgConf.CurrDich.CodFiscEsteso = CF_A;
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    s->PuliscoFileTemporaneo();
    EXPECT_THROW(s->Crea_Dett_Elem(PrgConf.Dirs.Temp + "manca.DEF", "quadro_prova", 5, 1, 0), EAbort);
    EXPECT_FALSE(s->Dealloca(true));
    EXPECT_FALSE(QFile::exists(Risultato()));
    EXPECT_TRUE(Messaggi().contains(QStringLiteral("File di configurazione Telematico non trovato: ") +
                                    PrgConf.Dirs.Temp + "manca.DEF"))
        << Messaggi().join(u'|').toStdString();
    EXPECT_FALSE(ApplicazioneTerminata);
}

TEST_P(Dettaglio, RigheRipetuteNumerateInModuli) {
    PrgConf.CurrDich.CodFiscEsteso = CF_A;
    for (int i = 1; i <= 7; ++i)
        Riga(CF_A, i, QStringLiteral("R%1").arg(i), 0, "", "");
    Mappa("righe.DEF", {"VF001001|3|AN"});
    auto s = Scrittore();
    s->PuliscoFileTemporaneo();
    s->Crea_Dett_Elem(PrgConf.Dirs.Temp + "righe.DEF", "quadro_prova", 5, 3, 0);
    EXPECT_EQ(RigheLavoro(*s),
              (QStringList{"001|VF003001R1|", "001|VF004001R2|", "001|VF005001R3|", "001|VF006001R4|",
                           "001|VF007001R5|", "002|VF003001R6|", "002|VF004001R7|"}));
}

struct CasoImpacchettamento {
    const char* Nome;
    std::vector<std::pair<int, int>> Gruppi; // module, items: in the order written
    std::vector<std::pair<int, int>> Record; // module, filled slots: in the file's order
};

TEST_P(Dettaglio, ImpacchettamentoInRecordDi75Item) {
    const std::vector<CasoImpacchettamento> casi{
        {"Esattamente75", {{1, 75}}, {{1, 75}}},
        {"Settantasei", {{1, 76}}, {{1, 75}, {1, 1}}},
        {"ModuliAlternati", {{1, 2}, {2, 1}, {1, 1}}, {{1, 2}, {1, 1}, {2, 1}}},
        {"Centocinquanta", {{3, 150}}, {{3, 75}, {3, 75}}}};
    PrgConf.CurrDich.CodFiscReale = CF_A;
    PrgConf.CurrDich.CodFiscEsteso = CF_A;
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Nome);
        auto s = Scrittore();
        ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
        s->CodiceFiscale = CF_A;
        s->PuliscoFileTemporaneo();
        int n = 0;
        for (const auto& [modulo, item] : c.Gruppi)
            for (int i = 0; i < item; ++i) {
                ++n;
                s->Scrividettaglio(TCreaTelematico::AddZeri(modulo, 3),
                                   QStringLiteral("VE%1001").arg(n, 3, 10, QChar(u'0')), QString::number(n),
                                   "NU", false);
            }
        s->Tipo_Record = QStringLiteral("D");
        s->ScrivoGenerico();
        ASSERT_TRUE(s->Dealloca(true));
        const TLettoreTelematico l = Leggi();
        ASSERT_EQ(l.Record().size(), c.Record.size() + 2);
        int letti = 0;
        for (size_t i = 0; i < c.Record.size(); ++i) {
            const TRecordLetto& r = l.Record()[i + 1];
            EXPECT_EQ(r.Tipo(), 'D');
            EXPECT_EQ(r.Modulo(), c.Record[i].first);
            const auto item = r.Item();
            EXPECT_EQ(static_cast<int>(item.size()), c.Record[i].second);
            letti += static_cast<int>(item.size());
            EXPECT_EQ(r.Campo(1890, 8), QString(8, u' '));
        }
        EXPECT_EQ(letti, n);
        EXPECT_EQ(l.ZRecordD(), static_cast<long long>(c.Record.size()));
    }
}

TEST_P(Dettaglio, UnValoreConBarraVieneTroncato) {
    PrgConf.CurrDich.CodFiscReale = CF_A;
    PrgConf.CurrDich.CodFiscEsteso = CF_A;
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    s->CodiceFiscale = CF_A;
    s->PuliscoFileTemporaneo();
    s->Scrividettaglio("001", "VA001001", "PRIMA|DOPO", "AN", false);
    s->Tipo_Record = QStringLiteral("D");
    s->ScrivoGenerico();
    ASSERT_TRUE(s->Dealloca(true));
    const auto item = Leggi().Record().at(1).Item();
    ASSERT_EQ(item.size(), 1u);
    EXPECT_EQ(item[0].Codice, "VA001001");
    EXPECT_EQ(item[0].Valore, QStringLiteral("PRIMA").leftJustified(16));
}

TEST_P(Dettaglio, DueContribuentiDallaMappaAlFileOrdinato) {
    Riga(CF_Z, 1, "ZETA", 10.5, "S", "31/12/2025");
    Riga(CF_Z, 2, "ZETA DUE", 20, "N", "");
    Riga(CF_A, 1, "ALFA", 99.49, "N", "01/01/2025");
    Mappa("prova.DEF", {"VA001001|3|AN", "VA002001|4|NU", "VA003001|5|UG|S|1|DX", "VA004001|6|DT"});
    auto s = Scrittore();
    ASSERT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    Contribuente(*s, CF_Z);
    Contribuente(*s, CF_A);
    ASSERT_TRUE(s->Dealloca(true));
    const TLettoreTelematico l = Leggi();
    struct Atteso {
        char Tipo;
        QString Cf;
        int Modulo;
        std::vector<std::pair<QString, QString>> Item;
    };
    const std::vector<Atteso> attesi{
        {'B', CF_A, 1, {}},
        {'D', CF_A, 1, {{"VA001001", "ALFA"}, {"VA002001", Destra("99")}, {"VA004001", Destra("01012025")}}},
        {'B', CF_Z, 1, {}},
        {'D',
         CF_Z,
         1,
         {{"VA001001", "ZETA"},
          {"VA002001", Destra("11")},
          {"VA003001", Destra("1")},
          {"VA004001", Destra("31122025")}}},
        {'D', CF_Z, 2, {{"VA001001", "ZETA DUE"}, {"VA002001", Destra("20")}}}};
    ASSERT_EQ(l.Record().size(), attesi.size() + 2);
    for (size_t i = 0; i < attesi.size(); ++i) {
        SCOPED_TRACE(i);
        const TRecordLetto& r = l.Record()[i + 1];
        EXPECT_EQ(r.Tipo(), attesi[i].Tipo);
        EXPECT_EQ(r.CodiceFiscale(), attesi[i].Cf);
        EXPECT_EQ(r.Modulo(), attesi[i].Modulo);
        if (r.Tipo() != 'D') continue;
        EXPECT_EQ(r.Campo(26, 3), TCreaTelematico::AddZeri(attesi[i].Modulo, 3));
        const auto item = r.Item();
        ASSERT_EQ(item.size(), attesi[i].Item.size());
        for (size_t k = 0; k < item.size(); ++k) {
            EXPECT_EQ(item[k].Codice, attesi[i].Item[k].first);
            EXPECT_EQ(item[k].Valore, attesi[i].Item[k].second.leftJustified(16));
        }
    }
    EXPECT_EQ(l.ZRecordB(), 2);
    EXPECT_EQ(l.ZRecordD(), 3);
    // A filing run packs the items from memory: no work file of a return, nor
    // of the items, is left in the temporary folder.
    for (const QString& nome :
         {CF_Z + QStringLiteral(".D"), CF_A + QStringLiteral(".D"), QStringLiteral("CICUS.FIL")})
        EXPECT_FALSE(QFile::exists(PrgConf.Dirs.Temp + nome)) << nome.toStdString();
}

TEST_P(Dettaglio, MappaAssenteNellaCartellaVieneDalDatabase) {
    const QString tabellaFile = GetNomeFileTabella(QStringLiteral("prova.DEF"));
    ASSERT_TRUE(CreaFileTabella(tabellaFile));
    ASSERT_TRUE(AggiornaFileTabella(tabellaFile, QStringLiteral("prova.DEF"),
                                    "VA001001|3|AN\r\nVA002001|4|NU\r\n", QStringLiteral("20250101000000")));
    ASSERT_FALSE(QFile::exists(PrgConf.Dirs.Temp + QStringLiteral("prova.DEF")));
    PrgConf.CurrDich.CodFiscEsteso = CF_A;
    Riga(CF_A, 1, "DAL DATABASE", 7, "", "");
    auto s = Scrittore();
    s->PuliscoFileTemporaneo();
    s->Crea_Dettaglio(QStringLiteral("prova"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 1);
    EXPECT_FALSE(s->Fallito());
    EXPECT_TRUE(QFile::exists(PrgConf.Dirs.Temp + QStringLiteral("prova.DEF")));
    EXPECT_EQ(RigheLavoro(*s), (QStringList{"001|VA001001DAL DATABASE|", "001|VA002001               7|"}));
}

// Each kind of column reaches the map as its text: decimals without trailing
// zeros, whole numbers, dates as "dd/mm/yyyy", nothing for null; the key is
// bound, so a code with an apostrophe finds its rows.
TEST_P(Dettaglio, OgniTipoDiColonnaComeTesto) {
    const QString cf = QStringLiteral("O'BRIEN70C05F205");
    PrgConf.CurrDich.CodFiscEsteso = cf;
    Riga(cf, 1, "ABC", 1234.5, "S", "31/12/2025");
    ASSERT_TRUE(InsertValoreCampo(QStringLiteral("quadro_prova"), {"key1", "key2"}, {cf, 2}));
    Mappa("tipi.DEF", {"VA001001|3|AN", "VA002001|4|AN", "VA003001|2|AN", "VA004001|6|AN", "VA005001|5|AN"});
    auto s = Scrittore();
    s->PuliscoFileTemporaneo();
    s->Crea_Dettaglio(QStringLiteral("tipi"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 1);
    s->Crea_Dettaglio(QStringLiteral("tipi"), QStringLiteral("quadro_prova"), QStringLiteral("002"), 2);
    EXPECT_FALSE(s->Fallito());
    EXPECT_EQ(RigheLavoro(*s), (QStringList{"001|VA001001ABC|", "001|VA0020011234.5|", "001|VA0030011|",
                                            "001|VA00400131/12/2025|", "001|VA005001S|", "002|VA0030012|"}));
}

// A column added while the supply runs: the table is described again and the
// map may name the new column, whether the returns are read one by one or a
// block of the supply at a time.
TEST_P(Dettaglio, ColonnaAggiuntaDuranteLaFornitura) {
    Riga(CF_A, 1, "PRIMA", 1, "S", "");
    Mappa("prima.DEF", {"VA001001|3|AN"});
    Mappa("dopo.DEF", {"VA001001|3|AN", "VA009001|7|AN"});
    for (const bool blocchi : {false, true}) {
        SCOPED_TRACE(blocchi ? "per blocchi" : "una dichiarazione alla volta");
        if (blocchi) {
            ASSERT_TRUE(
                EseguiSQL(QStringLiteral("alter table quadro_prova drop column extra"), {}, QString(), true));
            UniDB->EseguiPreparata(QStringLiteral("delete from quadro_prova where key1 = ?"), {CF_Z});
        }
        PrgConf.CurrDich.CodFiscEsteso = CF_A;
        auto s = Scrittore();
        if (blocchi) s->ChiaviFornitura({CF_A, CF_Z});
        s->PuliscoFileTemporaneo();
        s->Crea_Dettaglio(QStringLiteral("prima"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 1);
        s->Crea_Dettaglio(QStringLiteral("prima"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 0);
        ASSERT_TRUE(EseguiSQL(QStringLiteral("alter table quadro_prova add column extra varchar(10)"), {},
                              QString(), true));
        ASSERT_TRUE(InsertValoreCampo(QStringLiteral("quadro_prova"), {"key1", "key2", "testo", "extra"},
                                      {CF_Z, 1, "DOPO", "NUOVA"}));
        PrgConf.CurrDich.CodFiscEsteso = CF_Z;
        s->PuliscoFileTemporaneo();
        s->Crea_Dettaglio(QStringLiteral("dopo"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 1);
        s->Crea_Dettaglio(QStringLiteral("dopo"), QStringLiteral("quadro_prova"), QStringLiteral("002"), 0);
        EXPECT_FALSE(s->Fallito());
        EXPECT_EQ(RigheLavoro(*s), (QStringList{"001|VA001001DOPO|", "001|VA009001NUOVA|",
                                                "002|VA001001DOPO|", "002|VA009001NUOVA|"}));
    }
}

// The rows of a block of the supply carry the columns asked of the table so
// far: a later return whose map names more columns, a read of its whole row
// and a read by name find every value stored, never an empty one in its
// place.
TEST_P(Dettaglio, LeColonneChiesteDopoIlPrimoBloccoHannoIlLoroValore) {
    Riga(CF_A, 1, "PRIMA", 10, "S", "01/02/2025");
    Riga(CF_Z, 1, "SECONDA", 20, "T", "03/04/2025");
    Mappa("testo.DEF", {"VA001001|3|AN"});
    Mappa("tutto.DEF", {"VA001001|3|AN", "VA002001|4|NU", "VA003001|5|AN", "VA004001|6|D"});
    auto s = Scrittore();
    s->ChiaviFornitura({CF_A, CF_Z});
    PrgConf.CurrDich.CodFiscEsteso = CF_A;
    s->PuliscoFileTemporaneo();
    s->Crea_Dettaglio(QStringLiteral("testo"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 1);
    s->Crea_Dettaglio(QStringLiteral("testo"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 0);
    EXPECT_EQ(RigheLavoro(*s), (QStringList{"001|VA001001PRIMA|", "001|VA001001PRIMA|"}));

    PrgConf.CurrDich.CodFiscEsteso = CF_Z;
    s->PuliscoFileTemporaneo();
    s->Crea_Dettaglio(QStringLiteral("tutto"), QStringLiteral("quadro_prova"), QStringLiteral("001"), 1);
    s->Crea_Dettaglio(QStringLiteral("tutto"), QStringLiteral("quadro_prova"), QStringLiteral("002"), 0);
    EXPECT_FALSE(s->Fallito());
    EXPECT_EQ(RigheLavoro(*s), (QStringList{"001|VA001001SECONDA|", "001|VA002001" + Destra("20") + "|",
                                            "001|VA003001T|", "001|VA004001" + Destra("03042025") + "|",
                                            "002|VA001001SECONDA|", "002|VA002001" + Destra("20") + "|",
                                            "002|VA003001T|", "002|VA004001" + Destra("03042025") + "|"}));

    // The whole row, by the places of the table's columns.
    QVariantList riga;
    ASSERT_TRUE(s->RigaDellaChiave(QStringLiteral("quadro_prova"), CF_A, riga));
    const int scelta = s->PosizioneColonna(QStringLiteral("quadro_prova"), QStringLiteral("scelta"));
    const int importo = s->PosizioneColonna(QStringLiteral("quadro_prova"), QStringLiteral("importo"));
    ASSERT_GE(scelta, 0);
    ASSERT_GE(importo, 0);
    ASSERT_GT(riga.size(), std::max(scelta, importo));
    EXPECT_EQ(riga.at(scelta).toString(), QStringLiteral("S"));
    EXPECT_EQ(riga.at(importo).toDouble(), 10.0);

    // By name, sorted by key2; a name the table lacks reads as null.
    ASSERT_TRUE(
        InsertValoreCampo(QStringLiteral("quadro_prova"), {"key1", "key2", "scelta"}, {CF_Z, 2, "U"}));
    s->PuliscoFileTemporaneo();
    const auto moduli = s->ColonneModuli(QStringLiteral("quadro_prova"), {"key2", "SCELTA", "nessuna"});
    ASSERT_EQ(moduli.size(), 2u);
    EXPECT_EQ(moduli[0].at(0).toInt(), 1);
    EXPECT_EQ(moduli[0].at(1).toString(), QStringLiteral("T"));
    EXPECT_TRUE(moduli[0].at(2).isNull());
    EXPECT_EQ(moduli[1].at(0).toInt(), 2);
    EXPECT_EQ(moduli[1].at(1).toString(), QStringLiteral("U"));
}

// A supply longer than a block reads the blocks after the first ahead (on a
// server, by a connection of their own while the returns before are
// written): every return gets the rows the database holds, the same as
// when the returns are read one by one. A row changed through the program
// while its block was being read ahead, just before that block is needed,
// reaches the file as it now stands.
TEST_P(Dettaglio, UnaFornituraDiPiuBlocchiDaLeRigheDelDatabase) {
    QStringList codici;
    {
        TTransazione t;
        for (int i = 0; i < 450; ++i) {
            codici << QStringLiteral("CF%1").arg(i, 14, 10, QLatin1Char('0'));
            Riga(codici.back(), 1, QStringLiteral("TESTO %1").arg(i), i + 1.25, "S", "");
        }
        ASSERT_TRUE(t.Consolida());
    }
    Mappa("blocchi.DEF", {"VA001001|3|AN", "VA002001|4|NU"});
    const auto fornitura = [&](bool blocchi, int cambiaA) {
        auto s = Scrittore();
        if (blocchi) s->ChiaviFornitura(codici);
        QStringList tutte;
        for (int i = 0; i < codici.size(); ++i) {
            if (i == cambiaA)
                UniDB->EseguiPreparata(QStringLiteral("update quadro_prova set testo = ? where key1 = ?"),
                                       {QStringLiteral("CAMBIATO"), codici[430]});
            PrgConf.CurrDich.CodFiscEsteso = codici[i];
            s->PuliscoFileTemporaneo();
            s->Crea_Dettaglio(QStringLiteral("blocchi"), QStringLiteral("quadro_prova"),
                              QStringLiteral("001"), 1);
            tutte << RigheLavoro(*s);
        }
        EXPECT_FALSE(s->Fallito());
        return tutte;
    };
    const QStringList perBlocchi = fornitura(true, 400);
    ASSERT_EQ(perBlocchi.size(), 900);
    EXPECT_EQ(perBlocchi[860], QStringLiteral("001|VA001001CAMBIATO|"));
    EXPECT_EQ(perBlocchi[899], QStringLiteral("001|VA002001") + Destra("450") + QStringLiteral("|"));
    EXPECT_EQ(fornitura(false, -1), perBlocchi);
}
