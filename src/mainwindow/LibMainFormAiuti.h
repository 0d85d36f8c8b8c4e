#pragma once
// Small helpers that the main window's source files share. It includes none
// of them, so that they all read it from below.

#include <QLabel>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace AiutiMainForm {

// A database value as text: a null value is an empty text.
inline QString Testo(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

// Shows or hides a widget. One that is not hidden shows with its window:
// shown explicitly before the window is on screen, it would be polished and
// laid out now, and again when the window shows.
inline void ImpostaVisibile(QWidget* w, bool visibile) {
    if (visibile && !w->isHidden()) return;
    w->setVisible(visibile);
}

// A label found by its object name.
inline QLabel* Etichetta(const QString& nome, const QString& testo, QWidget* parent) {
    auto* l = new QLabel(testo, parent);
    l->setObjectName(nome);
    return l;
}

} // namespace AiutiMainForm
