/*
 * Turns a tab-separated UTF-8 catalogue into a TCatalogo and reports what breaks its rules as
 * "name:line: text" messages in the caller's list. LeggiCatalogo hands the path to a TLettore,
 * whose Leggi walks the lines once: '@' directives come first, then one header line that decides
 * the kind of catalogue, then rows sent to the reader for that kind. The row readers append to the
 * catalogue and compare each new row with those already stored, so the order of lines matters.
 * Rules that need the whole catalogue, or its kind, are checked after the last line. Reading goes
 * on after most errors, so one pass can report many of them, and the result is true only if no
 * message was added.
 */
#include "CatalogoDefinizioni.h"

#include "framework/LibGlobals.h"
#include "framework/LibResUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace CatalogoDefinizioni {

namespace {

// The order is a contract with Campo, which reads cells by number: 0 is Colonna, 8
// CodiceTelematico, 10 Altro. A heading inserted in the middle shifts those numbers, while Riga,
// appended at the end of the longer form, is simply cell 11.
const QStringList kIntestazioneCampi = {
    QStringLiteral("Colonna"),         QStringLiteral("Tipo"),        QStringLiteral("Lung"),
    QStringLiteral("TipoInput"),       QStringLiteral("IdMask"),      QStringLiteral("Pagina"),
    QStringLiteral("Etichetta"),       QStringLiteral("Descrizione"), QStringLiteral("CodiceTelematico"),
    QStringLiteral("PosizioneStampa"), QStringLiteral("Altro")};
// The same with the line of the mask layout on which the field stands.
const QStringList kIntestazioneCampiRiga = kIntestazioneCampi + QStringList{QStringLiteral("Riga")};
const QStringList kIntestazioneInf = {QStringLiteral("IdRes"), QStringLiteral("FileRes")};
// A printed page drawn by the project whose positions are named by the
// catalogue itself: a page map read by position (or by item code) and the
// template's position file, or the position file alone for a print that
// writes its positions by name.
const QStringList kIntestazionePagina = {QStringLiteral("Nome"), QStringLiteral("Etichetta"),
                                         QStringLiteral("Inizio"), QStringLiteral("Lunghezza"),
                                         QStringLiteral("Stampa")};
// VoceAlbero takes its required cell count from this list and reads the cells by position, so list
// and reader must change together.
const QStringList kIntestazioneAlbero = {QStringLiteral("Gruppo"), QStringLiteral("Nome"),
                                         QStringLiteral("Descrizione"), QStringLiteral("Codice"),
                                         QStringLiteral("IdRes")};

// Column keys the "Altro" cell may set (the others have cells of their own).
const QStringList kChiaviAltro = {QStringLiteral("Obbligatorio"),
                                  QStringLiteral("Contabilita"),
                                  QStringLiteral("SolaLettura"),
                                  QStringLiteral("Disabilitato"),
                                  QStringLiteral("DisabilitaDopoIlPrimo"),
                                  QStringLiteral("Caption"),
                                  QStringLiteral("Hint"),
                                  QStringLiteral("ImageIndex"),
                                  QStringLiteral("ImageSize"),
                                  QStringLiteral("NumRighe"),
                                  QStringLiteral("NumCol"),
                                  QStringLiteral("Info"),
                                  QStringLiteral("MaxViewChar"),
                                  QStringLiteral("ShortView"),
                                  QStringLiteral("Quadro")};
// "Altro" keys for the other files of the catalogue, never written into the
// ".res": the format code of the column's field-map line, and the mark of a
// row whose filing code or format was chosen by us on the official model's
// structure, to be checked against the agency's published record layout.
const QStringList kChiaviAltroCatalogo = {QStringLiteral("Formato"), QStringLiteral("Scelta")};
// Format codes a field-map line may carry (those the filing engine knows).
const QStringList kFormatiMappa = {
    QStringLiteral("O"),  QStringLiteral("FZ"), QStringLiteral("NU"),  QStringLiteral("NP"),
    QStringLiteral("VP"), QStringLiteral("VN"), QStringLiteral("NV"),  QStringLiteral("QU"),
    QStringLiteral("Q"),  QStringLiteral("$"),  QStringLiteral("PC"),  QStringLiteral("D"),
    QStringLiteral("DT"), QStringLiteral("D4"), QStringLiteral("D6"),  QStringLiteral("CB"),
    QStringLiteral("P"),  QStringLiteral("L"),  QStringLiteral("N2"),  QStringLiteral("N3"),
    QStringLiteral("N5"), QStringLiteral("N6"), QStringLiteral("N10"), QStringLiteral("N11"),
    QStringLiteral("N1"), QStringLiteral("N4"), QStringLiteral("N"),   QStringLiteral("DA"),
    QStringLiteral("AN"), QStringLiteral("PI"), QStringLiteral("CF")};

constexpr int kMaxNomeTabella = 28;

// A column of the positional record B ("B:" and its first column, 2 to 1897),
// for the front pages read by position.
bool IsPosizioneRecordB(const QString& codice) {
    // The final comparison accepts only the plain spelling of the number: "B:45" passes, while
    // "B:045" also gives 45 but is refused because 45 written back is "45".
    if (!codice.startsWith(QLatin1String("B:"))) return false;
    bool ok = false;
    const int n = codice.mid(2).toInt(&ok, 10);
    return ok && n >= 2 && n <= 1897 && QString::number(n) == codice.mid(2);
}

// A quadro code: two capital letters ("VE").
bool IsCodiceQuadro(const QString& q) {
    return q.size() == 2 && q.at(0) >= u'A' && q.at(0) <= u'Z' && q.at(1) >= u'A' && q.at(1) <= u'Z';
}

// Lower-case ASCII letters, digits and underscores only, not starting with a digit. The three
// words refused at the end are well formed but reserved. Since capitals are refused here, the
// repeated-column test in Campo can use a plain comparison.
bool IsNomeColonna(const QString& nome) {
    if (nome.isEmpty() || (nome.front() >= u'0' && nome.front() <= u'9')) return false;
    for (QChar c : nome)
        if (!((c >= u'0' && c <= u'9') || c == u'_' || (c >= u'a' && c <= u'z'))) return false;
    return nome != QLatin1String("at") && nome != QLatin1String("is") && nome != QLatin1String("check");
}

// A table name obeys the column name rules plus the length limit; 28 characters pass and 29 do
// not.
bool IsNomeTabella(const QString& nome) {
    if (nome.isEmpty()) return true; // a definition without a table
    return nome.size() <= kMaxNomeTabella && IsNomeColonna(nome);
}

// The output is overwritten even on failure, when toInt yields 0, so callers must test the result
// and not the value. Base 10 is fixed: "010" is ten and "0x1F" is refused.
bool Intero(const QString& s, int& valore) {
    bool ok = false;
    valore = s.toInt(&ok, 10);
    return ok;
}

// Reader for one catalogue. It keeps a reference to the caller's error list, which must outlive
// it, and the file name used as prefix of each message.
class TLettore {
public:
    explicit TLettore(QStringList& errori) : m_errori(errori) {}

    // The catalogue is filled by appending and the kind flags are only partly written here, so
    // pass a fresh TCatalogo: leftover pages, columns or flags would upset the page numbering, the
    // duplicate checks and the choice of row reader.
    bool Leggi(const QString& percorso, TCatalogo& cat) {
        cat.NomeCatalogo = QFileInfo(percorso).fileName();
        // Set before the file is opened, so that even a failed open is reported under the
        // catalogue's name.
        m_nome = cat.NomeCatalogo;
        QFile f(percorso);
        if (!f.open(QIODevice::ReadOnly))
            return Errore(0, QStringLiteral("non leggibile: ") + f.errorString());
        const QByteArray bytes = f.readAll();
        // Stateless makes a multi-byte character cut off at the end of the file count as an error
        // instead of being held back for a next block. The decoding runs when the result is
        // converted to QString, so hasError must be asked after that.
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString testo = dec.decode(bytes);
        if (dec.hasError()) return Errore(0, QStringLiteral("testo non UTF-8"));

        const QStringList righe = testo.split(u'\n');
        bool intestazione = false;
        // The list may already hold messages from earlier catalogues; success is judged by whether
        // it grew, not by whether it is empty.
        const size_t erroriIniziali = size_t(m_errori.size());
        for (int n = 0; n < int(righe.size()); ++n) {
            QString riga = righe.at(n);
            if (riga.endsWith(u'\r')) riga.chop(1);
            const int numero = n + 1;
            // Blank lines and lines starting with '#' are skipped anywhere, but they still count
            // in the line numbers. A row made only of tabs is blank too.
            if (riga.trimmed().isEmpty() || riga.startsWith(u'#')) continue;
            if (riga.startsWith(u'@')) {
                // Directives must precede the header; a late one is reported and ignored, and the
                // rows after it are still read.
                if (intestazione) {
                    Errore(numero, QStringLiteral("direttiva dopo l'intestazione"));
                    continue;
                }
                // Only the first tab separates key from value, because some values hold tabs of
                // their own. "@DEF", tab, "X", tab, "-VH" gives the key "DEF" and a value that
                // still contains "X", tab, "-VH". With a space in place of the first tab the whole
                // text becomes the key and is refused as unknown.
                const qsizetype tab = riga.indexOf(u'\t');
                const QString chiave = (tab < 0 ? riga.mid(1) : riga.mid(1, tab - 1)).trimmed();
                const QString valore = tab < 0 ? QString() : riga.mid(tab + 1).trimmed();
                Direttiva(numero, chiave, valore, cat);
                continue;
            }
            // Empty cells survive the split, so a trailing tab adds a cell. That matters to the
            // readers that demand an exact number of cells.
            QStringList celle = riga.split(u'\t');
            for (QString& c : celle)
                c = c.trimmed();
            // The first line that is neither skipped nor a directive must be a header. It is
            // matched as a whole list, so spelling, case, order and number of headings all count,
            // while blanks around a heading do not.
            if (!intestazione) {
                intestazione = true;
                if (celle == kIntestazioneCampi || celle == kIntestazioneCampiRiga)
                    cat.IsInf = false;
                else if (celle == kIntestazioneInf)
                    cat.IsInf = true;
                else if (celle == kIntestazioneAlbero)
                    cat.IsAlbero = true;
                else if (celle == kIntestazionePagina)
                    cat.IsPagina = true;
                else
                    // Without a known header the rows cannot be read.
                    return Errore(numero, QStringLiteral("intestazione sconosciuta"));
                continue;
            }
            // The header set at most one of these flags; a column catalogue sets none and falls
            // through to Campo.
            if (cat.IsPagina)
                VocePosizione(numero, celle, cat);
            else if (cat.IsAlbero)
                VoceAlbero(numero, celle, cat);
            else if (cat.IsInf)
                VoceInf(numero, celle, cat);
            else
                Campo(numero, celle, cat);
        }
        if (cat.File.isEmpty()) Errore(0, QStringLiteral("manca la direttiva @file"));
        if (!intestazione) Errore(0, QStringLiteral("manca l'intestazione"));
        // The kind is known only from the header, which comes after the directives, so a directive
        // that does not suit the kind can be refused only here and not when it is read.
        const bool isRes = !cat.IsInf && !cat.IsAlbero && !cat.IsPagina;
        if (cat.IsPagina) ControllaPagina(cat);
        if (!cat.IsPagina && !cat.Modello.isEmpty())
            Errore(0, QStringLiteral("@Modello vale solo per una mappa di pagina"));
        // The header condition avoids a second message when the header itself is missing and no
        // row could have been read.
        if (isRes && cat.Campi.empty() && intestazione) Errore(0, QStringLiteral("nessuna colonna"));
        if (cat.IsInf && !cat.Globale.empty()) Errore(0, QStringLiteral("un .INF non ha la sezione globale"));
        if (cat.IsAlbero && !cat.Globale.empty())
            Errore(0, QStringLiteral("l'albero dei quadri non ha la sezione globale"));
        if (cat.IsAlbero && cat.Albero.empty() && intestazione) Errore(0, QStringLiteral("nessun quadro"));
        if (!isRes && !cat.Mappe.empty()) Errore(0, QStringLiteral("@DEF vale solo per un .res"));
        if (!isRes && !cat.PagineStampa.empty())
            Errore(0, QStringLiteral("@PaginaStampa vale solo per un .res"));
        if (!isRes && !cat.QuadriAboliti.isEmpty())
            Errore(0, QStringLiteral("@QuadroAbolito vale solo per un .res"));
        if (isRes && !cat.PagineStampa.empty() && cat.Mappe.empty())
            Errore(0, QStringLiteral("@PaginaStampa senza @DEF: la pagina stampa i dati della mappa"));
        // Checked at the end because @PaginaStampa and @QuadroAbolito may come in either order.
        for (const TCatalogo::TPaginaStampa& p : cat.PagineStampa)
            for (const QString& q : p.Quadri)
                if (cat.QuadriAboliti.contains(q))
                    Errore(0, QStringLiteral("la pagina ") + p.Nome +
                                  QStringLiteral(" stampa il quadro abolito ") + q);
        // The quadro compared here is the one the column states in its Altro cell, and the message
        // points to the column's own line.
        for (const TCampo& c : cat.Campi)
            if (cat.QuadriAboliti.contains(c.Quadro) && !c.CodiceTelematico.isEmpty())
                // A quadro the model no longer has never reaches the filing file.
                Errore(c.Riga, QStringLiteral("codice telematico in un quadro abolito: ") + c.Colonna);
        // A map needs at least one column with an eight-character code to carry; positional "B:"
        // codes do not count towards it.
        if (isRes && !cat.Mappe.empty()) {
            bool codici = false;
            for (const TCampo& c : cat.Campi)
                codici = codici || IsCodiceMappa(c.CodiceTelematico);
            if (!codici) Errore(0, QStringLiteral("@DEF senza colonne con codice telematico"));
        }
        return size_t(m_errori.size()) == erroriIniziali;
    }

private:
    // Returns false so that Leggi can record a fatal problem and leave in one statement. Elsewhere
    // the result is dropped on purpose and reading goes on to find further errors.
    bool Errore(int riga, const QString& testo) {
        m_errori.append(m_nome + u':' + QString::number(riga) + QStringLiteral(": ") + testo);
        return false;
    }

    // Directives with a field of their own are handled first and return; what is left must be a
    // key of the global section. A wrong value is often stored anyway, which does no harm as long
    // as callers discard the catalogue when the read returns false.
    void Direttiva(int riga, const QString& chiave, const QString& valore, TCatalogo& cat) {
        if (chiave == QLatin1String("Pagina")) {
            PaginaMaschera(riga, valore, cat);
            return;
        }
        if (chiave == QLatin1String("file")) {
            if (!cat.File.isEmpty()) Errore(riga, QStringLiteral("@file ripetuto"));
            // A bare file name is required, without any directory part.
            if (valore.isEmpty() || valore.contains(u'/') || valore.contains(u'\\'))
                Errore(riga, QStringLiteral("nome di file non valido: ") + valore);
            cat.File = valore;
            return;
        }
        if (chiave == QLatin1String("DEF")) {
            TCatalogo::TMappa m;
            QStringList quadri;
            NomeEQuadri(riga, valore, QStringLiteral("nome di mappa non valido: "), m.Nome, quadri);
            // Names that differ only in case count as the same map.
            for (const TCatalogo::TMappa& prec : cat.Mappe)
                if (prec.Nome.compare(m.Nome, Qt::CaseInsensitive) == 0)
                    Errore(riga, QStringLiteral("@DEF ripetuto"));
            for (const QString& q : quadri) {
                // Only leaving quadri out: "-VH".
                if (!q.startsWith(u'-') || !IsCodiceQuadro(q.mid(1)))
                    Errore(riga, QStringLiteral("quadro da escludere non valido (es. -VH): ") + q);
                // The stored code loses its minus sign: "-VH" becomes "VH".
                m.Senza << q.mid(1);
            }
            cat.Mappe.push_back(m);
            return;
        }
        if (chiave == QLatin1String("PaginaStampa")) {
            TCatalogo::TPaginaStampa p;
            NomeEQuadri(riga, valore, QStringLiteral("nome di pagina non valido: "), p.Nome, p.Quadri);
            for (const QString& q : p.Quadri)
                if (!IsCodiceQuadro(q)) Errore(riga, QStringLiteral("quadro non valido: ") + q);
            // A single page may leave its quadri out. As soon as there are two, each must list
            // some: a first page without quadri makes the second one an error even if that one
            // names its own.
            for (const TCatalogo::TPaginaStampa& prec : cat.PagineStampa)
                if (prec.Nome.compare(p.Nome, Qt::CaseInsensitive) == 0 || prec.Quadri.isEmpty() ||
                    p.Quadri.isEmpty())
                    // Pages of one catalogue split its items by quadro.
                    Errore(riga, QStringLiteral("@PaginaStampa ripetuto senza quadri distinti"));
            cat.PagineStampa.push_back(p);
            return;
        }
        if (chiave == QLatin1String("QuadroAbolito")) {
            if (!IsCodiceQuadro(valore) || cat.QuadriAboliti.contains(valore))
                Errore(riga, QStringLiteral("quadro abolito non valido: ") + valore);
            cat.QuadriAboliti << valore;
            return;
        }
        if (chiave == QLatin1String("Modello")) {
            // The dot is refused as well, so the name must come without an extension.
            if (valore.isEmpty() || valore.contains(u'/') || valore.contains(u'\\') || valore.contains(u'.'))
                Errore(riga, QStringLiteral("nome di modello non valido: ") + valore);
            cat.Modello = valore;
            return;
        }
        if (chiave == QLatin1String("TipoRecord")) {
            if (valore.size() != 1 || !valore.front().isUpper())
                Errore(riga, QStringLiteral("tipo di record non valido: ") + valore);
            cat.TipoRecord = valore;
            return;
        }
        // kChiaviGlobale is the full list of accepted keys; an unknown one is reported and not
        // stored.
        if (!kChiaviGlobale.contains(chiave)) {
            Errore(riga, QStringLiteral("chiave di globale sconosciuta: ") + chiave);
            return;
        }
        for (const auto& [k, v] : cat.Globale)
            if (k == chiave) Errore(riga, QStringLiteral("chiave di globale ripetuta: ") + chiave);
        // An empty value passes, since IsNomeTabella accepts a definition without a table.
        if (chiave == QLatin1String("FileDBF") && !IsNomeTabella(valore))
            Errore(riga, QStringLiteral("nome di tabella non valido: ") + valore);
        if (chiave == QLatin1String("FileMSK") && valore != valore.toLower())
            Errore(riga, QStringLiteral("FileMSK va scritto in minuscolo: ") + valore);
        int n = 0;
        if ((chiave == QLatin1String("Index") || chiave == QLatin1String("ViewListaSortOrder")) &&
            !Intero(valore, n))
            Errore(riga, chiave + QStringLiteral(" non numerico: ") + valore);
        if (chiave == QLatin1String("ModelloAutonomo") && valore != QLatin1String("0") &&
            valore != QLatin1String("1"))
            Errore(riga, QStringLiteral("ModelloAutonomo vale 0 o 1: ") + valore);
        // Kept as a list of pairs, so the keys stay in the order of the catalogue.
        cat.Globale.emplace_back(chiave, valore);
    }

    // "name" or "name<TAB>quadri separated by blanks".
    void NomeEQuadri(int riga, const QString& valore, const QString& nonValido, QString& nome,
                     QStringList& quadri) {
        const qsizetype tab = valore.indexOf(u'\t');
        nome = (tab < 0 ? valore : valore.left(tab)).trimmed();
        if (nome.isEmpty() || nome.contains(u'/') || nome.contains(u'\\') || nome.contains(u'.'))
            Errore(riga, nonValido + nome);
        if (tab >= 0) quadri = valore.mid(tab + 1).simplified().split(u' ', Qt::SkipEmptyParts);
    }

    // Cell 0 is the page number and the cells after it pair by position with kChiavi. "2", "Dati",
    // an empty cell and "3" give "Titolo=Dati" and "PaginaPDF=3"; the empty FilePDF cell writes
    // nothing.
    void PaginaMaschera(int riga, const QString& valore, TCatalogo& cat) {
        static const QStringList kChiavi = {QStringLiteral("Titolo"), QStringLiteral("FilePDF"),
                                            QStringLiteral("PaginaPDF"), QStringLiteral("FilePDFModello"),
                                            QStringLiteral("PaginaPDFModello")};
        QStringList celle = valore.split(u'\t');
        for (QString& c : celle)
            c = c.trimmed();
        TPaginaCatalogo p;
        // The number must be exactly the next one. A refused page is not stored, so the following
        // ones fail too: after page 1, a page 3 is refused, and then a page 4 as well, because 2
        // is still expected.
        if (!Intero(celle.at(0), p.Numero) || p.Numero != int(cat.Pagine.size()) + 1 ||
            p.Numero > kMaxPagineMaschera) {
            Errore(riga, QStringLiteral("pagina della maschera non valida: ") + celle.at(0) +
                             QStringLiteral(" (le pagine vanno da 1 a 60 senza salti)"));
            return;
        }
        if (celle.size() > kChiavi.size() + 1) Errore(riga, QStringLiteral("troppe celle"));
        // The second bound keeps the index within kChiavi when a line has too many cells, which
        // has been reported just above.
        for (int i = 1; i < int(celle.size()) && i <= int(kChiavi.size()); ++i) {
            if (celle.at(i).isEmpty()) continue;
            int n = 0;
            // The prefix picks out both keys that hold a page number, PaginaPDF and
            // PaginaPDFModello; these must be whole numbers from 1 up.
            if (kChiavi.at(i - 1).startsWith(QLatin1String("Pagina")) && (!Intero(celle.at(i), n) || n < 1))
                Errore(riga, kChiavi.at(i - 1) + QStringLiteral(" non valida: ") + celle.at(i));
            p.Chiavi << kChiavi.at(i - 1) + u'=' + celle.at(i);
        }
        // Remembers the line of the first page only.
        if (cat.Pagine.empty()) cat.RigaPagine = riga;
        cat.Pagine.push_back(std::move(p));
    }

    void VoceInf(int riga, const QStringList& celle, TCatalogo& cat) {
        if (celle.size() != 2) {
            Errore(riga, QStringLiteral("attese 2 celle"));
            return;
        }
        int id = 0;
        if (!Intero(celle.at(0), id) || id < 0 || id > MAX_ID_RES) {
            Errore(riga, QStringLiteral("IdRes non valido: ") + celle.at(0));
            return;
        }
        // Identifiers listed in ResDiSistema are reserved and may not be assigned by a catalogue.
        for (const TResDiSistema& s : ResDiSistema)
            if (s.IdRes == id) Errore(riga, QStringLiteral("IdRes di sistema: ") + celle.at(0));
        for (const auto& [idPrec, file] : cat.Voci)
            if (idPrec == id) Errore(riga, QStringLiteral("IdRes ripetuto: ") + celle.at(0));
        if (celle.at(1).isEmpty()) Errore(riga, QStringLiteral("FileRes vuoto"));
        cat.Voci.emplace_back(id, celle.at(1));
        // RigheVoci runs parallel to Voci: entry i of one gives the source line of entry i of the
        // other, so both must grow together.
        cat.RigheVoci.push_back(riga);
    }

    // Reads one column row. Apart from too many cells, no error stops it, so a row with several
    // mistakes reports them all and is still stored for the duplicate checks of later rows.
    void Campo(int riga, const QStringList& celle, TCatalogo& cat) {
        if (celle.size() > kIntestazioneCampiRiga.size()) {
            Errore(riga, QStringLiteral("troppe celle"));
            return;
        }
        // Trailing cells may be left out; a missing cell reads as empty, without going past the
        // end of the list.
        auto cella = [&](int i) { return i < int(celle.size()) ? celle.at(i) : QString(); };
        TCampo c;
        c.Riga = riga;
        c.Colonna = cella(0);
        if (!IsNomeColonna(c.Colonna))
            Errore(riga, QStringLiteral("nome di colonna non valido: ") + c.Colonna);
        for (const TCampo& prec : cat.Campi)
            if (prec.Colonna == c.Colonna) Errore(riga, QStringLiteral("colonna ripetuta: ") + c.Colonna);

        const QString tipo = cella(1);
        // The size test must come first, because contains is also true for an empty string. After
        // an error c.Tipo stays null, which skips the length checks below.
        if (tipo.size() != 1 || !QStringLiteral("ANS$DME").contains(tipo)) {
            Errore(riga, QStringLiteral("tipo non valido: ") + tipo);
        } else {
            c.Tipo = tipo.front();
        }
        const QString lung = cella(2);
        // Types A and M take their length from the cell, at least 1 for A and at least 0 for M,
        // and an empty cell is an error. The other types have a fixed length: the cell may be
        // empty or must repeat that number.
        if (c.Tipo == u'A' || c.Tipo == u'M') {
            if (!Intero(lung, c.Lung) || c.Lung < (c.Tipo == u'A' ? 1 : 0))
                Errore(riga, QStringLiteral("lunghezza non valida: ") + lung);
        } else if (!c.Tipo.isNull()) {
            c.Lung = LunghezzaFissaTipoCampo(c.Tipo);
            int n = 0;
            if (!lung.isEmpty() && (!Intero(lung, n) || n != c.Lung))
                Errore(riga, QStringLiteral("il tipo ") + QString(c.Tipo) +
                                 QStringLiteral(" ha lunghezza fissa ") + QString::number(c.Lung));
        }

        int n = 0;
        c.TipoInput = cella(3);
        if (!c.TipoInput.isEmpty() && (!Intero(c.TipoInput, n) || !IsTipoInputRes(n)))
            Errore(riga, QStringLiteral("TipoInput non valido: ") + c.TipoInput);
        c.IdMask = cella(4);
        if (!c.IdMask.isEmpty()) {
            if (!Intero(c.IdMask, n) || n < 0) {
                Errore(riga, QStringLiteral("IdMask non valido: ") + c.IdMask);
            } else if (n > 0) {
                for (const TCampo& prec : cat.Campi)
                    if (prec.IdMask.toInt() == n)
                        Errore(riga, QStringLiteral("IdMask ripetuto: ") + c.IdMask +
                                         QStringLiteral(" (anche ") + prec.Colonna + u')');
            }
        }
        // An empty cell leaves the field at its default; otherwise Intero writes straight into it.
        if (!cella(5).isEmpty() && (!Intero(cella(5), c.Pagina) || c.Pagina < 1))
            Errore(riga, QStringLiteral("Pagina non valida: ") + cella(5));
        c.Etichetta = cella(6);
        if (!cella(11).isEmpty() && (!Intero(cella(11), c.RigaMaschera) || c.RigaMaschera < 1))
            Errore(riga, QStringLiteral("Riga non valida: ") + cella(11));
        c.Descrizione = cella(7);
        c.CodiceTelematico = cella(8);
        if (!c.CodiceTelematico.isEmpty() && !IsCodiceMappa(c.CodiceTelematico) &&
            !IsPosizioneRecordB(c.CodiceTelematico))
            Errore(riga, QStringLiteral("codice telematico non valido: ") + c.CodiceTelematico);
        // Only the eight-character codes must be unique; the same "B:" position may appear on
        // several columns.
        if (IsCodiceMappa(c.CodiceTelematico))
            for (const TCampo& prec : cat.Campi)
                if (prec.CodiceTelematico == c.CodiceTelematico)
                    Errore(riga, QStringLiteral("codice telematico ripetuto: ") + c.CodiceTelematico +
                                     QStringLiteral(" (anche ") + prec.Colonna + u')');

        const QString altro = cella(10);
        if (!altro.isEmpty()) {
            // Entries are "key=value" separated by '|'. A stray '|' at the end makes an empty
            // entry, which is refused.
            for (const QString& voce : altro.split(u'|')) {
                // The split is at the first '=', so a value may contain further ones.
                const qsizetype uguale = voce.indexOf(u'=');
                const QString chiave = uguale < 0 ? voce.trimmed() : voce.left(uguale).trimmed();
                if (uguale < 0 || !(kChiaviAltro.contains(chiave) || kChiaviAltroCatalogo.contains(chiave))) {
                    Errore(riga, QStringLiteral("voce di Altro non valida: ") + voce.trimmed());
                    continue;
                }
                const QString valore = voce.mid(uguale + 1).trimmed();
                // Formato goes to its own field and is kept out of c.Altro, the list for keys
                // meant for the ".res".
                if (chiave == QLatin1String("Formato")) {
                    if (!kFormatiMappa.contains(valore))
                        Errore(riga, QStringLiteral("formato sconosciuto: ") + valore);
                    c.Formato = valore;
                } else if (chiave == QLatin1String("Quadro")) {
                    if (!IsCodiceQuadro(valore)) Errore(riga, QStringLiteral("quadro non valido: ") + valore);
                    // Relies on CodiceTelematico having been read above. "VE030001" belongs to
                    // "VE", so Quadro=VH on that column is an error.
                    if (IsCodiceMappa(c.CodiceTelematico) && QuadroDelCodice(c.CodiceTelematico) != valore)
                        Errore(riga, QStringLiteral("il codice telematico non è del quadro ") + valore);
                    c.Quadro = valore;
                    // Quadro is stored twice: as a field for the checks in Leggi and in Altro like
                    // the ordinary keys.
                    c.Altro.emplace_back(chiave, valore);
                } else if (chiave == QLatin1String("Scelta")) {
                    // Scelta is only validated; neither the key nor its value is stored.
                    if (valore != QLatin1String("1"))
                        Errore(riga, QStringLiteral("Scelta vale 1: ") + valore);
                } else {
                    c.Altro.emplace_back(chiave, valore);
                }
            }
        }
        // Must wait until all entries are read, since Formato may stand anywhere in the cell.
        if (!c.Formato.isEmpty() && !IsCodiceMappa(c.CodiceTelematico))
            Errore(riga, QStringLiteral("Formato senza codice telematico"));
        cat.Campi.push_back(std::move(c));
    }

    // Reads one position of a printed page. Whether Inizio is required or forbidden depends on the
    // kind of output file, and ControllaPagina decides that later.
    void VocePosizione(int riga, const QStringList& celle, TCatalogo& cat) {
        if (celle.size() > kIntestazionePagina.size()) {
            Errore(riga, QStringLiteral("troppe celle"));
            return;
        }
        auto cella = [&](int i) { return i < int(celle.size()) ? celle.at(i) : QString(); };
        TVocePosizione v;
        v.Riga = riga;
        v.Nome = cella(0);
        v.Etichetta = cella(1);
        // The name is a section of the map and a key of the position file.
        static const QString vietati = QStringLiteral("[]=;# ");
        // Besides the listed signs, anything outside ASCII is refused, as is an empty name.
        bool nomeValido = !v.Nome.isEmpty();
        for (const QChar c : v.Nome)
            nomeValido = nomeValido && !vietati.contains(c) && c.unicode() < 128;
        if (!nomeValido) Errore(riga, QStringLiteral("nome di posizione non valido: ") + v.Nome);
        for (const TVocePosizione& prec : cat.Posizioni)
            if (prec.Nome.compare(v.Nome, Qt::CaseInsensitive) == 0)
                Errore(riga, QStringLiteral("posizione ripetuta: ") + v.Nome);
        if (v.Etichetta.isEmpty()) Errore(riga, QStringLiteral("etichetta vuota: ") + v.Nome);
        if (!cella(2).isEmpty() && (!Intero(cella(2), v.Inizio) || v.Inizio < 1 || v.Inizio > 1897))
            Errore(riga, QStringLiteral("Inizio non valido: ") + cella(2));
        // The last column used is Inizio + Lunghezza - 1 and may not pass 1897. From 1890 a length
        // of 8 ends exactly at 1897 (the sum is 1898), while 9 is refused.
        if (!Intero(cella(3), v.Lunghezza) || v.Lunghezza < 1 || v.Inizio + v.Lunghezza > 1898)
            Errore(riga, QStringLiteral("Lunghezza non valida: ") + cella(3));
        static const QStringList stampe = {QStringLiteral("Numero"), QStringLiteral("Testo"),
                                           QStringLiteral("Data"), QStringLiteral("Casella")};
        // Parallel to stampe, matched by index: Data is entry 2 and gives 7, Casella is entry 3
        // and gives 4. An empty cell counts as Testo and gives 1. Reorder or extend both arrays
        // together.
        static const int tipi[] = {0, 1, 7, 4};
        const QString stampa = cella(4).isEmpty() ? QStringLiteral("Testo") : cella(4);
        const qsizetype k = stampe.indexOf(stampa);
        if (k < 0)
            Errore(riga, QStringLiteral("Stampa non valida (Numero, Testo, Data, Casella): ") + stampa);
        else
            v.TipoCampo = tipi[k];
        cat.Posizioni.push_back(std::move(v));
    }

    // Rules for a whole page catalogue, run once after its rows. The extension of @file, compared
    // with its case, decides between the two forms: ".DPD" for a map, ".ini" for a position file.
    void ControllaPagina(const TCatalogo& cat) {
        const bool mappa = cat.File.endsWith(QLatin1String(".DPD"));
        if (!mappa && !cat.File.endsWith(QLatin1String(".ini")))
            Errore(0, QStringLiteral("una pagina scrive una mappa .DPD o un file delle posizioni .ini"));
        if (!mappa && !cat.Modello.isEmpty())
            Errore(0, QStringLiteral("@Modello vale solo per una mappa .DPD"));
        for (const auto& [k, v] : cat.Globale)
            if (k != QLatin1String("Titolo")) Errore(0, QStringLiteral("una pagina ha solo @Titolo: ") + k);
        if (cat.Posizioni.empty()) Errore(0, QStringLiteral("nessuna posizione"));
        if (!cat.Mappe.empty() || !cat.PagineStampa.empty() || !cat.QuadriAboliti.isEmpty() ||
            !cat.Pagine.empty())
            Errore(0, QStringLiteral("una pagina non ha @DEF, @PaginaStampa, @QuadroAbolito né @Pagina"));
        for (const TVocePosizione& v : cat.Posizioni) {
            if (!mappa && v.Inizio > 0)
                Errore(v.Riga, QStringLiteral("Inizio vale solo per una mappa .DPD: ") + v.Nome);
            // An Inizio of 0 means that none was given. A map row named "VE030001" may omit it,
            // while one named "Totale" must state its column.
            if (mappa && v.Inizio == 0 && !IsCodiceMappa(v.Nome))
                // Without a column the value is the item of that code.
                Errore(v.Riga, QStringLiteral("senza Inizio il nome è un codice telematico: ") + v.Nome);
        }
    }

    // All five cells must be present, even if the description is empty, because they are read by
    // position without a fallback.
    void VoceAlbero(int riga, const QStringList& celle, TCatalogo& cat) {
        if (celle.size() != kIntestazioneAlbero.size()) {
            Errore(riga, QStringLiteral("attese 5 celle"));
            return;
        }
        TVoceAlbero v;
        v.Gruppo = celle.at(0);
        v.Nome = celle.at(1);
        v.Descrizione = celle.at(2);
        if (v.Gruppo.isEmpty() || v.Gruppo.contains(u'[') || v.Gruppo.contains(u']'))
            Errore(riga, QStringLiteral("gruppo non valido: ") + v.Gruppo);
        if (v.Nome.isEmpty()) Errore(riga, QStringLiteral("nome del quadro vuoto"));
        if (!Intero(celle.at(3), v.Codice) || v.Codice < 0 || v.Codice > 0xFFFF)
            Errore(riga, QStringLiteral("codice del quadro non valido: ") + celle.at(3));
        if (!Intero(celle.at(4), v.IdRes) || v.IdRes < 0 || v.IdRes > MAX_ID_RES)
            Errore(riga, QStringLiteral("IdRes non valido: ") + celle.at(4));
        int nelGruppo = 0;
        for (const TVoceAlbero& prec : cat.Albero) {
            if (prec.Gruppo == v.Gruppo) ++nelGruppo;
            // Code 0 may be repeated; any other code must be unique over the whole tree, not just
            // within its group.
            if (v.Codice > 0 && prec.Codice == v.Codice)
                Errore(riga, QStringLiteral("codice del quadro ripetuto: ") + celle.at(3));
        }
        // The main window reads at most 50 quadri per group.
        if (nelGruppo >= 50) Errore(riga, QStringLiteral("più di 50 quadri nel gruppo ") + v.Gruppo);
        // A group's quadri are written together: a group met again later would be a second section.
        if (!cat.Albero.empty() && cat.Albero.back().Gruppo != v.Gruppo)
            for (const TVoceAlbero& prec : cat.Albero)
                if (prec.Gruppo == v.Gruppo) {
                    Errore(riga, QStringLiteral("gruppo non contiguo: ") + v.Gruppo);
                    break;
                }
        cat.Albero.push_back(std::move(v));
    }

    QStringList& m_errori;
    QString m_nome;
};

} // namespace

// Two capital ASCII letters followed by six digits, as in "VE030001". The length is tested first,
// so the loop can index all eight characters.
bool IsCodiceMappa(const QString& codice) {
    if (codice.size() != 8) return false;
    for (int i = 0; i < 8; ++i) {
        const QChar c = codice.at(i);
        if (i < 2 ? !(c >= u'A' && c <= u'Z') : !(c >= u'0' && c <= u'9')) return false;
    }
    return true;
}

// Takes the first two characters without checking them, so test the code with IsCodiceMappa first,
// as Campo does.
QString QuadroDelCodice(const QString& codice) {
    return codice.left(2);
}

// Each call uses a new reader. New messages are added after those already in errori, and on false
// the catalogue may be partly filled.
bool LeggiCatalogo(const QString& percorso, TCatalogo& cat, QStringList& errori) {
    return TLettore(errori).Leggi(percorso, cat);
}

} // namespace CatalogoDefinizioni
