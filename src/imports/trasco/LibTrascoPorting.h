#pragma once
// The fiscal porting to the sibling suite: the transfer files of this
// installation and the filing files of the family's sibling programs, handed
// to the outside porting program. Every program is started by the run as a
// child process of its own, awaited while the window keeps painting, and
// ended by the run only (never another process of the same name).
//
// The outside program answers through an out file: its first line "0" is a
// failure; an out file that is missing, empty or unreadable is a failure too,
// and so is an exit code other than 0.

#include "imports/trasco/LibTrasco.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What the porting procedures need from the porting window besides the
// transfer routines: the step list, the caption over it, the "Interrompi"
// button, and the window's two flags.
class TContestoPorting : public TContestoTrasco {
public:
    bool Interrompi = false;
    bool OperazioneInCorso = false;

    // Pumps window messages and answers Interrompi.
    bool Interrotto() override;
    // Adds a row to the step list (focused and visible); its index.
    virtual int AggiungiPasso(const QString& descrizione) = 0;
    virtual void NotaPasso(int riga, const QString& nota) = 0;
    virtual void SvuotaPassi() = 0;
    virtual void Etichetta(const QString& testo) = 0;
    virtual void AbilitaInterrompi(bool abilitato) = 0;
};

// The programs of the porting; the defaults stand in the application folder.
struct TImpostazioniPorting {
    QString ProgrammaPorting;               // the outside porting program
    QString LibreriaPorting;                // its companion library, required beside it
    std::vector<QString> ProgrammiFratelli; // the five sibling programs, in the order of SupplyFratelli
    QString EseguibileCorrente;             // this program, which must never run itself
    int AttesaAvvioMs = 10000;              // how long a started program may take to appear
    int IntervalloControlloMs = 100;        // between two looks at a running program
    // Opens an out or log file for the user.
    std::function<bool(const QString&)> ApriFile;
};
TImpostazioniPorting& ImpostazioniPorting();
// The defaults from PrgConf.Dirs.App (after the folders are set).
TImpostazioniPorting ImpostazioniPortingPredefinite();

// The supply codes of the sibling programs' filing files and the types under
// which the outside program imports them, by index.
const QStringList& SupplyFratelli();
const QStringList& TipiImportTelematico();
// The filing file a sibling program leaves: porting folder + code + "2025".
QString FileTelematicoFratello(int indice);

// The modes of the four procedures.
enum TModoPorting { mpEsporta = 0, mpImporta = 1, mpEsportaImporta = 2 };

// The porting procedures of the "Porting fiscali" tab, run against the window.
class TPortingFiscale {
public:
    explicit TPortingFiscale(TContestoPorting& contesto) : m_c(contesto) {}

    // Each applies the busy rule, takes "Lock_Trasco_Dati", runs its body and
    // ends with "Porting "X" completata" or "Porting "X" interrotta". True when
    // completed.
    bool TrascoAnagraficaETelematici();
    bool TrascoAnagrafica(int modo);
    bool TrascoF24(int modo);
    bool TrascoTelematici(int modo);
    bool TrascoImmobili(int modo);

    bool VerificaPrerequisiti();
    // The drive of the sibling suite from the outside program; empty when none.
    QString GetDriveInstallazioneDaDLL();
    // The same with a trailing separator and its ServerConfig.ini checked:
    // empty, the drive, or "Errore".
    QString GetDriveInstallazione();
    bool GeneraTelematico(const QString& programma, const QStringList& parametri, int indice);
    bool ImportaAnagraficaDaDLL(const QString& drive);
    bool ImportaTelematicoDaDLL(const QString& drive, int indice, const QString& tipoImport);
    bool ImportaImmobiliDaDLL(const QString& drive);

private:
    // The busy rule, the lock, the flags and the closing message around a body.
    bool Procedura(const QString& nome, bool etichetta, const std::function<bool()>& corpo);
    bool FratelliTutti(const QStringList& parametri);
    bool ImportaTelematiciTutti(const QString& drive);
    bool DriveValido(QString& drive);
    // The run of the outside program shared by the three imports.
    struct TImport {
        QString NomeRoutine;
        QString TestoAttesa;
        QString PrefissoOut;
        QString PrefissoLog;
        QStringList Parametri; // without out, log and drive
        QString Drive;
        std::function<void(const QString& out, const QStringList& parametri)> Fallito;
        std::function<void(const QString& out, const QStringList& parametri)> OutMancante;
        std::function<void(const QString& puntini)> Avanzamento;
    };
    bool EseguiImport(const TImport& import);

    TContestoPorting& m_c;
};

// "Attendere completamento operazioni" when an operation runs (true: refused).
bool OperazioneOccupata(const TContestoPorting& contesto);
