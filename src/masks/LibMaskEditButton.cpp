/*
 * Gives a mask field its side buttons and the label that describes its code, and carries out what
 * the buttons do. CompleteSetup starts from the field's input type: GetLookupInput turns it into
 * queries and a key column, AddEditButton hangs the buttons beside the control, and
 * CreateLabelInput fills the rest of the row. A click reaches HandleOnEditButtonClick with the
 * button's position, which selects the built-in action before the field's own handler runs.
 * Buttons and label are kept in the TLegameCampo of the field's control, so the control must exist
 * before the setup.
 */
#include "masks/LibMaskEditButton.h"

#include "masks/LibMaschera.h"

#include "database/LibDB.h"
#include "database/LibDBSql.h"
#include "framework/LibAmbiente.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskLookup.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "widgets/LibDBGridForm.h"

#include <QDate>
#include <QToolButton>

namespace {

// Same height as the 19 pixel text editors, so that a button lines up with its field.
constexpr int kLatoBottone = 19;
constexpr int kImmagineBrowse = 75;
constexpr int kImmagineAnagrafica = 38;

// Null when the field has no view or its view is not one of the mask controls; the functions below
// then do nothing.
TLegameCampo* Legame(const TMaskObj& campo) {
    return dynamic_cast<TLegameCampo*>(campo.Vista());
}

// The code tables: type, hint, description column(s), table, key column.
struct TTabellaCodici {
    int Tipo;
    const char* Hint;
    const char* Colonne;
    const char* Tabella;
    const char* Chiave;
};

// Types 100, 101 and 121 are absent because GetLookupInput builds them from the registry table.
// Colonne is pasted into the select as it stands, so it may list several columns.
const TTabellaCodici kTabelle[] = {
    {102, "Regioni", "regione", "tbgen_regioni", "key1"},
    {103, "Codici attività", "descr", "tbgen_2007_atecofin", "key1"},
    {104, "Enti locali", "ente", "tbgen_eintiloc", "key1"},
    {105, "Paesi", "descr", "tbgen_paesi", "key1"},
    {106, "Ufficio I.V.A.", "descr", "tbgen_coiva", "key1"},
    {107, "Codice tributo", "descrizion", "tbgen_f24_codici_tributo", "key1"},
    {108, "Causali I.N.P.S.", "descr", "tbgen_cauinps", "key1"},
    {109, "Natura giuridica", "descr", "tbgen_giuridica_2005", "key1"},
    {110, "I.N.A.I.L.", "descr", "tbgen_inail", "key1"},
    {111, "I.N.P.D.A.I", "campo2", "tbgen_inpdai", "campo1"},
    {112, "I.N.P.S.", "comune", "tbgen_inps", "key1"},
    {113, "T.A.B.B", "descr", "tbgen_tabb", "key1"},
    {114, "T.A.B. Catastali", "key2, descrizion, sigla_prov", "tbgen_tabcatas", "key1"},
    {115, "Enti previdenziali", "descr", "tbgen_entiprev", "key1"},
    {116, "Province", "descrizion", "tbgen_2009_prov2reg", "key1"},
    {117, "C.A.P.", "comune, prov", "tbgen_cfdati15", "cap"},
    {118, "Codice carica", "descr", "tbgen_carica2004", "key1"},
    {119, "Uffici locali", "denominazi", "tbgen_2007_uff_locali", "key1"},
    {120, "Codici catastali", "cap, comune, prov", "tbgen_cfdati15", "key1"},
    {122, "Codici attività 2025", "descr", "tbgen_ateco2025", "key1"},
};

// The municipalities still valid today. The list offers the codes a return
// may use: those without an end of validity and those whose validity has not
// ended yet (a code that ended before today is no longer to be picked).
QString SQLComuni() {
    // The comparison includes today: a code whose validity ends today is still offered, one that
    // ended yesterday is not.
    return QStringLiteral(
               "select key1, prov, cap, comune, zonepostal from tbgen_cfdati15 where (datafineval is "
               "null) or ") +
           SQLCondizioneData(QStringLiteral("datafineval"), opMaggioreUguale,
                             QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
}

// False leaves scelto untouched, so the caller keeps the field's value. True with a null result
// gives an empty string, which clears the field.
bool BrowsePredefinito(const QString& sql, const QString& campoChiave, const QString& valore, bool anagrafica,
                       QString& scelto) {
    QVariant risultato;
    if (!ViewDBGridFormBySQL(sql, {}, {}, QString(), campoChiave, valore, anagrafica ? 0 : -1, campoChiave,
                             risultato, QString(), QString(), false))
        return false;
    scelto = risultato.isNull() ? QString() : risultato.toString();
    return true;
}

// The buttons from the control's right edge, one pixel apart; the
// description label follows the last one and keeps its right edge.
void DisponiBottoni(TLegameCampo& legame) {
    const QWidget& controllo = legame.Controllo();
    // QRect::right() is the last pixel inside the control, hence the + 1. With a control at x 100,
    // 80 wide, bordo starts at 180; two 19 pixel buttons go to 181 and 201, bordo ends at 220 and
    // the label starts at 223.
    int bordo = controllo.geometry().right() + 1;
    for (const auto& [tasto, bottone] : legame.EditButtons) {
        bottone->move(bordo + 1, controllo.y());
        bordo += bottone->width() + 1;
    }
    if (legame.LabelInput && TMaskObj::IsLookup(legame.Campo()->TipoInput)) {
        // The right edge is read before the label moves: each added button takes its room from the
        // label's left side, down to a width of zero.
        const int destro = legame.LabelInput->geometry().right();
        const int sinistro = bordo + 3;
        legame.LabelInput->setGeometry(sinistro, legame.LabelInput->y(), std::max(0, destro - sinistro + 1),
                                       legame.LabelInput->height());
    }
}

} // namespace

TBrowseEditButton BrowseEditButton = BrowsePredefinito;

// Gives the queries for a lookup type, or nothing for other types. SQLDescrizione is left open
// after "= " for the key value, while SQLBrowse is a complete query. Type 116, for example, gives
// "select descrizion from tbgen_2009_prov2reg where key1 = " and "select * from
// tbgen_2009_prov2reg".
std::optional<TLookupInput> GetLookupInput(int tipoInput) {
    if (!TMaskObj::IsLookup(tipoInput)) return std::nullopt;
    const QString anagrafica = GetNomeTabellaRes(0, 0);
    TLookupInput l;
    switch (tipoInput) {
    // The registry types return with Tabella empty, and the click handler relies on this to skip
    // its check that a general table is present.
    case 100:
    case 121:
        l.Hint = QStringLiteral("Tabella anagrafica");
        l.SQLDescrizione =
            QStringLiteral("select cogn_rag_s, nome from ") + anagrafica + QStringLiteral(" where key1 = ");
        l.SQLBrowse = QStringLiteral("select key1, cogn_rag_s, nome from ") + anagrafica;
        // Type 121 lists only codes of at least 16 characters, so a registry row with an 11
        // character code is left out.
        if (tipoInput == 121) l.SQLBrowse += QStringLiteral(" where len(key1) >= 16");
        l.CampoChiave = QStringLiteral("key1");
        return l;
    case 101:
        l.Hint = QStringLiteral("Tabella anagrafica");
        l.SQLDescrizione = QStringLiteral("select cogn_rag_s, nome from ") + anagrafica +
                           QStringLiteral(" where part_iva = ");
        // Rows with an empty part_iva are not listed, since choosing one would give the field no
        // code.
        l.SQLBrowse = QStringLiteral("select part_iva, cogn_rag_s, nome from ") + anagrafica +
                      QStringLiteral(" where part_iva <> \"\"");
        l.CampoChiave = QStringLiteral("part_iva");
        return l;
    default:
        break;
    }
    for (const TTabellaCodici& t : kTabelle) {
        if (t.Tipo != tipoInput) continue;
        const QString tabella = QLatin1String(t.Tabella);
        l.Hint = QString::fromUtf8(t.Hint);
        l.SQLDescrizione = QStringLiteral("select ") + QLatin1String(t.Colonne) + QStringLiteral(" from ") +
                           tabella + QStringLiteral(" where ") + QLatin1String(t.Chiave) +
                           QStringLiteral(" = ");
        // Both types read the same table but differ in key column, cap for 117 and key1 for 120.
        // SQLComuni selects both columns, so either can be handed back as the choice.
        const bool comuni = tipoInput == 117 || tipoInput == 120;
        l.SQLBrowse = comuni ? SQLComuni() : QStringLiteral("select * from ") + tabella;
        // A municipality keeps the rows of its past periods (another
        // province, another name): the period still open comes first.
        if (comuni)
            l.SQLDopoChiave =
                QStringLiteral(" order by case when datafineval is null then 0 else 1 end, datafineval desc");
        l.CampoChiave = QLatin1String(t.Chiave);
        l.Tabella = tabella;
        return l;
    }
    return std::nullopt;
}

// Returns null for type 0 or a field without a mask control. The button is a child of the
// control's panel, not of the control, and is placed in the panel's coordinates.
QAbstractButton* AddEditButton(TMaskObj& campo, const QString& hint, int imageIndex, int tasto,
                               const QString& uid, const QString& caption, bool trasparente) {
    TLegameCampo* legame = Legame(campo);
    if (campo.TipoInput == 0 || !legame) return nullptr;
    QWidget& controllo = legame->Controllo();
    auto* bottone = new QToolButton(controllo.parentWidget());
    bottone->setObjectName(campo.NomeCampo() + QStringLiteral("_EditButton") +
                           QString::number(legame->EditButtons.size()));
    bottone->setText(caption);
    bottone->setProperty("Tag", tasto);
    bottone->setToolTip(hint);
    bottone->setWhatsThis(uid);
    bottone->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    int larghezza = kLatoBottone;
    if (!caption.isEmpty()) {
        try {
            const QFontMetrics fm(bottone->font());
            // The caption is added to the square kept for the icon, with the width of an R on each
            // side: a 40 pixel caption with an 8 pixel R gives 19 + 40 + 16 = 75.
            larghezza += fm.horizontalAdvance(caption) + 2 * fm.horizontalAdvance(u'R');
        } catch (...) {
            SegnalaEccezioneRighe(QStringLiteral("AddEditButton"),
                                  {QStringLiteral("Caption: ") + caption,
                                   QStringLiteral("IdMask: ") + QString::number(campo.IdMask())});
        }
    }
    bottone->resize(larghezza, kLatoBottone);
    // The click must not move the focus to the button; HandleOnEditButtonClick gives it to the
    // field's control instead.
    bottone->setFocusPolicy(Qt::NoFocus);
    if (trasparente) bottone->setAutoRaise(true);
    const TContenitore* c = GetContenitore();
    // A negative index falls back to the first image of the list.
    const size_t immagine = imageIndex < 0 ? 0 : size_t(imageIndex);
    if (c && immagine < c->ImageList16.size()) {
        bottone->setIcon(c->ImageList16[immagine]);
    } else if (caption.isEmpty()) {
        // Without the image module the button still shows that it is one.
        bottone->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bottone->setText(QStringLiteral("..."));
    }
    // Taken before the button joins the list, so it equals the button's final position. Removing a
    // single button would shift the others away from the index their click passes on. The click
    // also holds the field by reference, so the field must outlive the button.
    const int indice = int(legame->EditButtons.size());
    QObject::connect(bottone, &QToolButton::clicked, bottone,
                     [&campo, indice] { HandleOnEditButtonClick(campo, indice); });
    legame->EditButtons.emplace_back(tasto, bottone);
    // Needs the new button already sized and in the list, because the whole row is laid out again
    // from the control's edge.
    DisponiBottoni(*legame);
    // isVisibleTo ignores whether the panel itself is showing, so buttons made before the page
    // appears still follow their control's state.
    bottone->setVisible(controllo.isVisibleTo(controllo.parentWidget()));
    bottone->update();
    return bottone;
}

int SetImageEditButton(TMaskObj& campo, int indice, int imageIndex) {
    TLegameCampo* legame = Legame(campo);
    // An unknown position or image leaves the icon as it is. A negative image index other than -1
    // becomes a huge size_t and fails the size check below.
    if (!legame || campo.TipoInput == 0 || imageIndex == -1 || indice < 0 ||
        indice >= int(legame->EditButtons.size()))
        return -1;
    TContenitore* c = GetContenitore();
    if (c && size_t(imageIndex) < c->ImageList16.size())
        legame->EditButtons[size_t(indice)].second->setIcon(c->ImageList16[size_t(imageIndex)]);
    return -1;
}

void DeleteEditButtons(TMaskObj& campo) {
    TLegameCampo* legame = Legame(campo);
    // A field without buttons is left alone, its label included; CompleteSetup adds the label only
    // after at least one button.
    if (!legame || campo.TipoInput == 0 || legame->EditButtons.empty()) return;
    for (auto& [tasto, bottone] : legame->EditButtons)
        delete bottone;
    // CliccaEditButton and DisponiBottoni walk this list, so no deleted button may stay in it.
    legame->EditButtons.clear();
    delete legame->LabelInput;
    legame->LabelInput = nullptr;
}

// Call it after the buttons are in place, because their geometry gives the label's start.
TMaskLabelInput* CreateLabelInput(TMaskObj& campo) {
    TLegameCampo* legame = Legame(campo);
    if (!legame) return nullptr;
    QWidget& controllo = legame->Controllo();
    auto* l = new TMaskLabelInput(controllo.parentWidget(), &campo);
    l->setObjectName(campo.NomeCampo() + QStringLiteral("_Descrizione"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    l->setPalette(pal);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    int sinistro = controllo.geometry().right() + 1;
    // MaxWidth covers control, buttons and label together. With MaxWidth 300, a control 80 wide
    // and two 19 pixel buttons, 300 - 80 - 20 - 20 leaves 180, and the label gets 165 after the 15
    // pixels held back.
    int larghezza = campo.MaxWidth - controllo.width();
    for (const auto& [tasto, bottone] : legame->EditButtons) {
        sinistro = bottone->geometry().right() + 1;
        larghezza -= bottone->width() + 1;
    }
    l->setGeometry(sinistro + 3, controllo.y() + 2, std::max(0, larghezza - 15),
                   std::max(0, controllo.height() - 2));
    l->setVisible(controllo.isVisibleTo(controllo.parentWidget()));
    legame->LabelInput = l;
    return l;
}

// Does nothing for a type that is not a lookup or a field without its control.
void CompleteSetup(TMaskObj& campo) {
    const std::optional<TLookupInput> lookup = GetLookupInput(campo.TipoInput);
    if (!lookup || !Legame(campo)) return;
    // The order fixes the positions the click handler tests: the browse button must be 0 and the
    // registry card button 1. Buttons added later take the positions after these.
    AddEditButton(campo, lookup->Hint, kImmagineBrowse, Qt::Key_F8, QString(), QString(), true);
    if (campo.TipoInput == 100 || campo.TipoInput == 121)
        AddEditButton(campo, QStringLiteral("Visualizza/Gestione informazioni anagrafica"),
                      kImmagineAnagrafica, Qt::Key_F5, QString(), QString(), true);
    // The registry codes are searched as they are typed, in the local copy
    // of the registry.
    if (campo.TipoInput == 100 || campo.TipoInput == 121)
        SetDBLookup(campo, QString(), PrgConf.LookupAU.NomeTabella, nullptr, QStringLiteral("key1"));
    else if (campo.TipoInput == 101)
        SetDBLookup(campo, QString(), PrgConf.LookupAU.NomeTabella, nullptr, QStringLiteral("part_iva"));
    CreateLabelInput(campo);
}

void HandleOnEditButtonClick(TMaskObj& campo, int indice) {
    TLegameCampo* legame = Legame(campo);
    if (!legame) return;
    QWidget& controllo = legame->Controllo();
    // Taking the focus first lets the field being left run its exit, and this one its entry,
    // before the value changes.
    if (!controllo.hasFocus() && controllo.isEnabled() && controllo.focusPolicy() != Qt::NoFocus)
        controllo.setFocus(Qt::OtherFocusReason);
    // A read-only or disabled field stops here whichever button was clicked, so its own
    // OnEditButtonClick does not run either.
    if (campo.ReadOnly()) {
        ViewMessaggio({QStringLiteral("Campo di sola lettura")});
        return;
    }
    if (!campo.Enabled()) {
        ViewMessaggio({QStringLiteral("Campo disabilitato")});
        return;
    }
    if (indice == 0) {
        if (const std::optional<TLookupInput> lookup = GetLookupInput(campo.TipoInput)) {
            const int tipo = campo.TipoInput;
            const bool anagrafica = tipo == 100 || tipo == 101 || tipo == 121;
            QString scelto;
            // A table missing from this installation is said, not shown as a database error.
            const bool senzaTabella =
                !lookup->Tabella.isEmpty() && UniDB && !TabellaGeneraleDisponibile(lookup->Tabella, true);
            // When the browse is closed without a choice, or the table is missing, the field keeps
            // its value.
            if (!senzaTabella && BrowseEditButton &&
                BrowseEditButton(lookup->SQLBrowse, lookup->CampoChiave, campo.AsString(), anagrafica,
                                 scelto))
                campo.SetAsString(scelto);
        }
    }
    // The second button of a registry code shows the code's registry card;
    // editing it is offered for a code other than the shown row's own.
    if (indice == 1 && (campo.TipoInput == 100 || campo.TipoInput == 121) && ViewAUFormByCFHook) {
        const QString codice = campo.AsString().trimmed();
        // Without a current mask the row's code is empty, so any code in the field counts as
        // another one and may be edited.
        const QString riga = CurrMaskForm ? CurrMaskForm->CurrKey1 : QString();
        ViewAUFormByCFHook(codice, codice.compare(riga, Qt::CaseInsensitive) != 0);
    }
    // Runs last, so the field's handler already sees a value chosen in the browse. Fields whose
    // IdMask is 0 do not get the call.
    if (campo.IdMask() != 0 && campo.OnEditButtonClick) campo.OnEditButtonClick(campo, indice);
}
