/*
 * Answers the events of the intermediaries' mask and fills its lists. A small table of control ids
 * ties each postal-code field to its municipality and province, and the list button, the check on
 * leaving and the lookup are all driven by it. The tax code is checked at two moments: by itself
 * after the external edit event, and with surname and name when the name field is left. That
 * second check decides whether the birth data are filled in.
 */
#include "filing/LibIntermediari.h"

#include "masks/LibMaschera.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibCreaCodFisc.h"

namespace {

constexpr int VK_F8 = 0x77;
constexpr int IMMAGINE_BOTTONE_COMUNE = -1;

// Each postal code with its municipality and province.
struct TCampiCap {
    int Cap;
    int Comune;
    int Provincia;
};
// These are control ids of the mask, not postal codes: leaving control 111 checks it together with
// 112 and 113. A further address block needs one more row here and no change in the handler.
constexpr TCampiCap CAMPI_CAP[] = {{107, 108, 109}, {111, 112, 113}, {117, 118, 119}};

// Points into the static table, so there is nothing to release. Only the postal-code id is
// compared: 111 gives the second row, 112 gives null, and the callers use that null as their test.
const TCampiCap* CampiCap(int32_t idMask) {
    for (const TCampiCap& c : CAMPI_CAP)
        if (c.Cap == idMask) return &c;
    return nullptr;
}

} // namespace

const std::vector<std::pair<QString, QString>>& TipiFornitore() {
    // Code 10 stands beside six descriptions, so the code alone does not identify a row: keep this
    // a list, not a map keyed by code.
    static const std::vector<std::pair<QString, QString>> tipi{
        {QStringLiteral("01"), QStringLiteral("Soggetti che inviano le proprie dichiarazioni")},
        {QStringLiteral("10"), QStringLiteral("C.A.F. dipendenti e pensionati")},
        {QStringLiteral("10"), QStringLiteral("C.A.F. imprese")},
        {QStringLiteral("10"),
         QStringLiteral(
             "Società ed enti di cui all'art.3, comma 2 del DPR 322/98(se tale società appartiene ad un "
             "gruppo può trasmettere la propria dichiarazione e quelle del gruppo)")},
        {QStringLiteral("10"),
         QStringLiteral("Altri intermediari di cui all'art.3, comma 3 lett a),b),c) ed e) del DPR 322/98 ")},
        {QStringLiteral("10"), QStringLiteral("Società degli ordini di cui all'art.3 Decr. Dir 18/2/99")},
        {QStringLiteral("10"),
         QStringLiteral("Soggetto che trasmette le dichiarazioni per le quali l'impegno è "
                        "stato assunto da un professionista deceduto")},
    };
    return tipi;
}

int32_t HandleEventIntermediari(uint32_t Msg, int32_t WParam, int32_t /*LParam*/,
                                THandleEventParams& /*Params*/) {
    switch (Msg) {
    case MSG_INIT_MASK_FORM:
        for (const TCampiCap& c : CAMPI_CAP)
            AddEditButtonMaskObj(c.Cap, VK_F8, IMMAGINE_BOTTONE_COMUNE, QStringLiteral("Elenco"), 0);
        break;
    case MSG_ON_ENTER:
        if (WParam == ID_MASK_TIPO_FORNITORE) {
            // Emptied first: entering the field again must not add the list twice.
            ClearItemsComboBoxMaskObj(ID_MASK_TIPO_FORNITORE, 0);
            for (const auto& [codice, descrizione] : TipiFornitore())
                AddItemComboBoxMaskObj(ID_MASK_TIPO_FORNITORE, codice, descrizione, 0);
        }
        break;
    case MSG_ON_EXIT:
        if (const TCampiCap* c = CampiCap(WParam)) ControllaCap(c->Cap, c->Comune, c->Provincia, false);
        if (WParam == ID_MASK_INTERMEDIARIO_NOME && CurrMaskForm) {
            // A person's birth data from the code, as the registry card
            // fills them: only from a code that checked out (one that did
            // not has been told already).
            const QString codice = CurrMaskForm->TestoSelezione().trimmed().toUpper();
            // A person's code has 16 characters; a firm's 11-digit one holds no birth data. The
            // length is tested first, so the check with the names is not run for it, and the break
            // leaves the whole switch.
            if (codice.size() != 16 ||
                !ControllaCodiceFiscale(codice, GetMaskObjAsString(ID_MASK_INTERMEDIARIO_COGNOME, 0),
                                        GetMaskObjAsString(ID_MASK_INTERMEDIARIO_NOME, 0), false))
                break;
            // The arguments are control ids, not texts, so their order decides which field
            // receives which datum.
            CompilaDatiNascitaDaCodFisc(ID_MASK_SELEZIONE, ID_MASK_INTERMEDIARIO_COGNOME,
                                        ID_MASK_INTERMEDIARIO_NOME, ID_MASK_INTERMEDIARIO_DATA_NASCITA,
                                        ID_MASK_INTERMEDIARIO_SESSO, ID_MASK_INTERMEDIARIO_COMUNE_NASCITA,
                                        ID_MASK_INTERMEDIARIO_PROV_NASCITA);
        }
        break;
    case MSG_ON_CLICK_EDIT_BUTTON:
        if (CampiCap(WParam))
            VediTabella(QStringLiteral("tbgen_cfdati15"), QStringLiteral("Elenco"), WParam,
                        QStringLiteral("cap"), 0);
        break;
    case MSG_ON_EXIT_EDIT_EXTERNAL:
        if (CurrMaskForm) {
            const QString codice = CurrMaskForm->TestoSelezione().trimmed();
            // The check tells the user about an invalid code; the mask goes on.
            if (!codice.isEmpty()) ControllaCodiceFiscale(codice, QString(), QString(), false);
        }
        break;
    default:
        break;
    }
    return 0;
}

void ApriArchivioIntermediari() {
    CreateMaskForm(ID_RES_TABELLA_INTERMEDIARI, {}, QStringLiteral("5.2.1"), HandleEventIntermediari, {}, 0,
                   0, false, false, QString(), false, 0);
}
