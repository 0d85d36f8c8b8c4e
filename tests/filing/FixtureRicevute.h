#pragma once
// Receipts written by the tests to the agency's layout, and the database
// cases around them: the front page (3), the filing register (496) and the
// receipts cache (202) on top of the filing fixture, the program identity of
// the VAT program, and a registry file of the test's own.

#include "FixtureTelematico.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// One record of the given length: blanks, with each text at its 1-based position.
QByteArray RecordRicevuta(int lunghezza, const std::vector<std::pair<int, QByteArray>>& campi);

// The header of a 2502-byte receipt.
struct TTestataProva {
    QByteArray Protocollo = "25031212345678901";
    char Esito = 'P';
    QByteArray Sigla = "IVA25";
    QByteArray Data = "20250312";
    QByteArray Ora = "1030";
    QByteArray DataRicevuta = "20250314";
    QByteArray NomeFile = "1203_0001_IVA25.tel";
    QByteArray Record() const;
};
// A detail of a 2502-byte receipt.
QByteArray DettaglioProva(const QByteArray& codiceFiscale, char esito, const QByteArray& progressivo,
                          const QByteArray& protocollo = "25031212345678901",
                          const QByteArray& nome = "ROSSI MARIO");

class Ricevute : public TEL {
protected:
    void SetUp() override;
    void TearDown() override;

    // A folder of the test's temporary folder (made), with a trailing "/".
    QString Cartella(const QString& nome) const;
    static void Scrivi(const QString& percorso, const QByteArray& dati);
    // A register row of the program sigla.
    void RigaRegistro(const QString& sigla, int progressivo, const QString& nomeFile,
                      const QString& intermediario = QStringLiteral("01234567890"),
                      const QString& dtinvio = QString());
    void Frontespizio(const QString& codiceFiscale);
    // The value of one column of the rows the condition selects (bound values).
    QString Valore(const QString& tabella, const QString& colonna, const QString& condizione,
                   const QVariantList& valori);
    QString Key99(const QString& codiceFiscale);
    QString Registro(const QString& nomeFile, const QString& colonna);
    int RigheCache();

    QString m_registroPrecedente;
};
