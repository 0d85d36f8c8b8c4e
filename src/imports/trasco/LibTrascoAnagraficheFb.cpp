/*
 * Carries the people and companies registered in Firebird archives over to #OMN_ANA, and from a
 * reviewed spreadsheet on to the import. The archive list is loaded first; the export then walks
 * its ticked entries, gathers the accepted rows of both registry tables in memory, writes them to
 * a temporary table and has the spreadsheet made from that. The import starts from the spreadsheet
 * and does not use the list. One Firebird connection is shared, so it is closed after one archive
 * before the next is opened. The busy and stop flags in the porting context are shared too: a run
 * sets the first at its start and clears it at its end.
 */
#include "imports/trasco/LibTrascoAnagraficheFb.h"

#include "imports/trasco/LibTrasco.h"
#include "imports/trasco/LibTrascoTabelle.h"

#include "database/session/LibDB.h"
#include "database/session/LibDBDataSet.h"
#include "database/session/LibDBTransazioni.h"
#include "database/tables/LibDBTemporanee.h"
#include "filing/pdf/LibPDF.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <array>

namespace {

// Looked up in the data folder; its table "ditte" supplies the archive list.
const QString ARCHIVIO_COMUNE = QStringLiteral("DatiComuni.gdb");
// Serves both as the temporary table's name and as the key from which FileTrasco gets the text
// file's path.
const QString OMN_ANA = QStringLiteral("#OMN_ANA");
const QString ETICHETTA_TAB = QStringLiteral("Porting gestionale");

// The two registry tables of a company archive and how their rows become
// rows of #OMN_ANA.
struct TMappa {
    // Must be a column of CampiOmnAna, in whatever case; TRaccoltaOmnAna::Scrivi raises an
    // exception for another name.
    const char* Colonna;
    const char* Campo; // empty: the column is written empty
    // True sends the field through GetValoreCampoData instead of Campo.
    bool Data = false;
};

// Holds what differs between the two registry tables, so that LeggiTabella can run one loop for
// both.
struct TLettore {
    QString Tabella;
    QString Select;
    // Rows between two progress messages, which are also the points where a stop is noticed: with
    // 50, a table of 120 rows checks at rows 50 and 100.
    int Passo;
    // Written unchanged in each accepted row, whether it is a person or a company.
    QString TipoSoggetto;
    bool RigaVuotaDopoScarto;
    // Fields listed in the report after the codice fiscale and the partita IVA of a rejected row.
    std::vector<const char*> CampiReport;
    // A row uses either this map or Societa, never both; columns that neither the map nor
    // LeggiTabella writes stay empty.
    std::vector<TMappa> Persona;
    std::vector<TMappa> Societa;
};

// Here a flag in the row, not the length of the code, tells persons from companies. The one
// address in the table fills both the SL_ and the DF_ columns of a company.
const TLettore& LettoreSocieta() {
    static const TLettore l{
        QStringLiteral("anagraficasocieta"),
        QStringLiteral("select * from anagraficasocieta order by codicefiscale asc"),
        10,
        QStringLiteral("6"),
        true,
        {"ragionesoc1", "ragionesoc2", "indirizzo", "cap", "citta"},
        {{"Cognome", "ragionesoc1"},
         {"Nome", "ragionesoc2"},
         {"Sesso", "sesso"},
         {"DataNascita", "datanascitapf", true},
         {"ComuneNascita", "comunenascitapf"},
         {"ProvNascita", "provnascitapf"},
         {"ComuneResidenza", "citta"},
         {"CapResidenza", "cap"},
         {"ProvResidenza", "provincia"},
         {"IndirizzoResidenza", "indirizzo"},
         {"Telefono1", "telperagenziaentrate"},
         {"Fax", "faxperagenziaentrate"},
         {"Email", "emailxagenziaentrate"},
         {"StatoEstero", "statoresidenza"},
         {"CodiceStato", "codstatoestero"},
         {"IdentificativoEstero", "numeroivastatoestero"},
         {"StatoCivile", "statocivile"},
         {"CodiceISO", ""}},
        {{"StatoEstero", "statoresidenza"},
         {"CodiceStato", "codstatoestero"},
         {"IdentificativoEstero", "numeroivastatoestero"},
         {"Email", "emailxagenziaentrate"},
         {"SL_Comune", "citta"},
         {"DF_Comune", "citta"},
         {"SL_Provincia", "provincia"},
         {"DF_Provincia", "provincia"},
         {"SL_Indirizzo", "indirizzo"},
         {"DF_Indirizzo", "indirizzo"},
         {"SL_Cap", "cap"},
         {"DF_Cap", "cap"},
         {"SL_Telefono1", "telperagenziaentrate"},
         {"DF_Telefono1", "telperagenziaentrate"},
         {"SL_Fax", "faxperagenziaentrate"},
         {"DF_Fax", "faxperagenziaentrate"}},
    };
    return l;
}

// "Email" of the registry table falls back to "email2"; it is handled apart.
const TLettore& LettoreAnagrafica() {
    // Built at the first call and kept for the whole program, so the reference handed out stays
    // valid.
    static const TLettore l{
        QStringLiteral("anagrafica"),
        QStringLiteral("select * from anagrafica order by codicefiscale asc"),
        50,
        QStringLiteral("7"),
        false,
        {"codice", "ragionesociale", "indirizzo", "cap", "citta"},
        {{"Cognome", "ragionesociale"},
         {"Nome", "ragionesociale2"},
         {"DataNascita", "datanascita", true},
         {"ComuneNascita", "cittanascita"},
         {"ProvNascita", "provincianascita"},
         {"ComuneResidenza", "citta"},
         {"CapResidenza", "cap"},
         {"ProvResidenza", "provincia"},
         {"IndirizzoResidenza", "indirizzo"},
         {"Telefono1", "telefono"},
         {"Fax", "fax"},
         {"CodiceStato", "statoestero"},
         {"CodiceISO", "codiceiso"}},
        {{"CodiceStato", "statoestero"},
         {"SL_Comune", "citta"},
         {"DF_Comune", "citta"},
         {"SL_Provincia", "provincia"},
         {"DF_Provincia", "provincia"},
         {"SL_Indirizzo", "indirizzo"},
         {"DF_Indirizzo", "indirizzo"},
         {"SL_Cap", "cap"},
         {"DF_Cap", "cap"},
         {"SL_Telefono1", "telefono"},
         {"DF_Telefono1", "telefono"},
         {"SL_Fax", "fax"},
         {"DF_Fax", "fax"}},
    };
    return l;
}

// A text field of the current row. Fixed-length columns come back padded to
// their length in bytes: the padding is dropped, it is no part of the value.
QString Campo(const TQueryFirebird* q, const char* nome) {
    QString v;
    TFirebird::GetValoreCampo(q, QString::fromLatin1(nome), v, QString());
    // Drops blanks at the end only: "ROMA   " gives "ROMA", while blanks at the start stay. Codes
    // whose length matters are trimmed again by the caller.
    qsizetype fine = v.size();
    while (fine > 0 && v[fine - 1] == u' ')
        --fine;
    v.truncate(fine);
    return v;
}

// An empty text also answers true, so the caller checks the length first.
bool IsSoloCifreESegni(const QString& s) {
    for (const QChar c : s)
        if (!IsCifra(c) && c != u'+' && c != u'-') return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

TRaccoltaOmnAna::TRaccoltaOmnAna() {
    // Widths and indexes follow the order of CampiOmnAna. ScriviInTabella lists the columns in
    // that same order, which is what pairs each value with its column.
    const std::vector<TCampoDef>& campi = CampiOmnAna();
    m_larghezze.reserve(static_cast<qsizetype>(campi.size()));
    for (size_t i = 0; i < campi.size(); ++i) {
        m_indici.insert(campi[i].Nome.toLower(), static_cast<int>(i));
        m_larghezze << campi[i].Size;
    }
}

// Adds a row that already has one empty text per column, so Scrivi can fill the columns in any
// order and leave others out.
void TRaccoltaOmnAna::NuovaRiga() {
    m_righe.emplace_back(m_larghezze.size());
}

// Writes into the last row added, so NuovaRiga must have been called before. Writing a column
// twice keeps the later value.
void TRaccoltaOmnAna::Scrivi(const char* nome, const QString& valore) {
    auto it = m_cache.constFind(nome);
    if (it == m_cache.constEnd()) {
        // The lookup ignores case because the constructor stored the names in lower case; -1 marks
        // a name that is not a column.
        const int i = m_indici.value(QString::fromLatin1(nome).toLower(), -1);
        if (i < 0) GeneraEccezione(QStringLiteral("Colonna sconosciuta: ") + QLatin1String(nome), QString());
        // Remembers the index, sparing later writes of the column the conversion to lower case.
        it = m_cache.insert(nome, i);
    }
    const int larghezza = m_larghezze[*it];
    qsizetype fine = valore.size();
    // Blanks at the end go before the width is applied, so padding does not count towards it: with
    // width 5, "ABCD   " is stored as "ABCD" and "ABCDEFG" as "ABCDE". A width of 0 cuts nothing.
    while (fine > 0 && valore[fine - 1] == u' ')
        --fine;
    if (larghezza > 0 && fine > larghezza) fine = larghezza;
    m_righe.back()[*it] = valore.left(fine);
}

// Inserts the rows in the order they were collected. The table must already exist with the columns
// of CampiOmnAna.
void TRaccoltaOmnAna::ScriviInTabella(const QString& nomeTabella) const {
    QStringList nomi, segnaposto;
    for (const TCampoDef& c : CampiOmnAna()) {
        nomi << c.Nome;
        // One placeholder per column: for columns A, B and C the statement ends in "(A,B,C) values
        // (?,?,?)". The values travel apart from the SQL text, so quotes in a name need no
        // escaping.
        segnaposto << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("insert into ") + nomeTabella + QStringLiteral(" (") +
                        nomi.join(u',') + QStringLiteral(") values (") + segnaposto.join(u',') + u')';
    // One transaction spans all the inserts, so the rows are committed together at the end.
    TTransazione transazione;
    QVariantList valori;
    valori.reserve(m_larghezze.size());
    for (const QStringList& riga : m_righe) {
        valori.clear();
        for (const QString& v : riga)
            valori << v;
        UniDB->EseguiPreparata(sql, valori);
    }
    // A failed commit raises an exception, which keeps the caller from making a spreadsheet of a
    // table that was not filled.
    if (!transazione.Consolida())
        GeneraEccezione(QStringLiteral("Tabella non scritta: ") + nomeTabella, QString());
}

// The display methods do nothing by default, so a view overrides just those it can show.
void TVistaGestionale::MostraEtichetta(const QString&) {
}
void TVistaGestionale::PercorsoDatiCambiato(const QString&) {
}
void TVistaGestionale::ListaCaricata(const std::vector<TAziendaGestionale>&) {
}
void TVistaGestionale::RigaAggiornata(int, const TAziendaGestionale&) {
}
void TVistaGestionale::FocalizzaRiga(int) {
}
// Left as it is, this keeps the Selezione flags already in the list, and the export follows them.
void TVistaGestionale::LeggiSelezione(std::vector<TAziendaGestionale>&) {
}
void TVistaGestionale::AbilitaSelezione(bool) {
}
QString TVistaGestionale::ScegliCartella(const QString& titolo, const QString& iniziale) {
    // The folder dialog takes the starting folder first and the title second, the reverse of this
    // method.
    return GetSelDirectory(iniziale, titolo);
}
void TVistaGestionale::ApriFile(const QString& nomeFile) {
    ::ApriFile(nomeFile);
}

// ---------------------------------------------------------------------------

TTrascoGestionale::TTrascoGestionale(TVistaGestionale& vista, TContestoPorting& contesto)
    : m_vista(vista), m_c(contesto) {
}

// Accepts a plain file name within the data folder. Separators, the colon, control characters, "."
// and ".." are refused, so "../A.gdb" fails on its slash. Blanks around the name are ignored, as
// FileArchivio drops them too.
bool TTrascoGestionale::IsNomeArchivioValido(const QString& nome) {
    const QString n = nome.trimmed();
    if (n.isEmpty() || n == u'.' || n == QStringLiteral("..")) return false;
    for (const QChar c : n)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32) return false;
    return true;
}

// Checks length and characters, not the check digit: 16 or 11 ASCII letters or digits. A code of
// 10 digits is refused, as is one with an accented letter or a blank inside; the caller trims the
// ends.
bool TTrascoGestionale::IsCodiceFiscaleAccettabile(const QString& codiceFiscale) {
    if (codiceFiscale.size() != 16 && codiceFiscale.size() != 11) return false;
    for (const QChar c : codiceFiscale) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))) return false;
    }
    return true;
}

// Simply joins the two texts, so PercorsoDati must already end with a separator;
// CaricaArchiviGestionale sees to that.
QString TTrascoGestionale::FileArchivio(const QString& nome) const {
    return PercorsoDati + nome.trimmed();
}

// Takes the list from the common archive when it opens and has "ditte"; otherwise asks for a
// folder and tries the .gdb files found there.
void TTrascoGestionale::CaricaArchiviGestionale() {
    if (OperazioneOccupata(m_c)) return;
    m_c.Pannello(0, QStringLiteral("Totale aziende: 0"));
    if (!PercorsoDati.isEmpty()) PercorsoDati = ConSeparatore(PercorsoDati, u'/');
    m_vista.PercorsoDatiCambiato(PercorsoDati);
    // The view gets the empty list at once, so the old entries are not shown while the new ones
    // load.
    Aziende.clear();
    m_vista.ListaCaricata(Aziende);
    QCoreApplication::processEvents();
    m_c.OperazioneInCorso = true;
    // "Interrompi" pressed while nothing ran is no stop for this work.
    m_c.Interrompi = false;
    // Declared outside the try so that it can be closed after an exception too.
    TQueryFb q;
    try {
        // The table is looked for only once the connection is open.
        const bool comune = m_fb.Connetti(NomeServer, PercorsoDati + ARCHIVIO_COMUNE) &&
                            m_fb.EsisteTabella(QStringLiteral("ditte"), false);
        if (comune) {
            q = m_fb.EseguiQuery(QStringLiteral("select * from ditte order by ditta asc"), false);
            if (q) {
                Aziende.reserve(static_cast<size_t>(q->NumeroRighe()));
                for (int r = 0; q->VaiARiga(r); ++r) {
                    TAziendaGestionale a;
                    a.Codice = Campo(q.get(), "codice");
                    a.Azienda = Campo(q.get(), "ditta");
                    a.Modulo = Campo(q.get(), "nomemodulo");
                    a.Archivio = Campo(q.get(), "archiviodati");
                    Aziende.push_back(std::move(a));
                }
            }
            m_vista.ListaCaricata(Aziende);
            m_c.Pannello(0, QStringLiteral("Totale aziende: ") + QString::number(Aziende.size()));
        } else {
            // The common archive may have opened without having "ditte", so its connection is
            // closed before other archives are tried.
            m_fb.Disconnetti();
            const QString cartella = m_vista.ScegliCartella(
                QStringLiteral("Selezione percorso dati archivi gestionale"), PercorsoDati);
            if (!cartella.isEmpty()) {
                // The archives are opened where they were found: the chosen
                // folder becomes the data folder.
                PercorsoDati = ConSeparatore(cartella, u'/');
                m_vista.PercorsoDatiCambiato(PercorsoDati);
                const QStringList file =
                    QDir(PercorsoDati)
                        .entryList({QStringLiteral("*.gdb")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
                const int n = static_cast<int>(file.size());
                m_c.Pannello(1, QStringLiteral("Caricamento aziende in corso..."));
                for (int i = 1; i <= n; ++i) {
                    const QString& nome = file[i - 1];
                    m_c.Pannello(1, QStringLiteral("Caricamento aziende in corso...%1 di %2 - %3")
                                        .arg(i)
                                        .arg(n)
                                        .arg(nome));
                    // An archive that does not open is skipped unless the user chooses to stop;
                    // "No" is the preset answer. Entries found before a stop are still listed.
                    if (!m_fb.Connetti(NomeServer, PercorsoDati + nome)) {
                        if (ViewQueryMessaggioRighe({QStringLiteral("Interrompere l'operazione corrente?")},
                                                    QString(), tmConferma, {tbSi, tbNo}, tbNo) == mrYes)
                            break;
                        continue;
                    }
                    // Both registry tables must exist, because the export reads both from each
                    // ticked archive.
                    const bool registri = m_fb.EsisteTabella(QStringLiteral("anagraficasocieta"), true) &&
                                          m_fb.EsisteTabella(QStringLiteral("anagrafica"), true);
                    m_fb.Disconnetti();
                    if (!registri) continue;
                    if (m_c.Interrotto()) break;
                    TAziendaGestionale a;
                    // The file name stands for the company name here, since there is no "ditte"
                    // row to take it from; code and module are not filled.
                    a.Azienda = nome;
                    a.Archivio = nome;
                    Aziende.push_back(std::move(a));
                }
                m_vista.ListaCaricata(Aziende);
                m_c.Pannello(0, QStringLiteral("Totale aziende: ") + QString::number(n));
            }
        }
        if (!Aziende.empty()) m_vista.FocalizzaRiga(0);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CaricaArchiviGestionale"));
    }
    // The query is closed before the connection it was opened on.
    TFirebird::ChiudiQuery(q);
    m_fb.Disconnetti();
    m_c.Pannello(1, QString());
    m_c.OperazioneInCorso = false;
}

// Reads all the ticked archives before #OMN_ANA is created, so the temporary table is filled in a
// single pass.
void TTrascoGestionale::AvviaEsportazione() {
    if (OperazioneOccupata(m_c)) return;
    if (Aziende.empty()) {
        ViewMessaggio({QStringLiteral("Nessun archivio presente")}, QString(), tmAttenzione);
        return;
    }
    // The ticks are copied into the list before the selection is disabled; the loop below looks
    // only at that copy.
    m_vista.LeggiSelezione(Aziende);
    m_vista.AbilitaSelezione(false);
    QCoreApplication::processEvents();
    m_c.OperazioneInCorso = true;
    // "Interrompi" pressed while nothing ran is no stop for this work.
    m_c.Interrompi = false;
    m_vista.MostraEtichetta(QStringLiteral("Esportazione anagrafica gestionale in corso..."));
    TRaccoltaOmnAna raccolta;
    Report.clear();
    FileReport.clear();
    try {
        m_vista.FocalizzaRiga(0);
        const int n = static_cast<int>(Aziende.size());
        // A stop noticed while reading a table leaves the flag set, and that ends this loop as
        // well.
        for (int i = 1; i <= n && !m_c.Interrompi; ++i) {
            m_vista.FocalizzaRiga(i - 1);
            if (!Aziende[static_cast<size_t>(i - 1)].Selezione) continue;
            m_c.Pannello(1, QStringLiteral("Azienda: %1 di %2 - %3")
                                .arg(i)
                                .arg(n)
                                .arg(Aziende[static_cast<size_t>(i - 1)].Archivio));
            QCoreApplication::processEvents();
            ElaboraAzienda(raccolta, i - 1);
            m_c.Pannello(3, QStringLiteral("Totale anagrafiche: ") + QString::number(raccolta.Righe()));
        }
        if (!Report.isEmpty()) {
            // The two lines are put in front in reverse order: the title ends up first, with the
            // blank line below it.
            Report.prepend(QString());
            Report.prepend(QStringLiteral("Le seguenti anagrafiche non verranno riportate: ") +
                           QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
            FileReport = ConSeparatore(PrgConf.Dirs.Porting, u'/') + QStringLiteral("ReportGestionale_") +
                         GetTimeStamp(QDateTime::currentDateTime(), false) + QStringLiteral(".pdf");
            CreaDirectorySeNonEsiste(PrgConf.Dirs.Porting);
            CreaFileDiReport(Report, FileReport);
        }
        if (CreaOmnAnaTemp()) {
            m_c.Pannello(1, QStringLiteral("Creazione tabella temporanea in corso..."));
            m_c.Pannello(2, QString());
            QCoreApplication::processEvents();
            raccolta.ScriviInTabella(OMN_ANA);
            EsportaTrascoAnagraficaQuilvoToExcel(m_c);
            if (m_c.Interrompi) {
                ViewMessaggioTesto(QStringLiteral("Operazione di esportazione interrotta dall'utente"),
                                   QString(), tmInformazione);
            } else {
                ViewMessaggioTesto(QStringLiteral("Operazione di esportazione completata"), QString(),
                                   tmInformazione);
                // The report of the rejected rows is opened only after a run that was not
                // interrupted, and only if the PDF exists.
                if (!FileReport.isEmpty() && QFileInfo::exists(FileReport)) m_vista.ApriFile(FileReport);
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Avvia esportazione"));
    }
    // Reached after an exception too, so the connection, the temporary table, the panels and the
    // flags do not stay behind from a failed run.
    m_fb.Disconnetti();
    if (EsisteUniDB()) EliminaTabella(OMN_ANA);
    m_vista.MostraEtichetta(ETICHETTA_TAB);
    // Panel 0 is left out because it shows the total of companies, which still holds.
    for (int p = 1; p <= 3; ++p)
        m_c.Pannello(p, QString());
    m_vista.AbilitaSelezione(true);
    m_c.OperazioneInCorso = false;
    m_c.Interrompi = false;
}

// Turns the reviewed spreadsheet back into the text file of #OMN_ANA, then passes the installation
// drive to the import. Without that text file nothing is imported.
void TTrascoGestionale::AvviaImportazione() {
    if (OperazioneOccupata(m_c)) return;
    QCoreApplication::processEvents();
    m_c.OperazioneInCorso = true;
    // "Interrompi" pressed while nothing ran is no stop for this work.
    m_c.Interrompi = false;
    m_vista.AbilitaSelezione(false);
    try {
        if (ExcelToAnagraficaGestionaleQuilvo(m_c) && QFileInfo::exists(FileTrasco(OMN_ANA))) {
            TPortingFiscale porting(m_c);
            const QString drive = porting.GetDriveInstallazione();
            // An empty text or "Errore", in whatever case, means that no drive is available, and
            // the import is skipped.
            if (!drive.isEmpty() && drive.compare(QStringLiteral("Errore"), Qt::CaseInsensitive) != 0) {
                CreaDirectorySeNonEsiste(drive + QStringLiteral("Stiva-Std/Ostrane_cmd/"));
                m_vista.MostraEtichetta(QStringLiteral("Importazione anagrafica gestionale su drive: ") +
                                        drive + QStringLiteral(" in corso..."));
                QCoreApplication::processEvents();
                porting.ImportaAnagraficaDaDLL(drive);
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Avvia importazione"));
    }
    for (int p = 1; p <= 3; ++p)
        m_c.Pannello(p, QString());
    m_vista.AbilitaSelezione(true);
    m_c.OperazioneInCorso = false;
    m_c.Interrompi = false;
}

// Handles one archive from connection to disconnection. Its exceptions are caught here, with the
// archive named in the message, apart from those of the whole export.
void TTrascoGestionale::ElaboraAzienda(TRaccoltaOmnAna& tabella, int riga) {
    TAziendaGestionale& a = Aziende[static_cast<size_t>(riga)];
    const QString archivio = FileArchivio(a.Archivio);
    try {
        if (!IsNomeArchivioValido(a.Archivio)) {
            // A name from the common archive that points elsewhere is not followed.
            ViewMessaggio({QStringLiteral("Nome archivio non valido: ") + a.Archivio,
                           QStringLiteral("L'archivio deve essere un nome di file nel percorso dati.")},
                          QString(), tmErrore);
        } else if (m_fb.Connetti(NomeServer, archivio)) {
            // Both readings add to this count: 30 rows in the first table and 120 in the second
            // show "Anagrafiche: 150".
            int conteggio = 0;
            ElaboraAziendaAnagraficaSocieta(tabella, riga, conteggio);
            ElaboraAziendaAnagrafica(tabella, riga, conteggio);
            a.Elaborate = QStringLiteral("Anagrafiche: ") + QString::number(conteggio);
            m_vista.RigaAggiornata(riga, a);
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ElaboraAzienda"),
                              {QStringLiteral("Nome archivio: ") + archivio});
    }
    m_fb.Disconnetti();
}

void TTrascoGestionale::ElaboraAziendaAnagraficaSocieta(TRaccoltaOmnAna& tabella, int riga, int& conteggio) {
    m_c.Pannello(2, QStringLiteral("Tabella: anagraficasocieta"));
    LeggiTabella(true, tabella, riga, conteggio, QStringLiteral("ElaboraAziendaAnagraficaSocieta"));
}

void TTrascoGestionale::ElaboraAziendaAnagrafica(TRaccoltaOmnAna& tabella, int riga, int& conteggio) {
    LeggiTabella(false, tabella, riga, conteggio, QStringLiteral("ElaboraAziendaAnagrafica"));
}

// Reads one registry table of the connected archive, sending each row either to the collection or
// to the report. An exception is caught here, so rows collected before it remain.
void TTrascoGestionale::LeggiTabella(bool societa, TRaccoltaOmnAna& tabella, int riga, int& conteggio,
                                     const QString& nomeRoutine) {
    const TLettore& l = societa ? LettoreSocieta() : LettoreAnagrafica();
    const QString azienda = Aziende[static_cast<size_t>(riga)].Archivio;
    TQueryFb q;
    try {
        q = m_fb.EseguiQuery(l.Select, false);
        if (q) {
            const int n = q->NumeroRighe();
            // Counts the rows the query returned, including those that are rejected further down.
            conteggio += n;
            bool intestato = false;
            for (int r = 1; r <= n; ++r) {
                if (r % l.Passo == 0) {
                    m_c.Pannello(2, QStringLiteral("Tabella: %1 - %2 di %3").arg(l.Tabella).arg(r).arg(n));
                    if (m_c.Interrotto()) break;
                }
                // The loop counts from 1 for the progress text, while rows are addressed from 0.
                q->VaiARiga(r - 1);
                const TQueryFirebird* dati = q.get();
                QString cf = Campo(dati, "codicefiscale").trimmed();
                QString piva = Campo(dati, "partitaiva").trimmed();
                // Comes before the next test, which may copy the code the other way: a row with
                // only a partita IVA uses it for both.
                if (cf.isEmpty()) cf = piva;
                if (societa) {
                    // Only a code of a partita IVA's length can stand for it: a
                    // 16-character codice fiscale cut to 11 would be a wrong one.
                    if (piva.isEmpty() && cf.size() == 11) piva = cf;
                } else if (piva.isEmpty() && cf.size() == 11 && IsSoloCifreESegni(cf)) {
                    piva = cf;
                }
                if (!IsCodiceFiscaleAccettabile(cf)) {
                    // The archive's heading is written once, before the first rejected row of this
                    // table; the flag starts afresh for the other table.
                    if (!intestato) {
                        Report << QString() << QStringLiteral("Azienda: ") + azienda;
                        intestato = true;
                    }
                    QStringList parti{cf, piva};
                    for (const char* c : l.CampiReport)
                        parti << Campo(dati, c);
                    Report << QStringLiteral("   ") + parti.join(QStringLiteral("; "));
                    if (l.RigaVuotaDopoScarto) Report << QString();
                    // Leaves before NuovaRiga, so a rejected row puts no empty row in the
                    // collection.
                    continue;
                }
                // For the registry table the length decides: having passed the check above, a code
                // that is not 16 characters long has 11 and is taken as a company.
                const bool persona = societa ? Campo(dati, "persona").compare(u"T", Qt::CaseInsensitive) == 0
                                             : cf.size() == 16;
                tabella.NuovaRiga();
                tabella.Scrivi("CodiceFiscale", cf);
                tabella.Scrivi("PartitaIva", piva);
                tabella.Scrivi("TipoSoggetto", l.TipoSoggetto);
                for (const TMappa& m : persona ? l.Persona : l.Societa) {
                    QString v;
                    if (m.Data)
                        TFirebird::GetValoreCampoData(dati, QString::fromLatin1(m.Campo), v, QString());
                    else if (*m.Campo)
                        v = Campo(dati, m.Campo);
                    tabella.Scrivi(m.Colonna, v);
                }
                // When the second part of the name is empty, the joining blank is left at the end
                // and Scrivi drops it: "ALFA" and "" are stored as "ALFA".
                if (!persona) {
                    const QString nome =
                        societa ? Campo(dati, "ragionesoc1") + u' ' + Campo(dati, "ragionesoc2")
                                : Campo(dati, "ragionesociale") + u' ' + Campo(dati, "ragionesociale2");
                    tabella.Scrivi("RagioneSociale", nome);
                    tabella.Scrivi("DenominaSociale", nome);
                }
                // Only for the registry table; the other one has its e-mail in the maps.
                if (!societa) {
                    QString email = Campo(dati, "email");
                    if (email.isEmpty()) email = Campo(dati, "email2");
                    tabella.Scrivi("Email", email);
                }
            }
            // Both "%2" marks take the same number, so 120 rows show "120 di 120". After a stop
            // the last progress stays on the panel.
            if (!m_c.Interrompi)
                m_c.Pannello(2, QStringLiteral("Tabella: %1 - %2 di %2").arg(l.Tabella).arg(n));
        }
    } catch (...) {
        SegnalaEccezione(nomeRoutine);
    }
    // Closed here, after an exception too, because ElaboraAzienda goes on to use or close the same
    // connection.
    TFirebird::ChiudiQuery(q);
}
