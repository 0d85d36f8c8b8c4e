/*
 * Shows the fields of a mask in a table with the details of the selected one below, and outlines
 * that field in red on the page. LoadInfo fills the table; a change of the current row leads to
 * ViewExtraInfo, which moves the outline through EvidenziaCampo and then writes the details.
 * CurrIdMask and OldBorderColor belong together: they tell RipristinaBordo which field to put back
 * and to what. A double click leaves its IdMask in ExitIdMask for OpenInfoMaskForm to return.
 */
#include "masks/LibInfoMaskForm.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskInfoCampo.h"
#include "masks/LibMaskLayout.h"
#include "masks/LibMaskObjList.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The field with that IdMask that has a control on the page; null for none.
TMaskObj* CampoConControllo(const TMaschera& maschera, int idMask) {
    if (idMask == -1) return nullptr;
    // The first field with the id decides: when its view is no widget the answer is null and the
    // search does not go on.
    for (const auto& c : maschera.MaskObjList())
        if (c->IdMask() == idMask) return dynamic_cast<QWidget*>(c->Vista()) ? c.get() : nullptr;
    return nullptr;
}

} // namespace

TInfoMaskForm::TInfoMaskForm(TMaschera& maschera, QWidget* parent) : QDialog(parent), m_maschera(maschera) {
    setObjectName(QStringLiteral("InfoMaskForm"));
    setWindowTitle(QStringLiteral("Informazioni MaskForm"));
    m_labelIdRes = new QLabel(this);
    m_labelIdRes->setObjectName(QStringLiteral("LabelIdRes"));
    m_labelNomeFileRes = new QLabel(this);
    m_labelNomeFileRes->setObjectName(QStringLiteral("LabelNomeFileRes"));
    m_labelNomeTabella = new QLabel(this);
    m_labelNomeTabella->setObjectName(QStringLiteral("LabelNomeTabella"));
    auto* splitter = new QSplitter(Qt::Vertical, this);
    m_treeListInfo = new QTreeWidget(splitter);
    m_treeListInfo->setObjectName(QStringLiteral("TreeListInfo"));
    m_treeListInfo->setRootIsDecorated(false);
    // The IdMask must stay in column 1: the double click and ViewExtraInfo read it back from the
    // text of that column.
    m_treeListInfo->setHeaderLabels({QStringLiteral("Posizione"), QStringLiteral("IdMask"),
                                     QStringLiteral("Tipo"), QStringLiteral("Lunghezza"),
                                     QStringLiteral("Nome"), QStringLiteral("Descrizione tipo input"),
                                     QStringLiteral("Tipo campo SQL"), QStringLiteral("Stato")});
    m_memoInfo = new QPlainTextEdit(splitter);
    m_memoInfo->setObjectName(QStringLiteral("MemoInfo"));
    m_memoInfo->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labelIdRes);
    layout->addWidget(m_labelNomeFileRes);
    layout->addWidget(m_labelNomeTabella);
    layout->addWidget(splitter, 1);
    resize(900, 560);
    connect(m_treeListInfo, &QTreeWidget::currentItemChanged, this, [this] { ViewExtraInfo(); });
    connect(m_treeListInfo, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        bool ok = false;
        const int id = item ? item->text(1).toInt(&ok) : -1;
        ExitIdMask = ok ? id : -1;
        accept();
    });
}

void TInfoMaskForm::LoadInfo() {
    try {
        m_labelIdRes->setText(QStringLiteral("IdRes: ") + QString::number(m_maschera.CurrIdRes));
        m_labelNomeFileRes->setText(QStringLiteral("Nome file res: ") +
                                    GetNomeFileRes(m_maschera.CurrIdRes, 0));
        m_labelNomeTabella->setText(QStringLiteral("Nome tabella: ") + m_maschera.CurrNomeTabella);
        // Switched on again in the handler below too, or a failure halfway would leave the table
        // without repainting.
        m_treeListInfo->setUpdatesEnabled(false);
        m_treeListInfo->clear();
        QTreeWidgetItem* fuoco = nullptr;
        for (const auto& c : m_maschera.MaskObjList()) {
            const TResInfoData& d = c->ResInfoData();
            auto* item =
                new QTreeWidgetItem(m_treeListInfo, {QString::number(d.Posizione), QString::number(d.IdMask),
                                                     QString(d.TipoCampo), QString::number(d.LenCampo),
                                                     d.NomeCampo, EtichettaTipoInput(c->TipoInput),
                                                     TipoCampoSQL(d.TipoCampo), StatoCampoInfo(*c)});
            if (c.get() == m_maschera.CurrMaskObj) fuoco = item;
        }
        m_treeListInfo->setUpdatesEnabled(true);
        m_treeListInfo->setFocus();
        // Without a current field the first row is taken; a mask without fields has none.
        // Selecting the row is what fills the memo and draws the outline, through
        // currentItemChanged.
        if (!fuoco) fuoco = m_treeListInfo->topLevelItem(0);
        if (fuoco) m_treeListInfo->setCurrentItem(fuoco);
    } catch (...) {
        m_treeListInfo->setUpdatesEnabled(true);
        SegnalaEccezione(QStringLiteral("LoadInfo"));
    }
}

void TInfoMaskForm::RipristinaBordo() {
    // With CurrIdMask at -1 no field is found and only the saved colour is dropped. A caller must
    // then change CurrIdMask, since a second call for the same field would set the emptied colour
    // on it.
    if (TMaskObj* campo = CampoConControllo(m_maschera, CurrIdMask))
        campo->SetColoreBordoImposto(OldBorderColor);
    OldBorderColor = QColor();
}

void TInfoMaskForm::EvidenziaCampo(int idMask) {
    // The old outline has to go before CurrIdMask changes and before the new border is saved;
    // otherwise selecting the same field again would save the red as its own border.
    RipristinaBordo();
    CurrIdMask = idMask;
    TMaskObj* campo = CampoConControllo(m_maschera, idMask);
    if (!campo) return;
    OldBorderColor = campo->ColoreBordoImposto();
    // Red, so that the field can be found on the page behind the window.
    campo->SetColoreBordoImposto(QColor(255, 0, 0));
}

// accept and reject both end here, so the outline is removed whether the window is closed by a
// double click or cancelled.
void TInfoMaskForm::done(int risultato) {
    RipristinaBordo();
    CurrIdMask = -1;
    QDialog::done(risultato);
}

void TInfoMaskForm::ViewExtraInfo() {
    try {
        m_memoInfo->clear();
        QTreeWidgetItem* item = m_treeListInfo->currentItem();
        bool ok = false;
        const int idMask = item ? item->text(1).toInt(&ok) : -1;
        // Called without a valid row too: -1 takes the outline off and sets no new one.
        EvidenziaCampo(ok ? idMask : -1);
        // Unlike the outline, the details do not need a control on the page, so fields without one
        // are found as well.
        TMaskObj* campo = nullptr;
        for (const auto& c : m_maschera.MaskObjList())
            if (ok && c->IdMask() == CurrIdMask) campo = c.get();
        if (!campo) return;
        const TResInfoData& d = campo->ResInfoData();
        QString filePdf;
        int paginaPdf = 0;
        // The PDF page is that of the mask page whose number is the field's Sezione and which
        // names a file; otherwise the name stays empty and the page 0.
        if (const TModelloMaschera* modello = m_maschera.Modello())
            for (const TPaginaMaschera& p : modello->Pagine)
                if (p.Numero == campo->Sezione && !p.Info.NomeFilePDF.isEmpty()) {
                    filePdf = p.Info.NomeFilePDF;
                    paginaPdf = p.Info.PaginaPDF;
                }
        QStringList righe{QStringLiteral("Link anagr. unica: ") +
                              (campo->LinkAnagrUnica ? QStringLiteral("True") : QStringLiteral("False")),
                          QString()};
        if (campo->LinkAnagrUnica) {
            QStringList ids;
            for (int id : campo->IdMaskDestAU)
                ids << QString::number(id);
            righe << QStringLiteral("Nome campi anagr. unica:")
                  << campo->NomeCampiAU.join(QStringLiteral(", ")) << QString()
                  << QStringLiteral("IdMaskDest: ") << ids.join(QStringLiteral(", ")) << QString();
        }
        righe << QStringLiteral("Descrizione: ") + d.Descrizione << QString()
              << QStringLiteral("MaxViewChar: ") + QString::number(d.MaxViewChar) << QString()
              << QStringLiteral("Contabilità = ") + d.Contabilita
              << QStringLiteral("Disabilitato = ") + (campo->Enabled() ? "0" : "1")
              << QStringLiteral("Disabilita dopo il primo = ") + (d.DisabilitaDopoIlPrimo ? "1" : "0")
              << QStringLiteral("Nome file pdf: ") + filePdf
              << QStringLiteral("Pagina pdf: ") + QString::number(paginaPdf);
        m_memoInfo->setPlainText(righe.join(u'\n'));
    } catch (...) {
        // This runs inside a Qt signal, through which an exception must not pass, so it ends here.
        SegnalaEccezione(QStringLiteral("ViewExtraInfo"));
    }
}

int OpenInfoMaskForm() {
    if (!CurrMaskForm) return -1;
    try {
        TInfoMaskForm form(*CurrMaskForm, QApplication::activeWindow());
        form.LoadInfo();
        // A double click on a row without a numeric id also closes with Accepted, but leaves -1,
        // the same answer as a cancel.
        return form.exec() == QDialog::Accepted ? form.ExitIdMask : -1;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("OpenInfoMaskForm"));
        return -1;
    }
}
