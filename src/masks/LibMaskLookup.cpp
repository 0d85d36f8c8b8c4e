/*
 * Gives a mask field three aids: completion of a code while it is typed, a table of admitted
 * values, and the hint shown over its control. For the completion, SetDBLookup records the data
 * source on an object owned by the editor, CreateLookup reads the rows into a sorted list, and
 * LookupKeyPress searches for the text that the key is about to make. Once the editor has taken
 * the key, its textEdited signal lets that object fill in the rest. DestroyLookup drops the rows
 * but keeps the source, so CreateLookup can run again.
 */
#include "masks/LibMaskLookup.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBTemporanee.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskControlli.h"
#include "widgets/LibDBGridForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QSet>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace {

constexpr int kMassimoOpzioniHint = 13;
// Both times are in milliseconds, the unit QToolTip::showText takes.
constexpr int kDurataHint = 5000;
constexpr int kSecondoPerSpazio = 1000;

// Gives null when the field has no control or one of another kind, so callers test the result
// before using it.
TLegameCampo* Legame(const TMaskObj& campo) {
    return dynamic_cast<TLegameCampo*>(campo.Vista());
}

// One code of the search data: the code upper-cased for the search, the
// code as stored, and the name shown beside a registry field.
struct TVoceLookup {
    QString Chiave;
    QString Codice;
    QString Cognome, Nome; // as stored: shown only for the code found
};

// The search of one field's editor, kept on the editor (it goes with it).
// The rows are read once when the field is entered and kept sorted by code,
// so that each key typed is a binary search and not a pass over the rows.
class TLookupCampo : public QObject {
public:
    // The editor is the parent and deletes this object with itself. The object name is what
    // LookupDi searches for, so the two strings must stay equal.
    explicit TLookupCampo(QLineEdit* editor) : QObject(editor), m_editor(editor) {
        setObjectName(QStringLiteral("LookupCampo"));
        // Runs after the editor handed the typed text to the field.
        connect(editor, &QLineEdit::textEdited, this, [this] { Completa(); });
    }
    // At most one source is in use: the SQL text, the table name or the DataSet below. NomeCampo
    // is the column searched in whichever it is.
    QString SQL, NomeTabella, NomeCampo;
    // Borrowed from the caller and not closed here; it has to be still alive when CreateLookup
    // reads it.
    TDataSet* DataSet = nullptr;
    // True only after CreateLookup has read an active dataset that has the searched column; until
    // then LookupKeyPress ignores the keys.
    bool Aperta = false;
    int Dimensione = 0; // the longest code: typing past it cannot match more
    std::vector<TVoceLookup> Voci;
    QString Completamento;
    // The text the last search step looked for: the completion applies only
    // to the text that key made (a key the editor refused makes none).
    QString Cercato;
    bool DaCompletare = false;

    // Relies on Voci being sorted by Chiave. The first key not below the text is also the first
    // that can begin with it: with AB1, AB3 and B2, "AB" finds AB1, while "AC" lands on B2, fails
    // the prefix test and gives null. The pointer is into Voci and dies when the list changes.
    const TVoceLookup* Cerca(const QString& inizio) const {
        const QString chiave = inizio.toUpper();
        const auto it = std::lower_bound(Voci.begin(), Voci.end(), chiave,
                                         [](const TVoceLookup& v, const QString& k) { return v.Chiave < k; });
        return it != Voci.end() && it->Chiave.startsWith(chiave) ? &*it : nullptr;
    }

private:
    // The completion offered by the last search step fills the rest of the
    // code, selected so that the next key replaces it.
    void Completa() {
        // The flag is cleared before any test, so an offer serves for one edit at most. A later
        // deletion or paste cannot bring back an old completion.
        const bool daCompletare = DaCompletare;
        DaCompletare = false;
        TMaskObj* campo = nullptr;
        if (auto* legame = dynamic_cast<TLegameCampo*>(m_editor)) campo = legame->Campo();
        if (!daCompletare || !campo || Completamento.isEmpty()) return;
        const QString testo = m_editor->text();
        // Case is ignored because LookupKeyPress raised the typed letter to upper case, while the
        // editor may hold it as typed.
        if (testo.compare(Cercato, Qt::CaseInsensitive) != 0) return;
        // Completion happens only when typing at the end of the text and when the code really adds
        // characters to it.
        if (m_editor->cursorPosition() != testo.size() || Completamento.size() <= testo.size() ||
            !Completamento.startsWith(testo, Qt::CaseInsensitive))
            return;
        campo->ImpostaTestoDigitato(Completamento);
        // The field receives the text first and the editor is then aligned with it. setText does
        // not emit textEdited, so this does not call Completa again.
        if (m_editor->text() != campo->TestoControllo()) m_editor->setText(campo->TestoControllo());
        // The length is negative, so the selection runs backwards from the end and the cursor
        // stays after the typed part. For "AB" completed to "AB123" it starts at 5 with length -3:
        // "123" is selected and the cursor is at 2.
        m_editor->setSelection(int(m_editor->text().size()), int(testo.size() - m_editor->text().size()));
    }
    QLineEdit* m_editor;
};

// The plain text editor of a field (not an amount, a date or a list).
QLineEdit* EditorTesto(const TMaskObj& campo) {
    auto* editor = dynamic_cast<TMaskTextEdit*>(campo.Vista());
    // The cast also accepts derived editors, so the meta-object is compared to admit the exact
    // class alone.
    if (!editor || editor->metaObject() != &TMaskTextEdit::staticMetaObject) return nullptr;
    return editor;
}

TLookupCampo* LookupDi(const TMaskObj& campo) {
    QLineEdit* editor = EditorTesto(campo);
    return editor
               ? editor->findChild<TLookupCampo*>(QStringLiteral("LookupCampo"), Qt::FindDirectChildrenOnly)
               : nullptr;
}

bool IsAnagrafica(int tipo) {
    return tipo == 100 || tipo == 101 || tipo == 121;
}

// The name beside a registry code: surname or company, then " - " and the
// first name when there is one (not for a VAT number).
QString NomeAnagrafica(const TVoceLookup& voce, int tipo) {
    // "ALFA" and "BETA" become "Alfa - Beta".
    QString testo = CapitalizzaDescrizione(voce.Cognome.trimmed());
    const QString nome = voce.Nome.trimmed();
    if (tipo != 101 && !nome.isEmpty()) testo += QStringLiteral(" - ") + CapitalizzaDescrizione(nome);
    return testo;
}

void LeggiVoci(TLookupCampo& l, TDataSet& ds, int tipo) {
    l.Voci.clear();
    l.Dimensione = 0;
    const TField* colonna = ds.FindField(l.NomeCampo);
    // The list was emptied above, so a missing column leaves no rows of an earlier source behind.
    if (!colonna) return;
    const bool anagrafica = IsAnagrafica(tipo);
    const TField* cognome = anagrafica ? ds.FindField(QStringLiteral("cogn_rag_s")) : nullptr;
    const TField* nome = anagrafica ? ds.FindField(QStringLiteral("nome")) : nullptr;
    l.Voci.reserve(size_t(ds.RecordCount()));
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QString codice = colonna->AsString();
        if (codice.isEmpty()) continue;
        l.Dimensione = std::max(l.Dimensione, int(codice.size()));
        QString chiave = codice.toUpper();
        l.Voci.push_back({std::move(chiave), std::move(codice), cognome ? cognome->AsString() : QString(),
                          nome ? nome->AsString() : QString()});
    }
    // The order must match the comparison in Cerca. Being stable, the sort leaves codes that
    // differ only by case in the order they were read, and the search returns the first of them.
    std::stable_sort(l.Voci.begin(), l.Voci.end(),
                     [](const TVoceLookup& a, const TVoceLookup& b) { return a.Chiave < b.Chiave; });
}

// The admitted values, copied into an in-memory table; the check is a hash
// look-up of the upper-cased value.
class TTabellaDiControlloDati : public TTabellaDiControllo {
public:
    // Takes over the table, which the destructor closes. The values are read once here, so later
    // changes to its rows would not reach Contiene.
    TTabellaDiControlloDati(TUniTable* tabella, QString campo) : Tabella(tabella), Campo(std::move(campo)) {
        const TField* f = Tabella->FieldByName(Campo);
        for (Tabella->First(); !Tabella->Eof(); Tabella->Next())
            m_valori.insert(f->AsString().trimmed().toUpper());
    }
    ~TTabellaDiControlloDati() override { ChiudiTabellaVirtuale(Tabella); }
    // Two copies would both close the same table.
    TTabellaDiControlloDati(const TTabellaDiControlloDati&) = delete;
    TTabellaDiControlloDati& operator=(const TTabellaDiControlloDati&) = delete;
    bool Contiene(const QString& valore) const override {
        // The value is trimmed and raised exactly as the stored ones were, so " ab " matches "AB".
        return m_valori.contains(valore.trimmed().toUpper());
    }
    TUniTable* Tabella;
    QString Campo;

private:
    QSet<QString> m_valori;
};

QString TestoHtml(const QString& testo) {
    // Escaping comes first, or the added line-break tags would be escaped too. CR LF is replaced
    // before the lone LF, which would otherwise leave the CR in the text.
    QString r = testo.toHtmlEscaped();
    r.replace(QStringLiteral("\r\n"), QStringLiteral("<br>")).replace(u'\n', QStringLiteral("<br>"));
    return r;
}

} // namespace

QString CapitalizzaDescrizione(const QString& testo) {
    QString r = testo;
    // Only the letters A to Z change, and only the first character of the whole text goes back to
    // upper case: "VIA ROMA" becomes "Via roma".
    for (QChar& c : r)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    if (!r.isEmpty() && r.at(0) >= u'a' && r.at(0) <= u'z') r[0] = QChar(r.at(0).unicode() - 32);
    return r;
}

// ---------------------------------------------------------------------------
// Incremental search

void SetDBLookup(TMaskObj& campo, const QString& sql, const QString& nomeTabella, TDataSet* dataSet,
                 const QString& nomeCampo) {
    QLineEdit* editor = EditorTesto(campo);
    if (!editor) return;
    TLookupCampo* l = LookupDi(campo);
    // An existing object is emptied and reused: a second one on the same editor would answer
    // textEdited as well.
    if (l) {
        DestroyLookup(campo);
    } else {
        l = new TLookupCampo(editor);
    }
    l->SQL.clear();
    l->NomeTabella.clear();
    l->DataSet = nullptr;
    l->NomeCampo = nomeCampo;
    // The SQL text wins over the table name, and that over the dataset. All three were cleared
    // above because CreateLookup tests them in the same order and would otherwise find an old one.
    if (!sql.isEmpty())
        l->SQL = sql;
    else if (!nomeTabella.isEmpty())
        l->NomeTabella = nomeTabella;
    else
        l->DataSet = dataSet;
}

void CreateLookup(TMaskObj& campo) {
    TLookupCampo* l = LookupDi(campo);
    if (!l) return;
    // The search is off from the start, so a failure at any later step leaves the field usable as
    // a plain editor.
    l->Aperta = false;
    l->Voci.clear();
    TUniQuery* query = nullptr;
    try {
        TDataSet* ds = l->DataSet;
        if (!l->SQL.isEmpty()) {
            query = EseguiQuery(l->SQL, false, QString(), false);
            ds = query;
        } else if (!l->NomeTabella.isEmpty()) {
            // The registry's lookup copy is made at its first search.
            if (l->NomeTabella == PrgConf.LookupAU.NomeTabella) PreparaTabellaLookupAnagraficaUnica();
            // Read, never written: a plain select, without the row identity
            // an editable table would fetch.
            query = EseguiQuery(QStringLiteral("select * from ") + l->NomeTabella, false, QString(), false);
            ds = query;
        }
        // A query that was asked for and not obtained is an error, whereas a null DataSet only
        // leaves the search off.
        if ((!l->SQL.isEmpty() || !l->NomeTabella.isEmpty()) && !query)
            throw Exception(QStringLiteral("Dati di ricerca non disponibili: ") +
                            (l->SQL.isEmpty() ? l->NomeTabella : l->SQL));
        // The rows are read into the sorted codes at once: the dataset is
        // not needed while the user types.
        if (ds && ds->Active()) {
            LeggiVoci(*l, *ds, campo.TipoInput);
            // An empty dataset still opens the search, provided the column exists: each key then
            // finds nothing and clears the label.
            l->Aperta = ds->FindField(l->NomeCampo) != nullptr;
        }
    } catch (...) {
        l->Aperta = false;
        SegnalaEccezione(QStringLiteral("CreateLookup"));
    }
    // Placed after the catch so that it runs on success and on failure alike. Only a query opened
    // here is closed; the caller's DataSet stays open, though the reading has moved its current
    // record.
    if (query) ChiudiQuery(query);
}

void DestroyLookup(TMaskObj& campo) {
    TLookupCampo* l = LookupDi(campo);
    if (!l) return;
    try {
        l->Aperta = false;
        l->Voci.clear();
        // clear alone would keep the memory, which can be large for a long list of codes.
        l->Voci.shrink_to_fit();
        l->Completamento.clear();
        l->DaCompletare = false;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("DestroyLookup"));
    }
}

void LookupKeyPress(TMaskObj& campo, QChar carattere) {
    TLookupCampo* l = LookupDi(campo);
    QLineEdit* editor = EditorTesto(campo);
    if (!l || !editor || !l->Aperta || campo.ReadOnly() || !campo.Enabled()) return;
    // Other characters return before the last result is touched, so they neither search nor clear
    // the label.
    if (carattere.unicode() > 255 || !(carattere.isDigit() || carattere.isLetter())) return;
    if (carattere >= u'a' && carattere <= u'z') carattere = QChar(carattere.unicode() - 32);
    // The editor has not taken the key yet, so the coming text is composed here. With "AB123",
    // "123" selected and "4" typed, the part before (AB), the key and the part after (nothing)
    // give "AB4".
    const QString testo = campo.AsString();
    const int inizio = editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
    const int fine = editor->hasSelectedText() ? editor->selectionEnd() : editor->cursorPosition();
    QString cercato = testo.left(inizio) + carattere + testo.mid(fine);
    // With codes of at most 5 characters, "AB1234" is searched as "AB123". The name can still be
    // shown, but Completa finds a different text in the editor and leaves it alone.
    if (l->Dimensione > 0) cercato.truncate(l->Dimensione);
    // Cleared before the search, so a key that finds nothing leaves no offer from the previous
    // one.
    l->Completamento.clear();
    l->DaCompletare = false;
    const TVoceLookup* trovata = l->Cerca(cercato);
    TMaskLabelInput* label = Legame(campo) ? Legame(campo)->LabelInput : nullptr;
    if (trovata) {
        l->Completamento = trovata->Codice;
        l->Cercato = cercato;
        l->DaCompletare = true;
        if (label && IsAnagrafica(campo.TipoInput))
            label->MostraDescrizione(NomeAnagrafica(*trovata, campo.TipoInput));
    } else if (label) {
        label->clear();
    }
}

QString CompletamentoLookup(const TMaskObj& campo) {
    // The offer stays readable after Completa has applied it, until the next search or
    // DestroyLookup.
    const TLookupCampo* l = LookupDi(campo);
    return l ? l->Completamento : QString();
}

// ---------------------------------------------------------------------------
// Control table

bool AssignTabellaDiControllo(TMaskObj& campo, TDataSet* dataSet, const QString& campoDiControllo) {
    // The old table goes first: after a failure the field has no control table at all, and a null
    // dataset is the way to remove the check, hence the true.
    campo.SetTabellaDiControllo(nullptr);
    if (!dataSet) return true;
    TUniTable* tabella = CreaTabellaVirtuale(dataSet, false);
    if (!tabella) return false;
    try {
        if (!tabella->FindField(campoDiControllo))
            throw Exception(QStringLiteral("Campo di controllo non trovato: ") + campoDiControllo);
        // From here the field owns the object, and through it the in-memory copy.
        campo.SetTabellaDiControllo(std::make_unique<TTabellaDiControlloDati>(tabella, campoDiControllo));
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AssignTabellaDiControllo"),
                              {QStringLiteral("Campo: ") + campoDiControllo});
        // When the column is missing or the constructor throws, no object owns the copy and no
        // destructor will close it.
        ChiudiTabellaVirtuale(tabella);
        return false;
    }
}

void ViewTabellaDiControllo(TMaskObj& campo) {
    auto* t = dynamic_cast<const TTabellaDiControlloDati*>(campo.TabellaDiControllo());
    if (!t || !t->Tabella) return;
    TUniTable* tabella = t->Tabella;
    const QString colonna = t->Campo;
    if (!ViewDBGridForm(tabella, {}, {}, QString(), colonna, campo.AsString(), -1, QString(), QString(),
                        false))
        return;
    // The value comes from the record on which the grid left the table; when the grid returns
    // false the field is not changed.
    if (const TField* f = tabella->FindField(colonna)) campo.SetAsString(f->AsString());
}

// ---------------------------------------------------------------------------
// Hints

int HandleShowHint(TMaskObj& campo, TUserHint& hint) {
    // Returns how long the hint stays up, with 0 for the usual time. The text is chosen by field
    // type, warnings are then put above it, and a help text replaces the lot. The hint is written
    // only at the end, so an early return or an exception leaves it as it came.
    try {
        const int tipo = campo.TipoInput;
        QString caption = hint.Caption;
        QString testo = hint.HintInfo.Testo;
        const bool popupAperto = QApplication::activePopupWidget() != nullptr;
        if (TMaskObj::IsData(tipo)) {
            if (popupAperto) return 0;
            caption.clear();
            testo = QStringLiteral("F8 Calendario");
        } else if (campo.IsListaOpzioni()) {
            if (popupAperto) return 0;
            const QString valore = campo.AsString();
            const int indice = valore.isEmpty() ? 0 : campo.IndexValoreComboBox(valore);
            const QString descrizione = campo.GetDescrizioneComboBox(indice, QString());
            // Options are numbered from 1. A recognised value shows its own description; an empty
            // one, or one without description, shows the list; a value that is not found keeps the
            // incoming hint.
            if (indice > 0 && !descrizione.isEmpty()) {
                caption = QStringLiteral("Descrizione valore");
                testo = valore + QStringLiteral(": ") + descrizione;
            } else if (valore.isEmpty() || indice > 0) {
                const int n = campo.GetCountComboBox();
                QStringList valori;
                // With 20 options the first 13 are listed, followed by "Altro.."; with exactly 13
                // that last line is not added.
                for (int i = 1; i <= std::min(n, kMassimoOpzioniHint); ++i)
                    valori << campo.GetValoreComboBox(i, QString());
                if (n > kMassimoOpzioniHint) valori << QStringLiteral("Altro..");
                caption = n > 0 ? QStringLiteral("F8 Elenco valori") : QString();
                testo = n > 0 ? valori.join(QStringLiteral("\r\n")) : QStringLiteral("F8 Elenco valori");
            }
        } else if (TMaskObj::IsLookup(tipo)) {
            caption.clear();
            testo.clear();
            if (const TLegameCampo* legame = Legame(campo); legame && legame->LabelInput) {
                const QLabel* label = legame->LabelInput;
                // The full text is worth a hint only when the label cuts it: 240 pixels of text in
                // a label 200 wide are shown, 150 are not.
                if (QFontMetrics(label->font()).horizontalAdvance(label->text()) > label->width())
                    testo = label->text();
            }
        }
        // Moves the present caption into the text and puts the warning above it, so each call
        // lands on top of the previous one. A read-only date field shows "Campo di sola lettura",
        // a blank line and "F8 Calendario".
        const auto avviso = [&](const QString& riga) {
            if (!caption.isEmpty()) testo = caption + QStringLiteral("\r\n") + testo;
            caption = QStringLiteral("Informazione");
            testo = testo.isEmpty() ? riga : riga + QStringLiteral("\r\n\r\n") + testo;
        };
        if (campo.ReadOnly()) avviso(QStringLiteral("Campo di sola lettura"));
        if (campo.Obbligatorio() && campo.AsString().isEmpty()) avviso(QStringLiteral("Campo obbligatorio"));
        int durata = 0;
        // The field's own help also replaces the warnings added above. Its time grows with the
        // blanks in it: 9 blanks give 5000 + 9 * 1000 = 14000.
        if (!campo.HelpText.isEmpty()) {
            caption = campo.HelpCaption;
            testo = campo.HelpText;
            // A long help stays up long enough to be read.
            durata = kDurataHint + kSecondoPerSpazio * int(testo.count(u' '));
        }
        hint.Caption = caption;
        hint.HintInfo.Testo = testo;
        return durata;
    } catch (...) {
        return 0;
    }
}

bool MostraHintCampo(QWidget* controllo, QHelpEvent* evento) {
    auto* legame = dynamic_cast<TLegameCampo*>(controllo);
    TMaskObj* campo = legame ? legame->Campo() : nullptr;
    // False tells the caller that the event was not handled here; every later path returns true,
    // even when nothing is shown.
    if (!campo || !evento) return false;
    TUserHint hint;
    hint.HintInfo.Testo = controllo->toolTip();
    const int durata = HandleShowHint(*campo, hint);
    // With nothing to say, a tip still on screen from another control is hidden and not left over
    // this one.
    if (hint.Caption.isEmpty() && hint.HintInfo.Testo.isEmpty()) {
        QToolTip::hideText();
        evento->ignore();
        return true;
    }
    QString html;
    if (!hint.Caption.isEmpty())
        html = QStringLiteral("<b>") + TestoHtml(hint.Caption) + QStringLiteral("</b>");
    if (!hint.HintInfo.Testo.isEmpty()) {
        if (!html.isEmpty()) html += QStringLiteral("<br>");
        html += TestoHtml(hint.HintInfo.Testo);
    }
    // A duration of -1 lets Qt choose the time from the length of the text.
    QToolTip::showText(evento->globalPos(), html, controllo, QRect(), durata > 0 ? durata : -1);
    return true;
}
