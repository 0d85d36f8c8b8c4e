#pragma once
// The registry of table definitions: the program's ".INF" maps table ids
// (IdRes) to ".res" definitions; CreaResInfoList loads them, with the twelve
// system definitions every program of the family has, into ResInfoList, and
// every other part of the system asks the lookups below for table names,
// column lists and keys.
//
// Report modes of the lookups by id: 0 the empty result silently, 1 an error
// message with "Nome funzione : " and the routine's name, 2 or more an
// exception with the same lines under the routine's name.

#include "framework/LibResInfo.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The highest table id an ".INF" may use.
constexpr int MAX_ID_RES = 1000;

// The loaded definitions by table id. Owns its definitions.
class TResInfoList {
public:
    explicit TResInfoList(int count) : m_voci(size_t(count)) {}
    // Highest id + 1.
    int Count() const { return int(m_voci.size()); }
    // The definition of the id; nil outside the list or without a definition.
    TResInfo* Get(int idRes) const {
        return idRes >= 0 && idRes < Count() ? m_voci[size_t(idRes)].get() : nullptr;
    }
    void Set(int idRes, std::unique_ptr<TResInfo> resInfo);
    // Table name (lower case, no folder, no extension) -> lowest id; rebuilt
    // after the list is filled, read by GetIdResDaNomeTabella.
    void IndicizzaTabelle();
    int IdResDaNomeTabella(const QString& nome) const;

private:
    std::vector<std::unique_ptr<TResInfo>> m_voci;
    QHash<QString, int> m_tabelle;
};

// True for the input types a column may declare ("TipoInput").
bool IsTipoInputRes(int tipoInput);

// Nil before CreaResInfoList and after LiberaResInfoList.
extern std::unique_ptr<TResInfoList> ResInfoList;

// One column as the mask uses it, filled from a column section with the
// defaults of the definition format.
struct TResInfoData {
    int IdRes = 0;
    QString Section;
    QString NomeCampo;
    int Posizione = 0;
    QChar TipoCampo = u'X';
    int LenCampo = 0;
    int TipoInput = 0;
    int IdMask = 0;
    QString Descrizione;
    bool Obbligatorio = false;
    QString Contabilita;
    bool SolaLettura = false;
    bool Disabilitato = false;
    bool DisabilitaDopoIlPrimo = false;
    QString Caption;
    QString Hint;
    int ImageIndex = -1;
    int ImageSize = 0;
    int NumRighe = 1;
    int NumCol = 5;
    QString TextInfo;
    int MaxViewChar = 0;
    int ShortView = 0;
};

// ---------------------------------------------------------------------------
// What a load found. A load collects its findings and shows them afterwards
// (MostraMessaggiRes), so a caller can also read them without showing them.

enum TTipoMessaggioRes : uint8_t {
    tmrInformazione, // an information message: the load goes on
    tmrErrore,       // an error message of a lookup in report mode 1
    tmrEccezione,    // the exception report that ended the load
};

struct TMessaggioRes {
    TTipoMessaggioRes Tipo = tmrInformazione;
    QString Funzione;             // routine under which it is reported
    QStringList Righe;            // lines shown (for an exception: the report's own lines)
    QString TestoEccezione;       // the exception's message, lines joined by CR LF
    std::exception_ptr Eccezione; // the exception itself, reported again when shown
};
using TMessaggiRes = std::vector<TMessaggioRes>;

// Where the load shows its progress: the splash window's description and
// progress setters (which do nothing when there is no splash window).
struct TAvanzamentoResInfo {
    std::function<void(const QString& descrizione)> Descrizione;
    std::function<void(const QString& caption, int posizione, int massimo)> Progresso;
};
extern TAvanzamentoResInfo AvanzamentoResInfo;

// Tells whether an SQL table exists; the database layer installs it. Only the
// definitions of an outside installation need it; unset, no table exists.
extern std::function<bool(const QString& nomeTabella)> EsisteTabellaRes;

// ---------------------------------------------------------------------------
// Loading

// Builds ResInfoList from the stored ".INF" and the system definitions and
// shows what the load found. True on success; on failure the user has seen why
// and no list is left behind.
bool CreaResInfoList(const QString& nomeFileInf);
// The same, showing nothing: the findings are appended to messaggi.
bool CaricaResInfoList(const QString& nomeFileInf, TMessaggiRes& messaggi);
// Shows collected findings in order: information and error messages through
// the message routines, exceptions through the exception report.
void MostraMessaggiRes(const TMessaggiRes& messaggi);

// Loads and checks one definition; every failure raises (lines under
// "CreaResInfo"). Information findings (".dbf" table name, repeated IdMask) are
// shown at once, or appended to messaggi when given. The caller owns the result.
std::unique_ptr<TResInfo> CreaResInfo(const QString& nomeFileRes, int idRes, const QString& nomeFileInf,
                                      TMessaggiRes* messaggi = nullptr);

// Frees every definition and the list; nothing when there is no list.
void LiberaResInfoList();

// ---------------------------------------------------------------------------
// Lookups

// True when the list exists and the id has a definition.
bool EsisteIdRes(int idRes);
// The definition (owned by the list); nil when the id is not usable, reported
// by mode under "GetResInfo". Nil without report when there is no list.
TResInfo* GetResInfo(int idRes, uint8_t modo);
// The SQL table name ("FileDBF", lower case); empty when the id is not usable.
// With an outside ".INF" named, GetNomeTabellaResEsterna answers instead.
QString GetNomeTabellaRes(int idRes, uint8_t modo, const QString& nomeFileInfEsterno = QString());
// The ".res" file name of the id, lower case; empty when not usable.
QString GetNomeFileRes(int idRes, uint8_t modo);
// True when the definition's third section (its second column) is exactly "key2".
bool IsResAdElementi(int idRes);
// The lowest id whose table name, without folder and extension, equals the name
// without its folder (case-insensitive); -1 when none or there is no list.
int GetIdResDaNomeTabella(const QString& nomeTabella);

// One key of a loaded definition; the default when the id or the key is missing.
// They never report.
QString ReadStringRes(int idRes, const QString& section, const QString& ident, const QString& def);
int ReadIntegerRes(int idRes, const QString& section, const QString& ident, int def);
bool ReadBoolRes(int idRes, const QString& section, const QString& ident, bool def);

// The column at a section position (1 = first column) with the format's
// defaults; Section empty when the id or the position has none.
TResInfoData GetResInfoData(int idRes, int indiceSezione);
// The same keys and defaults read from any section of an INI object (the extra
// fields of a mask layout share the column format); IdRes is left 0.
TResInfoData LeggiResInfoData(const TMemIniFile& ini, const QString& section);

// Sets the list columns of a loaded definition in memory (never stored):
// ViewListaNomeCampi (the list or "*"), ViewListaSortOrder, ViewListaGroupField,
// ViewListaDetail. Nothing when the id has no definition.
void SetViewListaRes(int idRes, const QString& listaCampi, uint8_t sortOrder, const QString& groupField,
                     const QString& detail);
// The first count column names joined by ","; 0 or more than there are gives
// all; empty when the id has no definition.
QString GetListaCampiRes(int idRes, int count);
// The table name of a stored ".res" not in the list; empty (after the exception
// report) when it cannot be loaded.
QString GetNomeTabellaDaFileRes(const QString& nomeFileRes);
// The table names of every id in id order, empty names skipped, sorted when
// asked; nil when there is no list or on failure. The caller owns the list.
std::unique_ptr<QStringList> GetListaTabelleRes(bool sorted);

// Definitions of an older installation whose ".INF" is named: from disk when the
// name has a folder (".res" files in PrgConf.OldDirs.Info), else stored files.
// Failures are reported by mode under their own names.
QString ReadStringResEsterna(const QString& nomeFileInf, uint8_t modo, int idRes, const QString& section,
                             const QString& ident, const QString& def);
QString GetNomeTabellaResEsterna(int idRes, uint8_t modo, const QString& nomeFileInf);

// Fixed length of every column kind but text ("A") and memo ("M"); 0 for those.
int LunghezzaFissaTipoCampo(QChar tipo);
