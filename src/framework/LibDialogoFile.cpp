/*
 * Sets up a QFileDialog with Italian labels and puts a proxy over its file model to replace the
 * texts of the list. PreparaDialogoFile reads the dialog's modes to choose the labels, then Qt
 * asks TModelloFileItaliano for each cell and heading it draws. The proxy rewrites only displayed
 * text; everything else comes from the source model.
 */
#include "framework/LibDialogoFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// The columns of Qt's file model: name, size, kind, date of change.
enum TColonnaFile { cfNome, cfDimensione, cfTipo, cfData };

class TModelloFileItaliano : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& indice, int ruolo) const override {
        const auto* file = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Icons, alignment and other roles pass through, as do names and any source that is not a
        // QFileSystemModel.
        if (ruolo != Qt::DisplayRole || !file || indice.column() == cfNome)
            return QIdentityProxyModel::data(indice, ruolo);
        // The index belongs to the proxy and must be mapped back before the file model can use it.
        const QFileInfo info = file->fileInfo(mapToSource(indice));
        switch (indice.column()) {
        case cfDimensione:
            return info.isDir() ? QString() : QLocale().formattedDataSize(info.size());
        case cfTipo:
            if (info.isDir()) return QStringLiteral("Cartella");
            // suffix() is the part after the last dot: "dati.tar.gz" shows "File gz", a name
            // without a dot just "File".
            return info.suffix().isEmpty() ? QStringLiteral("File") : QStringLiteral("File ") + info.suffix();
        case cfData:
            return QLocale().toString(info.lastModified(), QStringLiteral("dd/MM/yyyy HH:mm"));
        default:
            return QIdentityProxyModel::data(indice, ruolo);
        }
    }

    QVariant headerData(int sezione, Qt::Orientation orientamento, int ruolo) const override {
        if (orientamento == Qt::Horizontal && ruolo == Qt::DisplayRole) {
            switch (sezione) {
            case cfNome:
                return QStringLiteral("Nome");
            case cfDimensione:
                return QStringLiteral("Dimensione");
            case cfTipo:
                return QStringLiteral("Tipo");
            case cfData:
                return QStringLiteral("Data modifica");
            default:
                break;
            }
        }
        return QIdentityProxyModel::headerData(sezione, orientamento, ruolo);
    }
};

} // namespace

void PreparaDialogoFile(QFileDialog& dialogo) {
    // Needed by the rest: a native dialog would not use the proxy model.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog's own locale formats what the model leaves to it.
    dialogo.setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    // The dialog is the proxy's parent and deletes it.
    dialogo.setProxyModel(new TModelloFileItaliano(&dialogo));
    dialogo.setLabelText(QFileDialog::LookIn, QStringLiteral("Cerca in:"));
    dialogo.setLabelText(QFileDialog::FileName, dialogo.fileMode() == QFileDialog::Directory
                                                    ? QStringLiteral("Cartella:")
                                                    : QStringLiteral("Nome file:"));
    dialogo.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo di file:"));
    // Saving is tested first, so a save dialog says "Salva" even when it picks a folder.
    const QString conferma = dialogo.acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("Salva")
                             : dialogo.fileMode() == QFileDialog::Directory  ? QStringLiteral("Scegli")
                                                                             : QStringLiteral("Apri");
    dialogo.setLabelText(QFileDialog::Accept, conferma);
    dialogo.setLabelText(QFileDialog::Reject, QStringLiteral("Annulla"));
}
