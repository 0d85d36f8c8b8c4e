#pragma once
// Model IVA 26: the group-VAT communication of the controlling entity. Its
// front page (table 18) becomes record B of the supply "IVG10"; the lists of
// the sections CA (tables 15 and 16) and CB (table 17) become list items of
// records "C", placed module by module. The same data, written for printing,
// fill the official-form pages.

#include "filing/CreaTelematico.h"
#include "framework/LibGlobals.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

inline const QString FORNITURA_IVA26 = QStringLiteral("IVG10");
inline const QString MSG_FRONTESPIZIO_IVA26_MANCANTE = QStringLiteral("Frontespizio IVA26 non compilato");
// Where the user fills the front page in, by the captions of the main
// window's compile tab.
inline const QString MSG_FRONTESPIZIO_IVA26_DOVE =
    QStringLiteral("Compilarlo da Compilazione › Avanzate › IVA/26 › Frontespizio.");
// The print's page maps and templates (".DPD" and ".PDF" of these names).
inline const QString PAGINA_IVA26_FRONTESPIZIO = QStringLiteral("IVA-2015-26-p1");
inline const QString MAPPA_IVA26_CA = QStringLiteral("iva-2015-26-ca");
inline const QString MODELLO_IVA26_CA = QStringLiteral("IVA-2015-26-p2");

// The commands of the bar of the model's masks (front page, CA and CB lists).
constexpr int COMANDO_STAMPA_IVA26 = 2001;
constexpr int COMANDO_TELEMATICO_IVA26 = 4001;

// Rows per module of each list.
constexpr int RIGHE_MODULO_IVA26_A = 1;
constexpr int RIGHE_MODULO_IVA26_A1 = 4;
constexpr int RIGHE_MODULO_IVA26_B = 2;

class TRigaModello;

class TMakeIVA_26 : public TCreaTelematico {
public:
    using TCreaTelematico::TCreaTelematico;
    void ScrivoRecordB() override;
    void ScrivoRecordZ() override;
    void ScrivoGenerico_Posizionale(const QString& N_Quadro) override;

    // The list items of one row, for the module the counters give.
    void ScriviDettaglioIva26A(const TRigaModello& riga);
    void ScriviDettaglioIva26A1(const TRigaModello& riga);
    void ScriviDettaglioIva26B(const TRigaModello& riga);
    void AzzeraContatoriIva26();
    // The items of every row of the list table idRes, each row through its
    // writer, the counters starting from the first module.
    using TScrittoreRiga = void (TMakeIVA_26::*)(const TRigaModello&);
    void ElaboraTabellaIva26(int idRes, TScrittoreRiga scriviRiga);
    // Writes the items gathered, module by module, into the work file and
    // packs them into records "C".
    void ScriviRecordC();

    QString Forzatura;
    bool E_Unico = false;

private:
    struct TItem {
        QString Codice;
        QString Valore;
        QString Formato; // empty: free text
    };
    // Advances the counters for one more row of a list of that capacity.
    void NuovaRiga(int capacita);
    void Item(const QString& sezione, int riga, int item, const QString& valore, const QString& formato);
    void ItemPartitaIva(const QString& sezione, int riga, int item, const QString& valore);

    int m_modulo = 1;
    int m_riga = 0;
    std::map<int, std::vector<TItem>> m_item;
};

// The registry's taxpayer whose partita IVA is the code (11 characters):
// its name, or with naturaGiuridica its legal-nature code; empty when the
// code is not 11 characters or nobody has it.
QString CercaPartitaIvaAU(const QString& codice, bool naturaGiuridica);

// The modules the CA items occupy (one row of table 15 or four of table 16
// each) and the CB modules (two rows of table 17 each).
int ModuliCA(int righe15, int righe16);
int ModuliCB(int righe17);

// Record B and the records "C" of the current return; always 0.
int32_t GeneraTelematicoIVA(TMakeIVA_26& writer, const QString& Key, bool Checked, bool DocuWare);
// Regenerates the data and prints the pages; always 0.
int32_t StampaIva26(TMakeIVA_26& writer, const QString& Key, bool Checked, bool DocuWare);

// The callback of the model's masks (THandleEventCallBack): their bar's two
// commands, the print and the filing file, run on what the mask shows.
int32_t HandleEventIva26(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams& params);

// Command 1309: the filing file of the current return.
void createlematicoiva_26();
// Command 1310: the official form of the current return.
void StampaModelloIva26();
