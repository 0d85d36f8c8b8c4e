#pragma once
// A key pair of the customer service made for the test at run time: while
// the object lives the program checks answers against its public key, and
// Risposta signs a code as the service's tool does. No key is kept anywhere.

#include "admin/LibFirmaAssistenza.h"
#include "admin/LibValidazione.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

class TChiaveAssistenzaProva {
public:
    TChiaveAssistenzaProva() {
        if (!FirmaAssistenza::GeneraChiavi(m_privata, m_pubblica))
            throw std::runtime_error("chiavi di prova non generate");
        m_precedente = ImpostaChiavePubblicaAssistenza(m_pubblica);
    }
    ~TChiaveAssistenzaProva() { ImpostaChiavePubblicaAssistenza(m_precedente); }
    TChiaveAssistenzaProva(const TChiaveAssistenzaProva&) = delete;
    TChiaveAssistenzaProva& operator=(const TChiaveAssistenzaProva&) = delete;

    QString Risposta(const QString& codice) const { return FirmaAssistenza::Firma(m_privata, codice); }
    const QByteArray& Privata() const { return m_privata; }
    const QByteArray& Pubblica() const { return m_pubblica; }

private:
    QByteArray m_privata;
    QByteArray m_pubblica;
    QByteArray m_precedente;
};
