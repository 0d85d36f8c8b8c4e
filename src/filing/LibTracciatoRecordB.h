#pragma once
// Record B of the return's own filing file (the front page): where each
// field stands, how long it is and how it is written. The writer, the import
// of the program's own files and the tests' reader all take the places from
// here, so that a field moved in one is moved in all.

#include <array>
#include <cstddef>

enum class TFormatoCampoB {
    Testo,     // as it stands, left-aligned, blank-filled
    Maiuscolo, // in upper case, left-aligned, blank-filled
    Numero,    // right-aligned, zero-filled; all zeros read back as empty
    Casella,   // "1" when there is a value, "0" when not; "1" reads back as "X"
    Data,      // eight digits, day month year; read back as "dd/mm/yyyy"
};

struct TCampoRecordB {
    // The front-page column the field comes from, or what it holds.
    const char* Nome;
    int Inizio; // first column, from 1
    int Lunghezza;
    TFormatoCampoB Formato;
};

namespace TracciatoB {

using enum TFormatoCampoB;

// The head that every record of the return repeats.
inline constexpr TCampoRecordB CodiceFiscale{"codice fiscale", 2, 16, Testo};
inline constexpr TCampoRecordB Modulo{"modulo", 18, 8, Numero};
inline constexpr TCampoRecordB SpazioUtente{"spazio utente", 26, 3, Numero};
inline constexpr TCampoRecordB Versione{"versione", 54, 20, Testo};
inline constexpr TCampoRecordB Produttore{"produttore del software", 74, 16, Testo};
inline constexpr TCampoRecordB Forzatura{"forzatura", 90, 1, Casella};

// The taxpayer's registry card.
inline constexpr TCampoRecordB Cognome{"cognome", 94, 24, Maiuscolo};
inline constexpr TCampoRecordB Nome{"nome", 118, 20, Maiuscolo};
inline constexpr TCampoRecordB Denominazione{"denominazione", 138, 60, Maiuscolo};
inline constexpr TCampoRecordB PartitaIva{"partita IVA", 198, 11, Numero};
inline constexpr TCampoRecordB Email{"email", 211, 100, Maiuscolo};
inline constexpr TCampoRecordB Telefono{"telefono", 311, 12, Testo};
inline constexpr TCampoRecordB Fax{"fax", 323, 12, Testo};
inline constexpr TCampoRecordB ComuneNascita{"comune di nascita", 335, 40, Maiuscolo};
inline constexpr TCampoRecordB ProvinciaNascita{"provincia di nascita", 375, 2, Maiuscolo};
inline constexpr TCampoRecordB DataNascita{"data di nascita", 377, 8, Data};
inline constexpr TCampoRecordB Sesso{"sesso", 385, 1, Maiuscolo};
inline constexpr TCampoRecordB NaturaGiuridica{"natura giuridica", 386, 2, Numero};
inline constexpr TCampoRecordB StatoEstero{"stato estero", 412, 3, Numero};
// A box the return never fills.
inline constexpr TCampoRecordB Casella540{"casella 540", 540, 1, Casella};

// The signatory: the front page's code, role, date and declaring company
// (below), then the name and birth data of the signatory's registry card.
inline constexpr TCampoRecordB CodiceFirmatario{"cfrapprleg", 1431, 16, Maiuscolo};
inline constexpr TCampoRecordB CaricaFirmatario{"codcarica", 1447, 2, Numero};
inline constexpr TCampoRecordB CognomeFirmatario{"cognome del sottoscrittore", 1468, 24, Maiuscolo};
inline constexpr TCampoRecordB NomeFirmatario{"nome del sottoscrittore", 1492, 20, Maiuscolo};
inline constexpr TCampoRecordB SessoFirmatario{"sesso del sottoscrittore", 1512, 1, Maiuscolo};
inline constexpr TCampoRecordB DataNascitaFirmatario{"data di nascita del sottoscrittore", 1513, 8, Data};
inline constexpr TCampoRecordB ComuneNascitaFirmatario{"comune di nascita del sottoscrittore", 1521, 40,
                                                       Maiuscolo};
inline constexpr TCampoRecordB ProvinciaNascitaFirmatario{"provincia di nascita del sottoscrittore", 1561, 2,
                                                          Maiuscolo};
inline constexpr TCampoRecordB StatoEsteroFirmatario{"stato estero del sottoscrittore", 1563, 3, Numero};
inline constexpr TCampoRecordB NumeroAlboCaf{"numero di iscrizione all'albo dei CAF", 1740, 5, Numero};

// Every front-page column that record B carries, by the column's name: the
// boxes and codes of the return, the control body, the particular
// situations, the signatory, the procedures, the intermediary's commitment,
// the signatures and the visto.
inline constexpr std::array Frontespizio{
    TCampoRecordB{"correttiva", 91, 1, Casella},
    TCampoRecordB{"eventiecc", 93, 1, Numero},
    TCampoRecordB{"integr_fav", 209, 1, Casella},
    TCampoRecordB{"integr_sfa", 210, 1, Casella},
    TCampoRecordB{"codnum8", 439, 8, Numero},
    TCampoRecordB{"grupiva_p", 447, 1, Casella},
    TCampoRecordB{"grupiva_c", 448, 1, Casella},
    TCampoRecordB{"revcod1", 450, 1, Numero},
    TCampoRecordB{"revcf1", 451, 16, Maiuscolo},
    TCampoRecordB{"revfirma1", 467, 1, Casella},
    TCampoRecordB{"revcod2", 468, 1, Numero},
    TCampoRecordB{"revcf2", 469, 16, Maiuscolo},
    TCampoRecordB{"revfirma2", 485, 1, Casella},
    TCampoRecordB{"revcod3", 486, 1, Numero},
    TCampoRecordB{"revcf3", 487, 16, Maiuscolo},
    TCampoRecordB{"revfirma3", 503, 1, Casella},
    TCampoRecordB{"revcod4", 504, 1, Numero},
    TCampoRecordB{"revcf4", 505, 16, Maiuscolo},
    TCampoRecordB{"revfirma4", 521, 1, Casella},
    TCampoRecordB{"revcod5", 522, 1, Numero},
    TCampoRecordB{"revcf5", 523, 16, Maiuscolo},
    TCampoRecordB{"revfirma5", 539, 1, Casella},
    TCampoRecordB{"sitpartico", 1210, 2, Numero},
    CodiceFirmatario,
    CaricaFirmatario,
    TCampoRecordB{"datacarica", 1449, 8, Data},
    TCampoRecordB{"cfsocdich", 1457, 11, Numero},
    TCampoRecordB{"dtinizproc", 1661, 8, Data},
    TCampoRecordB{"procnonter", 1669, 1, Casella},
    TCampoRecordB{"dtfineproc", 1670, 8, Data},
    TCampoRecordB{"procfall", 1678, 1, Casella},
    TCampoRecordB{"key16", 1719, 1, Casella},
    TCampoRecordB{"avvisotel", 1720, 1, Casella},
    TCampoRecordB{"key4", 1724, 16, Maiuscolo},
    TCampoRecordB{"key6", 1745, 1, Numero},
    TCampoRecordB{"key5", 1746, 8, Data},
    TCampoRecordB{"key17", 1754, 1, Casella},
    TCampoRecordB{"cfrespcaf", 1755, 16, Maiuscolo},
    TCampoRecordB{"cfcaf", 1771, 11, Numero},
    TCampoRecordB{"cfprofess", 1782, 16, Maiuscolo},
    TCampoRecordB{"firmavisto", 1798, 1, Casella},
    TCampoRecordB{"esonvisto", 1799, 1, Casella},
    TCampoRecordB{"altrecom", 1800, 1, Casella},
};

// Every field of the record, the front page's last.
inline constexpr auto Tutti = [] {
    constexpr TCampoRecordB altri[] = {CodiceFiscale,
                                       Modulo,
                                       SpazioUtente,
                                       Versione,
                                       Produttore,
                                       Forzatura,
                                       Cognome,
                                       Nome,
                                       Denominazione,
                                       PartitaIva,
                                       Email,
                                       Telefono,
                                       Fax,
                                       ComuneNascita,
                                       ProvinciaNascita,
                                       DataNascita,
                                       Sesso,
                                       NaturaGiuridica,
                                       StatoEstero,
                                       Casella540,
                                       CognomeFirmatario,
                                       NomeFirmatario,
                                       SessoFirmatario,
                                       DataNascitaFirmatario,
                                       ComuneNascitaFirmatario,
                                       ProvinciaNascitaFirmatario,
                                       StatoEsteroFirmatario,
                                       NumeroAlboCaf};
    std::array<TCampoRecordB, std::size(altri) + Frontespizio.size()> tutti{};
    std::size_t i = 0;
    for (const TCampoRecordB& c : altri)
        tutti[i++] = c;
    for (const TCampoRecordB& c : Frontespizio)
        tutti[i++] = c;
    return tutti;
}();

} // namespace TracciatoB
