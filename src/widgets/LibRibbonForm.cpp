/*
 * Keeps a window's commands in a map by id: a click on a ribbon button reaches Comando through the
 * ribbon's callback, which runs the action AggiungiComando stored for that id.
 */
#include "widgets/LibRibbonForm.h"

#include "framework/LibRibbon.h"

#include <QToolButton>
#include <QVBoxLayout>

TRibbonForm::TRibbonForm(QWidget* parent) : QDialog(parent) {
    m_colonna = new QVBoxLayout(this);
    Ribbon = new TRibbon(this);
    Ribbon->SetComando([this](int id, int) { Comando(id); });
    m_colonna->addWidget(Ribbon);
}

bool TRibbonForm::Comando(int id) {
    const auto it = m_comandi.find(id);
    if (it == m_comandi.end()) return false;
    // A copy: the command may register others while it runs.
    const std::function<void()> azione = it->second;
    azione();
    return true;
}

TBarItem* TRibbonForm::AggiungiComando(TRibbonGroup* gruppo, const QString& caption, int id,
                                       const QString& nomeOggetto, std::function<void()> azione, bool grande,
                                       const QString& hint) {
    TBarItem* item = Ribbon->AddBarButton(gruppo, caption, id, grande, hint);
    item->Bottone->setObjectName(nomeOggetto);
    // A second registration under the same id replaces the first action, so ids must differ within
    // one window.
    m_comandi[id] = std::move(azione);
    return item;
}
