/*
 * Lets the user pick a land or building record among those that other records of the same taxpayer
 * continue. OpenElencoVariazioniImmobiliForm chooses the columns, fills the dialog's fields and
 * runs it. The first show event defers LoadTreeListMaster, which fills the upper grid. From then
 * on a change of row there refills the lower grid with that record's continuations.
 * m_vistaCorrente remembers which grid Conferma reads, and the chosen key2 goes back to the caller
 * through Key2Result. ElencoContinuazioniMaschera starts this from a mask and moves the mask to
 * the chosen record.
 */
#include "filing/catasto/LibDBGridVariazImmobiliForm.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "masks/LibMaschera.h"
#include "widgets/LibDBGridForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Both roles sit on the item of column 0 alone: Carica writes them, and readers must go to column
// 0 of the row whichever cell is current.
constexpr int RUOLO_KEY2 = Qt::UserRole + 1;
constexpr int RUOLO_ID = Qt::UserRole + 2;

// Trims the names and drops blank ones: " a, ,b," gives "a" and "b". A blank text gives an empty
// list, which OpenElencoVariazioniImmobiliForm takes as the sign to try its next source of
// columns.
QStringList CampiDaTesto(const QString& testo) {
    QStringList campi;
    for (const QString& c : testo.split(u',', Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty()) campi << c.trimmed();
    return campi;
}

QTableView* CreaGriglia(QWidget* parent, const QString& nome, QStandardItemModel* modello) {
    auto* g = new QTableView(parent);
    g->setObjectName(nome);
    g->setModel(modello);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return g;
}

} // namespace

// Builds the widgets and connections without reading data, since the taxpayer, table and columns
// are set on the form after construction.
TElencoVariazioniImmobiliForm::TElencoVariazioniImmobiliForm(QWidget* parent) : TRibbonForm(parent) {
    setObjectName(QStringLiteral("ElencoVariazioniImmobiliForm"));
    setWindowTitle(QStringLiteral("Elenco immobili con continuazione"));
    resize(1046, 616);
    LabelTitolo = new QLabel(QStringLiteral(" Elenco immobili con continuazione"), this);
    QFont f = LabelTitolo->font();
    f.setPixelSize(17);
    LabelTitolo->setFont(f);
    ModelloMaster = new QStandardItemModel(this);
    ModelloDetail = new QStandardItemModel(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    GrigliaMaster = CreaGriglia(splitter, QStringLiteral("GrigliaMaster"), ModelloMaster);
    auto* basso = new QWidget(splitter);
    auto* vb = new QVBoxLayout(basso);
    vb->setContentsMargins(0, 0, 0, 0);
    LabelDetail = new QLabel(QStringLiteral(" Elenco continuazioni"), basso);
    GrigliaDetail = CreaGriglia(basso, QStringLiteral("GrigliaDetail"), ModelloDetail);
    vb->addWidget(LabelDetail);
    vb->addWidget(GrigliaDetail);
    splitter->setStretchFactor(0, 1);
    // 616 is the window's opening height, so the upper grid starts with 377 parts and the lower
    // with 239. The splitter scales these to the room it really has.
    splitter->setSizes({616 - 239, 239});
    auto* bottoni = new QHBoxLayout;
    BtnEsporta = new QPushButton(QStringLiteral("Esporta in un foglio di calcolo"), this);
    BtnEsporta->setObjectName(QStringLiteral("BtnEsporta"));
    BtnConferma = new QPushButton(QStringLiteral("Conferma"), this);
    BtnConferma->setObjectName(QStringLiteral("BtnConferma"));
    BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
    bottoni->addWidget(BtnEsporta);
    bottoni->addStretch();
    bottoni->addWidget(BtnConferma);
    bottoni->addWidget(BtnAnnulla);
    Colonna()->addWidget(LabelTitolo);
    Colonna()->addWidget(splitter, 1);
    Colonna()->addLayout(bottoni);
    m_vistaCorrente = GrigliaMaster;

    // Setting a model gives a view a new selection model, so this connection has to follow
    // CreaGriglia. Later loads refill the same model, which keeps it valid. While m_caricamento is
    // set the row moves without querying the continuations.
    connect(GrigliaMaster->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        m_vistaCorrente = GrigliaMaster;
        if (!m_caricamento) AggiornaTreeListDetail();
    });
    connect(GrigliaDetail->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { m_vistaCorrente = GrigliaDetail; });
    // The key comes from the double-clicked grid itself, so the result doesn't depend on
    // m_vistaCorrente.
    for (QTableView* g : {GrigliaMaster, GrigliaDetail})
        connect(g, &QTableView::doubleClicked, this, [this, g](const QModelIndex& i) {
            if (!i.isValid()) return;
            g->setCurrentIndex(i);
            Key2Result = Key2Di(g);
            accept();
        });
    connect(BtnConferma, &QPushButton::clicked, this, [this] {
        Key2Result = Key2Di(m_vistaCorrente);
        accept();
    });
    connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    // Writes two files. The second holds the continuations of the current upper row, not those of
    // the whole list.
    connect(BtnEsporta, &QPushButton::clicked, this, [this] {
        EsprtaInXLS(*ModelloMaster, QStringLiteral("Elenco immobili con continuazione.xls"));
        EsprtaInXLS(*ModelloDetail, QStringLiteral("Elenco continuazioni.xls"));
    });
}

// Any IdRes other than the land one yields "idfabbrica"; LoadTreeListMaster refuses unknown values
// before it asks for the name.
QString TElencoVariazioniImmobiliForm::CampoId() const {
    return IdRes == PrgConf.ElencoVariazioniImmobili.IdResTerreni ? QStringLiteral("idterreno")
                                                                  : QStringLiteral("idfabbrica");
}

// Returns 0 when there is no grid or no current row; ElencoContinuazioniMaschera treats 0 as no
// record.
int TElencoVariazioniImmobiliForm::Key2Di(QTableView* griglia) const {
    if (!griglia) return 0;
    const QModelIndex i = griglia->currentIndex();
    if (!i.isValid()) return 0;
    return griglia->model()->index(i.row(), 0).data(RUOLO_KEY2).toInt();
}

// The statement must select the fields of campi in that order, then key2, then the id, because
// values are read by position. With 3 fields, positions 0 to 2 fill the cells, 3 is key2 and 4 is
// the id. valori fills the "?" marks in order.
void TElencoVariazioniImmobiliForm::Carica(QStandardItemModel* modello, QTableView* griglia,
                                           const QStringList& campi, const QString& sql,
                                           const QVariantList& valori) {
    // Clearing drops the headers along with the rows, so they are set again even when the query
    // returns nothing.
    modello->clear();
    QStringList intestazioni;
    for (const QString& c : campi) {
        const QString etichetta = ReadStringRes(IdRes, c, QStringLiteral("Descrizione"), c);
        intestazioni << NormalizzaCaption(etichetta.isEmpty() ? c : etichetta);
    }
    modello->setHorizontalHeaderLabels(intestazioni);
    for (const QVariantList& r : SelezionaRighe(sql, valori)) {
        QList<QStandardItem*> riga;
        for (int i = 0; i < campi.size(); ++i)
            riga << new QStandardItem(r.value(i).toString());
        // Without columns there is no first item to hold key2 and the id, and first() must not be
        // called on an empty list.
        if (riga.isEmpty()) continue;
        // key2 and the id travel with the row whatever the columns shown.
        riga.first()->setData(r.value(int(campi.size())).toInt(), RUOLO_KEY2);
        riga.first()->setData(r.value(int(campi.size()) + 1).toString().trimmed(), RUOLO_ID);
        modello->appendRow(riga);
    }
    // Up to 13 columns share the grid's width; from 14 on they keep their own widths, which the
    // user can drag.
    griglia->horizontalHeader()->setSectionResizeMode(campi.size() <= 13 ? QHeaderView::Stretch
                                                                         : QHeaderView::Interactive);
    // Making a row current fires currentRowChanged, and both callers allow for it:
    // LoadTreeListMaster with m_caricamento, AggiornaTreeListDetail by resetting m_vistaCorrente
    // afterwards.
    if (modello->rowCount() > 0) griglia->setCurrentIndex(modello->index(0, 0));
}

// Returns true when at least one row was loaded. An unknown IdRes, an empty result or an exception
// gives false, on which showEvent closes the dialog.
bool TElencoVariazioniImmobiliForm::LoadTreeListMaster() {
    m_caricamento = true;
    bool ok = false;
    try {
        const bool terreni = IdRes == PrgConf.ElencoVariazioniImmobili.IdResTerreni;
        const bool fabbricati = IdRes == PrgConf.ElencoVariazioniImmobili.IdResFabbricati;
        if (!terreni && !fabbricati) {
            ViewMessaggio(
                {QStringLiteral("IdRes Fabbricati o Terreni non trovata: ") + QString::number(IdRes)});
        } else {
            const QString id = CampoId();
            // Table and column names can't be bound as parameters, so they are joined into the
            // text and just the taxpayer's code is bound. Example: of records 10, 11 (idcontinua
            // 10) and 12 (no idcontinua, continued by none), the query returns 10 alone.
            QStringList colonne;
            for (const QString& c : ListaNomeCampi)
                colonne << QStringLiteral("A.") + c;
            // The first elements (no idcontinua) that some element of the same
            // taxpayer continues.
            const QString select =
                QStringLiteral("select ") + colonne.join(QStringLiteral(", ")) +
                QStringLiteral(", A.key2, A.") + id + QStringLiteral(" from ") + NomeTabella +
                QStringLiteral(
                    " A where A.key1 = ? and (A.idcontinua is null or A.idcontinua = '') and exists "
                    "(select 1 from ") +
                NomeTabella + QStringLiteral(" B where B.key1 = A.key1 and B.idcontinua = A.") + id +
                QStringLiteral(") order by A.key2");
            Carica(ModelloMaster, GrigliaMaster, ListaNomeCampi, select, {CodFisc});
            if (ModelloMaster->rowCount() == 0) {
                ViewMessaggio({QStringLiteral("Tabella vuota")});
            } else {
                setWindowTitle(PrgConf.AppInfo.Titolo + QStringLiteral(" - ") +
                               (terreni ? QStringLiteral("Elenco terreni con continuazioni ")
                                        : QStringLiteral("Elenco fabbricati con continuazioni ")) +
                               CodFisc);
                // Carica has made row 0 current; this moves to the requested record, or stays on
                // row 0 when it isn't listed.
                LocateValue(id, IdImmobile);
                ok = true;
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaTreeListMaster"));
    }
    // Reset outside the try so that a failed load doesn't leave row changes ignored. The
    // continuations are then queried once, for the final row, rather than for row 0 and again for
    // the located one.
    m_caricamento = false;
    if (ok) AggiornaTreeListDetail();
    return ok;
}

void TElencoVariazioniImmobiliForm::AggiornaTreeListDetail() {
    try {
        // Emptied before the checks, so an early return doesn't leave the continuations of the
        // previous row on view.
        ModelloDetail->removeRows(0, ModelloDetail->rowCount());
        const QModelIndex i = GrigliaMaster->currentIndex();
        if (!i.isValid()) return;
        const QString id = ModelloMaster->index(i.row(), 0).data(RUOLO_ID).toString();
        // An empty id would match records whose idcontinua is '', which are first elements and not
        // continuations.
        if (id.isEmpty()) return;
        // Matches direct links alone: if 11 continues 10 and 12 continues 11, selecting 10 lists
        // 11 but not 12.
        Carica(ModelloDetail, GrigliaDetail, ListaNomeCampiDetail,
               QStringLiteral("select ") + ListaNomeCampiDetail.join(QStringLiteral(", ")) +
                   QStringLiteral(", key2, ") + CampoId() + QStringLiteral(" from ") + NomeTabella +
                   QStringLiteral(" where key1 = ? and idcontinua = ? order by key2"),
               {CodFisc, id});
        // Loading made the first lower row current, and its handler pointed m_vistaCorrente at the
        // lower grid. Both effects are undone here, so Conferma right after a load returns the
        // upper row.
        GrigliaDetail->clearSelection();
        m_vistaCorrente = GrigliaMaster;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaTreeListDetail"));
    }
}

// Makes current the first upper row whose stored id equals keyValue, ignoring case. keyField
// serves just to find the column's size; the comparison is against RUOLO_ID.
void TElencoVariazioniImmobiliForm::LocateValue(const QString& keyField, const QString& keyValue) {
    try {
        const QString campo = keyField.trimmed();
        QString valore = keyValue.trimmed();
        if (campo.isEmpty() || valore.isEmpty()) return;
        if (UniDB) {
            const auto info = UniDB->InfoTabella(NomeTabella);
            if (info && info->Contiene(campo)) {
                // Posizioni is looked up by lower-case name and gives the index into Colonne. A
                // text column of size 10 holds at most 10 characters, so a 12-character value is
                // cut to its first 10 before comparing.
                const TCampoDef& def = info->Colonne.at(size_t(info->Posizioni.value(campo.toLower())));
                if (def.Tipo == tcText && def.Size > 0 && valore.size() > def.Size)
                    valore = valore.left(def.Size);
            }
        }
        for (int r = 0; r < ModelloMaster->rowCount(); ++r) {
            if (ModelloMaster->index(r, 0).data(RUOLO_ID).toString().compare(valore, Qt::CaseInsensitive) ==
                0) {
                GrigliaMaster->setCurrentIndex(ModelloMaster->index(r, 0));
                return;
            }
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("LocateValue"), {QStringLiteral("KeyField: ") + keyField,
                                                              QStringLiteral("KeyValue: ") + keyValue});
    }
}

void TElencoVariazioniImmobiliForm::showEvent(QShowEvent* event) {
    TRibbonForm::showEvent(event);
    // A window can be shown more than once, for example after being hidden; the load is scheduled
    // the first time alone.
    if (m_avviato) return;
    m_avviato = true;
    m_vistaCorrente = GrigliaMaster;
    // The rows load once the window is on screen.
    FinestreInAttesa::Rinvia(this, [this] {
        raise();
        if (!LoadTreeListMaster()) reject();
    });
}

// Returns true when the user confirmed, and key2 is written in that case alone. It can then still
// be 0, if no row was current.
bool OpenElencoVariazioniImmobiliForm(const QString& codFisc, const QString& idImmobile,
                                      const QString& nomeTabella, int& key2, int idRes) {
    try {
        TElencoVariazioniImmobiliForm form;
        form.CodFisc = codFisc;
        form.IdImmobile = idImmobile;
        form.NomeTabella = nomeTabella;
        form.IdRes = idRes;
        // Only real columns of the table reach the statement.
        const auto info = UniDB ? UniDB->InfoTabella(nomeTabella) : nullptr;
        // Without table information nothing passes the filter, and the result is an empty list.
        const auto filtra = [&info](const QStringList& campi) {
            QStringList l;
            for (const QString& c : campi)
                if (info && info->Contiene(c)) l << c;
            return l;
        };
        // Columns come from the first source that leaves any after filtering:
        // "ViewListaNomeCampi", then the resource's field list, then all the table's columns. The
        // lower grid uses "ViewListaDetail", or else the upper grid's columns.
        QStringList campi = filtra(CampiDaTesto(ReadStringRes(
            idRes, QStringLiteral("globale"), QStringLiteral("ViewListaNomeCampi"), QString())));
        if (campi.isEmpty()) campi = filtra(CampiDaTesto(GetListaCampiRes(idRes, 0)));
        if (campi.isEmpty() && info)
            for (const TCampoDef& c : info->Colonne)
                campi << c.Nome;
        QStringList detail = filtra(CampiDaTesto(
            ReadStringRes(idRes, QStringLiteral("globale"), QStringLiteral("ViewListaDetail"), QString())));
        if (detail.isEmpty()) detail = campi;
        form.ListaNomeCampi = campi;
        form.ListaNomeCampiDetail = detail;
        // The fields must be set before this call, because the load runs inside its event loop.
        if (form.exec() != QDialog::Accepted) return false;
        key2 = form.Key2Result;
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("OpenElencoVariazioniImmobiliForm"));
        return false;
    }
}

void ElencoContinuazioniMaschera(TMaschera& maschera) {
    const bool terreni = maschera.CurrIdRes == PrgConf.ElencoVariazioniImmobili.IdResTerreni;
    // Finds the mask's field by name, ignoring case. A missing field gives an empty text, with
    // which LocateValue leaves the first row current.
    const auto valore = [&maschera](const QString& campo) {
        for (const auto& o : maschera.MaskObjList())
            if (o->NomeCampo().compare(campo, Qt::CaseInsensitive) == 0) return o->AsString().trimmed();
        return QString();
    };
    QString id = valore(terreni ? QStringLiteral("idterreno") : QStringLiteral("idfabbrica"));
    const QString continua = valore(QStringLiteral("idcontinua"));
    // A continuation isn't in the upper grid, so the search goes to the record it continues: on
    // record 11 with idcontinua 10, the list opens at 10.
    if (!continua.isEmpty()) id = continua;
    int key2 = 0;
    if (OpenElencoVariazioniImmobiliForm(maschera.CurrKey1, id, maschera.CurrNomeTabella, key2,
                                         maschera.CurrIdRes) &&
        key2 != 0 && key2 != maschera.CurrKey2) {
        // The mask is moved by writing key2 as its selection text and then loading that selection,
        // so the order matters. Choosing the record already shown loads nothing.
        maschera.SetTestoSelezione(QString::number(key2));
        maschera.CaricaSelezione();
    }
}
