#pragma once
// The taxpayer's rows of the F24 archive as the user reads them: debts and
// credits with their tax code, period, amount and origin. Shown after the
// save of quadro VX (what it handed over) and in the list window reached
// from VX and from the ribbon.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QTableWidget;

struct TRigaF24 {
    QString Tipo; // "Debito" or "Credito"
    QString CodiceTributo;
    QString Periodo;
    double Importo = 0;
    QString Origine;
};

// The F24 tax code of a debt row: its own code when it has one, else the one
// of its kind of tax as the hand-over of VX writes it (balance 6099, advance
// 6013 or 6035, company books 7085).
QString CodiceTributoDebitoF24(int tipoImposta, const QString& codiceTributo);

// The debts, then the credits, of the taxpayer's key in the archive; origine
// keeps only the rows of that source when not empty. Throws when the
// archive cannot be read.
std::vector<TRigaF24> RigheF24Contribuente(const QString& chiave, const QString& provenienza = QString());

// "6099 periodo 2024: debito 5.200,00 euro", one line per row.
QStringList DescriviRigheF24(const std::vector<TRigaF24>& righe);

// An amount as the user reads it: "5.200,00".
QString ImportoF24(double importo);

class TElencoF24Form : public QDialog {
    Q_OBJECT
public:
    TElencoF24Form(const QString& chiave, const QString& nome, QWidget* parent = nullptr);
    QTableWidget* Griglia = nullptr;
};

// Opens the list of the current taxpayer's F24 rows (outside the compile tab,
// of the taxpayer chosen last); without one, or with the archive missing,
// says why.
void ApriElencoF24();
