/*
 * Turns a mask's layout text and column list into a window of stacked pages: coloured caption
 * labels with the input controls placed over them. BuildMaskPagine first builds the model inside
 * TMaskPagine, then handles each page in two passes: the labels row by row, then the fields, since
 * a field's position comes from the label that holds its marker. The measuring helpers serve both
 * passes, so captions and controls are placed by the same text widths. Help texts are assigned
 * last, when each field's final input type is known. GetPanelSezione and GetGroupSezione then find
 * a page's widgets by its one-based number.
 */
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskStrumenti.h"

#include "framework/LibAmbiente.h"
#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibIniFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"
#include "masks/LibMaskEditButton.h"

#include <QFrame>
#include <QLineEdit>
#include <QPalette>

#include <algorithm>

namespace {

// Pixel measures of the page grid: kSpazioRighe is added below each row's tallest label, and
// kAltezzaRegola stands in for the label height on a rule row.
constexpr int kTopPrimaRiga = 6;
constexpr int kSpazioRighe = 11;
constexpr int kAltezzaRegola = 13;
constexpr int kSinistraRiga = 3;
constexpr int kMargineDestro = 8;
constexpr int kImmagineIstruzioni = 217;

// Rounds down to a multiple of 5 by integer division: 89 gives 85, and 85 stays 85.
int Multiplo5(int n) {
    return n / 5 * 5;
}

QFont FontEtichetta() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return f;
}

// The style words may come in any case and any combination.
void ApplicaStileFont(QFont& f, const QString& stile) {
    // All four flags are assigned, not just those named, so a style of only fsItalic also takes
    // the bold off a tilde run.
    const QString s = stile.toUpper();
    f.setBold(s.contains(QLatin1String("FSBOLD")));
    f.setItalic(s.contains(QLatin1String("FSITALIC")));
    f.setUnderline(s.contains(QLatin1String("FSUNDERLINE")));
    f.setStrikeOut(s.contains(QLatin1String("FSSTRIKEOUT")));
}

// The line's style section over the run's own style; the palette and font
// are set once per label, as a thousand-field mask makes thousands of labels.
void ApplicaStileRiga(QPalette& pal, QFont& f, bool& sfondo, const TMaskLayout& layout,
                      const QString& sezione, bool tilde) {
    // Tilde runs read their own keys, such as TildeColor and TildeFontSize; plain and dollar runs
    // share the keys without a prefix.
    const QString pre = tilde ? QStringLiteral("Tilde") : QString();
    const auto colore = [&](const QString& chiave, QPalette::ColorRole ruolo) {
        const QString v = layout.ReadString(sezione, pre + chiave, QString());
        if (v.isEmpty()) return;
        const int32_t c = StringToColore(v);
        // A missing key or a colour of -1 leaves the run's own colour in place.
        if (c == -1) return;
        pal.setColor(ruolo, ColoreToQColor(c));
        // The flag is only ever raised here, so a run that already paints its background keeps
        // doing so when the section gives no colour.
        if (ruolo == QPalette::Window) sfondo = true;
    };
    colore(QStringLiteral("Color"), QPalette::Window);
    colore(QStringLiteral("FontColor"), QPalette::WindowText);
    const int dimensione = layout.ReadInteger(sezione, pre + QStringLiteral("FontSize"), 0);
    if (dimensione > 0) f.setPointSize(dimensione);
    const QString stile = layout.ReadString(sezione, pre + QStringLiteral("FontStyle"), QString());
    if (!stile.isEmpty()) ApplicaStileFont(f, stile);
}

// Text widths in one of the run styles: a printed form repeats its captions
// on every row, and shaping the same text again is most of what measuring a
// thousand-field page costs.
class TMisureTesto {
public:
    // The cache is keyed by text alone, so one object serves exactly one font; a different font
    // needs its own object.
    explicit TMisureTesto(const QFont& font) : m_fm(font) {}
    int Larghezza(const QString& testo) {
        const auto it = m_larghezze.constFind(testo);
        if (it != m_larghezze.cend()) return *it;
        const int w = m_fm.horizontalAdvance(testo);
        m_larghezze.insert(testo, w);
        return w;
    }
    int Altezza() const { return m_fm.height(); }

private:
    QFontMetrics m_fm;
    QHash<QString, int> m_larghezze;
};

// A label of the page text and the measures of its style (null: a style of
// its own, from the line's style section).
struct TEtichettaRiga {
    // Neither pointer is owned: the label belongs to its panel, and the measures live in an array
    // local to BuildMaskPagine, so these records must not outlive that call.
    TMaskLabel* Etichetta = nullptr;
    TMisureTesto* Misure = nullptr;
    int Larghezza(const QString& testo) const {
        return Misure ? Misure->Larghezza(testo) : QFontMetrics(Etichetta->font()).horizontalAdvance(testo);
    }
};

// Sets the control's width from the field's character count, in the layout's 7 pixels a character.
// Check boxes and buttons keep the size they were created with.
void DimensionaControllo(TMaskObj& campo, QWidget& controllo) {
    const int tipo = campo.TipoInput;
    const TResInfoData& d = campo.ResInfoData();
    if (tipo == TIPO_INPUT_CHECKBOX || tipo == TIPO_INPUT_BUTTON) return;
    if (tipo == TIPO_INPUT_MEMO) {
        // A memo of 40 columns and 3 rows becomes 286 by 60 pixels.
        controllo.resize(d.NumCol * 7 + 6, d.NumRighe * 20);
        return;
    }
    // Memos, check boxes and buttons have already returned, so whatever is left must be a line
    // edit: the cast to QLineEdit further down relies on it. The exception is not caught in
    // BuildMaskPagine and ends the build.
    if (!qobject_cast<QLineEdit*>(&controllo))
        throw Exception(QStringLiteral("Tipo input non trovato:") + QString::number(tipo));
    // The visible length wins, then the field's maximum length, then the column's length.
    int n = d.MaxViewChar;
    if (n == 0) n = campo.MaxLength() > 0 ? campo.MaxLength() : d.LenCampo;
    // One or two characters get 9 pixels each, as 7 would be too tight: 2 gives 18, 3 gives 21.
    int w = n < 3 ? n * 9 : n * 7;
    // A field of digits (a partita IVA, a code) shows all of them: the
    // editor's frame and margins come on top of the digits, and a font wider
    // than the layout's 7 pixels a character would scroll the first ones out.
    // A codice fiscale is measured on its pattern with wide letters, a short
    // code (a province, a cadastral code) on wide letters.
    const bool codiceFiscale =
        (tipo == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA || tipo == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA ||
         tipo == TIPO_INPUT_STRINGA) &&
        n == 16;
    const bool soloCifre = TMaskObj::IsSoloCifre(tipo);
    const bool codiceBreve = n >= 1 && n <= 4;
    // Digit fields of one or two characters still enter here through codiceBreve, and are measured
    // on zeros rather than on wide letters.
    if ((soloCifre && n >= 3) || codiceFiscale || codiceBreve) {
        const auto& editor = static_cast<QLineEdit&>(controllo);
        const QMargins margini = editor.textMargins();
        const QString campione = codiceFiscale ? QStringLiteral("MMMMMM00M00M000M")
                                 : soloCifre   ? QString(n, u'0')
                                               : QString(n, u'M');
        const int testo = editor.fontMetrics().horizontalAdvance(campione);
        // The measured sample can only widen the field, never shrink it below the layout's width.
        w = std::max(w, testo + margini.left() + margini.right() + 8);
    }
    // Added after the maximum, so the popup's extra room never eats into the text: 11 characters
    // at 77 pixels become 101 with a popup and 83 without.
    w += TMaskObj::IsPopup(tipo) ? 24 : 6;
    controllo.resize(w, controllo.height());
}

} // namespace

TMaskPagine::TMaskPagine(QWidget* parent) : QWidget(parent) {
    // BuildMaskPagine casts this layout back to QVBoxLayout without a check, so its type must not
    // change.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
}

void AssegnaHelpCampi(TModelloMaschera& modello, const QString& testoHfc) {
    AssegnaHelpCampi(modello, testoHfc, false);
}

// The help text is an ini file with one section per field name. A recalculation run or an empty
// text leaves the fields' help as it was.
void AssegnaHelpCampi(TModelloMaschera& modello, const QString& testoHfc, bool ricalcolo) {
    if (ricalcolo || testoHfc.isEmpty()) return;
    try {
        TMemIniFile ini;
        ini.SetTesto(testoHfc);
        for (const auto& campo : modello.Campi) {
            if (campo->NomeCampo().isEmpty() || !ini.SectionExists(campo->NomeCampo())) continue;
            // Type 0 without a control marks a field that BuildMaskPagine could not show, so it
            // gets no help.
            if (!campo->HaControllo() && campo->TipoInput == 0) continue;
            campo->HelpCaption = ini.ReadString(campo->NomeCampo(), QStringLiteral("Titolo"), QString());
            // A dollar sign stands for a line break, because an ini value fits on one line: "a$b"
            // shows as two lines.
            campo->HelpText =
                ini.ReadString(campo->NomeCampo(), QStringLiteral("Testo"), QString()).replace(u'$', CRLF);
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AssegnaHelpCampi"));
    }
}

// Meant to run once on a given TMaskPagine: it appends to the layout and to the Gruppi, Pannelli
// and Controlli lists without emptying them first.
void BuildMaskPagine(TMaskPagine& pagine, const std::vector<TResInfoData>& colonne, const QString& testoMsk,
                     const QString& nomeFileMsk, const QString& testoHfc, int larghezza) {
    TMaskLayout layout;
    SetMaskMemIniFile(layout, testoMsk);
    TModelloMaschera& m = pagine.Modello;
    CostruisciModelloMaschera(m, colonne, layout, nomeFileMsk);
    ApplicaSezioniVisualizzazione(m, layout);
    // Plain, tilde and dollar runs.
    const QFont fontBase = FontEtichetta();
    // The three arrays of fonts, palettes and measures share one index: 0 plain, 1 tilde, 2
    // dollar.
    QFont font[3] = {fontBase, fontBase, fontBase};
    font[1].setBold(true);
    QPalette palette[3] = {pagine.palette(), pagine.palette(), pagine.palette()};
    palette[0].setColor(QPalette::WindowText, Qt::black);
    palette[1].setColor(QPalette::Window, pagine.palette().color(QPalette::Button));
    palette[1].setColor(QPalette::WindowText, QColor(0, 78, 152));
    palette[2].setColor(QPalette::Window, pagine.palette().color(QPalette::Button));
    palette[2].setColor(QPalette::WindowText, QColor(0, 128, 255));
    TMisureTesto misure[3] = {TMisureTesto(font[0]), TMisureTesto(font[1]), TMisureTesto(font[2])};
    auto* v = static_cast<QVBoxLayout*>(pagine.layout());
    for (TPaginaMaschera& p : m.Pagine) {
        // An empty name stays empty rather than turning into a bare directory.
        if (!p.Info.NomeFilePDF.isEmpty()) p.Info.NomeFilePDF.prepend(PrgConf.Dirs.Base);
        auto* gruppo = new QWidget(&pagine);
        gruppo->setObjectName(QStringLiteral("ScrPanel") + QString::number(p.Numero));
        auto* vg = new QVBoxLayout(gruppo);
        vg->setContentsMargins(0, 0, 0, 0);
        vg->setSpacing(0);
        auto* espandi = new QToolButton(gruppo);
        espandi->setObjectName(QStringLiteral("Espandi"));
        espandi->setText(p.Titolo);
        espandi->setCheckable(true);
        espandi->setChecked(true);
        espandi->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The page's header: its button, and the form's instructions at the right.
        auto* testata = new QHBoxLayout;
        testata->setContentsMargins(0, 0, 0, 0);
        testata->addWidget(espandi);
        testata->addStretch(1);
        vg->addLayout(testata);
        auto* pannello = new QGroupBox(gruppo);
        pannello->setObjectName(QStringLiteral("PanelSezione") + QString::number(p.Numero));
        pannello->setFlat(true);
        pannello->setFocusPolicy(Qt::NoFocus);
        pannello->setFixedWidth(larghezza);
        // Plain runs take the panel's font and black text.
        pannello->setFont(font[0]);
        pannello->setPalette(palette[0]);
        vg->addWidget(pannello);
        // Only the panel is hidden; the button sits in the group's header and stays there to open
        // the page again.
        QObject::connect(espandi, &QToolButton::toggled, pannello, &QWidget::setVisible);
        if (!p.Info.NomeFilePDFModello.isEmpty()) {
            auto* istruzioni = new QToolButton(gruppo);
            istruzioni->setObjectName(QStringLiteral("IstruzioniModello"));
            istruzioni->setToolTip(QStringLiteral("Istruzioni modello"));
            istruzioni->setProperty("Tag", p.Numero);
            // The image list may be absent or too short, so both are checked before indexing.
            const TContenitore* immagini = GetContenitore();
            if (immagini && immagini->ImageList16.size() > size_t(kImmagineIstruzioni))
                istruzioni->setIcon(immagini->ImageList16[size_t(kImmagineIstruzioni)]);
            else
                istruzioni->setText(istruzioni->toolTip()); // without the images the button says what it is
            testata->addWidget(istruzioni);
        }
        v->addWidget(gruppo);
        // Both lists grow together, one entry per page in model order, which is what lets the
        // lookups below use the page number minus one as index.
        pagine.Gruppi.push_back(gruppo);
        pagine.Pannelli.push_back(pannello);

        const int client = larghezza;
        std::vector<std::vector<TEtichettaRiga>> etichette;
        int top = kTopPrimaRiga;
        for (int ir = 0; ir < int(p.Righe.size()); ++ir) {
            const TRigaPagina& riga = p.Righe[size_t(ir)];
            // Rule rows get an empty entry too, otherwise the fields' row numbers would point at
            // the wrong labels.
            etichette.emplace_back();
            int altezza = 0;
            if (riga.Regola) {
                auto* regola = new QFrame(pannello);
                regola->setGeometry(kSinistraRiga, top, client - kMargineDestro, 2);
                regola->setAutoFillBackground(true);
                QPalette pal = regola->palette();
                pal.setColor(QPalette::Window, QColor(192, 192, 192));
                regola->setPalette(pal);
                altezza = kAltezzaRegola;
            } else {
                // Row numbers in section names start at 1 and count the rules: the third row of
                // page 2 is "L3-2".
                const QString stile = QStringLiteral("L%1-%2").arg(ir + 1).arg(p.Numero);
                const bool conStile = layout.Sezione(stile) != nullptr;
                int left = kSinistraRiga;
                for (const TRunMaschera& run : riga.Run) {
                    auto* l = new TMaskLabel(pannello);
                    l->Sezione = p.Numero;
                    l->setText(run.Testo);
                    const int k = run.Tipo == TTipoRun::Semplice ? 0 : run.Tipo == TTipoRun::Tilde ? 1 : 2;
                    bool sfondo = k != 0;
                    if (conStile) {
                        QPalette pal = palette[k];
                        QFont f = font[k];
                        ApplicaStileRiga(pal, f, sfondo, layout, stile, run.Tipo == TTipoRun::Tilde);
                        l->setPalette(pal);
                        l->setFont(f);
                    } else if (k != 0) {
                        // Plain labels without a style section set nothing and inherit from the
                        // panel.
                        l->setPalette(palette[k]);
                        l->setFont(font[k]);
                    }
                    // A run with a background of its own paints it: a translucent
                    // label would leave the panel showing through.
                    if (sfondo) {
                        l->setAttribute(Qt::WA_TranslucentBackground, false);
                        l->setAttribute(Qt::WA_NoSystemBackground, false);
                    }
                    l->setAutoFillBackground(sfondo);
                    TEtichettaRiga e{l, conStile ? nullptr : &misure[k]};
                    const int avanzamento = e.Larghezza(run.Testo);
                    const int alta = conStile ? QFontMetrics(l->font()).height() : misure[k].Altezza();
                    int w = avanzamento;
                    // A label reaching the panel's edge is cut short of it: with a panel of 700, a
                    // label at 650 that needs 80 gets 42. One starting beyond the edge gets 0.
                    if (left + w >= client) w = std::max(0, client - left - kMargineDestro);
                    l->setGeometry(left, top, w, alta);
                    // Advances by the full text width even when the label was cut, so later runs
                    // keep their place in the line.
                    left += avanzamento;
                    altezza = std::max(altezza, alta);
                    etichette.back().push_back(e);
                }
            }
            // A row without runs has height 0 and still moves down by the 11 pixels of spacing.
            top += altezza + kSpazioRighe;
        }
        // The last row's spacing is included in top, so 3 pixels remain under it; a page without
        // rows would give -2, hence the floor at 0.
        pannello->setFixedHeight(std::max(0, top - 8));

        for (const TPosizioneCampo& c : p.Campi) {
            const TEtichettaRiga& e = etichette[size_t(c.Riga)][size_t(c.Run)];
            const TMaskLabel* l = e.Etichetta;
            // Text of 83 pixels before the marker gives 89, rounded down to an offset of 85 from
            // the label's left.
            const int offset = Multiplo5(e.Larghezza(c.TestoFinoAlMarker) + 6);
            TMaskObj& campo = *c.Campo;
            campo.CreateControl(&HostLookupMaschere());
            // Created after the labels of the same panel, the control is stacked above them and
            // covers the marker's text.
            QWidget* controllo = CreaControlloMaskObj(campo, pannello);
            if (controllo) {
                const int tipo = campo.TipoInput;
                const bool stretto =
                    tipo == TIPO_INPUT_CHECKBOX || tipo == TIPO_INPUT_MEMO || tipo == TIPO_INPUT_DBLOOKUP;
                controllo->move(l->x() + offset - (stretto ? 5 : 4), l->y() - (stretto ? 3 : 5));
                DimensionaControllo(campo, *controllo);
                pagine.Controlli.push_back(controllo);
            } else {
                // Type 0 tells AssegnaHelpCampi to pass over this field.
                campo.TipoInput = 0;
            }
            // With text after the field, the width is limited to the gap left for it: a gap of 120
            // pixels gives 125. Otherwise the field may run towards the panel's right edge.
            campo.MaxWidth = c.TestoDopo ? Multiplo5(e.Larghezza(c.Spazio) + 6) : larghezza - offset - 5;
            // Comes after position, size and MaxWidth are all set.
            if (controllo) CompleteSetup(campo);
        }
    }
    // Takes up the spare height, so the pages stay packed at the top when some are collapsed.
    v->addStretch(1);
    AssegnaHelpCampi(m, testoHfc, pagine.Ricalcolo);
}

// Gives null for a widget that is not a TMaskPagine, for a null one, and for a page number outside
// 1 to the number of pages.
QGroupBox* GetPanelSezione(QWidget* finestra, int pagina) {
    auto* p = qobject_cast<TMaskPagine*>(finestra);
    if (!p || pagina < 1 || pagina > int(p->Pannelli.size())) return nullptr;
    return p->Pannelli[size_t(pagina - 1)];
}

// Same rules as GetPanelSezione, but the group also holds the page's header, so hiding it removes
// the whole page and not just its body.
QWidget* GetGroupSezione(QWidget* finestra, int pagina) {
    auto* p = qobject_cast<TMaskPagine*>(finestra);
    if (!p || pagina < 1 || pagina > int(p->Gruppi.size())) return nullptr;
    return p->Gruppi[size_t(pagina - 1)];
}
