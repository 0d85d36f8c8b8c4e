/*
 * Searches one column for a text row by row, through a cursor that hides whether the rows belong
 * to a dataset or to a grid. Each ViewFindDBForm puts its kind of cursor on the first row, lends
 * it to the dialog and runs the dialog modally. The search button and Enter in the text box both
 * lead to TrovaSuccessivo, which reads rows with Valore and settles on a match with Vai. Apart
 * from a flag for the first search, the cursor's position is all that carries over from one search
 * to the next.
 */
#include "widgets/LibFindDBForm.h"

#include "database/LibDBDataSet.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "widgets/LibDBGridModel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

// An empty text matches every non-empty value under crContiene, crIniziaPer and crFiniscePer, but
// only an empty value under crUguale.
bool CorrispondeRicerca(const QString& valore, const QString& testo, TCriterioRicerca criterio) {
    const QString v = valore.toUpper();
    const QString t = testo.toUpper();
    switch (criterio) {
    case crUguale:
        return v == t;
    case crContiene:
        return v.contains(t);
    case crIniziaPer:
        return v.startsWith(t);
    case crFiniscePer:
        return v.endsWith(t);
    }
    return false;
}

// The dialog keeps a reference to cursore and does not own it, so the cursor must outlive the
// dialog.
TFindDBForm::TFindDBForm(TCursoreRicerca& cursore, const QString& descrizione, QWidget* parent)
    : QDialog(parent), m_cursore(cursore) {
    setObjectName(QStringLiteral("FindDBForm"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    auto* v = new QVBoxLayout(this);

    GroupRicerca = new QGroupBox(QStringLiteral("Ricerca testo sul campo: ") + descrizione, this);
    GroupRicerca->setObjectName(QStringLiteral("GroupRicerca"));
    auto* hr = new QHBoxLayout(GroupRicerca);
    hr->addWidget(new QLabel(QStringLiteral("Testo"), GroupRicerca));
    EditFind = new QLineEdit(GroupRicerca);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    EditFind->installEventFilter(this);
    hr->addWidget(EditFind);
    v->addWidget(GroupRicerca);

    auto* criterio = new QGroupBox(QStringLiteral("Criterio di ricerca"), this);
    auto* gc = new QGridLayout(criterio);
    // Both arrays follow the order of TCriterioRicerca, because Criterio turns the index of the
    // checked button into the enum value. Reordering one of them alone would make the dialog
    // search by a criterion other than the one shown.
    const char* const nomi[4] = {"&Uguale", "&Contiene", "&Inizia per", "&Finisce per"};
    const char* const oggetti[4] = {"RadioUguale", "RadioContiene", "RadioIniziaPer", "RadioFiniscePer"};
    for (int i = 0; i < 4; ++i) {
        RadioCriterio[i] = new QRadioButton(QString::fromUtf8(nomi[i]), criterio);
        RadioCriterio[i]->setObjectName(QString::fromLatin1(oggetti[i]));
        gc->addWidget(RadioCriterio[i], i / 2, i % 2);
    }
    RadioCriterio[crContiene]->setChecked(true);
    v->addWidget(criterio);

    // Radio buttons exclude each other within one parent, so a group box of its own keeps the
    // direction independent of the criterion.
    auto* direzione = new QGroupBox(QStringLiteral("Direzione"), this);
    auto* hd = new QHBoxLayout(direzione);
    RadioSu = new QRadioButton(QStringLiteral("&Su"), direzione);
    RadioSu->setObjectName(QStringLiteral("RadioSu"));
    RadioGiu = new QRadioButton(QStringLiteral("&Giù"), direzione);
    RadioGiu->setObjectName(QStringLiteral("RadioGiu"));
    RadioGiu->setChecked(true);
    hd->addWidget(RadioSu);
    hd->addWidget(RadioGiu);
    v->addWidget(direzione);

    auto* hb = new QHBoxLayout;
    hb->addStretch(1);
    BtnTrova = new QPushButton(QStringLiteral("Trova successivo"), this);
    BtnTrova->setObjectName(QStringLiteral("BtnTrova"));
    // With this off on both buttons, Enter pressed elsewhere in the dialog does not click one of
    // them.
    BtnTrova->setAutoDefault(false);
    BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
    BtnAnnulla->setAutoDefault(false);
    hb->addWidget(BtnTrova);
    hb->addWidget(BtnAnnulla);
    v->addLayout(hb);
    connect(BtnTrova, &QPushButton::clicked, this, [this] { TrovaSuccessivo(); });
    connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

TCriterioRicerca TFindDBForm::Criterio() const {
    for (int i = 0; i < 4; ++i)
        if (RadioCriterio[i]->isChecked()) return static_cast<TCriterioRicerca>(i);
    return crContiene;
}

// Scans in the chosen direction and stops at the end of the rows without wrapping round. With 5
// rows, row 2 current and a later search downwards, it tests rows 3 and 4 and ends when riga
// reaches 5.
bool TFindDBForm::TrovaSuccessivo() {
    const QString testo = EditFind->text().toUpper();
    const TCriterioRicerca criterio = Criterio();
    const int righe = m_cursore.Righe();
    // Taken before the loop, because Valore can move the very position that Corrente reports.
    const int partenza = m_cursore.Corrente();
    const int passo = RadioSu->isChecked() ? -1 : 1;
    // The first search looks at the row the dialog opened on as well; later
    // ones start beside the last match, so repeated presses step through them.
    int riga = m_primaRicerca && partenza >= 0 ? partenza : partenza + passo;
    // Without a current row the scan starts at the end it walks away from: row 0 going down, the
    // last row going up. With no rows at all the loop is not entered.
    if (partenza < 0) riga = passo > 0 ? 0 : righe - 1;
    m_primaRicerca = false;
    for (; riga >= 0 && riga < righe; riga += passo) {
        if (CorrispondeRicerca(m_cursore.Valore(riga), testo, criterio)) {
            m_cursore.Vai(riga);
            return true;
        }
    }
    // Reading the rows may have moved the cursor, so it goes back to its starting row before the
    // message is shown.
    if (partenza >= 0) m_cursore.Vai(partenza);
    ViewMessaggio({QStringLiteral("Ricerca terminata")}, QString(), tmInformazione);
    return false;
}

bool TFindDBForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditFind && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            TrovaSuccessivo();
            // True ends the handling of the key here, so neither the text box nor the dialog acts
            // on Enter as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFindDBForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    EditFind->setFocus();
}

namespace {

// Rows count from 0 here and from 1 in RecNo: row 0 is RecNo 1, and a RecNo of 0 becomes -1, no
// current row.
class TCursoreDataSet : public TCursoreRicerca {
public:
    TCursoreDataSet(TDataSet* ds, TField* campo) : m_ds(ds), m_campo(campo) {}
    int Righe() const override { return m_ds->RecordCount(); }
    int Corrente() const override { return m_ds->RecNo() - 1; }
    void Vai(int riga) override { m_ds->SetRecNo(riga + 1); }
    // The field is read at the dataset's current record, so reading a row means moving there
    // first. The method is const but leaves the dataset on that row.
    QString Valore(int riga) const override {
        m_ds->SetRecNo(riga + 1);
        return m_campo->AsString();
    }

private:
    TDataSet* m_ds;
    TField* m_campo;
};

// Row numbers are those of the model set on the view, so a proxy's sorting and filtering decide
// what is searched and in which order.
class TCursoreGriglia : public TCursoreRicerca {
public:
    TCursoreGriglia(QTableView* griglia, int colonna) : m_griglia(griglia), m_colonna(colonna) {
        // The search walks every row, not only the blocks read so far.
        auto* filtro = qobject_cast<TFiltroGriglia*>(griglia->model());
        if (filtro) filtro->Modello()->CaricaTutto();
        QAbstractItemModel* m = griglia->model();
        // Covers a grid whose model is not a TFiltroGriglia; without it, Righe would count only
        // the rows fetched so far.
        while (m->canFetchMore(QModelIndex()))
            m->fetchMore(QModelIndex());
    }
    int Righe() const override { return m_griglia->model()->rowCount(); }
    // An invalid index has row -1, which is just the value the interface wants for no current row.
    int Corrente() const override { return m_griglia->currentIndex().row(); }
    void Vai(int riga) override {
        const QModelIndex i = m_griglia->model()->index(riga, m_colonna);
        m_griglia->setCurrentIndex(i);
        m_griglia->scrollTo(i);
    }
    QString Valore(int riga) const override {
        return TModelloDataSet::TestoValore(m_griglia->model()->index(riga, m_colonna).data(Qt::DisplayRole));
    }

private:
    QTableView* m_griglia;
    int m_colonna;
};

} // namespace

void ViewFindDBForm(TDataSet* dataSet, const QString& fieldName, const QString& descrizione) {
    if (!dataSet || !dataSet->Active()) return;
    TField* campo = dataSet->FindField(fieldName);
    if (!campo) return;
    dataSet->First();
    // Declared before the form, so that it is destroyed after the form that refers to it.
    TCursoreDataSet cursore(dataSet, campo);
    // Valore moves the dataset while it reads; Vai puts it on the answer.
    const int inizio = dataSet->RecNo();
    auto form = std::make_unique<TFindDBForm>(cursore, descrizione);
    form->exec();
    // If the dialog leaves the dataset on no record, it returns to the row it opened on.
    if (dataSet->RecNo() == 0 && inizio > 0) dataSet->SetRecNo(inizio);
}

void ViewFindDBForm(QTableView* griglia, int colonna, const QString& descrizione) {
    if (!griglia || !griglia->model() || colonna < 0 || colonna >= griglia->model()->columnCount()) return;
    TCursoreGriglia cursore(griglia, colonna);
    // Whatever row was current, the first search downwards covers the whole column.
    if (cursore.Righe() > 0) cursore.Vai(0);
    auto form = std::make_unique<TFindDBForm>(cursore, descrizione, griglia->window());
    form->exec();
}
