#pragma once
// The writer of the annual VAT return's filing file (supply "IVA25"): the
// engine's TCreaTelematico decides the record format, record A, the field
// maps and the sort; this class adds what is particular to the return:
// record B from the front page (table 3) and the taxpayer registry, the head
// of the detail records "D", the counts of record Z, and which maps turn the
// rows of a module (table 90) and of the module-1 tables (VD, the group
// prospectus, VX) into detail items.
//
// The same writer serves the print run (target STAMPA): then it writes no
// filing file, only the return's work files (extension "B" and "D", named
// after PrgConf.CurrDich.CodFiscEsteso) that the official-form pages read.

#include "filing/CreaTelematico.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDataSet;

class TMakeIVA : public TCreaTelematico {
public:
    using TCreaTelematico::TCreaTelematico;

    void ScrivoRecordB() override;
    void ScrivoRecordZ() override;
    void ScrivoGenerico_Posizionale(const QString& N_Quadro) override;

    // Every detail item of one module: Modulo is the module number the
    // filing file gives it (1, 2, ... in order), Elemento the key2 of its row
    // in table 90. The first module also carries VD, the three elements of
    // the group prospectus and (unless E_Unico) VX.
    void ScriviDettaglioModulo(const QString& Modulo, int Elemento);
    // The elements of the group prospectus whose number passes the return's
    // modules, each as the module of its number.
    void ScriviProspettoOltreIModuli(int Moduli);
    // Column vh_stampa of the module's row is filled.
    bool EsisteVHStampa(int Elemento);

    // Whether the current return can be written at all: its registry card
    // and its front-page row exist. When not, Motivo says what is missing.
    bool DichiarazioneScrivibile(QString& Motivo);
    // The returns left out of the run, one line each ("code: reason").
    QStringList Scartate;

    QString Forzatura;
    bool E_Unico = false;

private:
    void ScriviFrontespizio(TDataSet* ds);
    void ScriviFirmatario(TDataSet* ds);
    void AggiungiVK(int Elemento);
    void ScriviElementoProspetto(int Elemento);
    // Sorts the work file and packs it into records D.
    void ScriviFileTemporaneo();
    // Sorts the work file's items by module and code (continuations keep
    // their place behind their first part), so that each record holds its
    // items in ascending code order and one module's items fill its records.
    void OrdinaFileTemporaneo();
};

// The one writer of a run; the per-return callbacks reach it here.
extern TMakeIVA* MakeIVA;
