#include "taxpayers/LibCreaCodFisc.h"

#include <QDate>

#include "support/StampaQt.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QString S(const char* s) {
    return QString::fromUtf8(s);
}

const char* const kOmocodia = "LMNPQRSTUV";
// Digit positions of a code, from 0, in the order the omocodia substitutions
// are made (from the right).
const int kPosizioniCifre[] = {14, 13, 12, 10, 9, 7, 6};

// The code with the digit at posizione (from 0) replaced by its omocodia
// letter and the check character made right again.
QString Omocodico(const QString& codice, int posizione) {
    QString c = codice.left(15);
    c[posizione] = QChar::fromLatin1(kOmocodia[c.at(posizione).digitValue()]);
    return c + CarattereControlloCodiceFiscale(c);
}

// A person's data and the code expected from them.
struct CasoCrea {
    const char* cognome;
    const char* nome;
    const char* sesso;
    const char* data;
    const char* cat;
    const char* atteso;
};

QString Crea(const char* cognome, const char* nome, const char* sesso, const char* data, const char* cat,
             bool parziale) {
    QString cf = S("preesistente");
    CreaCodiceFiscale(S(cognome), S(nome), S(sesso), S(data), S(cat), parziale, cf);
    return cf;
}

} // namespace

// Well-known published example codes: the check letter of each is the decree's.
TEST(CodiceFiscale, CarattereControlloDiCodiciNoti) {
    const char* const codici[] = {
        "RSSMRA85T10A562S", // a man born in Italy
        "MRTMTT25D09F205Z", // a man born in Milano in 1925
        "MLLSNT82P65Z404U", // a woman born abroad (day + 40, "Z" state code)
    };
    for (const char* c : codici) {
        const QString codice = S(c);
        EXPECT_EQ(CarattereControlloCodiceFiscale(codice.left(15)), codice.at(15)) << c;
    }
    // The decree's tables, one entry at a time: the character under test at
    // position 1 (odd) or 2 (even), "A" everywhere else. An "A" is worth 1 in
    // an odd position and 0 in an even one.
    const int dispari[26] = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                             20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
    for (int i = 0; i < 36; ++i) {
        const QChar ch = i < 26 ? QChar(u'A' + i) : QChar(u'0' + (i - 26));
        const int indice = i < 26 ? i : i - 26;
        const QString aDispari = QString(ch) + QString(14, u'A');
        EXPECT_EQ(CarattereControlloCodiceFiscale(aDispari), QChar(u'A' + (dispari[indice] + 7) % 26)) << i;
        const QString aPari = S("A") + ch + QString(13, u'A');
        EXPECT_EQ(CarattereControlloCodiceFiscale(aPari), QChar(u'A' + (indice + 8) % 26)) << i;
    }
    EXPECT_TRUE(CarattereControlloCodiceFiscale(S("RSSMRA85T10A56")).isNull());
    EXPECT_TRUE(CarattereControlloCodiceFiscale(S("RSSMRA85T10A5-2")).isNull());
}

TEST(CodiceFiscale, CodiciDiCognomeENome) {
    struct Caso {
        const char* testo;
        const char* cognome;
        const char* nome;
    };
    const Caso casi[] = {
        {"ROSSI", "RSS", "RSS"},      // 3 consonants
        {"BIANCHI", "BNC", "BCH"},    // 4 consonants: the name takes the 1st, 3rd and 4th
        {"FRANCESCA", "FRN", "FNC"},  // F R N C S C
        {"GIANFRANCO", "GNF", "GFR"}, // G N F R N C
        {"MARIO", "MRA", "MRA"},      // 2 consonants and vowels
        {"BR", "BRX", "BRX"},         // 2 consonants, no vowel
        {"EVA", "VEA", "VEA"},        // 1 consonant, 2 vowels
        {"FO", "FOX", "FOX"},         // 1 consonant, 1 vowel
        {"AB", "BAX", "BAX"},         // only the second letter a consonant
        {"B", "BXX", "BXX"},          // 1 consonant alone
        {"AEIOU", "AEI", "AEI"},      // vowels only
        {"OE", "OEX", "OEX"},         // 2 vowels
        {"A", "AXX", "AXX"},          // 1 vowel
        {"DE ROSSI", "DRS", "DSS"},   // D R S S and E O I: the blank is dropped
        {"D'AMICO", "DMC", "DMC"},    // the apostrophe is dropped
        {"NICOLÒ", "NCL", "NCL"},
        {"NOÈ", "NOE", "NOE"}, // the accented vowel counts as its plain letter
        {"PÒ", "POX", "POX"},
        {"CANTÙ", "CNT", "CNT"},
        {"PIER-LUIGI", "PRL", "PLG"}, // the hyphen is dropped
        {"de rossi", "DRS", "DSS"},   // any case: letters are compared upper-cased
        {"De' Medici", "DMD", "DDC"},
        {"Dell’Orto", "DLL", "DLR"}, // a typographic apostrophe
        {"'-. ", "", ""},            // no letter: matches no code
        {"ß", "", ""},               // not one of the 26 letters
        {"", "", ""},
    };
    for (const Caso& c : casi) {
        EXPECT_EQ(CodiceCognome(S(c.testo)), S(c.cognome)) << c.testo;
        EXPECT_EQ(CodiceNome(S(c.testo)), S(c.nome)) << c.testo;
    }
}

TEST(CodiceFiscale, CreaCodiceCompleto) {
    // The codes expected with parziale false.
    const CasoCrea casi[] = {
        {"ROSSI", "MARIO", "M", "10/12/1985", "A562", "RSSMRA85T10A562S"},
        {"MORETTI", "MATTEO", "M", "09/04/1925", "F205", "MRTMTT25D09F205Z"},
        {"MILLER", "SAMANTHA", "F", "25/09/1982", "Z404", "MLLSNT82P65Z404U"},   // born abroad
        {"BIANCHI", "FRANCESCA", "F", "05/03/1985", "H501", "BNCFNC85C45H501H"}, // day 05 -> 45
        {"FO", "EVA", "F", "01/01/2000", "L219", "FOXVEA00A41L219W"},
        {"OE", "LI", "M", "31/01/1999", "Z112", "OEXLIX99A31Z112C"},
        {"AB", "A", "M", "01/12/2020", "Z602", "BAXAXX20T01Z602H"},
        {"B", "BR", "F", "31/12/2019", "G273", "BXXBRX19T71G273F"},
        {"XU", "ALBERTO", "M", "07/07/2025", "Z210", "XUXLRT25L07Z210P"},
        {"VERDI", "GIANFRANCO", "M", "15/08/1926", "A001", "VRDGFR26M15A001K"},
        // Blanks inside, around, lower case: normalised before the computation.
        {" De Rossi ", " Maria Grazia ", " f ", " 29/02/2024 ", " f839 ", "DRSMGR24B69F839I"},
        {"rossi", "mario", "m", "10/12/1985", "a562", "RSSMRA85T10A562S"},
        {"ROSSI", "MARIO", "MASCHIO", "10/12/1985", "A562", "RSSMRA85T10A562S"},
        // Any wrong part: no code at all.
        {"ROSS1", "MARIO", "M", "10/12/1985", "A562", ""},
        {"ROSSI", "MARIO+", "M", "10/12/1985", "A562", ""},
        {"ROSSI", "MARIO;", "M", "10/12/1985", "A562", ""},
        {"'-", "MARIO", "M", "10/12/1985", "A562", ""}, // no letter at all
        {"STRAUß", "MARIO", "M", "10/12/1985", "A562", ""},
        {"", "MARIO", "M", "10/12/1985", "A562", ""},
        {"ROSSI", "", "M", "10/12/1985", "A562", ""},
        {"ROSSI", "MARIO", "", "10/12/1985", "A562", ""},
        {"ROSSI", "MARIO", "X", "10/12/1985", "A562", ""},
        {"ROSSI", "MARIO", "M", "31/02/1985", "A562", ""}, // not a real date
        {"ROSSI", "MARIO", "M", "1/12/1985", "A562", ""},  // not dd/mm/yyyy
        {"ROSSI", "MARIO", "M", "10-12-1985", "A562", ""},
        {"ROSSI", "MARIO", "M", "10/12/85", "A562", ""},
        {"ROSSI", "MARIO", "M", "", "A562", ""},
        {"ROSSI", "MARIO", "M", "10/12/1985", "A56", ""},
        {"ROSSI", "MARIO", "M", "10/12/1985", "1562", ""},
        {"ROSSI", "MARIO", "M", "10/12/1985", "A5622", ""},
        {"ROSSI", "MARIO", "M", "10/12/1985", "A-56", ""}, // a sign is not a digit
        {"ROSSI", "MARIO", "M", "10/12/1985", "A+56", ""},
        {"ROSSI", "MARIO", "M", "10/12/1985", "", ""},
    };
    for (const CasoCrea& c : casi) {
        const QString cf = Crea(c.cognome, c.nome, c.sesso, c.data, c.cat, false);
        EXPECT_EQ(cf, S(c.atteso)) << c.cognome << " " << c.nome << " " << c.data << " " << c.cat;
        if (!cf.isEmpty()) {
            EXPECT_TRUE(ControllaCodiceFiscale(cf, S(c.cognome).toUpper(), S(c.nome).toUpper(), true))
                << c.atteso;
        }
    }
}

// Surnames and names with apostrophes, accents, blanks and hyphens: only the
// letters count, an accented one as its plain letter. The expected codes were
// worked out by hand from the decree's rules and tables.
TEST(CodiceFiscale, CreaCodiceConApostrofiAccentiETrattini) {
    const CasoCrea casi[] = {
        {"D'AMICO", "NICOLA", "M", "14/03/1979", "H501", "DMCNCL79C14H501K"},
        {"DELL'ORTO", "MARIA", "F", "02/06/1990", "F205", "DLLMRA90H42F205I"},
        {"DE' MEDICI", "LORENZO", "M", "01/01/1949", "D612", "DMDLNZ49A01D612V"},
        {"CANTÙ", "NICOLÒ", "M", "23/11/2001", "L682", "CNTNCL01S23L682T"},
        {"ROSSI", "PIER-LUIGI", "M", "10/12/1985", "A562", "RSSPLG85T10A562X"},
        {"d'Angelo", "Anna Maria", "F", "29/02/1984", "F839", "DNGNMR84B69F839Z"},
        // The accented vowels count: dropped, these would give NOX and VAX.
        {"NOÈ", "ÈVA", "F", "05/03/1985", "H501", "NOEVEA85C45H501J"},
        {"Dell’Orto", "Nicolò", "M", "31/12/1999", "F205", "DLLNCL99T31F205R"},
        {"O'NEILL", "SEÁN", "M", "17/08/1970", "Z116", "NLLSNE70M17Z116P"},
        {"MÜLLER", "JÖRG", "M", "09/09/1960", "Z112", "MLLJRG60P09Z112W"},
        // The decomposed form of the accents (letter + combining mark).
        {"CANTU\u0300", "NICOLO\u0300", "M", "23/11/2001", "L682", "CNTNCL01S23L682T"},
    };
    for (const CasoCrea& c : casi) {
        const QString cognome = S(c.cognome);
        const QString nome = S(c.nome);
        const std::string contesto = std::string(c.cognome) + " " + c.nome;
        EXPECT_EQ(Crea(c.cognome, c.nome, c.sesso, c.data, c.cat, false), S(c.atteso)) << contesto;
        EXPECT_EQ(Crea(c.cognome, c.nome, c.sesso, c.data, c.cat, true), S(c.atteso)) << contesto;
        // The same rule where the names are compared with the code.
        const TEsitoControlloCF e = VerificaCodiceFiscale(S(c.atteso), cognome, nome);
        EXPECT_TRUE(e.Valido) << contesto << " " << e.Righe.join(u'/').toStdString();
        QString data, sesso, cat;
        EXPECT_TRUE(VerificaDatiCodiceFiscale(S(c.atteso), cognome, nome, data, sesso, cat).Valido)
            << contesto;
        EXPECT_EQ(data, S(c.data)) << contesto;
        EXPECT_EQ(sesso, S(c.sesso)) << contesto;
        EXPECT_EQ(cat, S(c.cat)) << contesto;
    }
}

// Codes of birth dates that do not exist, with a right check letter (worked
// out by hand): refused with the message for a wrong day, by the plain check
// and by the reading of the birth data. Their neighbours that do exist pass.
TEST(CodiceFiscale, DateDiNascitaImpossibili) {
    struct Caso {
        const char* codice;
        const char* data; // the date the code stands for
        bool esiste;
    };
    const Caso casi[] = {
        {"RSSMRA85D31A562M", "31/04/1985", false},
        {"RSSMRA85D71A562Q", "31/04/1985", false}, // a woman's day
        {"RSSMRA85B30A562G", "30/02/1985", false},
        {"RSSMRA85B70A562K", "30/02/1985", false},
        {"RSSMRA85B29A562Z", "29/02/1985", false}, // a common year
        {"RSSMRA85B69A562D", "29/02/1985", false},
        {"RSSMRA85H31A562W", "31/06/1985", false},
        {"RSSMRA85P71A562M", "31/09/1985", false},
        {"RSSMRA85S31A562R", "31/11/1985", false},
        {"RSSMRA84B29A562Y", "29/02/1984", true}, // a leap year
        {"RSSMRA84B69A562C", "29/02/1984", true},
        {"RSSMRA00B29A562C", "29/02/2000", true}, // 2000 was a leap year
        {"RSSMRA85A31A562G", "31/01/1985", true},
        {"RSSMRA85A71A562K", "31/01/1985", true},
    };
    const QStringList giornoErrato{S("Codice fiscale errato: Giorno non valido.")};
    for (const Caso& c : casi) {
        const QString codice = S(c.codice);
        ASSERT_EQ(CarattereControlloCodiceFiscale(codice.left(15)), codice.at(15)) << c.codice;
        const TEsitoControlloCF e = VerificaCodiceFiscale(codice, {}, {});
        EXPECT_EQ(e.Valido, c.esiste) << c.codice;
        EXPECT_EQ(e.Righe, c.esiste ? QStringList() : giornoErrato) << c.codice;
        QString data, sesso, cat;
        const TEsitoControlloCF d = VerificaDatiCodiceFiscale(codice, {}, {}, data, sesso, cat);
        EXPECT_EQ(d.Valido, c.esiste) << c.codice;
        EXPECT_EQ(d.Righe, c.esiste ? QStringList() : giornoErrato) << c.codice;
        EXPECT_EQ(data, c.esiste ? S(c.data) : QString()) << c.codice;
        // Given the date it stands for, the code is still refused.
        QString dataData = S(c.data);
        EXPECT_EQ(VerificaDatiCodiceFiscale(codice, {}, {}, dataData, sesso, cat).Valido, c.esiste)
            << c.codice;
        // Omocodic forms of the same day are judged alike.
        const QString omocodico = Omocodico(Omocodico(codice, 10), 9);
        EXPECT_EQ(VerificaCodiceFiscale(omocodico, {}, {}).Valido, c.esiste) << omocodico.toStdString();
        // The computation never makes such a code.
        EXPECT_EQ(Crea("ROSSI", "MARIO", codice.mid(9, 2).toInt() > 40 ? "F" : "M", c.data, "A562", false)
                      .isEmpty(),
                  !c.esiste)
            << c.codice;
    }
}

TEST(CodiceFiscale, CreaCodiceParziale) {
    // The codes expected with parziale true.
    const CasoCrea casi[] = {
        {"ROSSI", "MARIO", "M", "10/12/1985", "A562", "RSSMRA85T10A562S"}, // complete: check letter too
        {"", "", "", "", "", ""},
        {"ROSSI", "", "", "", "", "RSS"},
        {"ROSSI", "MARIO", "", "", "", "RSSMRA"},
        {"ROSSI", "MARIO", "M", "", "", "RSSMRA"},
        {"ROSSI", "MARIO", "M", "10/12/", "", "RSSMRA"},
        {"ROSSI", "MARIO", "M", "10/12/1985", "", "RSSMRA85T10"},
        {"ROSSI", "MARIO", "F", "10/12/1985", "", "RSSMRA85T50"},
        {"ROSSI", "MARIO", "M", "10/12/1985", "A56", "RSSMRA85T10"},
        {"ROSSI", "MARIO", "M", "", "A562", "RSSMRAA562"},
        {"ROSS1", "MARIO", "M", "10/12/1985", "A562", "MRA85T10A562"}, // wrong parts are skipped
        {"ROSSI", "MARIO", "M", "10/12/1985", "A5622", "RSSMRA85T10"},
        // Without a sex the day is left out rather than written as a woman's.
        {"ROSSI", "MARIO", "", "10/12/1985", "A562", "RSSMRA85TA562"},
        {"ROSSI", "MARIO", "X", "10/12/1985", "A562", "RSSMRA85TA562"},
    };
    for (const CasoCrea& c : casi) {
        EXPECT_EQ(Crea(c.cognome, c.nome, c.sesso, c.data, c.cat, true), S(c.atteso))
            << c.cognome << " " << c.nome << " [" << c.sesso << "] " << c.data << " " << c.cat;
    }
}

TEST(CodiceFiscale, MessaggiDelControllo) {
    struct Caso {
        const char* codice;
        const char* cognome;
        const char* nome;
        bool valido;
        QStringList righe;
    };
    const QStringList nessuna;
    const Caso casi[] = {
        {"", "", "", true, nessuna},
        {"#", "", "", true, nessuna},
        {"#QUALSIASI COSA", "BIANCHI", "", true, nessuna},
        {"RSSMRA85T10A562S", "", "", true, nessuna},
        {"rssmra85t10a562s", "", "", true, nessuna}, // codes are compared in upper case
        {"RSSMRA85T10A562", "", "", false, {S("Controllo codice fiscale: lunghezza errata")}},
        {"RSSMRA85T10A562SX", "", "", false, {S("Controllo codice fiscale: lunghezza errata")}},
        {"RSSMRA", "", "", false, {S("Controllo codice fiscale: lunghezza errata")}},
        // A letter that stands for no digit, in a digit position.
        {"RSSMRA85T10AK62S",
         "",
         "",
         false,
         {S("Codice fiscale errato: Omocodice non valido."), S("Carattere: K")}},
        {"RSSMRAA5T10A562S",
         "",
         "",
         false,
         {S("Codice fiscale errato: Omocodice non valido."), S("Carattere: A")}},
        {"RSSMRA85T10A56-S",
         "",
         "",
         false,
         {S("Codice fiscale errato: Omocodice non valido."), S("Carattere: -")}},
        {"RSSMRA85F10A562S", "", "", false, {S("Codice fiscale errato: Mese non valido.")}},
        {"RSSMRA85110A562S", "", "", false, {S("Codice fiscale errato: Mese non valido.")}},
        {"RSSMRA85T00A562S", "", "", false, {S("Codice fiscale errato: Giorno non valido.")}},
        {"RSSMRA85T32A562S", "", "", false, {S("Codice fiscale errato: Giorno non valido.")}},
        {"RSSMRA85T40A562S", "", "", false, {S("Codice fiscale errato: Giorno non valido.")}},
        {"RSSMRA85T72A562S", "", "", false, {S("Codice fiscale errato: Giorno non valido.")}},
        {"RSSMRA85TLLA562S", "", "", false, {S("Codice fiscale errato: Giorno non valido.")}}, // 00
        {"RSSMRA85T10A562T", "", "", false, {S("Codice fiscale errato.")}},
        {"RSSMRA85T10A56NS", "", "", false, {S("Codice fiscale errato: Verificare Omocodice.")}},
        {"RSSMRA85T10A56NH", "", "", true, nessuna},
        {"RSSMRA85T1LA562V", "", "", true, nessuna}, // a substituted day digit
        {"RSSMRA85T10A562S", "ROSSI", "MARIO", true, nessuna},
        {"RSSMRA85T10A562S", "BIANCHI", "MARIO", false, {S("Controllo codice fiscale: cognome errato")}},
        {"RSSMRA85T10A562S", "ROSSI", "LUCA", false, {S("Controllo codice fiscale: nome errato")}},
        // The surname is checked first; the user sees one message.
        {"RSSMRA85T10A562S", "BIANCHI", "LUCA", false, {S("Controllo codice fiscale: cognome errato")}},
        {"RSSMRA85T10A562S", "", "LUCA", false, {S("Controllo codice fiscale: nome errato")}},
        {"RSSMRA85T10A562S", "R O S S I", "M'ARIO", true, nessuna},
        // Surnames and names in any case, with accents and apostrophes.
        {"RSSMRA85T10A562S", "rossi", "", true, nessuna},
        {"RSSMRA85T10A562S", "Rossi", "Mario", true, nessuna},
        {"RSSMRA85T10A562S", "bianchi", "", false, {S("Controllo codice fiscale: cognome errato")}},
        {"RSSMRA85T10A562S", "", "luca", false, {S("Controllo codice fiscale: nome errato")}},
        {"DMCNCL79C14H501K", "d'Amico", "Nicola", true, nessuna},
        {"NOEVEA85C45H501J", "Noè", "Èva", true, nessuna},
        {"NOEVEA85C45H501J", "NO", "", false, {S("Controllo codice fiscale: cognome errato")}},
        {"DRSMGR24B69F839I", "DE ROSSI", "MARIA GRAZIA", true, nessuna},
        {"BNCFNC85C45H501H", "BIANCHI", "FRANCESCA", true, nessuna},
        // 11 characters: a partita IVA.
        {"06363391001", "", "", true, nessuna},
        {"06363391002", "ROSSI", "", false, {S("Partita IVA: errata")}},
    };
    for (const Caso& c : casi) {
        const TEsitoControlloCF e = VerificaCodiceFiscale(S(c.codice), S(c.cognome), S(c.nome));
        EXPECT_EQ(e.Valido, c.valido) << c.codice;
        EXPECT_EQ(e.Righe, c.righe) << c.codice;
        if (!c.valido) {
            EXPECT_EQ(e.Caption, S("Attenzione")) << c.codice;
        }
        EXPECT_EQ(ControllaCodiceFiscale(S(c.codice), S(c.cognome), S(c.nome), true), c.valido) << c.codice;
    }
}

// A digit where a letter belongs has a value in the tables, so a check letter
// can be made to fit it; such a code is still refused.
TEST(CodiceFiscale, CifraAlPostoDiUnaLettera) {
    for (const int posizione : {0, 3, 5, 8, 11}) {
        QString c = S("RSSMRA85T10A562");
        c[posizione] = u'1';
        const QChar fittizio = CarattereControlloCodiceFiscale(c);
        ASSERT_FALSE(fittizio.isNull());
        const TEsitoControlloCF e = VerificaCodiceFiscale(c + fittizio, QString(), QString());
        EXPECT_FALSE(e.Valido) << posizione;
        const QString atteso =
            posizione == 8 ? S("Codice fiscale errato: Mese non valido.") : S("Codice fiscale errato.");
        EXPECT_EQ(e.Righe, QStringList{atteso}) << posizione;
    }
}

TEST(CodiceFiscale, OmocodiaInOgniPosizione) {
    const QString base = S("RSSMRA85T10A562S");
    // Published-style substitutions, one digit at a time, checked by an
    // independent computation of the check letter.
    const std::pair<int, const char*> singole[] = {
        {6, "RSSMRAU5T10A562P"},  {7, "RSSMRA8RT10A562E"},  {9, "RSSMRA85TM0A562D"},
        {10, "RSSMRA85T1LA562V"}, {12, "RSSMRA85T10AR62N"}, {13, "RSSMRA85T10A5S2E"},
        {14, "RSSMRA85T10A56NH"},
    };
    for (const auto& [posizione, atteso] : singole) {
        const QString c = Omocodico(base, posizione);
        EXPECT_EQ(c, S(atteso));
        EXPECT_TRUE(VerificaCodiceFiscale(c, S("ROSSI"), S("MARIO")).Valido) << atteso;
        QString data, sesso, cat;
        ASSERT_TRUE(VerificaDatiCodiceFiscale(c, S("ROSSI"), S("MARIO"), data, sesso, cat).Valido) << atteso;
        EXPECT_EQ(data, S("10/12/1985"));
        EXPECT_EQ(sesso, S("M"));
        EXPECT_EQ(cat, S("A562"));
        // With a wrong check letter the user is told to look at the substitutions.
        QString errato = c;
        errato[15] = c.at(15) == u'A' ? u'B' : u'A';
        EXPECT_EQ(VerificaCodiceFiscale(errato, {}, {}).Righe,
                  QStringList{S("Codice fiscale errato: Verificare Omocodice.")});
        EXPECT_EQ(VerificaDatiCodiceFiscale(errato, {}, {}, data, sesso, cat).Righe,
                  (QStringList{S("Controllo codice fiscale: caratteri inseriti (AAA AAA NN A NN A NNN A)"),
                               S("Trovato omocodice")}));
    }
    // Successive substitutions, from the right, up to every digit position.
    QString c = base;
    for (const int posizione : kPosizioniCifre) {
        c = Omocodico(c, posizione);
        EXPECT_TRUE(VerificaCodiceFiscale(c, S("ROSSI"), S("MARIO")).Valido) << c.toStdString();
        QString data = S("10/12/1985"), sesso, cat;
        EXPECT_TRUE(VerificaDatiCodiceFiscale(c, {}, {}, data, sesso, cat).Valido) << c.toStdString();
        EXPECT_EQ(cat, S("A562"));
    }
    EXPECT_EQ(c.mid(6, 9), S("URTMLARSN"));
}

TEST(CodiceFiscale, PartitaIva) {
    struct Caso {
        const char* partitaIva;
        bool valida;
        const char* riga; // "" when valid
        const char* caption;
    };
    const Caso casi[] = {
        {"", true, "", ""},
        {"06363391001", true, "", ""},
        {"01234567897", true, "", ""},
        {"12345678903", true, "", ""},
        // The sum of zeros is right, but no such number is ever registered:
        // registration number 0000000 or office 000.
        {"00000000000", false, "Partita IVA: errata", "Attenzione"},
        {"00000000018", false, "Partita IVA: errata", "Attenzione"}, // number 0000000, office 001
        {"00000009993", false, "Partita IVA: errata", "Attenzione"}, // number 0000000, office 999
        {"12345670009", false, "Partita IVA: errata", "Attenzione"}, // office 000
        {"000000000001", false, "Errore lunghezza (Partita Iva = 11 caratteri)", ""},
        {"00000010017", true, "", ""}, // number 0000001, office 001
        {"99999999990", true, "", ""},

        {"0636339100", false, "Errore lunghezza (Partita Iva = 11 caratteri)", ""}, // the program's title
        {"1", false, "Errore lunghezza (Partita Iva = 11 caratteri)", ""},
        {"06363391002", false, "Partita IVA: errata", "Attenzione"}, // wrong check digit
        {"16363391001", false, "Partita IVA: errata", "Attenzione"},
        // Letters would count as 0 and these would pass: they are refused.
        {"A6363391001", false, "Partita IVA: errata", "Attenzione"},
        {"O6363391001", false, "Partita IVA: errata", "Attenzione"},
        {"0636339100A", false, "Partita IVA: errata", "Attenzione"},
        {"063 6339100", false, "Partita IVA: errata", "Attenzione"},
        // A right number followed by more characters is not a partita IVA.
        {"06363391001XYZ", false, "Errore lunghezza (Partita Iva = 11 caratteri)", ""},
        {"063633910012", false, "Errore lunghezza (Partita Iva = 11 caratteri)", ""},
    };
    for (const Caso& c : casi) {
        const TEsitoControlloCF e = VerificaPartitaIva(S(c.partitaIva));
        EXPECT_EQ(e.Valido, c.valida) << c.partitaIva;
        EXPECT_EQ(e.Righe, c.valida ? QStringList() : QStringList{S(c.riga)}) << c.partitaIva;
        EXPECT_EQ(e.Caption, S(c.caption)) << c.partitaIva;
        EXPECT_EQ(ControllaPartitaIva(S(c.partitaIva), true), c.valida) << c.partitaIva;
    }
}

TEST(CodiceFiscale, EstraiDati) {
    struct Caso {
        const char* codice;
        const char* cognome;
        const char* nome;
        const char* dataIn;
        const char* data;
        const char* sesso;
        const char* cat;
    };
    const Caso casi[] = {
        {"BNCFNC85C45H501H", "", "", "", "05/03/1985", "F", "H501"},
        {"MLLSNT82P65Z404U", "MILLER", "SAMANTHA", "", "25/09/1982", "F", "Z404"},
        {"RSSMRA85T10A562S", "ROSSI", "MARIO", "", "10/12/1985", "M", "A562"},
        {"rssmra85t10a562s", "", "", "", "10/12/1985", "M", "A562"},
        // A given date is compared, whatever its separators, and left as it is.
        {"RSSMRA85T10A562S", "", "", "10/12/1985", "10/12/1985", "M", "A562"},
        {"RSSMRA85T10A562S", "", "", "10121985", "10121985", "M", "A562"},
        // A two-digit year is read as the date fields read it.
        {"BNCFNC85C45H501H", "", "", "05/03/85", "05/03/85", "F", "H501"},
        {"BNCFNC85C45H501H", "", "", "050385", "050385", "F", "H501"},
        // So are day and month of one digit.
        {"BNCFNC85C45H501H", "", "", "5/3/85", "5/3/85", "F", "H501"},
        {"BNCFNC85C45H501H", "", "", "5/3/1985", "5/3/1985", "F", "H501"},
        // Centuries of an empty date: up to the tax year's two digits, this one.
        {"BXXBRX19T71G273F", "", "", "", "31/12/2019", "F", "G273"},
        {"BAXAXX20T01Z602H", "", "", "", "01/12/2020", "M", "Z602"},
        {"XUXLRT25L07Z210P", "", "", "", "07/07/2025", "M", "Z210"},
        {"VRDGFR26M15A001K", "", "", "", "15/08/1926", "M", "A001"},
        {"FOXVEA00A41L219W", "", "", "", "01/01/2000", "F", "L219"},
        {"OEXLIX99A31Z112C", "", "", "", "31/01/1999", "M", "Z112"},
    };
    for (const Caso& c : casi) {
        QString data = S(c.dataIn), sesso, cat;
        const TEsitoControlloCF e =
            VerificaDatiCodiceFiscale(S(c.codice), S(c.cognome), S(c.nome), data, sesso, cat);
        EXPECT_TRUE(e.Valido) << c.codice;
        EXPECT_EQ(e.Righe, QStringList()) << c.codice;
        EXPECT_EQ(data, S(c.data)) << c.codice;
        EXPECT_EQ(sesso, S(c.sesso)) << c.codice;
        EXPECT_EQ(cat, S(c.cat)) << c.codice;
    }
}

TEST(CodiceFiscale, EstraiDatiRifiuti) {
    struct Caso {
        const char* codice;
        const char* cognome;
        const char* nome;
        const char* dataIn;
        bool valido; // true only for a right partita IVA
        QStringList righe;
    };
    const Caso casi[] = {
        {"BNCFNC85C45H501H", "", "", "05/03/86", false, {S("Controllo codice fiscale: anno nascita errato")}},
        {"BNCFNC85C45H501H",
         "",
         "",
         "05/03/1986",
         false,
         {S("Controllo codice fiscale: anno nascita errato")}},
        {"BNCFNC85C45H501H",
         "",
         "",
         "06/03/1985",
         false,
         {S("Controllo codice fiscale: giorno nascita errato")}},
        {"BNCFNC85C45H501H", "", "", "5/3/86", false, {S("Controllo codice fiscale: anno nascita errato")}},
        // A date that cannot be read is refused as such, with the form expected.
        {"BNCFNC85C45H501H",
         "",
         "",
         "5/3",
         false,
         {S("Controllo codice fiscale: data di nascita non leggibile: 5/3"),
          S("Scrivere la data come gg/mm/aaaa (es. 05/03/1985).")}},
        {"BNCFNC85C45H501H",
         "",
         "",
         "05/04/1985",
         false,
         {S("Controllo codice fiscale: mese nascita errato")}},
        {"", "", "", "", false, {}}, // no code, no message
        {"RSSMRA85T1", "", "", "", false, {S("Errore lunghezza (Codice fiscale / Partita Iva)")}},
        // Longer than 16: refused as the plain check refuses it, not read
        // from its first 16 characters.
        {"RSSMRA85T10A562SXYZ", "", "", "", false, {S("Errore lunghezza (Codice fiscale / Partita Iva)")}},
        {"RSSMRA85T10A562S ", "", "", "", false, {S("Errore lunghezza (Codice fiscale / Partita Iva)")}},
        {"RSSMRA85T10A562S0", "", "", "", false, {S("Errore lunghezza (Codice fiscale / Partita Iva)")}},
        {"RSSMRA85T10A562T",
         "",
         "",
         "",
         false,
         {S("Controllo codice fiscale: caratteri inseriti (AAA AAA NN A NN A NNN A)")}},
        {"RSSMRA85T10AK62S",
         "",
         "",
         "",
         false,
         {S("Codice fiscale errato: Omocodice non valido."), S("Carattere: K")}},
        {"RSSMRA85T10A562S", "BIANCHI", "MARIO", "", false, {S("Controllo codice fiscale: cognome errato")}},
        {"RSSMRA85T10A562S", "ROSSI", "LUCA", "", false, {S("Controllo codice fiscale: nome errato")}},
        // 11 characters: checked as a partita IVA, nothing extracted.
        {"06363391001", "", "", "", true, {}},
        {"06363391002", "", "", "", false, {S("Partita IVA: errata")}},
    };
    for (const Caso& c : casi) {
        QString data = S(c.dataIn), sesso = S("?"), cat = S("?");
        const TEsitoControlloCF e =
            VerificaDatiCodiceFiscale(S(c.codice), S(c.cognome), S(c.nome), data, sesso, cat);
        EXPECT_EQ(e.Valido, c.valido) << c.codice;
        EXPECT_EQ(e.Righe, c.righe) << c.codice;
        // The caller's values are left untouched.
        EXPECT_EQ(data, S(c.dataIn)) << c.codice;
        EXPECT_EQ(sesso, S("?")) << c.codice;
        EXPECT_EQ(cat, S("?")) << c.codice;
    }
}

// Codes whose check letter is right but whose day or month is not: made by
// giving a right code a wrong date part and a fitting check letter.
TEST(CodiceFiscale, EstraiDatiGiornoEMeseNonValidi) {
    const std::pair<const char*, const char*> casi[] = {
        {"RSSMRA85T00A562", "Codice fiscale errato: Giorno non valido."},
        {"RSSMRA85T35A562", "Codice fiscale errato: Giorno non valido."},
        {"RSSMRA85T72A562", "Codice fiscale errato: Giorno non valido."},
        {"RSSMRA85F10A562", "Codice fiscale errato: Mese non valido."},
    };
    for (const auto& [primi, riga] : casi) {
        const QString c = S(primi) + CarattereControlloCodiceFiscale(S(primi));
        QString data, sesso, cat;
        const TEsitoControlloCF e = VerificaDatiCodiceFiscale(c, {}, {}, data, sesso, cat);
        EXPECT_FALSE(e.Valido) << primi;
        EXPECT_EQ(e.Righe, QStringList{S(riga)}) << primi;
        EXPECT_EQ(e.Caption, S("Attenzione"));
        EXPECT_EQ(VerificaCodiceFiscale(c, {}, {}).Righe, QStringList{S(riga)}) << primi;
    }
}

// A few thousand random persons: every computed code passes the check with its
// surname and name, and reading it back gives the sex, the date and the
// cadastral code it was made from, also after omocodia substitutions.
TEST(CodiceFiscale, ProprietaCodiciCasuali) {
    std::mt19937 rng(20250101u);
    auto intero = [&rng](int da, int a) { return std::uniform_int_distribution<int>(da, a)(rng); };
    auto parola = [&](int massimo) {
        QString s;
        const int n = intero(1, massimo);
        for (int i = 0; i < n; ++i) {
            // Vowels often enough to reach every row of the letter table.
            s += intero(0, 2) == 0 ? QChar::fromLatin1("AEIOU"[intero(0, 4)]) : QChar(u'A' + intero(0, 25));
            if (i > 0 && i + 1 < n && intero(0, 9) == 0) s += u' ';
        }
        return s;
    };
    const QDate primo(1926, 1, 1);
    const QDate ultimo(2025, 12, 31);
    const int giorni = static_cast<int>(primo.daysTo(ultimo));

    for (int n = 0; n < 3000; ++n) {
        const QString cognome = parola(12);
        const QString nome = parola(10);
        const QString sesso = intero(0, 1) ? S("M") : S("F");
        const QString data = primo.addDays(intero(0, giorni)).toString(S("dd/MM/yyyy"));
        const QString cat = QString(QChar(u'A' + intero(0, 25))) +
                            QStringLiteral("%1").arg(intero(0, 999), 3, 10, QLatin1Char('0'));
        const QString contesto = cognome + S("|") + nome + S("|") + sesso + S("|") + data + S("|") + cat;

        QString cf;
        CreaCodiceFiscale(cognome, nome, sesso, data, cat, false, cf);
        ASSERT_EQ(cf.size(), 16) << contesto.toStdString();
        QString parziale;
        CreaCodiceFiscale(cognome, nome, sesso, data, cat, true, parziale);
        EXPECT_EQ(parziale, cf);

        // The original code, then random omocodic variants of it.
        QString variante = cf;
        for (int v = 0; v < 3; ++v) {
            const QString riga = contesto + S(" -> ") + variante;
            const TEsitoControlloCF esito = VerificaCodiceFiscale(variante, cognome, nome);
            ASSERT_TRUE(esito.Valido)
                << riga.toStdString() << " " << esito.Righe.join(S(" / ")).toStdString();

            QString d, s, c;
            ASSERT_TRUE(VerificaDatiCodiceFiscale(variante, cognome, nome, d, s, c).Valido)
                << riga.toStdString();
            EXPECT_EQ(d, data) << riga.toStdString();
            EXPECT_EQ(s, sesso) << riga.toStdString();
            EXPECT_EQ(c, cat) << riga.toStdString();
            QString dataData = data, s2, c2;
            EXPECT_TRUE(VerificaDatiCodiceFiscale(variante, {}, {}, dataData, s2, c2).Valido)
                << riga.toStdString();
            EXPECT_EQ(dataData, data);

            // Substitute some digit positions not yet substituted.
            QString prossima = variante;
            for (const int p : kPosizioniCifre)
                if (prossima.at(p).isDigit() && intero(0, 2) == 0) prossima = Omocodico(prossima, p);
            variante = prossima;
        }
    }
}
