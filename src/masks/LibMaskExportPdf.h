#pragma once
// The print of a mask: a layout control (the sections of a mask) drawn into
// a PDF, shrunk to the page width and cut between its controls, with a page
// header and footer ("1 di N" and the print date when not given).

#include <QString>

class QWidget;

struct TExportPDFOptions {
    QWidget* Component = nullptr;
    QString NomeFilePDF;
    bool ApriPDFDopoEsportazione = false;
    QString Author;
    QString Creator;
    QString Title;
    QString Subject;
    QString Keywords;
    QString TextReportTitle;       // above the report, on the first page
    QString TextReportFooterTitle; // below the report, on the last page
    QString TextHeaderCenter;
    QString TextHeaderLeft;
    QString TextHeaderRight; // empty: "<page> di <pages>"
    QString TextFooterCenter;
    QString TextFooterLeft;
    QString TextFooterRight; // empty: the date and time printed
    bool Transparents = false;
};

// Writes the PDF; nothing without a component. False (reported under
// "ExportComponentToPDF") when the file could not be written.
bool ExportComponentToPDF(const TExportPDFOptions& opzioni);

// The mask's print command: the sections into a new PDF in the documents
// folder of the prints (the temporary folder when none is set) named by a
// random eight-digit number, titled "Quadro: " + caption
// (+ " (Elemento " + elemento + ")" when elemento is given), with the
// program's title at the bottom left and the mask's header at the top left,
// then shown (MostraDocumento: where no program opens it, the user is told
// where it is). The file written; empty when nothing was written.
QString StampaQuadro(QWidget* sezioni, const QString& caption, const QString& elemento, const QString& header,
                     bool apri = true);
