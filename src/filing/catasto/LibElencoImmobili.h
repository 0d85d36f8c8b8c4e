#pragma once
// The cadastral property search: for one codice fiscale, the land parcels and
// buildings the land registry holds, fetched from the paid prepaid-services
// web service and kept in "tbl_elencoimm" (one stored reply per code), from
// which the land list and the building list are rebuilt at any time without
// a new paid request.
//
// The service's address, keys, credit list, toll-free number and the
// customer code of the professional's prepaid account are settings shared by
// every program of the installation; without a customer code the search is
// refused before anything is sent.

#include "filing/catasto/LibPrepagato.h"
#include "framework/LibGlobals.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TUniTable;

// Kinds of unit list.
enum TTipoElencoImmobili : int { tiFabbricati = 0, tiTerreni = 1 };

// Settings of the search (scope: everybody).
inline const QString IMP_RINTRACCIO_CODICE_CLIENTE = QStringLiteral("RintraccioImmobili.CodiceCliente");
inline const QString IMP_RINTRACCIO_INDIRIZZO = QStringLiteral("RintraccioImmobili.Indirizzo");
inline const QString IMP_RINTRACCIO_NAMESPACE = QStringLiteral("RintraccioImmobili.Namespace");
inline const QString IMP_RINTRACCIO_CHIAVE_RICERCA = QStringLiteral("RintraccioImmobili.ChiaveRicerca");
inline const QString IMP_RINTRACCIO_CHIAVE_CONTEGGIO = QStringLiteral("RintraccioImmobili.ChiaveConteggio");
inline const QString IMP_RINTRACCIO_LISTA_CREDITI = QStringLiteral("RintraccioImmobili.ListaCrediti");
inline const QString IMP_RINTRACCIO_NUMERO_VERDE = QStringLiteral("RintraccioImmobili.NumeroVerde");

// The path of the credit list on the documentation server.
inline const QString PATH_LISTA_CREDITI = QStringLiteral("/doc/rintraccio_immobili.xml");
// The client version the search declares.
inline const QString VERSIONE_CLIENT_RINTRACCIO = QStringLiteral("1.0.0.0");

struct TConfigRintraccio {
    TConfigServizioPrepagato Servizio;
    QString UrlListaCrediti;
    QString NumeroVerde;
    QString CodiceCliente;
};

// What the program adds to the settings: the time-out of the service's calls
// and the authorities trusted besides the system's (PEM or DER each).
struct TOpzioniRintraccio {
    int TimeoutMs = 120000;
    int TimeoutListaCreditiMs = 0; // 0: the download default
    QList<QByteArray> CertificatiAttendibili;
};
extern TOpzioniRintraccio OpzioniRintraccio;

// The settings as they stand now.
TConfigRintraccio LeggiConfigRintraccio();

struct TInfoElencoImmobili {
    struct {
        QString Data;
    } Transazione;
    struct {
        QString UserID, CodiceProdotto, Tipo, Formato, CodiceFiscale;
    } Richiesta;
    QString TickedId;
    struct {
        QString Codice, Qta;
    } RecAccount;
    struct {
        QString NroPag, PagCorrente, NroRigheTot;
    } Paginazione;
    struct {
        QString Cd, Fmt;
    } Prodotto;
};

// One column of a unit list.
struct TColonnaElencoImmobili {
    QString Nome;
    int Larghezza = 0;
};
// The columns of the building list (38) or of the land list (41), in order.
const std::vector<TColonnaElencoImmobili>& ColonneElencoImmobili(int tipo);

// An in-memory table of the list's columns holding the rows (caller frees it
// with ChiudiTabellaVirtuale); nullptr when it cannot be made.
TUniTable* CreaTabellaElencoImmobili(int tipo, const std::vector<QStringList>& righe);

// A unit list of one kind, parsed from a stored reply.
class TElencoImmobili {
public:
    TElencoImmobili() = default;
    ~TElencoImmobili();
    TElencoImmobili(const TElencoImmobili&) = delete;
    TElencoImmobili& operator=(const TElencoImmobili&) = delete;

    TInfoElencoImmobili Info;
    int Tipo = tiFabbricati;
    // The units, each as its values in column order.
    std::vector<QStringList> Righe;
    // The in-memory table of the units (made by GetElencoImmobili; owned).
    TUniTable* ListaImmobili = nullptr;
};

// Parses a reply into a list of one kind. categorie maps a building category
// code (lower case) to its description. False, with nothing kept, when the
// text lacks a required part or has no subject.
bool AnalizzaElencoImmobili(const QString& xml, int tipo, TElencoImmobili& elenco,
                            const QHash<QString, QString>& categorie = {});
// Counts the units of a reply: "T" land, anything else (or no kind) buildings.
// True when the reply has at least one subject.
bool ContaElencoImmobili(const QString& xml, int& terreni, int& fabbricati);

// The unit list of one kind from the stored reply of the code; nullptr when
// there is no reply, it is not readable or it holds no unit of that kind.
std::unique_ptr<TElencoImmobili> GetElencoImmobili(const QString& codFisc, int tipo);
bool GetCountElencoImmobili(const QString& codFisc, int& terreni, int& fabbricati);
// Stores a reply just paid for under the code: it always replaces the stored
// one, whatever its time stamp.
bool SalvaElencoImmobili(const QString& codFisc, const QString& xml, const QString& timeStamp);

// The number of searches bought by the customer code, from the credit list.
bool GetConteggioCodiceCliente(const QString& codCliente, int& numero, bool& trovato);
bool GetConteggioCodiceCliente(const TConfigRintraccio& config, const QString& codCliente, int& numero,
                               bool& trovato);
// The service's notice with the credit; true when the user chose "Procedi".
bool VerificaCreditoRintraccio(int usati, int acquistati, bool trovato);
bool VerificaCreditoRintraccio(int usati, int acquistati, bool trovato, const QString& numeroVerde);

// The codice fiscale of a key (the part before "_"), upper case, when it is
// a valid code; empty otherwise (the check's message shown).
QString CodiceFiscaleRintraccio(const QString& key1);

// The paid search for the code; true when the reply was stored and counted.
bool AggiornaElencoImmobili(const QString& codFisc);
