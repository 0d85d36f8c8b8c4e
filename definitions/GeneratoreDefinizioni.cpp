#include "GeneratoreDefinizioni.h"

#include "ModelloPdf.h"

#include "framework/Cp1252.h"
#include "framework/LibGlobals.h"
#include "framework/LibResUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <vector>

namespace {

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
const QStringList kIntestazioneAlbero = {QStringLiteral("Gruppo"), QStringLiteral("Nome"),
                                         QStringLiteral("Descrizione"), QStringLiteral("Codice"),
                                         QStringLiteral("IdRes")};
// Keys of "Altro" the mask reads from the layout's display section ("I" + IdMask).
const QStringList kChiaviVisualizzazione = {QStringLiteral("Info"), QStringLiteral("MaxViewChar"),
                                            QStringLiteral("ShortView"), QStringLiteral("NumRighe"),
                                            QStringLiteral("NumCol")};

// Keys of "globale" a catalogue may set, in the order they are written.
const QStringList kChiaviGlobale = {QStringLiteral("FileDBF"),
                                    QStringLiteral("FileMSK"),
                                    QStringLiteral("Titolo"),
                                    QStringLiteral("Index"),
                                    QStringLiteral("ViewListaNomeCampi"),
                                    QStringLiteral("ViewListaSortOrder"),
                                    QStringLiteral("ViewListaGroupField"),
                                    QStringLiteral("ViewListaDetail")};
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
constexpr int kMaxPagineMaschera = 60;

// A filing field code: quadro (two letters), line and column (three digits each).
bool IsCodiceMappa(const QString& codice) {
    if (codice.size() != 8) return false;
    for (int i = 0; i < 8; ++i) {
        const QChar c = codice.at(i);
        if (i < 2 ? !(c >= u'A' && c <= u'Z') : !(c >= u'0' && c <= u'9')) return false;
    }
    return true;
}

// A column of the positional record B ("B:" and its first column, 2 to 1897),
// for the front pages read by position.
bool IsPosizioneRecordB(const QString& codice) {
    if (!codice.startsWith(QLatin1String("B:"))) return false;
    bool ok = false;
    const int n = codice.mid(2).toInt(&ok, 10);
    return ok && n >= 2 && n <= 1897 && QString::number(n) == codice.mid(2);
}

// A quadro code: two capital letters ("VE").
bool IsCodiceQuadro(const QString& q) {
    return q.size() == 2 && q.at(0) >= u'A' && q.at(0) <= u'Z' && q.at(1) >= u'A' && q.at(1) <= u'Z';
}

// The quadro of a filing code: its first two letters.
QString QuadroDelCodice(const QString& codice) {
    return codice.left(2);
}

bool IsNomeColonna(const QString& nome) {
    if (nome.isEmpty() || (nome.front() >= u'0' && nome.front() <= u'9')) return false;
    for (QChar c : nome)
        if (!((c >= u'0' && c <= u'9') || c == u'_' || (c >= u'a' && c <= u'z'))) return false;
    return nome != QLatin1String("at") && nome != QLatin1String("is") && nome != QLatin1String("check");
}

bool IsNomeTabella(const QString& nome) {
    if (nome.isEmpty()) return true; // a definition without a table
    return nome.size() <= kMaxNomeTabella && IsNomeColonna(nome);
}

bool Intero(const QString& s, int& valore) {
    bool ok = false;
    valore = s.toInt(&ok, 10);
    return ok;
}

struct TCampo {
    int Riga = 0;
    QString Colonna;
    QChar Tipo;
    int Lung = 0;
    QString TipoInput;
    QString IdMask;
    QString Descrizione;
    int Pagina = 0;
    QString Etichetta;
    int RigaMaschera = 0; // 0: a line of its own
    QString CodiceTelematico;
    QString Formato; // of the field-map line; empty: "AN"
    QString Quadro;  // "Quadro" of "Altro": the quadro whose list the column is in
    std::vector<std::pair<QString, QString>> Altro;
};

// One quadro of the main window's tree file.
struct TVoceAlbero {
    QString Gruppo;
    QString Nome;
    QString Descrizione;
    int Codice = 0;
    int IdRes = 0;
};

// A page of the mask layout:
// "@Pagina<TAB>n<TAB>title[<TAB>FilePDF<TAB>PaginaPDF<TAB>FilePDFModello<TAB>PaginaPDFModello]".
struct TPaginaCatalogo {
    int Numero = 0;
    QStringList Chiavi; // "key=value" lines of the page section
};

// One position of a page catalogue.
struct TVocePosizione {
    int Riga = 0;
    QString Nome;
    QString Etichetta;
    int Inizio = 0;    // first column in the work file; 0: an item by its code
    int Lunghezza = 0; // characters of the value
    int TipoCampo = 1; // print kind of the page map
};

struct TCatalogo {
    QString NomeCatalogo; // the .tsv file
    QString File;         // the file it describes
    bool IsInf = false;
    bool IsAlbero = false; // the tree file of the quadri
    bool IsPagina = false; // a page catalogue (".DPD" or ".ini")
    QString Modello;       // template of a page map, when not of the map's name
    std::vector<TVocePosizione> Posizioni;
    // Field maps (".DEF") written from the filing codes; a map may leave out
    // the codes of some quadri ("@DEF<TAB>name<TAB>-VH").
    struct TMappa {
        QString Nome;
        QStringList Senza;
    };
    std::vector<TMappa> Mappe;
    // Form pages: page map (".DPD"), position file (".ini") and template
    // (".pdf"). A page may take only the items of some quadri
    // ("@PaginaStampa<TAB>name<TAB>VH VM VK"); several catalogues may add
    // their items to the same page, in the order of their file names.
    struct TPaginaStampa {
        QString Nome;
        QStringList Quadri; // empty: every item of the catalogue
    };
    std::vector<TPaginaStampa> PagineStampa;
    QStringList QuadriAboliti;                // quadri no longer in the model: kept, never filed
    QString TipoRecord = QStringLiteral("D"); // work file the page map reads
    std::vector<TVoceAlbero> Albero;
    std::vector<std::pair<QString, QString>> Globale;
    std::vector<TCampo> Campi;
    std::vector<TPaginaCatalogo> Pagine;
    int RigaPagine = 0;                        // first "@Pagina" line, for the messages
    std::vector<std::pair<int, QString>> Voci; // ".INF": id -> ".res"
    std::vector<int> RigheVoci;
};

class TLettore {
public:
    explicit TLettore(QStringList& errori) : m_errori(errori) {}

    bool Leggi(const QString& percorso, TCatalogo& cat) {
        cat.NomeCatalogo = QFileInfo(percorso).fileName();
        m_nome = cat.NomeCatalogo;
        QFile f(percorso);
        if (!f.open(QIODevice::ReadOnly))
            return Errore(0, QStringLiteral("non leggibile: ") + f.errorString());
        const QByteArray bytes = f.readAll();
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString testo = dec.decode(bytes);
        if (dec.hasError()) return Errore(0, QStringLiteral("testo non UTF-8"));

        const QStringList righe = testo.split(u'\n');
        bool intestazione = false;
        const size_t erroriIniziali = size_t(m_errori.size());
        for (int n = 0; n < int(righe.size()); ++n) {
            QString riga = righe.at(n);
            if (riga.endsWith(u'\r')) riga.chop(1);
            const int numero = n + 1;
            if (riga.trimmed().isEmpty() || riga.startsWith(u'#')) continue;
            if (riga.startsWith(u'@')) {
                if (intestazione) {
                    Errore(numero, QStringLiteral("direttiva dopo l'intestazione"));
                    continue;
                }
                const qsizetype tab = riga.indexOf(u'\t');
                const QString chiave = (tab < 0 ? riga.mid(1) : riga.mid(1, tab - 1)).trimmed();
                const QString valore = tab < 0 ? QString() : riga.mid(tab + 1).trimmed();
                Direttiva(numero, chiave, valore, cat);
                continue;
            }
            QStringList celle = riga.split(u'\t');
            for (QString& c : celle)
                c = c.trimmed();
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
        const bool isRes = !cat.IsInf && !cat.IsAlbero && !cat.IsPagina;
        if (cat.IsPagina) ControllaPagina(cat);
        if (!cat.IsPagina && !cat.Modello.isEmpty())
            Errore(0, QStringLiteral("@Modello vale solo per una mappa di pagina"));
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
        for (const TCatalogo::TPaginaStampa& p : cat.PagineStampa)
            for (const QString& q : p.Quadri)
                if (cat.QuadriAboliti.contains(q))
                    Errore(0, QStringLiteral("la pagina ") + p.Nome +
                                  QStringLiteral(" stampa il quadro abolito ") + q);
        for (const TCampo& c : cat.Campi)
            if (cat.QuadriAboliti.contains(c.Quadro) && !c.CodiceTelematico.isEmpty())
                // A quadro the model no longer has never reaches the filing file.
                Errore(c.Riga, QStringLiteral("codice telematico in un quadro abolito: ") + c.Colonna);
        if (isRes && !cat.Mappe.empty()) {
            bool codici = false;
            for (const TCampo& c : cat.Campi)
                codici = codici || IsCodiceMappa(c.CodiceTelematico);
            if (!codici) Errore(0, QStringLiteral("@DEF senza colonne con codice telematico"));
        }
        return size_t(m_errori.size()) == erroriIniziali;
    }

private:
    bool Errore(int riga, const QString& testo) {
        m_errori.append(m_nome + u':' + QString::number(riga) + QStringLiteral(": ") + testo);
        return false;
    }

    void Direttiva(int riga, const QString& chiave, const QString& valore, TCatalogo& cat) {
        if (chiave == QLatin1String("Pagina")) {
            PaginaMaschera(riga, valore, cat);
            return;
        }
        if (chiave == QLatin1String("file")) {
            if (!cat.File.isEmpty()) Errore(riga, QStringLiteral("@file ripetuto"));
            if (valore.isEmpty() || valore.contains(u'/') || valore.contains(u'\\'))
                Errore(riga, QStringLiteral("nome di file non valido: ") + valore);
            cat.File = valore;
            return;
        }
        if (chiave == QLatin1String("DEF")) {
            TCatalogo::TMappa m;
            QStringList quadri;
            NomeEQuadri(riga, valore, QStringLiteral("nome di mappa non valido: "), m.Nome, quadri);
            for (const TCatalogo::TMappa& prec : cat.Mappe)
                if (prec.Nome.compare(m.Nome, Qt::CaseInsensitive) == 0)
                    Errore(riga, QStringLiteral("@DEF ripetuto"));
            for (const QString& q : quadri) {
                // Only leaving quadri out: "-VH".
                if (!q.startsWith(u'-') || !IsCodiceQuadro(q.mid(1)))
                    Errore(riga, QStringLiteral("quadro da escludere non valido (es. -VH): ") + q);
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
        if (!kChiaviGlobale.contains(chiave)) {
            Errore(riga, QStringLiteral("chiave di globale sconosciuta: ") + chiave);
            return;
        }
        for (const auto& [k, v] : cat.Globale)
            if (k == chiave) Errore(riga, QStringLiteral("chiave di globale ripetuta: ") + chiave);
        if (chiave == QLatin1String("FileDBF") && !IsNomeTabella(valore))
            Errore(riga, QStringLiteral("nome di tabella non valido: ") + valore);
        if (chiave == QLatin1String("FileMSK") && valore != valore.toLower())
            Errore(riga, QStringLiteral("FileMSK va scritto in minuscolo: ") + valore);
        int n = 0;
        if ((chiave == QLatin1String("Index") || chiave == QLatin1String("ViewListaSortOrder")) &&
            !Intero(valore, n))
            Errore(riga, chiave + QStringLiteral(" non numerico: ") + valore);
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

    void PaginaMaschera(int riga, const QString& valore, TCatalogo& cat) {
        static const QStringList kChiavi = {QStringLiteral("Titolo"), QStringLiteral("FilePDF"),
                                            QStringLiteral("PaginaPDF"), QStringLiteral("FilePDFModello"),
                                            QStringLiteral("PaginaPDFModello")};
        QStringList celle = valore.split(u'\t');
        for (QString& c : celle)
            c = c.trimmed();
        TPaginaCatalogo p;
        if (!Intero(celle.at(0), p.Numero) || p.Numero != int(cat.Pagine.size()) + 1 ||
            p.Numero > kMaxPagineMaschera) {
            Errore(riga, QStringLiteral("pagina della maschera non valida: ") + celle.at(0) +
                             QStringLiteral(" (le pagine vanno da 1 a 60 senza salti)"));
            return;
        }
        if (celle.size() > kChiavi.size() + 1) Errore(riga, QStringLiteral("troppe celle"));
        for (int i = 1; i < int(celle.size()) && i <= int(kChiavi.size()); ++i) {
            if (celle.at(i).isEmpty()) continue;
            int n = 0;
            if (kChiavi.at(i - 1).startsWith(QLatin1String("Pagina")) && (!Intero(celle.at(i), n) || n < 1))
                Errore(riga, kChiavi.at(i - 1) + QStringLiteral(" non valida: ") + celle.at(i));
            p.Chiavi << kChiavi.at(i - 1) + u'=' + celle.at(i);
        }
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
        for (const TResDiSistema& s : ResDiSistema)
            if (s.IdRes == id) Errore(riga, QStringLiteral("IdRes di sistema: ") + celle.at(0));
        for (const auto& [idPrec, file] : cat.Voci)
            if (idPrec == id) Errore(riga, QStringLiteral("IdRes ripetuto: ") + celle.at(0));
        if (celle.at(1).isEmpty()) Errore(riga, QStringLiteral("FileRes vuoto"));
        cat.Voci.emplace_back(id, celle.at(1));
        cat.RigheVoci.push_back(riga);
    }

    void Campo(int riga, const QStringList& celle, TCatalogo& cat) {
        if (celle.size() > kIntestazioneCampiRiga.size()) {
            Errore(riga, QStringLiteral("troppe celle"));
            return;
        }
        auto cella = [&](int i) { return i < int(celle.size()) ? celle.at(i) : QString(); };
        TCampo c;
        c.Riga = riga;
        c.Colonna = cella(0);
        if (!IsNomeColonna(c.Colonna))
            Errore(riga, QStringLiteral("nome di colonna non valido: ") + c.Colonna);
        for (const TCampo& prec : cat.Campi)
            if (prec.Colonna == c.Colonna) Errore(riga, QStringLiteral("colonna ripetuta: ") + c.Colonna);

        const QString tipo = cella(1);
        if (tipo.size() != 1 || !QStringLiteral("ANS$DME").contains(tipo)) {
            Errore(riga, QStringLiteral("tipo non valido: ") + tipo);
        } else {
            c.Tipo = tipo.front();
        }
        const QString lung = cella(2);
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
        if (IsCodiceMappa(c.CodiceTelematico))
            for (const TCampo& prec : cat.Campi)
                if (prec.CodiceTelematico == c.CodiceTelematico)
                    Errore(riga, QStringLiteral("codice telematico ripetuto: ") + c.CodiceTelematico +
                                     QStringLiteral(" (anche ") + prec.Colonna + u')');

        const QString altro = cella(10);
        if (!altro.isEmpty()) {
            for (const QString& voce : altro.split(u'|')) {
                const qsizetype uguale = voce.indexOf(u'=');
                const QString chiave = uguale < 0 ? voce.trimmed() : voce.left(uguale).trimmed();
                if (uguale < 0 || !(kChiaviAltro.contains(chiave) || kChiaviAltroCatalogo.contains(chiave))) {
                    Errore(riga, QStringLiteral("voce di Altro non valida: ") + voce.trimmed());
                    continue;
                }
                const QString valore = voce.mid(uguale + 1).trimmed();
                if (chiave == QLatin1String("Formato")) {
                    if (!kFormatiMappa.contains(valore))
                        Errore(riga, QStringLiteral("formato sconosciuto: ") + valore);
                    c.Formato = valore;
                } else if (chiave == QLatin1String("Quadro")) {
                    if (!IsCodiceQuadro(valore)) Errore(riga, QStringLiteral("quadro non valido: ") + valore);
                    if (IsCodiceMappa(c.CodiceTelematico) && QuadroDelCodice(c.CodiceTelematico) != valore)
                        Errore(riga, QStringLiteral("il codice telematico non è del quadro ") + valore);
                    c.Quadro = valore;
                    c.Altro.emplace_back(chiave, valore);
                } else if (chiave == QLatin1String("Scelta")) {
                    if (valore != QLatin1String("1"))
                        Errore(riga, QStringLiteral("Scelta vale 1: ") + valore);
                } else {
                    c.Altro.emplace_back(chiave, valore);
                }
            }
        }
        if (!c.Formato.isEmpty() && !IsCodiceMappa(c.CodiceTelematico))
            Errore(riga, QStringLiteral("Formato senza codice telematico"));
        cat.Campi.push_back(std::move(c));
    }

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
        if (!Intero(cella(3), v.Lunghezza) || v.Lunghezza < 1 || v.Inizio + v.Lunghezza > 1898)
            Errore(riga, QStringLiteral("Lunghezza non valida: ") + cella(3));
        static const QStringList stampe = {QStringLiteral("Numero"), QStringLiteral("Testo"),
                                           QStringLiteral("Data"), QStringLiteral("Casella")};
        static const int tipi[] = {0, 1, 7, 4};
        const QString stampa = cella(4).isEmpty() ? QStringLiteral("Testo") : cella(4);
        const qsizetype k = stampe.indexOf(stampa);
        if (k < 0)
            Errore(riga, QStringLiteral("Stampa non valida (Numero, Testo, Data, Casella): ") + stampa);
        else
            v.TipoCampo = tipi[k];
        cat.Posizioni.push_back(std::move(v));
    }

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
            if (mappa && v.Inizio == 0 && !IsCodiceMappa(v.Nome))
                // Without a column the value is the item of that code.
                Errore(v.Riga, QStringLiteral("senza Inizio il nome è un codice telematico: ") + v.Nome);
        }
    }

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

const QString kAvviso =
    QStringLiteral("; Scritto da iva_gendef dal catalogo definitions/catalogo/%1: non modificare a mano.");

QString TestoRes(const TCatalogo& cat) {
    QStringList righe;
    righe << kAvviso.arg(cat.NomeCatalogo) << QString() << QStringLiteral("[globale]");
    for (const QString& chiave : kChiaviGlobale)
        for (const auto& [k, v] : cat.Globale)
            if (k == chiave) righe << k + u'=' + v;
    if (!cat.QuadriAboliti.isEmpty())
        righe << QStringLiteral("QuadriAboliti=") + cat.QuadriAboliti.join(u',');
    int posizione = 0;
    for (const TCampo& c : cat.Campi) {
        righe << QString() << u'[' + c.Colonna + u']';
        righe << QStringLiteral("Posizione=") + QString::number(++posizione);
        righe << QStringLiteral("TipoCampo=") + QString(c.Tipo);
        righe << QStringLiteral("LenCampo=") + QString::number(c.Lung);
        if (!c.TipoInput.isEmpty()) righe << QStringLiteral("TipoInput=") + c.TipoInput;
        if (!c.IdMask.isEmpty()) righe << QStringLiteral("IdMask=") + c.IdMask;
        if (!c.Descrizione.isEmpty()) righe << QStringLiteral("Descrizione=") + c.Descrizione;
        for (const auto& [k, v] : c.Altro)
            righe << k + u'=' + v;
    }
    return righe.join(CRLF) + CRLF;
}

// Field map: one line per column with a filing code, "code|column|format",
// the column counted from 1 in the table's column order.
// A map may leave out the codes of some quadri.
QString TestoMappa(const TCatalogo& cat, const TCatalogo::TMappa& mappa) {
    QStringList righe;
    int posizione = 0;
    for (const TCampo& c : cat.Campi) {
        ++posizione;
        if (!IsCodiceMappa(c.CodiceTelematico) || mappa.Senza.contains(QuadroDelCodice(c.CodiceTelematico)))
            continue;
        righe << c.CodiceTelematico + u'|' + QString::number(posizione) + u'|' +
                     (c.Formato.isEmpty() ? QStringLiteral("AN") : c.Formato);
    }
    return righe.join(CRLF) + CRLF;
}

// The print kind of a page-map item for the format of its field-map line:
// whole-euro amounts 8 (printed with the form's thousands points), other
// numbers 0, dates 7, boxes 4 (the box's "1" prints "X"), text 1.
int TipoCampoPagina(const QString& formato) {
    if (formato == QLatin1String("NP") || formato == QLatin1String("NU")) return 8;
    static const QStringList numeri = {
        QStringLiteral("VP"), QStringLiteral("VN"),  QStringLiteral("NV"),  QStringLiteral("NU"),
        QStringLiteral("NP"), QStringLiteral("O"),   QStringLiteral("FZ"),  QStringLiteral("QU"),
        QStringLiteral("$"),  QStringLiteral("PC"),  QStringLiteral("N"),   QStringLiteral("N1"),
        QStringLiteral("N2"), QStringLiteral("N3"),  QStringLiteral("N4"),  QStringLiteral("N5"),
        QStringLiteral("N6"), QStringLiteral("N10"), QStringLiteral("N11"), QStringLiteral("DA")};
    if (numeri.contains(formato)) return 0;
    // Dates travel as eight digits right-aligned in the item: the kind that
    // drops the leading blanks prints them as dd/mm/yyyy.
    if (formato == QLatin1String("DT") || formato == QLatin1String("D")) return 7;
    if (formato == QLatin1String("CB")) return 4;
    return 1;
}

// Boxes of a form page drawn by the project: two columns of 45 lines on an A4
// page (595 x 842 points, measured from the top-left corner), a further page
// of the model when one is full.
struct TBoxPagina {
    int Pagina = 1;
    int X = 0;
    int Y = 0;
    int Larghezza = 0;
    int Altezza = 0;
};

constexpr int kRighePerColonna = 45;
constexpr int kColonnePerPagina = 2;

TBoxPagina BoxDiPagina(int indice) {
    const int perPagina = kRighePerColonna * kColonnePerPagina;
    TBoxPagina b;
    b.Pagina = indice / perPagina + 1;
    const int nellaPagina = indice % perPagina;
    const int colonna = nellaPagina / kRighePerColonna;
    const int riga = nellaPagina % kRighePerColonna;
    b.X = 30 + colonna * 280 + 160;
    b.Y = 90 + riga * 16;
    b.Larghezza = 110;
    b.Altezza = 14;
    return b;
}

// One form page: the catalogues that give it items, each with the quadri it
// gives (empty: all its items).
struct TPaginaModello {
    QString Nome;
    std::vector<std::pair<const TCatalogo*, QStringList>> Parti;

    QString Cataloghi() const {
        QStringList nomi;
        for (const auto& [cat, quadri] : Parti)
            nomi << cat->NomeCatalogo;
        return nomi.join(QStringLiteral(", "));
    }
};

struct TVocePagina {
    const TCampo* Campo;
    const TCatalogo* Catalogo;
};

std::vector<TVocePagina> CampiDiPagina(const TPaginaModello& pagina) {
    std::vector<TVocePagina> campi;
    for (const auto& [cat, quadri] : pagina.Parti)
        for (const TCampo& c : cat->Campi)
            if (IsCodiceMappa(c.CodiceTelematico) &&
                (quadri.isEmpty() || quadri.contains(QuadroDelCodice(c.CodiceTelematico))))
                campi.push_back({&c, cat});
    return campi;
}

// Page map: one section per item of the work file, printed at the position of
// the same name.
QString TestoPaginaDpd(const TPaginaModello& pagina) {
    QStringList righe;
    righe << kAvviso.arg(pagina.Cataloghi());
    for (const auto& [c, cat] : CampiDiPagina(pagina)) {
        righe << QString() << u'[' + c->CodiceTelematico + u']' << QStringLiteral("Tipo Record=0")
              << QStringLiteral("Pos Tipo=") + cat->TipoRecord
              << QStringLiteral("Tipo Campo=") + QString::number(TipoCampoPagina(c->Formato))
              << QStringLiteral("Nome Campo PDF=") + c->CodiceTelematico;
    }
    return righe.join(CRLF) + CRLF;
}

// Position file of the page's template: one section per page of the model.
// A position file: one section per page of the template, one box per name.
QString TestoFilePosizioni(const QString& cataloghi, const QStringList& nomi,
                           const std::vector<TBoxPagina>& box) {
    QStringList righe;
    righe << kAvviso.arg(cataloghi);
    int pagina = 0;
    for (size_t i = 0; i < box.size(); ++i) {
        const TBoxPagina& b = box[i];
        if (b.Pagina != pagina) {
            pagina = b.Pagina;
            righe << QString() << QStringLiteral("[Pagina %1]").arg(pagina);
        }
        righe << nomi.at(qsizetype(i)) +
                     QStringLiteral("=%1;%2;%3;%4;").arg(b.X).arg(b.Y).arg(b.Larghezza).arg(b.Altezza);
    }
    return righe.join(CRLF) + CRLF;
}

QString TestoPosizioni(const TPaginaModello& modello) {
    QStringList nomi;
    std::vector<TBoxPagina> box;
    for (const TVocePagina& v : CampiDiPagina(modello)) {
        box.push_back(BoxDiPagina(int(nomi.size())));
        nomi << v.Campo->CodiceTelematico;
    }
    return TestoFilePosizioni(modello.Cataloghi(), nomi, box);
}

QString PiedeModelli;

// The template: the boxes of the position file, each labelled with its line.
// The title is the first catalogue's, or the quadri the page takes.
QByteArray ModelloPagina(const TPaginaModello& pagina) {
    std::vector<TCasellaModello> caselle;
    const std::vector<TVocePagina> campi = CampiDiPagina(pagina);
    for (int i = 0; i < int(campi.size()); ++i) {
        const TBoxPagina b = BoxDiPagina(i);
        const TCampo& c = *campi[size_t(i)].Campo;
        // A label that does not name its line ("imposta" beside the line's
        // base on the mask) gives way to the description, which does.
        const bool etichettaCompleta = c.Etichetta.startsWith(QuadroDelCodice(c.CodiceTelematico));
        caselle.push_back({b.Pagina, QRect(b.X, b.Y, b.Larghezza, b.Altezza), c.CodiceTelematico,
                           etichettaCompleta || c.Descrizione.isEmpty() ? c.Etichetta : c.Descrizione});
    }
    QString titolo;
    const auto& [primo, quadri] = pagina.Parti.front();
    for (const auto& [k, v] : primo->Globale)
        if (k == QLatin1String("Titolo")) titolo = v;
    if (!quadri.isEmpty()) {
        QStringList tutti;
        for (const auto& [cat, q] : pagina.Parti)
            tutti << (q.isEmpty() ? QStringList{titolo} : q);
        titolo = (tutti.size() == 1 ? QStringLiteral("Quadro ") : QStringLiteral("Quadri ")) +
                 tutti.join(QStringLiteral(", "));
    }
    return DisegnaModelloPdf(QStringLiteral("Modello IVA 2025 - ") + titolo, caselle, PiedeModelli);
}

QString ValoreGlobale(const TCatalogo& cat, const QString& chiave);

// Boxes of a page catalogue, in its order: two to a line, or a line of its
// own for a value longer than a short box holds (16 characters at the print's
// size); a further page of the template when one is full. Each label has the
// room left of its box that the template's drawing gives it.
std::vector<TBoxPagina> BoxPosizioni(const TCatalogo& cat) {
    constexpr int kPrimaRiga = 90;
    constexpr int kUltimaRiga = 795;
    constexpr int kAltezzaRiga = 14;
    constexpr int kSinistra = 186;
    constexpr int kDestra = 456;
    constexpr int kCorta = 100;
    constexpr int kLunga = 370;
    std::vector<TBoxPagina> box;
    int pagina = 1;
    int y = kPrimaRiga;
    bool aDestra = false; // the next short box completes the line
    for (const TVocePosizione& v : cat.Posizioni) {
        const bool lunga = v.Lunghezza > 16;
        if (aDestra && lunga) {
            y += kAltezzaRiga;
            aDestra = false;
        }
        if (!aDestra && y > kUltimaRiga) {
            ++pagina;
            y = kPrimaRiga;
        }
        TBoxPagina b;
        b.Pagina = pagina;
        b.Y = y;
        b.Altezza = 12;
        b.X = aDestra ? kDestra : kSinistra;
        b.Larghezza = lunga ? kLunga : kCorta;
        if (lunga || aDestra) y += kAltezzaRiga;
        aDestra = !lunga && !aDestra;
        box.push_back(b);
    }
    return box;
}

QString ModelloDellaPagina(const TCatalogo& cat) {
    return cat.Modello.isEmpty() ? QFileInfo(cat.File).completeBaseName() : cat.Modello;
}

// The page map of a page catalogue: a positional item reads its columns of
// the work file, an item by code its value.
QString TestoMappaPosizioni(const TCatalogo& cat) {
    QStringList righe;
    righe << kAvviso.arg(cat.NomeCatalogo);
    for (const TVocePosizione& v : cat.Posizioni) {
        righe << QString() << u'[' + v.Nome + u']'
              << QStringLiteral("Tipo Record=") + (v.Inizio > 0 ? u'1' : u'0')
              << QStringLiteral("Pos Tipo=") + cat.TipoRecord;
        if (v.Inizio > 0)
            righe << QStringLiteral("Pos Start=") + QString::number(v.Inizio)
                  << QStringLiteral("Pos Len=") + QString::number(v.Lunghezza);
        righe << QStringLiteral("Tipo Campo=") + QString::number(v.TipoCampo)
              << QStringLiteral("Nome Campo PDF=") + v.Nome;
    }
    return righe.join(CRLF) + CRLF;
}

QString TestoPosizioniPagina(const TCatalogo& cat) {
    QStringList nomi;
    for (const TVocePosizione& v : cat.Posizioni)
        nomi << v.Nome;
    return TestoFilePosizioni(cat.NomeCatalogo, nomi, BoxPosizioni(cat));
}

QByteArray ModelloPosizioni(const TCatalogo& cat) {
    std::vector<TCasellaModello> caselle;
    const std::vector<TBoxPagina> box = BoxPosizioni(cat);
    for (size_t i = 0; i < box.size(); ++i) {
        const TBoxPagina& b = box[i];
        caselle.push_back({b.Pagina, QRect(b.X, b.Y, b.Larghezza, b.Altezza), cat.Posizioni[i].Nome,
                           cat.Posizioni[i].Etichetta});
    }
    return DisegnaModelloPdf(ValoreGlobale(cat, QStringLiteral("Titolo")), caselle, PiedeModelli);
}

QString TestoAlbero(const TCatalogo& cat) {
    QStringList righe;
    righe << kAvviso.arg(cat.NomeCatalogo);
    QString gruppo;
    int n = 0;
    for (const TVoceAlbero& v : cat.Albero) {
        if (v.Gruppo != gruppo || n == 0) {
            gruppo = v.Gruppo;
            n = 0;
            righe << QString() << u'[' + gruppo + u']';
        }
        const QString i = QString::number(++n);
        righe << QStringLiteral("Name") + i + u'=' + v.Nome
              << QStringLiteral("Descr") + i + u'=' + v.Descrizione
              << QStringLiteral("Value") + i + u'=' + QString::number(v.Codice)
              << QStringLiteral("IdRes") + i + u'=' + QString::number(v.IdRes);
    }
    return righe.join(CRLF) + CRLF;
}

QString ValoreGlobale(const TCatalogo& cat, const QString& chiave) {
    for (const auto& [k, v] : cat.Globale)
        if (k == chiave) return v;
    return QString();
}

// A column the mask places at a ":" marker: with an input type and an
// IdMask, and not one of the two keys.
bool IsCollocabile(const TCampo& c) {
    return !c.TipoInput.isEmpty() && c.TipoInput != QLatin1String("0") && c.IdMask.toInt() > 0 &&
           c.Colonna != QLatin1String("key1") && c.Colonna != QLatin1String("key2");
}

// Blanks after a marker that hold the control of a field followed by more
// text on its line: the control's width by the mask's sizing rule, at the
// three pixels of a blank of the layout's font, and a margin.
int SpaziCampo(const TCampo& c) {
    int n = c.Lung;
    for (const auto& [k, v] : c.Altro)
        if (k == QLatin1String("MaxViewChar") && v.toInt() > 0) n = v.toInt();
    n = std::min(n, 60);
    const int larghezza = (n < 3 ? n * 9 : n * 7) + 6 + 24;
    return (larghezza + 15) / 3;
}

// The mask layout (".MSK") of a catalogue that names one: its pages, one text
// line per field (or per "Riga"), each field as its label and a ":" marker,
// and the display section of every field whose "Altro" sets one of its keys.
// The ":" markers take the columns in their order, so the fields must come
// page by page and line by line in column order.
bool TestoMsk(const TCatalogo& cat, QString& testo, QStringList& errori) {
    const qsizetype erroriIniziali = errori.size();
    const auto errore = [&](int riga, const QString& t) {
        errori.append(cat.NomeCatalogo + u':' + QString::number(riga) + QStringLiteral(": ") + t);
    };
    // page -> line -> fields
    std::map<int, std::map<int, std::vector<const TCampo*>>> pagine;
    int ultimaPagina = 0;
    int ultimaRiga = 0;
    for (const TCampo& c : cat.Campi) {
        if (!IsCollocabile(c)) continue;
        if (c.Pagina == 0) {
            errore(c.Riga, QStringLiteral("campo della maschera senza Pagina: ") + c.Colonna);
            continue;
        }
        if (c.Etichetta.contains(u'~') || c.Etichetta.contains(u'$') || c.Etichetta.contains(u'#') ||
            c.Etichetta.contains(u':') || c.Etichetta.contains(u'_') || c.Etichetta.startsWith(u'<')) {
            // The layout would read them as runs, rules and field markers.
            errore(c.Riga,
                   QStringLiteral("Etichetta con caratteri riservati della maschera: ") + c.Etichetta);
            continue;
        }
        int riga = c.RigaMaschera;
        if (c.Pagina < ultimaPagina || (c.Pagina == ultimaPagina && riga != 0 && riga < ultimaRiga)) {
            errore(c.Riga, QStringLiteral("campo fuori ordine sulla maschera (i campi seguono l'ordine delle "
                                          "colonne): ") +
                               c.Colonna);
            continue;
        }
        if (riga == 0) riga = c.Pagina == ultimaPagina ? ultimaRiga + 1 : 1;
        ultimaPagina = c.Pagina;
        ultimaRiga = riga;
        pagine[c.Pagina][riga].push_back(&c);
    }
    const int numeroPagine = std::max(int(cat.Pagine.size()), pagine.empty() ? 0 : pagine.rbegin()->first);
    if (numeroPagine > kMaxPagineMaschera)
        errore(cat.RigaPagine, QStringLiteral("più di 60 pagine nella maschera"));
    if (errori.size() != erroriIniziali) return false;

    QStringList righe;
    righe << kAvviso.arg(cat.NomeCatalogo);
    for (int n = 1; n <= numeroPagine; ++n) {
        righe << QString() << QStringLiteral("[Pagina ") + QString::number(n) + u']';
        if (n <= int(cat.Pagine.size())) righe << cat.Pagine[size_t(n - 1)].Chiavi;
        righe << QStringLiteral("###");
        const auto it = pagine.find(n);
        if (it == pagine.end()) continue;
        for (const auto& [numero, campi] : it->second) {
            QString riga;
            for (size_t i = 0; i < campi.size(); ++i) {
                if (!riga.isEmpty()) riga += u' ';
                riga += campi[i]->Etichetta + u':';
                riga += QString(i + 1 < campi.size() ? SpaziCampo(*campi[i]) : 1, u' ');
            }
            righe << riga;
        }
    }
    for (const TCampo& c : cat.Campi) {
        if (!IsCollocabile(c)) continue;
        QStringList chiavi;
        for (const auto& [k, v] : c.Altro)
            if (kChiaviVisualizzazione.contains(k)) chiavi << k + u'=' + v;
        if (chiavi.isEmpty()) continue;
        righe << QString() << QStringLiteral("[I") + c.IdMask + u']' << chiavi;
    }
    testo = righe.join(CRLF) + CRLF;
    return true;
}

QString TestoInf(const TCatalogo& cat) {
    QStringList righe;
    righe << kAvviso.arg(cat.NomeCatalogo);
    for (const auto& [id, file] : cat.Voci)
        righe << QString() << u'[' + QString::number(id) + u']' << QStringLiteral("FileRes=") + file;
    return righe.join(CRLF) + CRLF;
}

} // namespace

bool GeneraDefinizioni(const QString& cartellaCatalogo, QMap<QString, QByteArray>& file,
                       QStringList& errori) {
    file.clear();
    const size_t erroriIniziali = size_t(errori.size());
    const QDir dir(cartellaCatalogo);
    const QStringList nomi = dir.entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name);
    if (nomi.isEmpty()) errori.append(cartellaCatalogo + QStringLiteral(": nessun catalogo"));

    std::vector<TCatalogo> cataloghi;
    TLettore lettore(errori);
    for (const QString& nome : nomi) {
        TCatalogo cat;
        lettore.Leggi(dir.filePath(nome), cat);
        cataloghi.push_back(std::move(cat));
    }

    // File names are compared as the file tables key them: lower case.
    QHash<QString, QString> prodotti;
    for (const TCatalogo& cat : cataloghi) {
        if (cat.File.isEmpty()) continue;
        const QString k = cat.File.toLower();
        if (prodotti.contains(k))
            errori.append(cat.NomeCatalogo + QStringLiteral(":0: il file ") + cat.File +
                          QStringLiteral(" è già scritto da ") + prodotti.value(k));
        prodotti.insert(k, cat.NomeCatalogo);
    }
    QSet<QString> resDiSistema;
    for (const TResDiSistema& s : ResDiSistema)
        resDiSistema.insert(QString::fromLatin1(s.NomeFile));
    for (const TCatalogo& cat : cataloghi) {
        if (!cat.IsInf) continue;
        for (size_t i = 0; i < cat.Voci.size(); ++i) {
            const QString& res = cat.Voci[i].second;
            if (!prodotti.contains(res.toLower()) ||
                !res.endsWith(QLatin1String(".res"), Qt::CaseInsensitive))
                errori.append(cat.NomeCatalogo + u':' + QString::number(cat.RigheVoci[i]) +
                              QStringLiteral(": nessun catalogo scrive ") + res);
        }
    }
    for (const QString& s : resDiSistema)
        if (!prodotti.contains(s))
            errori.append(QStringLiteral("manca il catalogo della definizione di sistema ") + s);

    // The mask layouts: written by the catalogue that names one in FileMSK.
    for (const TCatalogo& cat : cataloghi) {
        if (cat.File.isEmpty() || cat.IsInf) continue;
        const QString msk = ValoreGlobale(cat, QStringLiteral("FileMSK"));
        if (msk.isEmpty()) {
            if (!cat.Pagine.empty())
                errori.append(cat.NomeCatalogo + u':' + QString::number(cat.RigaPagine) +
                              QStringLiteral(": @Pagina senza @FileMSK"));
            continue;
        }
        if (prodotti.contains(msk.toLower())) {
            errori.append(cat.NomeCatalogo + QStringLiteral(":0: il file ") + msk +
                          QStringLiteral(" è già scritto da ") + prodotti.value(msk.toLower()));
            continue;
        }
        prodotti.insert(msk.toLower(), cat.NomeCatalogo);
        QString testo;
        if (!TestoMsk(cat, testo, errori)) continue;
        int persi = 0;
        const QByteArray bytes = Cp1252::StringToAnsi(testo, &persi);
        if (persi > 0)
            errori.append(cat.NomeCatalogo + QStringLiteral(":0: ") + QString::number(persi) +
                          QStringLiteral(" caratteri senza codice Windows-1252 nella maschera"));
        file.insert(msk, bytes);
    }

    for (const TCatalogo& cat : cataloghi) {
        if (cat.File.isEmpty()) continue;
        if (cat.IsPagina) {
            if (!cat.File.endsWith(QLatin1String(".DPD")) && !cat.File.endsWith(QLatin1String(".ini")))
                continue;
            const QString modello = ModelloDellaPagina(cat);
            QStringList scritti = {modello + QStringLiteral(".pdf")};
            if (cat.File.endsWith(QLatin1String(".DPD"))) scritti << modello + QStringLiteral(".ini");
            for (const QString& nome : scritti) {
                if (prodotti.contains(nome.toLower()))
                    errori.append(cat.NomeCatalogo + QStringLiteral(":0: il file ") + nome +
                                  QStringLiteral(" è già scritto da ") + prodotti.value(nome.toLower()));
                prodotti.insert(nome.toLower(), cat.NomeCatalogo);
            }
            int persi = 0;
            if (cat.File.endsWith(QLatin1String(".DPD")))
                file.insert(cat.File, Cp1252::StringToAnsi(TestoMappaPosizioni(cat), &persi));
            file.insert(modello + QStringLiteral(".ini"), Cp1252::StringToAnsi(TestoPosizioniPagina(cat)));
            file.insert(modello + QStringLiteral(".pdf"), ModelloPosizioni(cat));
            if (persi > 0)
                errori.append(cat.NomeCatalogo + QStringLiteral(":0: caratteri senza codice Windows-1252"));
            continue;
        }
        const QString testo = cat.IsAlbero ? TestoAlbero(cat) : cat.IsInf ? TestoInf(cat) : TestoRes(cat);
        int persi = 0;
        const QByteArray bytes = Cp1252::StringToAnsi(testo, &persi);
        if (persi > 0)
            errori.append(cat.NomeCatalogo + QStringLiteral(":0: ") + QString::number(persi) +
                          QStringLiteral(" caratteri senza codice Windows-1252"));
        file.insert(cat.File, bytes);
        for (const TCatalogo::TMappa& mappa : cat.Mappe) {
            const QString nome = mappa.Nome + QStringLiteral(".DEF");
            if (prodotti.contains(nome.toLower()))
                errori.append(cat.NomeCatalogo + QStringLiteral(":0: il file ") + nome +
                              QStringLiteral(" è già scritto da ") + prodotti.value(nome.toLower()));
            prodotti.insert(nome.toLower(), cat.NomeCatalogo);
            // Codes and digits only: plain ASCII.
            file.insert(nome, TestoMappa(cat, mappa).toLatin1());
        }
    }

    // Form pages, each gathered from the catalogues that name it.
    std::vector<TPaginaModello> pagine;
    for (const TCatalogo& cat : cataloghi) {
        if (cat.File.isEmpty()) continue;
        for (const TCatalogo::TPaginaStampa& p : cat.PagineStampa) {
            auto it = std::find_if(pagine.begin(), pagine.end(), [&](const TPaginaModello& m) {
                return m.Nome.compare(p.Nome, Qt::CaseInsensitive) == 0;
            });
            if (it == pagine.end()) {
                pagine.push_back({p.Nome, {}});
                it = pagine.end() - 1;
            } else if (p.Quadri.isEmpty() || it->Parti.back().second.isEmpty()) {
                // A page shared by catalogues takes from each only the quadri it names.
                errori.append(cat.NomeCatalogo + QStringLiteral(":0: la pagina ") + p.Nome +
                              QStringLiteral(" è già scritta da ") + it->Cataloghi() +
                              QStringLiteral(" (una pagina comune nomina i suoi quadri)"));
                continue;
            }
            it->Parti.emplace_back(&cat, p.Quadri);
        }
    }
    for (const TPaginaModello& pagina : pagine) {
        const QString nomeDpd = pagina.Nome + QStringLiteral(".DPD");
        const QString nomeIni = pagina.Nome + QStringLiteral(".ini");
        const QString nomePdf = pagina.Nome + QStringLiteral(".pdf");
        for (const QString& nome : {nomeDpd, nomeIni, nomePdf}) {
            if (prodotti.contains(nome.toLower()))
                errori.append(pagina.Cataloghi() + QStringLiteral(":0: il file ") + nome +
                              QStringLiteral(" è già scritto da ") + prodotti.value(nome.toLower()));
            prodotti.insert(nome.toLower(), pagina.Cataloghi());
        }
        if (CampiDiPagina(pagina).empty()) {
            errori.append(pagina.Cataloghi() + QStringLiteral(":0: la pagina ") + pagina.Nome +
                          QStringLiteral(" non ha voci"));
            continue;
        }
        file.insert(nomeDpd, Cp1252::StringToAnsi(TestoPaginaDpd(pagina)));
        file.insert(nomeIni, Cp1252::StringToAnsi(TestoPosizioni(pagina)));
        file.insert(nomePdf, ModelloPagina(pagina));
    }

    if (size_t(errori.size()) != erroriIniziali) {
        file.clear();
        return false;
    }
    return true;
}

void SetPiedeModelliPdf(const QString& piede) {
    PiedeModelli = piede;
}

bool ScriviDefinizioni(const QString& cartellaCatalogo, const QString& cartellaUscita, QStringList& errori,
                       QStringList* scritti) {
    QMap<QString, QByteArray> file;
    if (!GeneraDefinizioni(cartellaCatalogo, file, errori)) return false;
    if (!QDir().mkpath(cartellaUscita)) {
        errori.append(cartellaUscita + QStringLiteral(": cartella non creata"));
        return false;
    }
    for (auto it = file.cbegin(); it != file.cend(); ++it) {
        QSaveFile f(QDir(cartellaUscita).filePath(it.key()));
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size() || !f.commit()) {
            errori.append(f.fileName() + QStringLiteral(": ") + f.errorString());
            return false;
        }
        if (scritti) scritti->append(it.key());
    }
    return true;
}
