// The main window's taxpayer drop-down: its rows, read from the selection
// table with the registry's names, their filter as the user types, and the
// conversions between a taxpayer's name and its code through them.

#include "mainwindow/LibMainForm.h"

#include "mainwindow/LibMainFormAiuti.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>

namespace {

using AiutiMainForm::Testo;

// The rows of the drop-down are held in m_lookup, and everything else refers to them by position:
// the index by key, the index by name and m_righeTendina, the rows that pass the filter. A reload
// therefore has to renew them all, and ends by filtering with an empty text. Filtering only stores
// positions; the widgets are built from them while the list is open, or when it opens. The
// conversions between names and codes use the same indexes, so they know only the rows of the last
// load.
constexpr int RIGHE_TENDINA = 20;

// "Partita_iva" -> "Partita iva": first letter upper case, the rest lower case.
QString CaptionColonna(const QString& caption) {
    QString c = caption.toLower().replace(u'_', u' ');
    // The test is needed because an empty caption has no first character to change.
    if (!c.isEmpty()) c[0] = c[0].toUpper();
    return c;
}

} // namespace

// Reads the rows, rebuilds the indexes, then sets up the columns, the filter and the label, in
// that order, since the last two work on what was loaded. When it returns early, because the box
// is read-only, the list is disabled or a table is not there, the rows of the previous load stay
// in use.
void TMainForm::AggiornaLookupAnagraficaDichiarante() {
    const TPrgConfSelDich& d = PrgConf.SelDich;
    if (EditDichiarante->isReadOnly() || d.DisabilitaListaCampi) return;
    const QString selezione = GetNomeTabellaRes(d.IdRes, 0);
    const QString registro = GetNomeTabellaRes(0, 0);
    if (selezione.isEmpty() || registro.isEmpty() || !EsisteUniDB()) return;

    QStringList campi;
    for (const QString& c : d.View.ListaNomeCampi.split(u','))
        if (!c.trimmed().isEmpty()) campi << c.trimmed().toLower();
    // campi are the columns shown, lettura the columns read. A missing key1 is added at the end,
    // so that position i means the same field in both: "a,b" is read as "a,b,key1", with the key
    // at position 2.
    QStringList lettura = campi;
    if (!lettura.contains(QStringLiteral("key1"))) lettura << QStringLiteral("key1");
    // Looked up before the loop below puts "frd." in front of the names, after which "key1" would
    // not be found.
    const int colonnaKey1 = int(lettura.indexOf(QStringLiteral("key1")));
    for (QString& c : lettura)
        c = QStringLiteral("frd.") + c;
    QString sql = QStringLiteral("select ") + lettura.join(u',') + QStringLiteral(" from ") + selezione +
                  QStringLiteral(" frd");
    QVariantList valori;
    const QString gruppo = EditGruppo->text().trimmed();
    if (PrgConf.SelGruppo.Visibile && !gruppo.isEmpty() && !PrgConf.SelGruppo.NomeCampoLinkFRD.isEmpty()) {
        // The rows of the group and the rows of no group; the group is a bound value.
        const QString col = QStringLiteral("frd.") + PrgConf.SelGruppo.NomeCampoLinkFRD;
        sql += QStringLiteral(" where (") + col + QStringLiteral(" = ? or ") + col +
               QStringLiteral(" = '' or ") + col + QStringLiteral(" is null)");
        valori << gruppo;
    }
    if (d.View.ListaNomeCampi.contains(u','))
        sql += QStringLiteral(" order by frd.") + campi.value(0) + QStringLiteral(" asc");

    // The three go together, since the indexes hold positions in m_lookup. They are emptied before
    // the read, so a query that fails leaves an empty list and not the rows of another group.
    m_lookup.clear();
    m_indiceKey1.clear();
    m_indiceDenom.clear();
    try {
        // The registry's names, joined on the taxpayer's code without its
        // suffix, so that every return of a taxpayer shows the taxpayer's name.
        // Both reads go to a server in one message.
        const auto lette = UniDB->SelezionaInsieme(
            {{QStringLiteral("select key1, cogn_rag_s, nome from ") + registro, {}}, {sql, valori}});
        // The outer trim removes the space left when there is no first name: "ALFA" and "" give
        // "ALFA", not "ALFA ".
        QHash<QString, QString> nomi;
        for (const QVariantList& r : lette.at(0))
            nomi.insert(Testo(r.value(0)).toUpper(),
                        (Testo(r.value(1)).trimmed() + u' ' + Testo(r.value(2)).trimmed()).trimmed());
        const QList<QVariantList>& righe = lette.at(1);
        m_lookup.reserve(size_t(righe.size()));
        for (const QVariantList& r : righe) {
            TRigaLookup riga;
            riga.Key1 = Testo(r.value(colonnaKey1)).trimmed();
            // A code without a card gives an empty name. The row stays in the list, but only an
            // empty filter shows it.
            riga.Denominazione = nomi.value(GetCodFiscDaKey1(riga.Key1).toUpper());
            for (int i = 0; i < campi.size(); ++i)
                riga.Valori << Testo(r.value(i)).trimmed();
            // The size before the push is the position the row is about to take: 0 for the first.
            const int n = int(m_lookup.size());
            // A key read twice leaves the later row in this index, whereas the name index below
            // collects every row of a name, in the order read.
            m_indiceKey1.insert(riga.Key1.toUpper(), n);
            if (!riga.Denominazione.isEmpty()) m_indiceDenom[riga.Denominazione.toUpper()].push_back(n);
            m_lookup.push_back(std::move(riga));
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AggiornaLookupAnagraficaDichiarante;"),
                              {QStringLiteral("SQL: ") + sql});
    }

    // The name is column 0 and is not among campi, so field i of the view stands in column i + 1.
    // Captions and widths are filled in step for the same reason.
    QStringList captions{CaptionColonna(QStringLiteral("Cognome / Denominazione"))};
    std::vector<int> larghezze{300};
    for (const QString& c : campi) {
        if (c == QStringLiteral("key1")) {
            captions << CaptionColonna(QStringLiteral("Codice"));
            larghezze.push_back(200);
        } else {
            const QString descrizione =
                d.IdRes != -1 ? ReadStringRes(d.IdRes, c, QStringLiteral("Descrizione"), c) : c;
            captions << CaptionColonna(descrizione);
            larghezze.push_back(100);
        }
    }
    GridLookupAnagDich->setColumnCount(int(captions.size()));
    GridLookupAnagDich->setHeaderLabels(captions);
    GridLookupAnagDich->header()->setDefaultAlignment(Qt::AlignCenter);
    for (size_t i = 0; i < larghezze.size(); ++i)
        GridLookupAnagDich->setColumnWidth(int(i), larghezze[i]);
    // Replaces the positions left from the previous load, which no longer match m_lookup.
    FiltraTendina(QString());
    AggiornaLabelDichiarante();
}

void TMainForm::RiempiTendina(const std::vector<int>& righe) {
    // Stored even when the list is closed: ApriTendina draws from here.
    m_righeTendina = righe;
    // The list is built only while it is shown: typing in the box with the
    // drop-down closed costs one pass over the names, no widgets.
    if (IsTendinaAperta()) MostraRigheTendina();
}

void TMainForm::MostraRigheTendina() {
    GridLookupAnagDich->clear();
    QList<QTreeWidgetItem*> voci;
    voci.reserve(qsizetype(m_righeTendina.size()));
    for (int n : m_righeTendina) {
        // The position is used without a range check, so m_righeTendina must come from the present
        // m_lookup.
        const TRigaLookup& r = m_lookup[size_t(n)];
        auto* voce = new QTreeWidgetItem(QStringList{r.Denominazione} + r.Valori);
        // The key travels with the item because key1 need not be among the columns shown.
        voce->setData(0, Qt::UserRole, r.Key1);
        voci << voce;
    }
    GridLookupAnagDich->addTopLevelItems(voci);
    GridLookupAnagDich->setCurrentItem(nullptr);
    // At most twenty rows show at once; more scroll.
    const int righeVisibili = std::clamp(int(m_righeTendina.size()), 1, RIGHE_TENDINA);
    const int altezzaRiga = GridLookupAnagDich->fontMetrics().height() + 6;
    // With a header of 24, rows of 22 and three matches the height is 24 + 66 + 6 = 96; twenty
    // rows would give 470 and are cut to 300. No match still leaves room for one row.
    GridLookupAnagDich->setFixedHeight(
        std::min(300, GridLookupAnagDich->header()->sizeHint().height() + righeVisibili * altezzaRiga + 6));
}

// An exact filter takes the rows whose whole name is the text; otherwise any name containing it
// matches, in any case, and an empty text matches all rows. Positions are collected in ascending
// order, which keeps the order of the query.
void TMainForm::FiltraTendina(const QString& testo, bool esatto) {
    std::vector<int> righe;
    if (esatto) {
        righe = RigheDenominazione(testo);
    } else {
        for (size_t i = 0; i < m_lookup.size(); ++i)
            if (testo.isEmpty() || m_lookup[i].Denominazione.contains(testo, Qt::CaseInsensitive))
                righe.push_back(int(i));
    }
    RiempiTendina(righe);
}

// Trims and raises the text to upper case as the index was built; an unknown name gives an empty
// vector.
std::vector<int> TMainForm::RigheDenominazione(const QString& denom) const {
    return m_indiceDenom.value(denom.trimmed().toUpper());
}

bool TMainForm::IsTendinaAperta() const {
    return GridLookupAnagDich->isVisible();
}

void TMainForm::ApriTendina() {
    const QPoint sotto = EditDichiarante->mapTo(this, EditDichiarante->rect().bottomLeft());
    GridLookupAnagDich->move(sotto + QPoint(0, 1));
    // In a window 1200 wide with the box at 500 the list gets 1200 - 500 - 4 = 696. It never goes
    // below 200 or above 900.
    GridLookupAnagDich->setFixedWidth(std::max(200, std::min(900, width() - sotto.x() - 4)));
    GridLookupAnagDich->show();
    GridLookupAnagDich->raise();
    // Called directly, because a filter applied while the list was closed stored its rows without
    // building any items.
    MostraRigheTendina();
}

void TMainForm::ChiudiTendina(bool conInvio) {
    // A list already closed posts no second Return.
    if (!IsTendinaAperta()) return;
    GridLookupAnagDich->hide();
    if (conInvio && !EditDichiarante->text().isEmpty()) PostaInvioDichiarante();
}

void TMainForm::PostaInvioDichiarante() {
    // The event must be created with new: the queue takes ownership and deletes it after delivery.
    QCoreApplication::postEvent(EditDichiarante,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
}

// ---------------------------------------------------------------------------
// Names and codes

QString TMainForm::ConvDenomToCodFisc(const QString& denom) {
    if (denom.isEmpty()) return QString();
    // The check is made without the suffix but the text is returned whole, so "CF_2" remains
    // "CF_2".
    if (ControllaCodiceFiscale(GetCodFiscDaKey1(denom), QString(), QString(), true)) return denom;
    const std::vector<int> righe = RigheDenominazione(denom);
    // When several rows share the name, the first one read decides the code.
    return righe.empty() ? QString() : m_lookup[size_t(righe.front())].Key1;
}

QString TMainForm::ConvCodFiscToDenom(const QString& codFisc) {
    if (codFisc.isEmpty()) return QString();
    if (ControllaCodiceFiscale(GetCodFiscDaKey1(codFisc), QString(), QString(), true)) {
        const auto it = m_indiceKey1.constFind(codFisc.toUpper());
        return it == m_indiceKey1.cend() ? QString() : m_lookup[size_t(*it)].Denominazione;
    }
    // Text that fails the check as a code comes back only if, taken as a name, it leads to a key
    // equal to itself; an ordinary name gives an empty string.
    return ConvDenomToCodFisc(codFisc).compare(codFisc, Qt::CaseInsensitive) == 0 ? codFisc : QString();
}

// Needs the indexes of a finished load; a code they do not hold blanks the label.
void TMainForm::AggiornaLabelDichiarante() {
    LabelDichiarante->setText(ConvCodFiscToDenom(GetCodFiscDaKey1(EditDichiarante->text())));
}
