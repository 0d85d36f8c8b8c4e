/*
 * Turns a taxpayer's rows of the F24 archive into ready-to-show records and presents them, either
 * as lines of text or in a modal window with a read-only grid. RigheF24Contribuente does the
 * reading and settles the tax code and origin of each row, so the text lines and the grid show the
 * same data without querying again. ApriElencoF24 first settles whose rows to show and checks that
 * the archive answers, because the window's constructor reads the rows itself and may throw.
 */
#include "vat/f24/ElencoF24.h"

#include "database/LibDBIstruzioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "vat/f24/ArchivioF24.h"
#include "vat/f24/LibF24.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The source this program writes its rows under.
const QString PROVENIENZA_DICHIARAZIONE_IVA = QStringLiteral("5");

// The stored source is trimmed first, so "5 " still counts as the VAT declaration. A source with
// no wording of its own is shown by its code: "3" gives "Provenienza 3". The year comes from
// AnnoDichiarazione, not from the row.
QString Origine(const QString& provenienza) {
    const QString p = provenienza.trimmed();
    if (p == PROVENIENZA_DICHIARAZIONE_IVA) return QStringLiteral("Dichiarazione IVA ") + AnnoDichiarazione;
    if (p.isEmpty()) return QStringLiteral("Inserito nell'archivio F24");
    return QStringLiteral("Provenienza ") + p;
}

} // namespace

// A code on the row wins over the kind of tax: kind 1 with " 6013 " gives "6013", kind 1 with a
// blank code gives "6099". A kind not listed here, without a code, gives an empty string.
QString CodiceTributoDebitoF24(int tipoImposta, const QString& codiceTributo) {
    if (!codiceTributo.trimmed().isEmpty()) return codiceTributo.trimmed();
    switch (tipoImposta) {
    case 1:
        return QStringLiteral("6099");
    case 10:
        return QStringLiteral("6013");
    case 11:
        return QStringLiteral("6035");
    case 20:
        return QStringLiteral("7085");
    default:
        return QString();
    }
}

// A table without a name in the definitions is skipped, so the list may hold only one of the two
// kinds. Database errors pass through to the caller.
std::vector<TRigaF24> RigheF24Contribuente(const QString& chiave, const QString& provenienza) {
    std::vector<TRigaF24> righe;
    const QString debiti = NomeTabellaF24(ID_F24_DEBITI);
    const QString crediti = NomeTabellaF24(ID_F24_CREDITI);
    // The condition and its value are added under the same test, so the number of placeholders
    // matches the bound values in both queries below.
    const QString filtro = provenienza.isEmpty() ? QString() : QStringLiteral(" and provenienz = ?");
    QVariantList valori{chiave};
    if (!provenienza.isEmpty()) valori << provenienza;
    if (!debiti.isEmpty())
        for (const QVariantList& r : SelezionaRighe(
                 QStringLiteral("select tipoimpost, cod_trib_, periodo, impostadeb, provenienz from ") +
                     debiti + QStringLiteral(" where key1 = ?") + filtro + QStringLiteral(" order by key2"),
                 valori))
            righe.push_back(
                {QStringLiteral("Debito"), CodiceTributoDebitoF24(r.value(0).toInt(), r.value(1).toString()),
                 r.value(2).toString().trimmed(), r.value(3).toDouble(), Origine(r.value(4).toString())});
    // A credit has no fallback by kind of tax: its code is shown as stored, and a blank one stays
    // blank.
    if (!crediti.isEmpty())
        for (const QVariantList& r :
             SelezionaRighe(QStringLiteral("select c_t_, anno, importo, provenienz from ") + crediti +
                                QStringLiteral(" where key1 = ?") + filtro + QStringLiteral(" order by key2"),
                            valori))
            righe.push_back({QStringLiteral("Credito"), r.value(0).toString().trimmed(),
                             r.value(1).toString().trimmed(), r.value(2).toDouble(),
                             Origine(r.value(3).toString())});
    return righe;
}

QString ImportoF24(double importo) {
    return QLocale(QLocale::Italian, QLocale::Italy).toString(importo, 'f', 2);
}

// The four texts go into one arg call, which replaces them in a single pass: a percent sign inside
// a value is not taken for a placeholder. No rows give an empty list.
QStringList DescriviRigheF24(const std::vector<TRigaF24>& righe) {
    QStringList testo;
    for (const TRigaF24& r : righe)
        testo << QStringLiteral("Codice tributo %1, periodo %2: %3 di %4 euro")
                     .arg(r.CodiceTributo, r.Periodo, r.Tipo.toLower(), ImportoF24(r.Importo));
    return testo;
}

// Every widget is created with the dialog as parent, so if reading the rows throws halfway, the
// base class still deletes those already made.
TElencoF24Form::TElencoF24Form(const QString& chiave, const QString& nome, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ElencoF24Form"));
    setWindowTitle(QStringLiteral("Elenco F24"));
    auto* l = new QVBoxLayout(this);
    auto* intestazione =
        new QLabel(QStringLiteral("Debiti e crediti nell'archivio F24 di ") +
                       (nome.isEmpty() ? chiave : nome + QStringLiteral(" (") + chiave + u')'),
                   this);
    intestazione->setObjectName(QStringLiteral("LabelContribuente"));
    intestazione->setWordWrap(true);
    l->addWidget(intestazione);
    // Read without a source filter, so rows typed by the user appear too, and before the grid is
    // made, whose row count depends on them.
    const std::vector<TRigaF24> righe = RigheF24Contribuente(chiave);
    Griglia = new QTableWidget(int(righe.size()), 5, this);
    Griglia->setObjectName(QStringLiteral("GrigliaF24"));
    Griglia->setHorizontalHeaderLabels({QStringLiteral("Tipo"), QStringLiteral("Codice tributo"),
                                        QStringLiteral("Periodo"), QStringLiteral("Importo"),
                                        QStringLiteral("Origine")});
    Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
    Griglia->verticalHeader()->hide();
    for (int i = 0; i < int(righe.size()); ++i) {
        const TRigaF24& r = righe[size_t(i)];
        // The order must match the header labels above; the amount sits at index 3, the column the
        // alignment test looks for.
        const QStringList celle{r.Tipo, r.CodiceTributo, r.Periodo, ImportoF24(r.Importo), r.Origine};
        for (int c = 0; c < celle.size(); ++c) {
            auto* item = new QTableWidgetItem(celle[c]);
            if (c == 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Griglia->setItem(i, c, item);
        }
    }
    // Widths are fitted to the contents, so this has to come after the cells are filled.
    Griglia->resizeColumnsToContents();
    Griglia->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(Griglia, 1);
    // The note goes below the empty grid, not in its place.
    if (righe.empty()) {
        auto* vuoto =
            new QLabel(QStringLiteral("Nessun debito o credito nell'archivio F24: il salvataggio del "
                                      "quadro VX vi passa il saldo, gli acconti e il credito IVA."),
                       this);
        vuoto->setObjectName(QStringLiteral("LabelVuoto"));
        vuoto->setWordWrap(true);
        l->addWidget(vuoto);
    }
    auto* bottoni = new QDialogButtonBox(this);
    QPushButton* chiudi = bottoni->addButton(QStringLiteral("Chiudi"), QDialogButtonBox::RejectRole);
    chiudi->setObjectName(QStringLiteral("ButtonChiudi"));
    connect(bottoni, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(bottoni);
    resize(720, 360);
}

void ApriElencoF24() {
    // Outside the compile tab no taxpayer is current: the list is the one of
    // the taxpayer chosen last, whose code the taxpayer box keeps.
    const bool corrente = !PrgConf.CurrDich.CodFiscReale.trimmed().isEmpty();
    const QString chiave = corrente ? PrgConf.CurrDich.CodFiscReale.trimmed()
                                    : PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF.trimmed();
    // Also reached when no taxpayer was ever remembered, since the fallback code may be blank as
    // well.
    if (chiave.isEmpty()) {
        ViewMessaggio(
            {QStringLiteral("Scegliere prima il dichiarante in Compilazione: l'elenco F24 è quello del "
                            "dichiarante corrente.")},
            PrgConf.AppInfo.Titolo, tmInformazione);
        return;
    }
    const QString motivo = MotivoArchivioF24NonDisponibile();
    if (!motivo.isEmpty()) {
        ViewMessaggio({QStringLiteral("L'elenco F24 non si può mostrare: ") + motivo + u'.'},
                      PrgConf.AppInfo.Titolo, tmAttenzione);
        return;
    }
    // The constructor queries the archive, so building the window belongs inside the try as much
    // as running it.
    try {
        // Only the current taxpayer's name is at hand; for the remembered one the heading shows
        // the key alone. The outer trim drops the joining space when one of the two names is
        // empty.
        const QString nome =
            corrente ? (PrgConf.CurrDich.Cognome.trimmed() + u' ' + PrgConf.CurrDich.Nome.trimmed()).trimmed()
                     : QString();
        TElencoF24Form f(chiave, nome, QApplication::activeWindow());
        f.exec();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApriElencoF24"), chiave);
    }
}
