#pragma once
// The form templates the project draws itself: one A4 page (or more) with the
// page's title, a label beside every box and a fillable text field in each box,
// named as the position file names the box. They are drawings of the official
// pages' structure, not copies; the conformity footer is drawn only on request.

#include <QByteArray>
#include <QRect>
#include <QString>

#include <vector>

struct TCasellaModello {
    int Pagina = 1;    // page of the template, from 1
    QRect Box;         // points from the top-left corner of an A4 page
    QString Nome;      // form-field and position name
    QString Etichetta; // label drawn to the left of the box
};

// The PDF bytes of the template; the same input always gives the same bytes.
// piede: a footer line drawn at the bottom of every page (empty: none).
QByteArray DisegnaModelloPdf(const QString& titolo, const std::vector<TCasellaModello>& caselle,
                             const QString& piede = QString());
