#pragma once
// The filing-file viewer: any filing file shown record by record, field by
// field, in three grids (records B; the non-positional detail records C, D,
// E, F, G, H, I and M with their 75 code/value slots; every other record
// character by character). It only reads. The file is mapped into memory and
// each grid is a model over the positions of its records, so a cell is cut
// from the file only when the grid paints it: a large supply opens at once.

#include <QAbstractTableModel>
#include <QDialog>
#include <QFile>
#include <QString>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;

// A filing file mapped read-only; shared by the three models.
class TFileTelematicoMappato {
public:
    // False, with *errore set, when the file cannot be read or its size is
    // not a multiple of 1900.
    bool Apri(const QString& nomeFile, QString* errore);
    qint64 NumeroRecord() const { return m_numero; }
    // The record (from 0): 1900 bytes.
    const char* Record(qint64 indice) const;

private:
    QFile m_file;
    const uchar* m_dati = nullptr;
    qint64 m_numero = 0;
};

class TModelloRecordTelematico : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TTipoGriglia { grRecordB, grRecordC, grAltro };
    explicit TModelloRecordTelematico(TTipoGriglia tipo, QObject* parent = nullptr);

    // The records (indexes into the file) the grid shows, in file order.
    void Imposta(std::shared_ptr<const TFileTelematicoMappato> file, std::vector<qint64> record);
    void Svuota();
    TTipoGriglia Tipo() const { return m_tipo; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The heading of a column and the record columns it shows (first from 1, length).
    QString Intestazione(int colonna) const;
    std::pair<int, int> Colonne(int colonna) const;

private:
    TTipoGriglia m_tipo;
    std::shared_ptr<const TFileTelematicoMappato> m_file;
    std::vector<qint64> m_record;
};

// A grid whose first columns stay in place while the others scroll past
// them, so that the record type and the taxpayer's code stay in sight over
// nearly two thousand columns. The fixed columns are a second view over the
// same model and selection laid on top of the grid.
class TGrigliaColonneFisse : public QTableView {
    Q_OBJECT
public:
    TGrigliaColonneFisse(int colonneFisse, QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* modello) override;
    QTableView* Fisse() const { return m_fisse; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction azione, Qt::KeyboardModifiers modificatori) override;
    void scrollTo(const QModelIndex& indice, ScrollHint suggerimento = EnsureVisible) override;

private:
    void Allinea();
    int LarghezzaFisse() const;
    int m_colonneFisse;
    QTableView* m_fisse;
};

class TDisplayTelematicoForm : public QDialog {
    Q_OBJECT
public:
    // sceltaFile asks the user for a file (empty: cancelled); by default the
    // open-file dialog on PrgConf.Dirs.Telematici.
    explicit TDisplayTelematicoForm(std::function<QString()> sceltaFile = {}, QWidget* parent = nullptr);

    // "&Seleziona": asks for a file and loads it.
    void ButtonSelezionaClick();
    // Loads NomeComodo into the grids. False when the file was refused
    // ("Lunghezza record non conforme alle specifiche Ministeriali", with its
    // size) or unreadable; the grids are then left with no rows.
    bool ElaboroFileTelematico();

    QString NomeComodo;
    QLabel* LabelInfo;
    QPushButton* ButtonSeleziona;
    QTabWidget* Pagine;
    QTableView* RecordTipoB;
    QTableView* Record_C;
    QTableView* Record_z;
    TModelloRecordTelematico* ModelloB;
    TModelloRecordTelematico* ModelloC;
    TModelloRecordTelematico* ModelloAltro;

private:
    QTableView* Griglia(TModelloRecordTelematico* modello, const QString& nome, int colonneFisse);
    std::function<QString()> m_sceltaFile;
};

// Opens the viewer modally.
void ApriDisplayTelematico();
