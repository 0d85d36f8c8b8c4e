#include "imports/trasco/LibTrascoGestionaleForm.h"

#include "imports/trasco/LibTrascoForm.h"
#include "imports/trasco/LibTrascoTabelle.h"

#include "framework/LibMessaggi.h"
#include "framework/LibProcessi.h"
#include "framework/LibUiPort.h"
#include "framework/LibUtils.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTreeWidget>

namespace {

const QString NOME_OGGETTO = QStringLiteral("GestionaleForm");
// Where the outside accounting product keeps its server name and data folder.
const QString CHIAVE_CONFIGURAZIONE =
    QStringLiteral("\\Software\\Db Soft Informatica Srl\\DadEvu\\1.0\\Configurazione");
const QString CHIAVE_PERCORSI = QStringLiteral("\\Software\\Db Soft Informatica Srl\\DadEvu\\1.0\\Percorsi");

QAction* BottoneEdit(QLineEdit* edit, const QString& nome, const QString& testo,
                     QStyle::StandardPixmap icona) {
    QAction* a = edit->addAction(QApplication::style()->standardIcon(icona), QLineEdit::TrailingPosition);
    a->setObjectName(nome);
    a->setText(testo);
    a->setToolTip(testo);
    return a;
}

} // namespace

TGestionaleForm::TGestionaleForm(TTrascoForm& form) : QObject(&form), m_form(form), m_trasco(*this, form) {
    setObjectName(NOME_OGGETTO);
    connect(BottoneEdit(form.EditServerGestionale, QStringLiteral("ButtonModificaServerGestionale"),
                        QStringLiteral("Modifica nome server"), QStyle::SP_FileDialogDetailedView),
            &QAction::triggered, this, [this] { ModificaServer(); });
    connect(BottoneEdit(form.EditServerGestionale, QStringLiteral("ButtonServerPreimpostatoGestionale"),
                        QStringLiteral("Carica nome server preimpostato"), QStyle::SP_BrowserReload),
            &QAction::triggered, this, [this] { ServerPreimpostato(); });
    connect(BottoneEdit(form.EditArchiviGestionale, QStringLiteral("ButtonSelezionaPercorsoGestionale"),
                        QStringLiteral("Seleziona percorso dati"), QStyle::SP_DirOpenIcon),
            &QAction::triggered, this, [this] { SelezionaPercorso(); });
    connect(BottoneEdit(form.EditArchiviGestionale, QStringLiteral("ButtonPercorsoPreimpostatoGestionale"),
                        QStringLiteral("Carica percorso dati preimpostato"), QStyle::SP_BrowserReload),
            &QAction::triggered, this, [this] { PercorsoPreimpostato(); });
}

void TGestionaleForm::LeggiEdit() {
    m_trasco.NomeServer = m_form.EditServerGestionale->text().trimmed();
    m_trasco.PercorsoDati = m_form.EditArchiviGestionale->text().trimmed();
}

void TGestionaleForm::CaricaArchivi() {
    LeggiEdit();
    m_trasco.CaricaArchiviGestionale();
}

void TGestionaleForm::AvviaEsportazione() {
    LeggiEdit();
    m_trasco.AvviaEsportazione();
}

void TGestionaleForm::AvviaImportazione() {
    LeggiEdit();
    m_trasco.AvviaImportazione();
}

void TGestionaleForm::ModificaServer() {
    QString valore = m_form.EditServerGestionale->text();
    if (ViewInputMessaggio(QStringLiteral("Inserire nome server o indirizzo TCP/IP"), QString(), valore,
                           itEdit, {}, tmInformazione, {tbOk, tbAnnulla}, tbOk) == mrOk &&
        !valore.trimmed().isEmpty())
        m_form.EditServerGestionale->setText(valore.trimmed());
    m_form.TreeListTrascoGestionale->setFocus();
}

void TGestionaleForm::ServerPreimpostato() {
    QString server =
        ReadRegString(HKEY_CURRENT_USER, CHIAVE_CONFIGURAZIONE, QStringLiteral("NomeServer"), QString());
    if (server.compare(QStringLiteral("LocalServer"), Qt::CaseInsensitive) == 0)
        server = QStringLiteral("Localhost");
    m_form.EditServerGestionale->setText(server);
    m_form.TreeListTrascoGestionale->setFocus();
}

void TGestionaleForm::SelezionaPercorso() {
    const QString cartella = GetSelDirectory(m_form.EditArchiviGestionale->text(),
                                             QStringLiteral("Selezione percorso dati gestionale"));
    if (!cartella.isEmpty()) m_form.EditArchiviGestionale->setText(cartella);
    m_form.TreeListTrascoGestionale->setFocus();
    CaricaArchivi();
}

void TGestionaleForm::PercorsoPreimpostato() {
    const QString dati = ReadRegString(HKEY_CURRENT_USER, CHIAVE_PERCORSI, QStringLiteral("Dati"), QString());
    m_form.EditArchiviGestionale->setText(ConSeparatore(dati, u'/'));
    m_form.TreeListTrascoGestionale->setFocus();
    CaricaArchivi();
}

void TGestionaleForm::MostraEtichetta(const QString& testo) {
    m_form.LabelInfoPortingGestionale->setText(testo);
}

void TGestionaleForm::PercorsoDatiCambiato(const QString& percorso) {
    m_form.EditArchiviGestionale->setText(percorso);
}

void TGestionaleForm::ListaCaricata(const std::vector<TAziendaGestionale>& aziende) {
    QTreeWidget* lista = m_form.TreeListTrascoGestionale;
    lista->setUpdatesEnabled(false);
    lista->clear();
    QList<QTreeWidgetItem*> righe;
    righe.reserve(static_cast<qsizetype>(aziende.size()));
    for (const TAziendaGestionale& a : aziende) {
        auto* item = new QTreeWidgetItem({QString(), a.Codice, a.Azienda, a.Modulo, a.Archivio, a.Elaborate});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, a.Selezione ? Qt::Checked : Qt::Unchecked);
        righe << item;
    }
    lista->addTopLevelItems(righe);
    lista->setUpdatesEnabled(true);
    lista->setFocus();
}

void TGestionaleForm::RigaAggiornata(int riga, const TAziendaGestionale& azienda) {
    if (QTreeWidgetItem* item = m_form.TreeListTrascoGestionale->topLevelItem(riga))
        item->setText(5, azienda.Elaborate);
}

void TGestionaleForm::FocalizzaRiga(int riga) {
    if (QTreeWidgetItem* item = m_form.TreeListTrascoGestionale->topLevelItem(riga)) {
        m_form.TreeListTrascoGestionale->setCurrentItem(item);
        m_form.TreeListTrascoGestionale->scrollToItem(item);
    }
}

void TGestionaleForm::LeggiSelezione(std::vector<TAziendaGestionale>& aziende) {
    QTreeWidget* lista = m_form.TreeListTrascoGestionale;
    for (int i = 0; i < lista->topLevelItemCount() && i < static_cast<int>(aziende.size()); ++i)
        aziende[static_cast<size_t>(i)].Selezione = lista->topLevelItem(i)->checkState(0) == Qt::Checked;
}

void TGestionaleForm::AbilitaSelezione(bool abilita) {
    m_form.TreeListTrascoGestionale->setSelectionMode(abilita ? QAbstractItemView::SingleSelection
                                                              : QAbstractItemView::NoSelection);
    for (const char* nome : {"ButtonCaricaArchiviGestionale", "ButtonSelTutti", "ButtonDeselTutti"})
        if (auto* w = m_form.findChild<QWidget*>(QLatin1String(nome))) w->setEnabled(abilita);
    m_form.EditServerGestionale->setEnabled(abilita);
    m_form.EditArchiviGestionale->setEnabled(abilita);
}

void TGestionaleForm::ApriFile(const QString& nomeFile) {
    // The porting window's own opener, which its tests replace.
    if (ImpostazioniPorting().ApriFile)
        ImpostazioniPorting().ApriFile(nomeFile);
    else
        ::ApriFile(nomeFile);
}

TGestionaleForm& GestionaleForm(TTrascoForm& form) {
    if (auto* g = dynamic_cast<TGestionaleForm*>(
            form.findChild<QObject*>(NOME_OGGETTO, Qt::FindDirectChildrenOnly)))
        return *g;
    return *new TGestionaleForm(form);
}
