#include "admin/LibAdminUi.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

QList<QPushButton*> AggiungiBottoni(QWidget* finestra, QBoxLayout* riga,
                                    const std::vector<std::pair<QString, QString>>& bottoni) {
    QList<QPushButton*> creati;
    for (const auto& [nome, testo] : bottoni) {
        auto* b = new QPushButton(testo, finestra);
        b->setObjectName(nome);
        b->setAutoDefault(false);
        riga->addWidget(b);
        creati << b;
    }
    return creati;
}

void CentraSulloSchermo(QWidget* finestra) {
    if (const QScreen* schermo = finestra->screen())
        finestra->move(schermo->availableGeometry().center() - finestra->rect().center());
}
