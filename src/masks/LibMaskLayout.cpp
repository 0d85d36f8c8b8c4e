/*
 * Turns the text of a mask layout into the model of pages and fields that a mask is built from.
 * Carica cuts the text into named sections; CostruisciModelloMaschera reads the "Pagina n"
 * sections into rows of runs, creates the fields from the table columns and the "#" sections, then
 * ties the ':' and '#' markers in the runs to those fields. Rows must be cut before markers are
 * placed, because a position names its row and run by index. ApplicaSezioniVisualizzazione comes
 * afterwards, as it works on the fields already created.
 */
#include "masks/LibMaskLayout.h"

#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"

#include <QSet>

namespace {

const QString kMarkerRighe = QStringLiteral("###");
const QString kFunzione = QStringLiteral("BuildMaskForm");

bool IsNomeCampoChiave(const QString& nome) {
    return nome.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0 ||
           nome.compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0;
}

// The value of a keyed line when its name matches; null otherwise.
bool ValoreChiave(const QString& riga, const QString& chiave, QString& valore) {
    // Only the first '=' separates, so "Titolo=a=b" gives "a=b". Nothing is trimmed here because
    // Carica has already trimmed both sides. valore is left untouched when the name does not
    // match.
    const int uguale = riga.indexOf(u'=');
    if (uguale < 0) return false;
    if (riga.left(uguale).compare(chiave, Qt::CaseInsensitive) != 0) return false;
    valore = riga.mid(uguale + 1);
    return true;
}

} // namespace

bool IsCampoCollocabile(const TMaskObj& campo) {
    // Both kinds of marker use this test: a field without input type, without IdMask or named key1
    // or key2 never gets a position on a page.
    return campo.TipoInput != 0 && campo.IdMask() != 0 && !IsNomeCampoChiave(campo.NomeCampo());
}

void TMaskLayout::Carica(const QString& testo) {
    m_sezioni.clear();
    m_indice.clear();
    TSezioneLayout* corrente = nullptr;
    // A layout edited on different systems may mix line ends: CR LF, LF and CR.
    qsizetype inizio = 0;
    while (inizio <= testo.size()) {
        qsizetype fine = inizio;
        while (fine < testo.size() && testo[fine] != u'\n' && testo[fine] != u'\r')
            ++fine;
        const QString riga = testo.mid(inizio, fine - inizio);
        // CR LF counts as one line end. In "A\r\nB" the first line ends at 1 and the next starts
        // at 3; the last ends at 4, so inizio becomes 5, past the size, and the loop stops.
        inizio = fine + (fine + 1 < testo.size() && testo[fine] == u'\r' && testo[fine + 1] == u'\n' ? 2 : 1);
        const QString t = riga.trimmed();
        // This applies to page text as well, so an empty row on a page has to be written "<>",
        // which PreparaRigaTesto turns into an empty line.
        if (t.isEmpty() || t.startsWith(u';')) continue;
        if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']')) {
            m_sezioni.push_back({t.mid(1, t.size() - 2).trimmed(), {}});
            // Taken again after each push_back, since a growing container may move its elements.
            corrente = &m_sezioni.back();
            // A name used twice is found as its first section.
            const QString chiave = corrente->Nome.toLower();
            if (!m_indice.contains(chiave)) m_indice.insert(chiave, m_sezioni.size() - 1);
            continue;
        }
        if (!corrente) continue;
        // "Titolo = Dati " is kept as "Titolo=Dati". A line without '=' keeps its spaces, because
        // in page text they set the position of what follows. For the same reason "###" is
        // recognised only when written with no spaces around it.
        const int uguale = riga.indexOf(u'=');
        if (uguale >= 0)
            corrente->Righe << riga.left(uguale).trimmed() + u'=' + riga.mid(uguale + 1).trimmed();
        else
            corrente->Righe << riga;
    }
}

const TSezioneLayout* TMaskLayout::Sezione(const QString& nome) const {
    const auto it = m_indice.constFind(nome.toLower());
    return it == m_indice.cend() ? nullptr : &m_sezioni[*it];
}

// The first line with the key wins. A key present with no value gives an empty text, not def; def
// is for a missing section or key.
QString TMaskLayout::ReadString(const QString& sezione, const QString& chiave, const QString& def) const {
    const TSezioneLayout* s = Sezione(sezione);
    if (!s) return def;
    QString valore;
    for (const QString& riga : s->Righe) {
        // The page text after "###" is no key.
        if (riga == kMarkerRighe) break;
        if (ValoreChiave(riga, chiave, valore)) return valore;
    }
    return def;
}

int TMaskLayout::ReadInteger(const QString& sezione, const QString& chiave, int def) const {
    bool ok = false;
    const int n = ReadString(sezione, chiave, QString()).toInt(&ok);
    return ok ? n : def;
}

int TMaskLayout::NumeroPagine() const {
    int n = 0;
    // Pages must be numbered without gaps: with "Pagina 1", "Pagina 2" and "Pagina 4" the count is
    // 2 and the last is not read.
    while (n < MAX_PAGINE_MASCHERA && Sezione(QStringLiteral("Pagina ") + QString::number(n + 1)))
        ++n;
    return n;
}

void SetMaskMemIniFile(TMaskLayout& layout, const QString& testo) {
    try {
        layout.Carica(testo);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SetMaskMemIniFile"));
    }
}

QString PreparaRigaTesto(const QString& riga) {
    if (riga == QLatin1String("<>")) return QString();
    if (riga.startsWith(u' ')) return riga + QString(riga.size(), u' ');
    if (!riga.endsWith(u'_')) return riga;
    // A line ending in '_' is lengthened by its own length plus one '_' for each '~' or '$'
    // counted from the first mark. "Dati__" grows from 6 to 12 characters; "~Dati~__" has 8
    // characters and 2 marks, so it gets 10 more and ends at 18.
    qsizetype extra = riga.size();
    qsizetype primo = riga.indexOf(u'~');
    if (primo < 0) primo = riga.indexOf(u'$');
    if (primo >= 0) {
        ++extra;
        for (qsizetype i = primo + 1; i < riga.size(); ++i)
            if (riga[i] == u'~' || riga[i] == u'$') ++extra;
    }
    return riga + QString(extra, u'_');
}

bool IsRigaRegola(const QString& riga) {
    if (riga.isEmpty()) return false;
    for (QChar c : riga)
        if (c != u'_') return false;
    return true;
}

std::vector<TRunMaschera> DividiRiga(const QString& riga) {
    std::vector<TRunMaschera> run;
    // An empty line still gives one default run, so the result is never empty. Otherwise "Nome
    // ~Dati~ :" becomes the plain run "Nome ", the Tilde run "Dati" and the plain run " :".
    if (riga.isEmpty()) return {TRunMaschera{}};
    qsizetype pos = 0;
    while (pos < riga.size() && int(run.size()) < MAX_RUN_RIGA) {
        const QChar c = riga[pos];
        if (c == u'~' || c == u'$') {
            const TTipoRun tipo = c == u'~' ? TTipoRun::Tilde : TTipoRun::Dollaro;
            const qsizetype chiusura = riga.indexOf(c, pos + 1);
            // A mark that is never closed gives an empty run, and the rest of the line is dropped.
            if (chiusura < 0) {
                run.push_back({tipo, QString()});
                break;
            }
            run.push_back({tipo, riga.mid(pos + 1, chiusura - pos - 1)});
            pos = chiusura + 1;
            continue;
        }
        qsizetype fine = riga.indexOf(u'~', pos);
        if (fine < 0) fine = riga.indexOf(u'$', pos);
        if (fine < 0) fine = riga.size();
        run.push_back({TTipoRun::Semplice, riga.mid(pos, fine - pos)});
        pos = fine;
    }
    return run;
}

namespace {

TResInfoData LeggiCampoExtra(const TSezioneLayout& sezione) {
    TMemIniFile ini;
    // The lines are copied into a memory ini so that LeggiResInfoData can read them. The first of
    // two equal keys is kept, and lines without a key are left out.
    for (const QString& riga : sezione.Righe) {
        const int uguale = riga.indexOf(u'=');
        if (uguale > 0 && !ini.ValueExists(sezione.Nome, riga.left(uguale)))
            ini.WriteString(sezione.Nome, riga.left(uguale), riga.mid(uguale + 1));
    }
    TResInfoData d = LeggiResInfoData(ini, sezione.Nome);
    d.NomeCampo.clear();
    return d;
}

// The extra fields by their section's name (lower case), the first of a
// name winning, for the "#" markers.
using TCampiExtra = QHash<QString, TMaskObj*>;

void CreaCampi(TModelloMaschera& modello, const std::vector<TResInfoData>& colonne, const TMaskLayout& layout,
               TCampiExtra& extra) {
    QSet<int> idMask;
    // Columns go in first and in order, so the first colonne.size() places of modello.Campi match
    // colonne; CollocaCampi counts on this. The ids of the columns are collected so that an extra
    // field cannot reuse one, nor that of an earlier extra field.
    for (const TResInfoData& d : colonne) {
        modello.Campi.Aggiungi(TMaskObj::CreaMaskObj(d));
        idMask.insert(d.IdMask);
    }
    for (const TSezioneLayout& s : layout.Sezioni()) {
        if (!s.Nome.startsWith(u'#')) continue;
        const TResInfoData d = LeggiCampoExtra(s);
        if (idMask.contains(d.IdMask))
            GeneraEccezioneRighe({QStringLiteral("IdMask duplicato!!!"),
                                  QStringLiteral("IdMask: ") + QString::number(d.IdMask),
                                  QStringLiteral("Section: ") + s.Nome},
                                 kFunzione);
        idMask.insert(d.IdMask);
        modello.Campi.Aggiungi(TMaskObj::CreaMaskObj(d));
        const QString chiave = s.Nome.toLower();
        if (!extra.contains(chiave)) extra.insert(chiave, &modello.Campi[modello.Campi.Count() - 1]);
    }
}

TPaginaMaschera LeggiPagina(const TMaskLayout& layout, int numero, const QString& nomeFileMsk) {
    const QString nome = QStringLiteral("Pagina ") + QString::number(numero);
    TPaginaMaschera p;
    p.Numero = numero;
    p.Titolo = layout.ReadString(nome, QStringLiteral("Titolo"), QString());
    if (p.Titolo.isEmpty()) p.Titolo = nome;
    p.Info.NomeFilePDF = layout.ReadString(nome, QStringLiteral("FilePDF"), QString());
    p.Info.PaginaPDF = layout.ReadInteger(nome, QStringLiteral("PaginaPDF"), 1);
    p.Info.NomeFilePDFModello = layout.ReadString(nome, QStringLiteral("FilePDFModello"), QString());
    p.Info.PaginaPDFModello = layout.ReadInteger(nome, QStringLiteral("PaginaPDFModello"), 1);

    // Not null, since numero was counted by NumeroPagine, which found this section. The section
    // must hold a "###" line even when no text follows it.
    const TSezioneLayout* s = layout.Sezione(nome);
    const qsizetype inizio = s->Righe.indexOf(kMarkerRighe);
    if (inizio < 0)
        GeneraEccezioneRighe({QStringLiteral("Nome file: ") + nomeFileMsk,
                              QStringLiteral("Sezione: ") + s->Nome, QStringLiteral("Campo ### non trovato")},
                             kFunzione);
    for (qsizetype i = inizio + 1; i < s->Righe.size(); ++i) {
        TRigaPagina r;
        const QString testo = PreparaRigaTesto(s->Righe[i]);
        r.Regola = IsRigaRegola(testo);
        r.Run = DividiRiga(testo);
        p.Righe.push_back(std::move(r));
    }
    return p;
}

// One counter of column fields runs through the whole mask.
// The ":" markers walk the column fields only: the extra fields that follow
// them in the list have their own "#" markers, and a field taken twice would
// get two controls over one value.
void CollocaCampi(TModelloMaschera& modello, const TCampiExtra& extra, TPaginaMaschera& pagina,
                  int& contatore, int colonne) {
    for (int ir = 0; ir < int(pagina.Righe.size()); ++ir) {
        TRigaPagina& riga = pagina.Righe[size_t(ir)];
        if (riga.Regola) continue;
        for (int iu = 0; iu < int(riga.Run.size()); ++iu) {
            TRunMaschera& run = riga.Run[size_t(iu)];
            // Markers are blanked in this copy as they are handled, so each search finds the next
            // one. A blank takes the place of each character, so positions stay valid for
            // run.Testo too.
            QString lavoro = run.Testo;
            bool conMarker = false;
            for (;;) {
                qsizetype pos = -1;
                for (qsizetype i = 0; i < lavoro.size(); ++i)
                    if (lavoro[i] == u'#' || lavoro[i] == u':') {
                        pos = i;
                        break;
                    }
                if (pos < 0) break;
                conMarker = true;
                TMaskObj* campo = nullptr;
                if (lavoro[pos] == u'#') {
                    qsizetype fine = pos + 1;
                    while (fine < lavoro.size() && lavoro[fine].isDigit() && lavoro[fine].unicode() < 128)
                        ++fine;
                    const QString nome = lavoro.mid(pos, fine - pos);
                    campo = extra.value(nome.toLower());
                    if (!campo)
                        GeneraEccezioneRighe({QStringLiteral("Sezione non trovata nel file Msk!!!."),
                                              QStringLiteral("Sezione: ") + nome},
                                             kFunzione);
                    for (qsizetype i = pos; i < fine; ++i)
                        lavoro[i] = u' ';
                    // The marker is used up but gets no position, and the search goes on in the
                    // same run.
                    if (!IsCampoCollocabile(*campo)) continue;
                } else {
                    // Columns that cannot be placed are skipped without using a marker. If column
                    // 2 has IdMask 0, two ':' markers starting from 1 take columns 1 and 3.
                    while (contatore < colonne && !IsCampoCollocabile(modello.Campi[contatore]))
                        ++contatore;
                    if (contatore >= colonne) {
                        // The columns have run out: the row and run are noted and this run is
                        // left, but later runs are still searched.
                        pagina.MarkerSenzaCampo.emplace_back(ir, iu);
                        break;
                    }
                    campo = &modello.Campi[contatore++];
                    lavoro[pos] = u' ';
                }
                TPosizioneCampo c;
                c.Campo = campo;
                c.Riga = ir;
                c.Run = iu;
                c.Colonna = int(pos);
                c.TestoFinoAlMarker = lavoro.left(pos + 1);
                // The blanked marker counts as space. In "Nome :   Citta :" the first marker is at
                // 5, so Spazio is the 4 characters from 5 to 8 and TestoDopo is true because of
                // "Citta"; the second is at 15, with a Spazio of 1 and nothing after it.
                qsizetype fine = pos;
                while (fine < lavoro.size() && lavoro[fine] == u' ')
                    ++fine;
                c.Spazio = lavoro.mid(pos, fine - pos);
                c.TestoDopo = !lavoro.mid(fine).trimmed().isEmpty();
                // The page number serves as the field's section, the one SetFocusMaskObj checks
                // and expands.
                campo->Sezione = pagina.Numero;
                pagina.Campi.push_back(std::move(c));
            }
            if (conMarker) run.Testo.replace(u':', u' ');
        }
    }
}

} // namespace

void CostruisciModelloMaschera(TModelloMaschera& modello, const std::vector<TResInfoData>& colonne,
                               const TMaskLayout& layout, const QString& nomeFileMsk) {
    // Pages go before the fields because their positions hold pointers to them.
    modello.Pagine.clear();
    modello.Campi.Clear();
    const int pagine = layout.NumeroPagine();
    for (int n = 1; n <= pagine; ++n)
        modello.Pagine.push_back(LeggiPagina(layout, n, nomeFileMsk));
    TCampiExtra extra;
    CreaCampi(modello, colonne, layout, extra);
    // The first column is the table's key, never placed.
    int contatore = 1;
    for (TPaginaMaschera& p : modello.Pagine)
        CollocaCampi(modello, extra, p, contatore, int(colonne.size()));
}

void ApplicaSezioniVisualizzazione(TModelloMaschera& modello, const TMaskLayout& layout) {
    for (const auto& campo : modello.Campi) {
        if (campo->TipoInput == 0) continue;
        // Field 12 reads section "I12". Where the section or a key is missing the default written
        // here replaces the field's previous value; the other data of the field is kept, since d
        // starts as a copy of it.
        const QString s = QStringLiteral("I") + QString::number(campo->IdMask());
        TResInfoData d = campo->ResInfoData();
        d.TextInfo = layout.ReadString(s, QStringLiteral("Info"), QString());
        d.MaxViewChar = layout.ReadInteger(s, QStringLiteral("MaxViewChar"), 0);
        d.ShortView = layout.ReadInteger(s, QStringLiteral("ShortView"), 0);
        d.NumRighe = layout.ReadInteger(s, QStringLiteral("NumRighe"), 1);
        d.NumCol = layout.ReadInteger(s, QStringLiteral("NumCol"), 5);
        campo->SetResInfoData(d);
    }
}
