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
#include "framework/LibStringUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

class TMakeIVA : public TCreaTelematico {
public:
    using TCreaTelematico::TCreaTelematico;

    void ScrivoRecordB() override;
    void ScrivoRecordZ() override;
    void ScrivoGenerico_Posizionale(const QString& N_Quadro) override;

    // Every detail item of the current return, packed into records "D":
    // its modules (key2 of table 90, in this order) numbered 1, 2, ... in
    // the file, VD and (unless E_Unico) VX with module 1, the three elements
    // of the group prospectus as modules 1 to 3.
    void ScriviDettaglioDichiarazione(const std::vector<int>& Moduli);
    // The same in two steps: the items gathered (and their codes checked),
    // then, once record B is written, packed into the file.
    void RaccogliDettaglioDichiarazione(const std::vector<int>& Moduli);
    void ScriviDettaglioRaccolto();
    // The items of one module (Modulo: its number in the file; Elemento: its
    // key2) appended to the return's work file.
    void ScriviDettaglioModulo(const QString& Modulo, int Elemento);
    // Column vh_stampa of the module's row is filled (after
    // LeggiColonneModuli).
    bool EsisteVHStampa(int Elemento) const;

    // The tables the returns are written from, described together before
    // the first (TCreaTelematico::DescriviTabelle); whether the registry's
    // second table exists is then known too.
    void PreparaLettura();

    // Whether the current return can be written at all: its registry card
    // and its front-page row exist. When not, Motivo says what is missing.
    bool DichiarazioneScrivibile(QString& Motivo);
    // Checks every codice fiscale and partita IVA record B would carry (the
    // taxpayer's, the software producer's and those of the front page read
    // by DichiarazioneScrivibile); a code refused is recorded like those of
    // the items gathered.
    void ControllaCodiciRecordB();
    // The codes of the current return the check refused, one line each
    // ("Codice fiscale non valido (where): code"): the return is not to be
    // written when there is any.
    const QStringList& CodiciNonValidi() const { return m_codiciNonValidi; }
    // The returns left out of the run, one line each ("code: reason").
    QStringList Scartate;
    // The returns written that the agency's check will likely refuse, one
    // line each ("code: what is missing"): a signatory lacking where one is
    // needed, a signatory's code without role or the other way round.
    TElencoRighe Avvisi;
    // The returns written into the supply so far.
    int Scritte = 0;
    // Whether the archive has each companion model's table, by its id, as
    // the run found it at its first return: asked once a run, not once a
    // return (a table that is missing is looked for in the catalogue at
    // every question).
    QHash<int, bool> TabelleCompagne;

    // A column of the current return's registry card (by name) and of its
    // front page as DichiarazioneScrivibile read them for this very return:
    // false when the last return read was another, or the table lacks the
    // column. The print takes its heading and the verified state from them.
    bool ColonnaSchedaLetta(const QString& codice, const QString& colonna, QString& valore) const;
    bool ColonnaFrontespizioLetta(const QString& chiave, const QString& colonna, QString& valore) const;

    QString Forzatura;
    bool E_Unico = false;

protected:
    // A refused code leaves the one return out, not the whole supply: the
    // agency refuses only that return, and a batch goes on with the others.
    void CodiceNonValido(const QString& cosa, const QString& dove, const QString& valore,
                         const QStringList& motivi) override;

private:
    void ScriviFrontespizio(const QVariantList& ds);
    // A column of the front-page row by name; empty when the table lacks it.
    QString ColonnaFrontespizio(const QVariantList& ds, const char* colonna) const;
    void ScriviFirmatario(const QVariantList& ds);
    // The registry card of the code (tables 0 and 500), read silently
    // through the run's prepared statements; false when there is none or it
    // cannot be read (that reported).
    // letta, when given, gets the card's row as read.
    bool LeggiScheda(const QString& codice, TAUdati& dati, QVariantList* letta = nullptr);
    // vh_stampa and vk001001 of every module of the return, read once.
    void LeggiColonneModuli();
    void AggiungiVK(const QString& Modulo, int Elemento);
    // Sorts the work file's items by module and code (continuations keep
    // their place behind their first part), so that each record holds its
    // items in ascending code order and one module's items fill its records.
    void OrdinaFileTemporaneo();

    // The taxpayer's card as the check found it, for record B.
    TAUdati m_scheda;
    QString m_schedaCodice;
    // The last return's card and front page rows as read, with their keys.
    QVariantList m_rigaScheda;
    QString m_rigaSchedaCodice;
    QVariantList m_rigaFrontespizio;
    QString m_rigaFrontespizioChiave;
    QVariantList m_frontespizio;
    QString m_frontespizioChiave;
    // Table 500 exists (-1: not asked yet).
    int m_altriDati = -1;
    QSet<int> m_vhStampa;
    QHash<int, QString> m_vk;
    QStringList m_codiciNonValidi;
};

// The one writer of a run; the per-return callbacks reach it here.
extern TMakeIVA* MakeIVA;
