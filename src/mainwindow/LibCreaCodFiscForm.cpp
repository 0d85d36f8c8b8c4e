/*
 * Computes an Italian fiscal code from a person's data in one dialog and takes a typed code in two
 * smaller ones. Edits in the computing dialog lead to ElaboraCodiceFiscale, which rewrites the
 * result box and enables Salva; changes of date or municipality pass through AggiornaInfoComune
 * first, because the code is built from the cadastral code in EditCodCat and not from the typed
 * name. RigaComune and DataNascita are the shared readings of those two boxes. InputNuovoCodice
 * can open the computing dialog from its own, and returns the personal data only while the
 * confirmed code is still the computed one.
 */
#include "mainwindow/LibCreaCodFiscForm.h"

#include "database/LibDB.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUiPortQt.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSqlQuery>
#include <QTimer>

#include <memory>

namespace {

// What the user types appears in upper case.
void Maiuscolo(QLineEdit* e) {
    // textEdited is emitted for what the user types and not for setText, so the rewrite does not
    // call this again. setText sends the cursor to the end; without restoring it, a letter typed
    // in the middle of a word would throw the user out of place.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        const QString su = t.toUpper();
        if (su == t) return;
        const int pos = e->cursorPosition();
        e->setText(su);
        e->setCursorPosition(pos);
    });
}

QLineEdit* BoxMaiuscolo(QWidget* parent, const QString& nome) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(nome);
    Maiuscolo(e);
    return e;
}

// Read-only stops the user but not setText, which is how the program fills these boxes.
QLineEdit* BoxSolaLettura(QWidget* parent, const QString& nome) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(nome);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    return e;
}

// Only the letters count in a code's surname and name, an accented one as its
// plain letter: what the user typed between them (a digit too) does not stop
// the code from being shown while typing.
QString SoloLettere(const QString& testo) {
    return LettereCodiceFiscale(testo);
}

// The municipalities of the list, one entry per code and name: a
// municipality that changed province over time (Bolzano was once in the
// province of Trento) is one place for its code, listed with the province it
// has today; the province at the birth date is shown beside the box.
bool LeggiComuni(std::vector<TRigaComuneCF>& comuni) {
    // False means that there is no database. An empty table still gives true, with an empty list.
    if (!UniDB) return false;
    QHash<QString, size_t> visti;
    const TTabellaComuni& spedita = TTabellaComuni::Spedita();
    UniDB->EseguiPreparata(
        QStringLiteral("select key1,prov,cap,comune from ") + NomeTabellaComuni +
            QStringLiteral(" order by key1 asc"),
        {}, [&](QSqlQuery& q) {
            while (q.next()) {
                TRigaComuneCF r{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                                q.value(2).toString().trimmed(), q.value(3).toString().trimmed()};
                // The name is part of the key, so a code that appears under two different names
                // keeps an entry for each. The map holds positions and not pointers, because the
                // vector may move its rows as it grows.
                const QString chiave = r.CodiceCatastale + u'|' + ChiaveNomeComune(r.Comune);
                const auto it = visti.constFind(chiave);
                if (it == visti.cend()) {
                    visti.insert(chiave, comuni.size());
                    comuni.push_back(r);
                    continue;
                }
                const TComune* oggi = spedita.PerCodice(r.CodiceCatastale);
                // A repeated row replaces the kept one, in the same position, only if its province
                // is today's. With Bolzano read first as TN and then as BZ, the BZ row takes over;
                // read the other way round, the TN row is dropped. A code the shipped table does
                // not know keeps its first row.
                if (oggi && oggi->Provincia == r.Provincia) comuni[*it] = r;
            }
        });
    return true;
}

// "SAMONE (TN)": the province tells apart the municipalities of one name.
const QRegularExpression& ConProvincia() {
    // Captures "SAMONE" and "TN" from the example; the \S leaves the blanks before the bracket out
    // of the name. The province must be two capitals, which the upper-case typing provides.
    static const QRegularExpression forma(QStringLiteral("^(.*\\S)\\s*\\(([A-Z]{2})\\)$"));
    return forma;
}

QPushButton* Bottone(QWidget* parent, const QString& nome, const QString& testo) {
    auto* b = new QPushButton(testo, parent);
    b->setObjectName(nome);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press one;
    // in this window Enter moves between the boxes.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Entry i of the combo box is m_comuni[i], and RigaComune returns that same number. The list must
// therefore not be sorted, filtered or extended on one side alone after construction.
TCreaCodFiscForm::TCreaCodFiscForm(std::vector<TRigaComuneCF> comuni, QWidget* parent)
    : QDialog(parent), m_comuni(std::move(comuni)) {
    setObjectName(QStringLiteral("CreaCodFiscForm"));
    setWindowTitle(QStringLiteral("Crea codice fiscale"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    EditCognome = BoxMaiuscolo(this, QStringLiteral("EditCognome"));
    EditNome = BoxMaiuscolo(this, QStringLiteral("EditNome"));
    RadioButtonM = new QRadioButton(QStringLiteral("M"), this);
    RadioButtonM->setObjectName(QStringLiteral("RadioButtonM"));
    // The two buttons share a parent, which makes them exclusive in Qt. With M checked from the
    // start one of them is always on, so the code tests M alone and reads anything else as F.
    RadioButtonM->setChecked(true);
    RadioButtonF = new QRadioButton(QStringLiteral("F"), this);
    RadioButtonF->setObjectName(QStringLiteral("RadioButtonF"));
    EditDataNascita = new QLineEdit(this);
    EditDataNascita->setObjectName(QStringLiteral("EditDataNascita"));
    EditDataNascita->setPlaceholderText(QStringLiteral("gg/mm/aaaa"));
    EditDataNascita->setMaxLength(10);
    // Printable characters other than "/" and the digits are discarded.
    EditDataNascita->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]*")), EditDataNascita));

    EditComuneNascita = new QComboBox(this);
    EditComuneNascita->setObjectName(QStringLiteral("EditComuneNascita"));
    EditComuneNascita->setEditable(true);
    // Without this, Enter could add the typed text as a new entry, one with no row in m_comuni.
    EditComuneNascita->setInsertPolicy(QComboBox::NoInsert);
    EditComuneNascita->setMinimumWidth(260);
    for (size_t i = 0; i < m_comuni.size(); ++i)
        m_perNome[ChiaveNomeComune(m_comuni[i].Comune)].push_back(static_cast<int>(i));
    // Names that several municipalities share carry their province.
    for (size_t i = 0; i < m_comuni.size(); ++i) {
        // Needs m_perNome complete, hence the separate loop above: in a single pass the first of
        // two namesakes would be added without its province.
        const bool omonimo = m_perNome.value(ChiaveNomeComune(m_comuni[i].Comune)).size() > 1;
        EditComuneNascita->addItem(omonimo ? m_comuni[i].Comune + QStringLiteral(" (") +
                                                 m_comuni[i].Provincia + u')'
                                           : m_comuni[i].Comune);
    }
    // Qt selects the first entry added to an empty combo box; -1 undoes that, so the form opens
    // with no birth place chosen.
    EditComuneNascita->setCurrentIndex(-1);
    // The names of the list are in upper case: so is what the user types.
    Maiuscolo(EditComuneNascita->lineEdit());
    EditComuneNascita->completer()->setCompletionMode(QCompleter::PopupCompletion);
    EditComuneNascita->completer()->setFilterMode(Qt::MatchStartsWith);
    EditComuneNascita->completer()->setCaseSensitivity(Qt::CaseInsensitive);

    ButtonSalva = Bottone(this, QStringLiteral("ButtonSalva"), QStringLiteral("Salva"));
    ButtonSalva->setEnabled(false);
    ButtonChiudi = Bottone(this, QStringLiteral("ButtonChiudi"), QStringLiteral("Chiudi"));
    EditCodCat = BoxSolaLettura(this, QStringLiteral("EditCodCat"));
    EditProv = BoxSolaLettura(this, QStringLiteral("EditProv"));
    EditCap = BoxSolaLettura(this, QStringLiteral("EditCap"));
    EditCodFiscResult = BoxSolaLettura(this, QStringLiteral("EditCodFiscResult"));
    EditCodFiscResult->setFocusPolicy(Qt::NoFocus);
    QFont f = EditCodFiscResult->font();
    f.setBold(true);
    EditCodFiscResult->setFont(f);

    auto* g = new QGridLayout(this);
    int riga = 0;
    // The label and its widget share a row because riga advances only in the second call.
    auto etichetta = [&](const QString& testo, QWidget* w, int span = 3) {
        g->addWidget(new QLabel(testo, this), riga, 0);
        g->addWidget(w, riga++, 1, 1, span);
    };
    etichetta(QStringLiteral("Cognome:"), EditCognome);
    etichetta(QStringLiteral("Nome:"), EditNome);
    auto* sesso = new QWidget(this);
    auto* hs = new QHBoxLayout(sesso);
    hs->setContentsMargins(0, 0, 0, 0);
    hs->addWidget(RadioButtonM);
    hs->addWidget(RadioButtonF);
    hs->addStretch();
    etichetta(QStringLiteral("Sesso:"), sesso);
    etichetta(QStringLiteral("Data di nascita:"), EditDataNascita);
    etichetta(QStringLiteral("Comune di nascita:"), EditComuneNascita);
    auto* info = new QWidget(this);
    auto* hi = new QHBoxLayout(info);
    hi->setContentsMargins(0, 0, 0, 0);
    hi->addWidget(new QLabel(QStringLiteral("Cod.Cat.:"), info));
    hi->addWidget(EditCodCat);
    hi->addWidget(new QLabel(QStringLiteral("Prov.:"), info));
    hi->addWidget(EditProv);
    hi->addWidget(new QLabel(QStringLiteral("CAP:"), info));
    hi->addWidget(EditCap);
    g->addWidget(info, riga++, 0, 1, 4);
    etichetta(QStringLiteral("Codice fiscale:"), EditCodFiscResult);
    LabelAvviso = new QLabel(this);
    LabelAvviso->setObjectName(QStringLiteral("LabelAvviso"));
    LabelAvviso->setStyleSheet(QStringLiteral("color: #b00000"));
    LabelAvviso->setWordWrap(true);
    g->addWidget(LabelAvviso, riga++, 0, 1, 4);
    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(ButtonSalva);
    bottoni->addWidget(ButtonChiudi);
    g->addLayout(bottoni, riga++, 0, 1, 4);

    // Enter follows this order too, since eventFilter moves with focusNextChild.
    setTabOrder(EditCognome, EditNome);
    setTabOrder(EditNome, RadioButtonM);
    setTabOrder(RadioButtonM, RadioButtonF);
    setTabOrder(RadioButtonF, EditDataNascita);
    setTabOrder(EditDataNascita, EditComuneNascita);
    setTabOrder(EditComuneNascita, ButtonSalva);
    setTabOrder(ButtonSalva, ButtonChiudi);

    // The signals are connected after the list has been filled and deselected, so building the
    // window does not run the computation for every entry.
    connect(EditCognome, &QLineEdit::textChanged, this, &TCreaCodFiscForm::ElaboraCodiceFiscale);
    connect(EditNome, &QLineEdit::textChanged, this, &TCreaCodFiscForm::ElaboraCodiceFiscale);
    // clicked comes once per choice, whereas toggled would come from both buttons when the
    // selection moves.
    connect(RadioButtonM, &QRadioButton::clicked, this, &TCreaCodFiscForm::ElaboraCodiceFiscale);
    connect(RadioButtonF, &QRadioButton::clicked, this, &TCreaCodFiscForm::ElaboraCodiceFiscale);
    // The date decides which of the municipalities of a name was the birth place.
    connect(EditDataNascita, &QLineEdit::textChanged, this, [this] {
        // Eight digits are a whole date without its slashes: they are written in.
        static const QRegularExpression otto(QStringLiteral("^\\d{8}$"));
        // Any change means the user is typing again, so a short unfinished date is no longer
        // reported until the box is left once more.
        m_dataLasciata = false;
        // "05091968" becomes "05/09/1968". The setText emits textChanged again, and that second
        // pass, which no longer matches eight digits, does the updates; hence the return. Eight
        // digits that are no date stay as typed and go on to the warning.
        if (otto.match(EditDataNascita->text()).hasMatch() && !DataNascita().isEmpty()) {
            EditDataNascita->setText(DataNascita());
            return;
        }
        AggiornaInfoComune();
        ElaboraCodiceFiscale();
    });
    // A day or a month of one digit: leaving the box writes the date whole.
    // A date that cannot be read is said once the user leaves the box.
    connect(EditDataNascita, &QLineEdit::editingFinished, this, [this] {
        const QString data = DataNascita();
        if (!data.isEmpty() && data != EditDataNascita->text()) EditDataNascita->setText(data);
        // Set after the rewrite above, because setText runs the textChanged handler, which clears
        // the flag.
        m_dataLasciata = true;
        ElaboraCodiceFiscale();
    });
    // The municipality goes first: ElaboraCodiceFiscale reads the cadastral code that
    // AggiornaInfoComune writes.
    auto comune = [this] {
        AggiornaInfoComune();
        ElaboraCodiceFiscale();
    };
    // Both signals are needed, as typing changes the text without changing the index. When one
    // choice emits both, the second run repeats the first with the same result.
    connect(EditComuneNascita, &QComboBox::currentIndexChanged, this, comune);
    connect(EditComuneNascita, &QComboBox::editTextChanged, this, comune);
    connect(ButtonSalva, &QPushButton::clicked, this, &TCreaCodFiscForm::Salva);
    connect(ButtonChiudi, &QPushButton::clicked, this, &QDialog::reject);

    for (QWidget* w : {static_cast<QWidget*>(EditCognome), static_cast<QWidget*>(EditNome),
                       static_cast<QWidget*>(RadioButtonM), static_cast<QWidget*>(RadioButtonF),
                       static_cast<QWidget*>(EditDataNascita), static_cast<QWidget*>(EditComuneNascita)})
        w->installEventFilter(this);
}

bool TCreaCodFiscForm::eventFilter(QObject* obj, QEvent* ev) {
    // Enter moves on to the next box, as in the other data-entry windows.
    if (ev->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            if (obj == EditComuneNascita) AggiornaInfoComune();
            focusNextChild();
            // The key stops here, so the box itself does not act on it. The date box still emits
            // editingFinished, through the loss of focus.
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

// Resolves the text of the box to a position in m_comuni, or -1 when it is empty or no
// municipality has that name. It tries the exact list entry, then the selected entry if its name
// and place fit, then the first fitting row of that name, and last the first row of that name.
// AggiornaInfoComune and Info both use it, so the code and the returned name refer to one place.
int TCreaCodFiscForm::RigaComune() const {
    QString testo = EditComuneNascita->currentText().trimmed();
    if (testo.isEmpty()) return -1;
    const int corrente = EditComuneNascita->currentIndex();
    // An entry of the list as it stands is that municipality.
    if (corrente >= 0 && static_cast<size_t>(corrente) < m_comuni.size() &&
        EditComuneNascita->itemText(corrente) == testo)
        return corrente;
    // "NAME (PR)" typed: the one of that province.
    QString provincia;
    if (const QRegularExpressionMatch m = ConProvincia().match(testo); m.hasMatch()) {
        testo = m.captured(1);
        provincia = m.captured(2);
    }
    const QString chiave = ChiaveNomeComune(testo);
    const QDate nascita = QDate::fromString(DataNascita(), QStringLiteral("dd/MM/yyyy"));
    // The municipalities of that name at the birth date (every one of that
    // name without a date) from the shipped history.
    QSet<QString> codiciValidi;
    for (const TComune* c : TTabellaComuni::Spedita().PerNome(testo, nascita))
        codiciValidi.insert(c->CodiceCatastale + u'|' + c->Provincia);
    // A typed province decides alone, without regard to the date. Otherwise a row fits if the
    // history lists its code for that name, and every row fits if the history has nothing. The "|"
    // in the comparison makes the whole code match: "A95" does not fit "A952|BZ".
    auto valida = [&](const TRigaComuneCF& r) {
        if (!provincia.isEmpty()) return r.Provincia == provincia;
        if (codiciValidi.isEmpty()) return true;
        for (const QString& c : codiciValidi)
            if (c.startsWith(r.CodiceCatastale + u'|')) return true;
        return false;
    };
    // The user's selection wins over the order of the list when several rows of the name fit.
    if (corrente >= 0 && static_cast<size_t>(corrente) < m_comuni.size() &&
        ChiaveNomeComune(m_comuni[static_cast<size_t>(corrente)].Comune) == chiave &&
        valida(m_comuni[static_cast<size_t>(corrente)]))
        return corrente;
    const auto it = m_perNome.constFind(chiave);
    if (it == m_perNome.cend()) return -1;
    for (const int i : *it)
        if (valida(m_comuni[static_cast<size_t>(i)])) return i;
    // No row fits the typed province or the date, so the first of that name is taken and its data
    // are shown beside the box. The list cannot be empty, since a key is created only by adding a
    // row to it.
    return it->front();
}

void TCreaCodFiscForm::AggiornaInfoComune() {
    const int i = RigaComune();
    // Emptied so that the code is not computed with the cadastral code of the municipality shown
    // before.
    if (i < 0) {
        EditCodCat->clear();
        EditProv->clear();
        EditCap->clear();
        return;
    }
    const TRigaComuneCF& r = m_comuni[static_cast<size_t>(i)];
    EditCodCat->setText(r.CodiceCatastale);
    // The province the municipality had at the birth date.
    const QDate nascita = QDate::fromString(DataNascita(), QStringLiteral("dd/MM/yyyy"));
    const TComune* allora =
        nascita.isValid() ? TTabellaComuni::Spedita().PerCodice(r.CodiceCatastale, nascita) : nullptr;
    // The historical province is used only if that entry covers the birth date; with no date or no
    // such entry the province of the list is shown. Cadastral code and CAP come from the list row
    // in either case.
    EditProv->setText(allora && allora->ValidoAl(nascita) ? allora->Provincia : r.Provincia);
    EditCap->setText(r.Cap);
}

// Gives the date as dd/MM/yyyy, or an empty text for anything unfinished or impossible. Callers
// can thus test for emptiness alone and parse the result with one format.
QString TCreaCodFiscForm::DataNascita() const {
    const QString testo = EditDataNascita->text().trimmed();
    // Read as the registry card reads it: "5/3/85", "05/03/1985", "05031985".
    static const QRegularExpression forme(QStringLiteral("^(\\d{1,2}/\\d{1,2}/(\\d{2}|\\d{4})|\\d{8})$"));
    if (!forme.match(testo).hasMatch()) return QString();
    const QString data = FormattaDataDigitata(testo);
    // The pattern looks at the form only and would admit "31/02/1985"; this calendar check is what
    // turns away a day that does not exist.
    return QDate::fromString(data, QStringLiteral("dd/MM/yyyy")).isValid() ? data : QString();
}

void TCreaCodFiscForm::ElaboraCodiceFiscale() {
    QString codice;
    const QString data = DataNascita();
    // Shorter than eight characters the date is still being typed.
    const QString digitata = EditDataNascita->text().trimmed();
    // "05/09" has five characters and raises nothing until the box is left, while "31/02/85" has
    // eight and is reported at once. An empty box is never an error.
    const bool dataErrata = data.isEmpty() && !digitata.isEmpty() && (digitata.size() >= 8 || m_dataLasciata);
    // A date that is none gives no code: the box says why instead.
    LabelAvviso->setText(dataErrata ? QStringLiteral("Data di nascita non valida: scriverla come gg/mm/aaaa "
                                                     "(per esempio 05/09/1968), gg/mm/aa (5/9/68) o con "
                                                     "le sole otto cifre (05091968).")
                                    : QString());
    // With a wrong date codice stays empty, which clears the result box and disables Salva below.
    // An unfinished date is passed on as typed, so the code can be shown while the user is still
    // writing.
    if (!dataErrata)
        CreaCodiceFiscale(SoloLettere(EditCognome->text()), SoloLettere(EditNome->text()),
                          RadioButtonM->isChecked() ? QStringLiteral("M") : QStringLiteral("F"),
                          data.isEmpty() ? digitata : data, EditCodCat->text(), true, codice);
    EditCodFiscResult->setText(codice);
    // The length is tested first, so a partial code never reaches the check.
    ButtonSalva->setEnabled(codice.size() == 16 &&
                            ControllaCodiceFiscale(codice, QString(), QString(), true));
}

void TCreaCodFiscForm::Salva() {
    const QString codice = EditCodFiscResult->text();
    if (codice.isEmpty()) {
        ViewMessaggio({QStringLiteral("Codice fiscale non creato")}, QString(), tmInformazione);
        return;
    }
    if (codice.size() != 16) {
        ViewMessaggio({QStringLiteral("Lunghezza codice fiscale non valida")}, QString(), tmInformazione);
        return;
    }
    // The window closes only if the code passes; otherwise it stays open with the data as entered.
    if (ControllaCodiceFiscale(codice, QString(), QString(), false)) accept();
}

void TCreaCodFiscForm::done(int r) {
    // Closing in any way other than acceptance leaves no code in the result box.
    if (r != QDialog::Accepted) EditCodFiscResult->clear();
    QDialog::done(r);
}

// Reads the widgets directly, so it must be called while the form still exists; CreaCodFiscForm
// does so right after exec.
TInfoCodiceFiscale TCreaCodFiscForm::Info() const {
    TInfoCodiceFiscale info;
    info.CodiceFiscale = EditCodFiscResult->text();
    info.Cognome = EditCognome->text();
    info.Nome = EditNome->text();
    info.Sesso = RadioButtonM->isChecked() ? QStringLiteral("M") : QStringLiteral("F");
    // A date that cannot be read is returned as it was typed instead of being lost.
    info.DataDiNascita = DataNascita().isEmpty() ? EditDataNascita->text() : DataNascita();
    // The municipality as the list names it, not as it was typed ("roma").
    const int riga = RigaComune();
    info.ComuneDiNascita = riga >= 0 ? m_comuni[static_cast<size_t>(riga)].Comune
                                     : EditComuneNascita->currentText().trimmed().toUpper();
    info.CodiceCatastale = EditCodCat->text();
    info.Provincia = EditProv->text();
    info.Cap = EditCap->text();
    return info;
}

bool CreaCodFiscForm(TInfoCodiceFiscale& info) {
    // Reset before anything can fail: on false, be it no database, a window closed or an
    // exception, the caller finds an empty record.
    info = TInfoCodiceFiscale();
    try {
        std::vector<TRigaComuneCF> comuni;
        if (!LeggiComuni(comuni)) return false;
        TCreaCodFiscForm form(std::move(comuni), QApplication::activeWindow());
        if (form.exec() != QDialog::Accepted) return false;
        info = form.Info();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CreaCodFiscForm"));
        return false;
    }
}

void InputCodiceFiscale(QString& codice) {
    TInfoCodiceFiscale info;
    // Giving up empties codice too; the value it held before the call is not kept.
    codice = CreaCodFiscForm(info) ? info.CodiceFiscale : QString();
}

namespace {

// The dialog's frame: a label, an upper-case box and the two buttons.
struct TDialogoCodice {
    QDialog Dialogo;
    QLineEdit* Edit = nullptr;
    QPushButton* Conferma = nullptr;
    QPushButton* Annulla = nullptr;
    QHBoxLayout* Riga = nullptr;

    // Connects Annulla but not Conferma: each caller decides what confirming requires and must
    // make that connection before exec. Riga is kept as a member so that a caller can add to the
    // row, as InputNuovoCodice does with its extra button. The widgets are children of Dialogo and
    // are destroyed with it.
    TDialogoCodice(const QString& nomeForm, const QString& titolo, const QString& etichetta,
                   const QString& nomeEdit, const QString& nomeAnnulla)
        : Dialogo(QApplication::activeWindow()) {
        Dialogo.setObjectName(nomeForm);
        Dialogo.setWindowTitle(titolo);
        Dialogo.setMinimumWidth(LarghezzaPerTitolo(titolo));
        Dialogo.setWindowFlags(Dialogo.windowFlags() & ~Qt::WindowContextHelpButtonHint);
        auto* v = new QVBoxLayout(&Dialogo);
        Riga = new QHBoxLayout;
        Riga->addWidget(new QLabel(etichetta, &Dialogo));
        Edit = BoxMaiuscolo(&Dialogo, nomeEdit);
        Riga->addWidget(Edit);
        v->addLayout(Riga);
        auto* b = new QHBoxLayout;
        b->addStretch();
        Conferma = new QPushButton(QStringLiteral("Conferma"), &Dialogo);
        Conferma->setObjectName(QStringLiteral("ButtonConferma"));
        Conferma->setDefault(true);
        Annulla = new QPushButton(QStringLiteral("Annulla"), &Dialogo);
        Annulla->setObjectName(nomeAnnulla);
        b->addWidget(Conferma);
        b->addWidget(Annulla);
        v->addLayout(b);
        QObject::connect(Annulla, &QPushButton::clicked, &Dialogo, &QDialog::reject);
        // Brought to the front and the box focused once shown.
        QTimer::singleShot(0, &Dialogo, [this] {
            // Dialogo is the timer's context object, so the call is dropped if the dialog is
            // destroyed first. The captured this requires the structure to stay where it was
            // built.
            Dialogo.raise();
            Dialogo.activateWindow();
            Edit->setFocus();
        });
    }
};

} // namespace

bool InputNuovoCodice(TInfoCodiceFiscale& info, bool controlla) {
    try {
        TDialogoCodice d(QStringLiteral("NuovoCodiceForm"),
                         QStringLiteral("Inserimento nuovo codice fiscale"),
                         QStringLiteral("Codice fiscale:"), QStringLiteral("EditCodiceFiscale"),
                         QStringLiteral("ButtonExit"));
        d.Edit->setAlignment(Qt::AlignCenter);
        d.Edit->setMaxLength(20);
        d.Edit->setMinimumWidth(d.Edit->fontMetrics().horizontalAdvance(QStringLiteral("WWSMRA80A01H501UW")) +
                                16);
        // The box takes the old code before the record is emptied; the other way round it would
        // open blank. From here on a cancelled dialog leaves info empty.
        d.Edit->setText(info.CodiceFiscale);
        info = TInfoCodiceFiscale();
        // Holds the personal data behind the last computed code. Both button handlers capture it
        // by reference, so it has to last until exec returns.
        TInfoCodiceFiscale proprio;
        auto* crea = new QPushButton(QStringLiteral("Crea C.F."), &d.Dialogo);
        crea->setObjectName(QStringLiteral("ButtonCreaCF"));
        crea->setAutoDefault(false);
        d.Riga->addWidget(crea);
        QObject::connect(crea, &QPushButton::clicked, &d.Dialogo, [&] {
            // CreaCodFiscForm empties proprio on entry: if the user gives up there, the box keeps
            // its text but the data of an earlier computation are gone.
            if (CreaCodFiscForm(proprio)) d.Edit->setText(proprio.CodiceFiscale);
            d.Edit->setFocus();
        });
        QObject::connect(d.Conferma, &QPushButton::clicked, &d.Dialogo, [&] {
            const QString codice = d.Edit->text().trimmed();
            // A retyped code no longer belongs to the computed data.
            if (codice != proprio.CodiceFiscale) proprio = TInfoCodiceFiscale();
            // Set after the possible reset, so the code is returned in both cases: confirmed as
            // computed it comes with name, date and municipality, and with one letter changed it
            // comes alone.
            proprio.CodiceFiscale = codice;
            // Without controlla any text is accepted, even an empty one. With it, a code that
            // fails the check leaves the dialog open for correction.
            if (!controlla || ControllaCodiceFiscale(codice, QString(), QString(), false)) d.Dialogo.accept();
        });
        if (d.Dialogo.exec() != QDialog::Accepted) return false;
        info = proprio;
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("InputNuovoCodice"));
        return false;
    }
}

// Returns the text as typed, neither trimmed nor checked. Unlike InputNuovoCodice it leaves the
// caller's value untouched on cancel, since codice is written only after acceptance. An empty
// title or label is replaced by a default one.
bool InputCodiceForm(QString& codice, const QString& etichetta, const QString& titolo) {
    try {
        TDialogoCodice d(QStringLiteral("InputCodiceForm"),
                         titolo.isEmpty() ? QStringLiteral("Inserimento nuovo codice") : titolo,
                         etichetta.isEmpty() ? QStringLiteral("Nuovo codice") : etichetta,
                         QStringLiteral("EditCodice"), QStringLiteral("ButtonExit"));
        // Replaces the flags set by the frame: with CustomizeWindowHint only the title is asked
        // for, so no close button is requested and the user leaves through the two buttons or
        // Escape. It is done before exec because setWindowFlags hides a window already shown.
        d.Dialogo.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        d.Edit->setText(codice);
        QObject::connect(d.Conferma, &QPushButton::clicked, &d.Dialogo, &QDialog::accept);
        if (d.Dialogo.exec() != QDialog::Accepted) return false;
        codice = d.Edit->text();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("InputCodiceForm"));
        return false;
    }
}
