// The filing file of model IVA 74 bis (supply "IVB18"): record B from table
// 14 and the registry, detail records "C" from the field map, record Z with
// the counts of both.

#include "vat/iva74bis/Iva74bis.h"
#include "vat/iva74bis/RigaModello.h"

#include "filing/CreaTelematicoFornitura.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <memory>

namespace {

// SaldoIva74bis.cpp and StampaIva74bis.cpp each define this same id for themselves, so a change of
// table has to be made in all three.
constexpr int ID_RES_IVA74BIS = 14;

} // namespace

namespace Iva74bis {

// Gives an empty value to the numeric fields that ScrivoRecordB fills only on some paths, so it
// must run before them. Fields 324 (birth date) and 399 (legal nature) belong to opposite
// branches: for an entity 324 keeps what is written here, for an individual 399 does. Fields 819
// and 821 depend on a row of table 14, and 790 is not filled again in ScrivoRecordB.
void TMakeIVA::AzzeraRecordB() {
    for (const auto& [da, lung] : {std::pair{324, 8}, {399, 2}, {790, 8}, {819, 1}, {821, 8}})
        ScrivoBufferN(da, lung, QString());
}

// The base record comes first, then the emptied fields, the head, the row's data and last
// ScrivoRecordHd. The two early returns clear the buffer and skip ScrivoRecordHd, so a taxpayer
// missing from the registry or a table that cannot be opened gets no record B from here.
void TMakeIVA::ScrivoRecordB() {
    TCreaTelematico::ScrivoRecordB();
    AzzeraRecordB();
    // Two keys are in use: the real codice fiscale finds the registry entry and goes into the
    // file, while CodFiscEsteso finds the row of table 14.
    const QString codice = PrgConf.CurrDich.CodFiscReale;
    if (!GetAnagraficaUnica(codice)) {
        PulisciBuffer();
        return;
    }
    // GetAnagraficaUnica fills the shared AUdati, and the lookup of the signatory further down
    // fills it again. The copy keeps the taxpayer's data; after that second lookup AUdati means
    // the signatory.
    const TAUdati contribuente = AUdati;
    ScriviTestaModello(*this, codice, QStringLiteral("1"), QStringLiteral("001"));
    ScrivoBufferA(90, 1, QStringLiteral("0"));

    TRigaModello riga;
    const TEsitoLettura esito = LeggiRigaModello(ID_RES_IVA74BIS, PrgConf.CurrDich.CodFiscEsteso, riga);
    if (esito == TEsitoLettura::NonAperta) {
        PulisciBuffer();
        return;
    }
    // With Nessuna the record is still written, holding the head and the emptied fields but none
    // of the data below.
    if (esito == TEsitoLettura::Trovata) {
        ScrivoBufferC(91, riga.Campo(QStringLiteral("corrett")));
        ScrivoBufferN(92, 4, QStringLiteral("2025"));
        ScrivoBufferA(96, 3, riga.Campo(QStringLiteral("uffcomp")));
        ScrivoBufferN(101, 11, contribuente.Part_iva);
        ScrivoBufferA(112, 100, contribuente.Email);
        ScrivoBufferA(212, 12, contribuente.Telefono);
        ScrivoBufferA(224, 12, contribuente.Fax);
        // The first name decides the layout: with one, the individual's fields from 238 to 332 are
        // written; without one, the entity's name at 339 and its legal nature at 399.
        if (!contribuente.Nome.trimmed().isEmpty()) {
            ScrivoBufferA(238, 24, contribuente.Cognome_denominazione);
            ScrivoBufferA(262, 20, contribuente.Nome);
            ScrivoBufferA(282, 40, contribuente.Luogonascita);
            ScrivoBufferA(322, 2, contribuente.Prov_nascita);
            ScrivoBufferN(324, 8, TrasformoData(contribuente.Datanascita));
            ScrivoBufferA(332, 1, contribuente.Sesso);
        } else {
            ScrivoBufferA(339, 60, contribuente.Cognome_denominazione);
            ScrivoBufferN(399, 2, contribuente.Cod_natura_giuridica);
        }
        const QString firmatario = riga.Campo(QStringLiteral("codicefisc")).trimmed();
        // Both codes are checked before the registry lookup, so a signatory who is not in the
        // registry is still checked, although fields 407 to 638 are then not written.
        ControllaCodiceFiscaleFile(QStringLiteral("codice fiscale del sottoscrittore"), firmatario);
        ControllaCodiceFiscaleFile(QStringLiteral("codice fiscale dell'intermediario"),
                                   riga.Campo(QStringLiteral("key4")));
        if (!firmatario.isEmpty() && GetAnagraficaUnica(firmatario)) {
            ScrivoBufferA(407, 16, firmatario);
            ScrivoBufferN(423, 1, riga.Campo(QStringLiteral("cod_carica")));
            ScrivoBufferN(424, 8, TrasformoData(riga.Campo(QStringLiteral("datanomina"))));
            ScrivoBufferA(432, 24, AUdati.Cognome_denominazione);
            ScrivoBufferA(456, 20, AUdati.Nome);
            ScrivoBufferA(476, 1, AUdati.Sesso);
            ScrivoBufferN(477, 8, TrasformoData(AUdati.Datanascita));
            ScrivoBufferA(485, 40, AUdati.Luogonascita);
            ScrivoBufferA(525, 2, AUdati.Prov_nascita);
            ScrivoBufferA(527, 100, AUdati.Email);
            ScrivoBufferA(627, 12, AUdati.Telefono);
        }
        ScrivoBufferA(671, 60, riga.Campo(QStringLiteral("tribunale")));
        ScrivoBufferA(731, 20, riga.Campo(QStringLiteral("numero")));
        ScrivoBufferN(751, 8, TrasformoData(riga.Campo(QStringLiteral("datasenten"))));
        ScrivoBufferC(769, riga.Campo(QStringLiteral("key16")));
        ScrivoBufferA(798, 16, riga.Campo(QStringLiteral("key4")));
        ScrivoBufferN(819, 1, riga.Campo(QStringLiteral("key6")));
        ScrivoBufferN(821, 8, TrasformoData(riga.Campo(QStringLiteral("key5"))));
        ScrivoBufferC(829, riga.Campo(QStringLiteral("key17")));
    }
    ScrivoRecordHd();
}

void TMakeIVA::ScrivoRecordZ() {
    TCreaTelematico::ScrivoRecordZ();
    ScriviContiRecordZ(*this);
}

// The record type comes from Tipo_Record, which GeneraDettaglioIva74bis sets before it calls
// ScrivoGenerico.
void TMakeIVA::ScrivoGenerico_Posizionale(const QString& N_Quadro) {
    ScrivoBufferA(1, 1, Tipo_Record);
    ScriviTestaModello(*this, PrgConf.CurrDich.CodFiscReale, N_Quadro, QStringLiteral("???"));
}

void GeneraDettaglioIva74bis(TMakeIVA& writer, int modulo) {
    writer.PuliscoFileTemporaneo();
    writer.Crea_Dettaglio(MAPPA_IVA74BIS, GetNomeTabellaRes(ID_RES_IVA74BIS, 0), QString::number(modulo), 0);
    writer.Tipo_Record = QStringLiteral("C");
    writer.ScrivoGenerico();
}

// Record B must come after the realignment, because the realignment updates the table that the
// detail records are taken from.
void GeneraTelematico74b(TMakeIVA& writer) {
    try {
        EliminaFilediComodo(PrgConf.CurrDich.CodFiscEsteso);
        // Being local to the try block, the wait window is closed before a catch handler runs, so
        // an error is reported without it on screen.
        TAttesaModello attesa;
        // A row of an earlier version files its balance under the right items.
        RiallineaSaldoIva74bis(PrgConf.CurrDich.CodFiscEsteso);
        writer.ScrivoRecordB();
        // A count of 0 or -1 runs no loop, leaving record B without details; two rows give modules
        // 1 and 2.
        const int righe = ContaRigheModello(ID_RES_IVA74BIS, PrgConf.CurrDich.CodFiscEsteso);
        for (int i = 1; i <= righe; ++i)
            GeneraDettaglioIva74bis(writer, i);
    } catch (const EAbort&) {
        // Passed on so that CreaTelematico74b skips Dealloca and the registration.
        throw;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GeneraTelematico74b"));
    }
}

} // namespace Iva74bis

void CreaTelematico74b() {
    try {
        if (!IntermediarioAttivoPronto()) return;
        QString nomeFile;
        const QString risultato = CreaNomeFileTelematico(true, QStringLiteral("IVA74"), false, nomeFile);
        if (risultato.isEmpty()) return;
        // Declared outside the inner block because the writer is destroyed at its end, before the
        // file is registered.
        bool completo = false;
        {
            auto writer = std::make_unique<Iva74bis::TMakeIVA>(risultato, QString(), true, TELEMATICO);
            writer->E_Unico = false;
            if (!writer->ScrivoRecordA(FORNITURA_IVA74BIS, LIGHT)) return;
            Iva74bis::GeneraTelematico74b(*writer);
            completo = writer->Dealloca(true);
        }
        // Registered like the VAT file, so that the register follows it
        // through the check and the hand-over.
        if (completo) RegistraEControllaFornitura(risultato, FORNITURA_IVA74BIS);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CreaTelematico74b"));
    }
}
