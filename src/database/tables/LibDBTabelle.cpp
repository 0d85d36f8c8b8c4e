#include "database/LibDBTabelle.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

const QString ACapo = QStringLiteral("\r\n");
constexpr int LUNGHEZZA_MASSIMA_NOME_TABELLA = 28;

bool Connesso() {
    return UniDB && UniDB->Connesso();
}

void Informazione(const QStringList& righe) {
    ViewMessaggio(righe, QString(), tmInformazione);
}

// With the indexes below.
QString TestoIndiceDaDefinizione(const TMemIniFile& ini, const QString& tabella);
QString TestoCreaIndice(const QString& tabella, const QString& colonne, bool unico);

// Drops a table this layer has just made; quiet when it is not there.
void EliminaSeCreata(const QString& nomeTabella) {
    if (UniDB->EsisteTabella(nomeTabella, false))
        UniDB->EseguiSQL(QStringLiteral("drop table ") + nomeTabella, QStringLiteral("CreaTabella"), true);
}

// The column list of a ".res" loaded as INI text; idRes < 0 for a file not
// in the registry (the messages then name "GetListaTabella").
TListaCampiDef ListaDaDefinizione(const TMemIniFile& ini, int idRes) {
    const QStringList sezioni = ini.ReadSections();
    TListaCampiDef lista(sezioni.size() > 1 ? size_t(sezioni.size() - 1) : 0);
    for (qsizetype i = 1; i < sezioni.size(); ++i) {
        const QString lettera = ini.ReadString(sezioni[i], QStringLiteral("TipoCampo"), QString());
        const TTipoCampo tipo = ParadoxToTipoCampo(lettera.isEmpty() ? QChar(u' ') : lettera.at(0));
        if (tipo == tcUnknown) {
            QStringList righe;
            if (idRes >= 0)
                righe << QStringLiteral("Nome funzione: GetListaCampiTabella")
                      << QStringLiteral("IdRes: %1").arg(idRes);
            else
                righe << QStringLiteral("Nome funzione: GetListaTabella");
            righe << QStringLiteral("Index: %1").arg(i) << QStringLiteral("Nome campo : ") + sezioni[i]
                  << QStringLiteral("Tipo campo non trovato: ") + lettera.left(1);
            Informazione(righe);
            return lista;
        }
        TCampoDef& c = lista[size_t(i - 1)];
        c.Nome = sezioni[i];
        c.Tipo = tipo;
        c.Size = tipo == tcText ? ini.ReadInteger(sezioni[i], QStringLiteral("LenCampo"), 0) : 0;
    }
    return lista;
}

// The key columns of a column list, as the index of a definition table
// names them: key1, and key2 when it follows; none when the list does not
// start with key1.
QStringList ColonneChiave(const TListaCampiDef& lista) {
    if (lista.empty() || lista[0].Nome.compare(QStringLiteral("key1"), Qt::CaseInsensitive) != 0) return {};
    if (lista.size() > 1 && lista[1].Nome.compare(QStringLiteral("key2"), Qt::CaseInsensitive) == 0)
        return {lista[0].Nome, lista[1].Nome};
    return {lista[0].Nome};
}

// The kind of a dataset field that reads no table column.
TTipoCampo TipoDaValore(QMetaType::Type tipo) {
    switch (tipo) {
    case QMetaType::QDate:
        return tcDate;
    case QMetaType::QString:
        return tcMemo;
    case QMetaType::Double:
        return tcFloat;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return tcExtended;
    default:
        return tcUnknown;
    }
}

} // namespace

// ---------------------------------------------------------------------------

void TEsecutoreUniDB::Esegui(const QString& sql, const QVariantList& parametri) {
    UniDB->EseguiDiretto(sql, parametri);
}

const QSet<QString>* TEsecutoreUniDB::CatalogoTabelle(const std::function<QSet<QString>()>& leggi) {
    return UniDB->CatalogoTabelle(leggi);
}

const QSet<QString>* TEsecutoreUniDB::CatalogoDomini(const std::function<QSet<QString>()>& leggi) {
    return UniDB->CatalogoDomini(leggi);
}

bool TEsecutoreUniDB::TieneCatalogo() const {
    return UniDB->TieneCatalogo();
}

void TEsecutoreUniDB::NotaTestiStruttura(QHash<QString, QString> testi, QString commento) {
    UniDB->NotaTestiStruttura(std::move(testi), std::move(commento));
}

bool TEsecutoreUniDB::PrendiTestiStruttura(QHash<QString, QString>& testi, QString& commento) {
    return UniDB->PrendiTestiStruttura(testi, commento);
}

QSqlDatabase TEsecutoreUniDB::ConnessioneSQL() const {
    return UniDB ? UniDB->Connessione() : QSqlDatabase();
}

QList<QVariantList> TEsecutoreUniDB::Seleziona(const QString& sql, const QVariantList& parametri) {
    QSqlQuery q = UniDB->EseguiDiretto(sql, parametri);
    QList<QVariantList> righe;
    const int n = UniDB->Dialetto().RecordRisultato(q).count();
    while (q.next()) {
        QVariantList r;
        r.reserve(n);
        for (int i = 0; i < n; ++i)
            r << q.value(i);
        righe << r;
    }
    return righe;
}

// ---------------------------------------------------------------------------
// Column lists

TTipoCampo ParadoxToTipoCampo(QChar tipoCampo) {
    for (int i = 1; LettereTipoCampo[i] != 0; ++i)
        if (LettereTipoCampo[i] == tipoCampo.unicode()) return TTipoCampo(i);
    return tcUnknown;
}

void AggiungiCampoListaCampi(TListaCampiDef& listaCampi, const QString& nome, TTipoCampo tipo, int size) {
    listaCampi.push_back({nome, tipo, size});
}

TListaCampiDef CreaListaCampi(const std::vector<TCampoDef>& campiDef) {
    return campiDef;
}

TListaCampiDef GetListaCampiTabella(const TMemIniFile& fileRes) {
    try {
        return ListaDaDefinizione(fileRes, -1);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetListaCampiTabella"));
        return {};
    }
}

TListaCampiDef GetListaCampiTabella(int idRes) {
    try {
        TResInfo* ri = GetResInfo(idRes, 0);
        if (!ri) return {};
        return ListaDaDefinizione(ri->MemIniFile(), idRes);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetListaCampiTabella"),
                              {QStringLiteral("IdRes: %1").arg(idRes)});
        return {};
    }
}

TListaCampiDef GetListaCampiTabella(TDataSet* dataSet) {
    if (!dataSet) return {};
    const QString tabella = dataSet->TabellaAggiornamento();
    try {
        // The session's description of the table: a selection copied from a
        // table the session has already described costs no exchange.
        TListaCampiDef catalogo;
        if (Connesso() && !tabella.isEmpty())
            if (const auto info = UniDB->InfoTabella(tabella)) catalogo = info->Colonne;
        TListaCampiDef lista(size_t(dataSet->FieldCount()));
        for (int i = 0; i < dataSet->FieldCount(); ++i) {
            const TField* f = dataSet->Fields(i);
            TCampoDef c{f->FieldName(), tcUnknown, 0};
            const auto it = std::find_if(catalogo.begin(), catalogo.end(), [&](const TCampoDef& d) {
                return d.Nome.compare(c.Nome, Qt::CaseInsensitive) == 0;
            });
            if (it != catalogo.end()) {
                c.Tipo = it->Tipo;
                c.Size = it->Size;
            } else {
                c.Tipo = TipoDaValore(f->DataType());
            }
            if (c.Tipo == tcUnknown) {
                Informazione(
                    {QStringLiteral("Nome funzione: GetListaCampiTabella"),
                     QStringLiteral("Nome tabella: ") + UniDB->GetNomeTabellaFromDataSet(dataSet),
                     QStringLiteral("Tipo non trovato:"), QStringLiteral("Nome campo: ") + c.Nome,
                     QStringLiteral("DataType: ") + QString::fromLatin1(QMetaType(f->DataType()).name()),
                     QString(), QStringLiteral("Versione del client: ") + UniDB->Dialetto().VersioneClient(),
                     QStringLiteral("Motore: ") + UniDB->NomeProvider()});
                return lista;
            }
            lista[size_t(i)] = c;
        }
        return lista;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetListaCampiTabella"),
                              {QStringLiteral("Nome tabella: ") + tabella});
        return {};
    }
}

TListaCampiDef GetListaCampiTabella(const QString& nomeTabella) {
    if (!Connesso()) return {};
    try {
        TEsecutoreUniDB ex;
        TListaCampiDef lista;
        UniDB->EseguiConRitentativi(QStringLiteral("TUniMetaData"), QStringLiteral("Open"),
                                    [&] { lista = UniDB->Dialetto().ColonneTabella(ex, nomeTabella); });
        return lista;
    } catch (...) {
        // Errors are not shown: an unreadable table has no columns.
        return {};
    }
}

QString ListaCampiToSQL(const TListaCampiDef& listaCampi) {
    if (!Connesso()) return QString();
    try {
        for (const TCampoDef& c : listaCampi)
            if (c.Tipo == tcUnknown) {
                Informazione({QStringLiteral("Nome funzione: ListaCampiToSQL"),
                              QStringLiteral("Nome campo : ") + c.Nome,
                              QStringLiteral("Tipo campo non trovato")});
                return QString();
            }
        if (listaCampi.empty()) return QString();
        return QStringLiteral("(") + ACapo +
               UniDB->Dialetto().DefinizioniColonne(listaCampi).join(QStringLiteral(",") + ACapo) +
               QStringLiteral(")");
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ListaCampiToSQL"));
        return QString();
    }
}

TTipoCampo GetTipoCampo(const TListaCampiDef& listaCampi, const QString& nomeCampo) {
    for (const TCampoDef& c : listaCampi)
        if (c.Nome.compare(nomeCampo, Qt::CaseInsensitive) == 0) return c.Tipo;
    return tcUnknown;
}

TTipoCampo GetTipoCampo(const QString& nomeTabella, const QString& nomeCampo) {
    if (!Connesso()) return tcUnknown;
    return GetTipoCampo(GetListaCampiTabella(nomeTabella), nomeCampo);
}

std::unique_ptr<QStringList> GetListaNomeCampi(const QString& nomeTabella) {
    if (!Connesso()) return nullptr;
    const TListaCampiDef lista = GetListaCampiTabella(nomeTabella);
    if (lista.empty()) {
        SegnalaErrore(1,
                      {QStringLiteral("Tabella non trovata"), QStringLiteral("Nome tabella: ") + nomeTabella},
                      QStringLiteral("GetListaNomeCampi"));
        return nullptr;
    }
    auto l = std::make_unique<QStringList>();
    for (const TCampoDef& c : lista)
        *l << c.Nome;
    return l;
}

// ---------------------------------------------------------------------------
// Tables and columns

bool EsisteCampo(const TListaCampiDef& listaCampi, const QStringList& nomeCampo) {
    if (nomeCampo.isEmpty()) return false;
    qsizetype uguali = 0;
    for (const TCampoDef& c : listaCampi)
        for (const QString& n : nomeCampo)
            if (c.Nome.compare(n, Qt::CaseInsensitive) == 0) ++uguali;
    return uguali == nomeCampo.size();
}

bool EsisteCampo(TDataSet* dataSet, const QStringList& nomeCampo) {
    if (!dataSet || nomeCampo.isEmpty()) return false;
    for (const QString& n : nomeCampo)
        if (!dataSet->FindField(n)) return false;
    return true;
}

bool EsisteCampo(const QString& nomeTabella, const QStringList& nomeCampo) {
    if (!Connesso()) return false;
    if (nomeCampo.isEmpty()) {
        Informazione(
            {QStringLiteral("Nome campo non assegnato"), QStringLiteral("Nome tabella: ") + nomeTabella});
        return false;
    }
    // Asked of the session's description: the columns of a table change only
    // through a definition, after which the session reads them again.
    try {
        const auto info = UniDB->InfoTabella(nomeTabella);
        return info && EsisteCampo(info->Colonne, nomeCampo);
    } catch (...) {
        // As before: an unreadable table has no columns.
        return false;
    }
}

namespace {

// The table's statement and its index's (none for a table of another
// schema, or without key columns); throws EErroreDB for a name that is no
// plain identifier, empty texts for an unusable list.
std::pair<QString, QString> TestiCreaTabella(const QString& nomeTabella, const TListaCampiDef& listaCampi) {
    // Names may come from files (dumps, workbooks): only plain
    // identifiers reach the DDL, which cannot bind them.
    QString semplice = nomeTabella;
    while (semplice.startsWith(u'#'))
        semplice.remove(0, 1);
    const QStringList parti = semplice.split(u'.');
    if (parti.size() > 2 || !std::all_of(parti.begin(), parti.end(), TDialettoDB::IsNomeValido))
        throw EErroreDB(QStringLiteral("Nome tabella non valido: ") + nomeTabella);
    for (const TCampoDef& c : listaCampi)
        if (!TDialettoDB::IsNomeColonnaValido(c.Nome))
            throw EErroreDB(QStringLiteral("Nome campo non valido: ") + c.Nome);
    const QString colonne = ListaCampiToSQL(listaCampi);
    if (colonne.isEmpty()) return {};
    const bool temporanea = TUniDB::IsTabellaTemporanea(nomeTabella);
    const QString sql =
        (temporanea ? UniDB->Dialetto().CreaTabellaTemporanea() : QStringLiteral("create table")) +
        QStringLiteral(" ") + nomeTabella + QStringLiteral(" ") + colonne;
    // Rows are looked up by key here as in the tables of the definitions:
    // without the index every write by key would read the whole table.
    // Not unique, so that no caller's rows are refused; a definition
    // that wants its own index replaces this one (CreaIndice).
    const QStringList chiavi = ColonneChiave(listaCampi);
    const QString indice =
        chiavi.isEmpty() || nomeTabella.contains(u'.')
            ? QString()
            : UniDB->Dialetto().CreaIndiceChiavi(CreaNomeIndice(nomeTabella), nomeTabella, chiavi);
    return {sql, indice};
}

// A temporary table of the session with its index in one message, which the
// engine stores whole or not at all, with the domains it needs as the
// session knows them (under the caller's TDominiCreduti).
QStringList IstruzioniTemporanea(TEsecutoreUniDB& ex, const TListaCampiDef& listaCampi, const QString& sql,
                                 const QString& indice) {
    QStringList istruzioni = UniDB->Dialetto().IstruzioniPreparaColonne(ex, listaCampi);
    istruzioni << sql;
    if (!indice.isEmpty()) istruzioni << indice;
    return istruzioni;
}

} // namespace

QStringList IstruzioniTabellaTemporanea(const QString& nomeTabella, const TListaCampiDef& listaCampi) {
    if (!Connesso() || !TUniDB::IsTabellaTemporanea(nomeTabella) || UniDB->InTransazione() ||
        !UniDB->DefinizioniInUnMessaggio())
        return {};
    try {
        const auto [sql, indice] = TestiCreaTabella(nomeTabella, listaCampi);
        if (sql.isEmpty()) return {};
        TEsecutoreUniDB ex;
        QStringList istruzioni = IstruzioniTemporanea(ex, listaCampi, sql, indice);
        // As CreaTabellaTemp: the session's table of that name goes first.
        if (UniDB->EsisteTabella(nomeTabella, false))
            istruzioni.prepend(QStringLiteral("drop table ") + nomeTabella);
        return istruzioni;
    } catch (const EErroreDB&) {
        // CreaTabella tells why.
        return {};
    }
}

void TabellaTemporaneaCreata(const QString& nomeTabella, const TListaCampiDef& listaCampi) {
    UniDB->NotaColonneTemporanea(nomeTabella, UniDB->Dialetto().ColonneDaDefinizioni(listaCampi));
}

bool CreaTabella(const QString& nomeTabella, const TListaCampiDef& listaCampi) {
    if (!Connesso() || UniDB->EsisteTabella(nomeTabella, false)) return false;
    QString sql;
    try {
        const auto testi = TestiCreaTabella(nomeTabella, listaCampi);
        sql = testi.first;
        const QString indice = testi.second;
        if (sql.isEmpty()) return false;
        TEsecutoreUniDB ex;
        const bool temporanea = TUniDB::IsTabellaTemporanea(nomeTabella);
        if (temporanea && !UniDB->InTransazione() && UniDB->DefinizioniInUnMessaggio()) {
            // One exchange with a server.
            TUniDB::TDominiCreduti creduti(*UniDB);
            for (int tentativo = 1;; ++tentativo) {
                try {
                    UniDB->EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"), [&] {
                        UniDB->EseguiDefinizioni(IstruzioniTemporanea(ex, listaCampi, sql, indice));
                    });
                    TabellaTemporaneaCreata(nomeTabella, listaCampi);
                    return true;
                } catch (const EErroreDB& e) {
                    // A domain another workstation dropped since: read again.
                    if (tentativo > 1 || !TUniDB::DominioMancante(e)) throw;
                    UniDB->DimenticaDomini();
                }
            }
        }
        UniDB->EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"),
                                    [&] { UniDB->Dialetto().PreparaColonne(ex, listaCampi); });
        if (!UniDB->EseguiSQL(sql, QStringLiteral("CreaTabella"), true)) return false;
        if (indice.isEmpty()) return true;
        sql = indice;
        if (UniDB->EseguiSQL(sql, QStringLiteral("CreaTabella"), true)) return true;
        EliminaSeCreata(nomeTabella);
        return false;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaTabella"), {QStringLiteral("Nome tabella: ") + nomeTabella,
                                                              QStringLiteral("SQL: ") + sql});
        return false;
    }
}

bool CreaTabella(const QString& nomeTabella, TDataSet* dataSet) {
    if (!Connesso() || !dataSet) return false;
    const TListaCampiDef lista = GetListaCampiTabella(dataSet);
    return !lista.empty() && CreaTabella(nomeTabella, lista);
}

bool CreaTabella(const QString& nomeTabellaDest, const QString& nomeTabellaSrc) {
    if (!Connesso()) return false;
    const TListaCampiDef lista = GetListaCampiTabella(nomeTabellaSrc);
    return !lista.empty() && CreaTabella(nomeTabellaDest, lista);
}

bool CreaTabella(int idRes, const TOpzioniCreaTabella& opzioni) {
    if (!Connesso()) return false;
    TResInfo* ri = GetResInfo(idRes, 0);
    if (!ri) return false;
    const QString nome = opzioni.NomeAlternativo.isEmpty() ? ri->GetNomeTabella() : opzioni.NomeAlternativo;
    if (nome.isEmpty()) return false;
    if (nome.size() > LUNGHEZZA_MASSIMA_NOME_TABELLA) {
        Informazione({QStringLiteral("Nome tabella troppo lungo (Max = 28)"),
                      QStringLiteral("Nome tabella: ") + nome});
        return false;
    }
    bool creata = false;
    try {
        TListaCampiDef lista;
        TParamsCreaTabella params;
        params.ListaCampi = &lista;
        if (opzioni.GeneraMessaggio && HandleEventGlobale)
            HandleEventGlobale(MSG_BEFORE_CREATE_FILE_DBF, idRes, 0, params);
        lista = GetListaCampiTabella(idRes);
        // A create that fails made nothing (a failed index drops its own
        // table): a table there now is another workstation's, made at the
        // same moment, and stays with its rows.
        if (!CreaTabella(nome, lista)) return false;
        creata = true;
        if (opzioni.GeneraIndice) CreaIndice(nome);
        if (opzioni.GeneraMessaggio && HandleEventGlobale) {
            TListaCampiDef copia = lista;
            params.ListaCampi = &copia;
            HandleEventGlobale(MSG_AFTER_CREATE_FILE_DBF, idRes, 0, params);
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaTabella"),
                              {QStringLiteral("IdRes: %1").arg(idRes),
                               QStringLiteral("Nome tabella: ") + nome,
                               QStringLiteral("Path alternativa: ") + opzioni.PathAlternativa,
                               QStringLiteral("Nome alternativo: ") + opzioni.NomeAlternativo});
        if (creata) EliminaSeCreata(nome);
        return false;
    }
}

namespace {
// The index CreaIndice gives a table no definition names, on a table just
// made: the file tables' key with its date, any other's first column, with
// key2 after key1.
QString TestoIndiceOrdinario(const QString& nomeTabella, const TListaCampiDef& listaCampi) {
    if (IsTabellaDiSistema(nomeTabella) &&
        EsisteCampo(listaCampi, {QStringLiteral("key1"), QStringLiteral("ultmod")}))
        return TestoCreaIndice(nomeTabella, QStringLiteral("key1 asc, ultmod asc"), false);
    QString colonne = listaCampi[0].Nome + QStringLiteral(" asc");
    if (listaCampi.size() > 1 && EsisteCampo(listaCampi, {QStringLiteral("key1")}) &&
        EsisteCampo(listaCampi, {QStringLiteral("key2")}))
        colonne += QStringLiteral(", ") + listaCampi[1].Nome + QStringLiteral(" asc");
    return TestoCreaIndice(nomeTabella, colonne, false);
}

// A table no definition names, whose name and columns can go in a statement as they are.
bool TabellaOrdinaria(const QString& nomeTabella, const TListaCampiDef& listaCampi) {
    return !listaCampi.empty() && TDialettoDB::IsNomeValido(nomeTabella) &&
           GetIdResDaNomeTabella(nomeTabella) < 0 &&
           std::all_of(listaCampi.begin(), listaCampi.end(),
                       [](const TCampoDef& c) { return TDialettoDB::IsNomeColonnaValido(c.Nome); });
}
} // namespace

bool TestiTabellaOrdinaria(const QString& nomeTabella, const TListaCampiDef& listaCampi, QString& creazione,
                           QString& indice) {
    if (!Connesso() || !TabellaOrdinaria(nomeTabella, listaCampi)) return false;
    const QString definizioni = ListaCampiToSQL(listaCampi);
    if (definizioni.isEmpty()) return false;
    creazione = QStringLiteral("create table ") + nomeTabella + QStringLiteral(" ") + definizioni;
    indice = TestoIndiceOrdinario(nomeTabella, listaCampi);
    return true;
}

bool CreaTabellaConRighe(const QString& nomeTabella, const TListaCampiDef& listaCampi,
                         const QList<QVariantList>& righe) {
    return CreaTabelleConRighe({TTabellaConRighe{nomeTabella, listaCampi, righe}});
}

bool CreaTabelleConRighe(const std::vector<TTabellaConRighe>& tabelle) {
    if (!Connesso() || !UniDB->InTransazione()) return false;
    for (const TTabellaConRighe& t : tabelle)
        if (UniDB->EsisteTabella(t.Nome, false)) return false;
    QStringList creazioni, indici;
    TListaCampiDef colonne;
    std::vector<const TTabellaConRighe*> ordinarie;
    for (const TTabellaConRighe& t : tabelle) {
        if (!TabellaOrdinaria(t.Nome, t.Campi)) {
            // The road of each step on its own, which says what is wrong.
            if (!CreaTabella(t.Nome, t.Campi) || !EliminaIndice(t.Nome)) return false;
            InserisciRighe(t.Nome, t.Campi, t.Righe);
            if (!CreaIndice(t.Nome)) return false;
            continue;
        }
        const QString definizioni = ListaCampiToSQL(t.Campi);
        if (definizioni.isEmpty()) return false;
        // The text CreaTabella writes: an engine that keeps it holds the same.
        creazioni << QStringLiteral("create table ") + t.Nome + QStringLiteral(" ") + definizioni;
        indici << TestoIndiceOrdinario(t.Nome, t.Campi);
        colonne.insert(colonne.end(), t.Campi.begin(), t.Campi.end());
        ordinarie.push_back(&t);
    }
    if (ordinarie.empty()) return true;
    TEsecutoreUniDB ex;
    UniDB->EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"), [&] {
        UniDB->EseguiDefinizioni(UniDB->Dialetto().IstruzioniPreparaColonne(ex, colonne) + creazioni);
    });
    for (const TTabellaConRighe* t : ordinarie)
        InserisciRighe(t->Nome, t->Campi, t->Righe);
    // Made whole after the rows: kept up row by row they cost more than the rows.
    UniDB->EseguiDefinizioni(indici);
    return true;
}

bool CreaTabellaConIndice(const QString& nomeTabella, const TListaCampiDef& listaCampi,
                          const QString& creazione) {
    if (!Connesso() || UniDB->EsisteTabella(nomeTabella, false)) return false;
    QString sql = creazione;
    try {
        const bool ordinaria = TabellaOrdinaria(nomeTabella, listaCampi);
        if (ordinaria && sql.isEmpty()) {
            const QString colonne = ListaCampiToSQL(listaCampi);
            if (colonne.isEmpty()) return false;
            // The text CreaTabella writes: an engine that keeps it holds the same.
            sql = QStringLiteral("create table ") + nomeTabella + QStringLiteral(" ") + colonne;
        }
        if (!ordinaria) {
            if (sql.isEmpty()) return CreaTabella(nomeTabella, listaCampi) && CreaIndice(nomeTabella);
            UniDB->EseguiSQL(sql, QStringLiteral("CreaTabella"), true);
            return UniDB->EsisteTabella(nomeTabella, false) && CreaIndice(nomeTabella);
        }
        const QString indice = TestoIndiceOrdinario(nomeTabella, listaCampi);
        TEsecutoreUniDB ex;
        if (UniDB->DefinizioniInUnMessaggio()) {
            UniDB->EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"), [&] {
                UniDB->EseguiDefinizioni(UniDB->Dialetto().IstruzioniPreparaColonne(ex, listaCampi)
                                         << sql << indice);
            });
            return true;
        }
        // Where the statements cannot travel together the transaction keeps
        // the table and its index whole.
        TTransazione transazione;
        if (!transazione.Aperta()) return false;
        UniDB->Dialetto().PreparaColonne(ex, listaCampi);
        UniDB->EseguiDefinizioni({sql, indice});
        return transazione.Consolida();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaTabella"), {QStringLiteral("Nome tabella: ") + nomeTabella,
                                                              QStringLiteral("SQL: ") + sql});
        return false;
    }
}

namespace {
QStringList IstruzioniDaDefinizione(const TMemIniFile& ini, const QString& nome, int idRes,
                                    TListaCampiDef& lista) {
    lista.clear();
    if (!Connesso()) return {};
    try {
        // Anything out of the ordinary (a long, dotted or temporary name, a
        // column the engine cannot take) is left to CreaTabella, which says why.
        if (nome.isEmpty() || nome.size() > LUNGHEZZA_MASSIMA_NOME_TABELLA ||
            !TDialettoDB::IsNomeValido(nome))
            return {};
        const QStringList sezioni = ini.ReadSections();
        for (qsizetype i = 1; i < sezioni.size(); ++i) {
            const QString lettera = ini.ReadString(sezioni[i], QStringLiteral("TipoCampo"), QString());
            if (ParadoxToTipoCampo(lettera.isEmpty() ? QChar(u' ') : lettera.at(0)) == tcUnknown) return {};
        }
        TListaCampiDef colonne = ListaDaDefinizione(ini, idRes);
        if (colonne.empty()) return {};
        for (const TCampoDef& c : colonne)
            if (c.Tipo == tcUnknown || !TDialettoDB::IsNomeColonnaValido(c.Nome)) return {};
        const QString definizioni =
            QStringLiteral("(") + ACapo +
            UniDB->Dialetto().DefinizioniColonne(colonne).join(QStringLiteral(",") + ACapo) +
            QStringLiteral(")");
        // The same texts as CreaTabella and CreaIndice write: an engine that
        // keeps them (SQLite) holds the same database either way. The key
        // index CreaTabella makes first is replaced there by this one.
        QStringList istruzioni{QStringLiteral("create table ") + nome + QStringLiteral(" ") + definizioni};
        const QString indice = TestoIndiceDaDefinizione(ini, nome);
        if (!indice.isEmpty()) istruzioni << indice;
        lista = std::move(colonne);
        return istruzioni;
    } catch (...) {
        // Told by CreaTabella, which the caller runs instead.
        lista.clear();
        return {};
    }
}
} // namespace

QStringList IstruzioniCreaTabella(int idRes, TListaCampiDef& lista) {
    lista.clear();
    if (!Connesso()) return {};
    try {
        TResInfo* ri = GetResInfo(idRes, 0);
        if (!ri) return {};
        return IstruzioniDaDefinizione(ri->MemIniFile(), ri->GetNomeTabella(), idRes, lista);
    } catch (...) {
        // Told by CreaTabella, which the caller runs instead.
        lista.clear();
        return {};
    }
}

QStringList IstruzioniCreaTabella(const TMemIniFile& definizione, const QString& nomeTabella,
                                  TListaCampiDef& lista) {
    return IstruzioniDaDefinizione(definizione, nomeTabella, -1, lista);
}

bool RinominaTabella(const QString& nomeTabellaOld, const QString& nomeTabellaNew) {
    if (!Connesso()) return false;
    if (!LockNomiTabelle({nomeTabellaNew, nomeTabellaOld},
                         QStringLiteral("Rinomina tabella: ") + nomeTabellaOld + QStringLiteral(" -> ") +
                             nomeTabellaNew,
                         false))
        return false;
    const bool ok = UniDB->EseguiSQL(QStringLiteral("alter table ") + nomeTabellaOld +
                                         QStringLiteral(" rename to ") + nomeTabellaNew,
                                     QStringLiteral("RinominaTabella"), true);
    UnlockNomiTabelle({nomeTabellaOld, nomeTabellaNew});
    return ok;
}

// ---------------------------------------------------------------------------
// Indexes

namespace {

// The statement that makes the index of the table on the columns; unique when asked.
QString TestoCreaIndice(const QString& tabella, const QString& colonne, bool unico) {
    return QStringLiteral(" create ") + (unico ? QStringLiteral("unique ") : QString()) +
           QStringLiteral("index ") + CreaNomeIndice(tabella) + QStringLiteral(" on ") + tabella +
           QStringLiteral(" (") + colonne + QStringLiteral(");");
}

// Makes the index of the table on the columns; unique when asked.
bool EseguiCreaIndice(const QString& tabella, const QString& colonne, bool unico) {
    const bool ok =
        UniDB->EseguiSQL(TestoCreaIndice(tabella, colonne, unico), QStringLiteral("CreaIndice"), true);
    if (!ok) Informazione({QStringLiteral("Impossibile creare un indice per la tabella: ") + tabella});
    return ok;
}

// The statement of the index the rules on the column sections of a
// definition ask for; empty when the definition does not start with key1.
QString TestoIndiceDaDefinizione(const TMemIniFile& ini, const QString& tabella) {
    const QStringList sezioni = ini.ReadSections();
    if (sezioni.size() < 2 || sezioni[1].compare(QStringLiteral("key1"), Qt::CaseInsensitive) != 0)
        return QString();
    const QString seconda = sezioni.size() > 2 ? sezioni[2] : QString();
    if (seconda.compare(QStringLiteral("key2"), Qt::CaseInsensitive) == 0)
        return TestoCreaIndice(tabella, QStringLiteral("key1 asc, key2 asc"), false);
    if (ini.ReadBool(QStringLiteral("globale"), QStringLiteral("Index"), true) || seconda.isEmpty())
        return TestoCreaIndice(tabella, QStringLiteral("key1 asc"), true);
    return TestoCreaIndice(tabella, QStringLiteral("key1 asc, ") + seconda + QStringLiteral(" asc"), false);
}

// The index rules on the column sections of a definition.
bool IndiceDaDefinizione(const TMemIniFile& ini, const QString& tabella) {
    if (EsisteIndice(tabella) && !EliminaIndice(tabella)) return false;
    const QString sql = TestoIndiceDaDefinizione(ini, tabella);
    if (sql.isEmpty()) return false;
    const bool ok = UniDB->EseguiSQL(sql, QStringLiteral("CreaIndice"), true);
    if (!ok) Informazione({QStringLiteral("Impossibile creare un indice per la tabella: ") + tabella});
    return ok;
}

} // namespace

QString CreaNomeIndice(const QString& nomeTabella) {
    return nomeTabella + QStringLiteral("_idx");
}

bool EsisteIndice(const QString& nomeTabella) {
    if (!Connesso()) return false;
    try {
        TEsecutoreUniDB ex;
        bool esiste = false;
        const auto chiedi = [&] {
            UniDB->EseguiConRitentativi(QStringLiteral("TUniMetaData"), QStringLiteral("Open"),
                                        [&] { esiste = UniDB->Dialetto().EsisteIndice(ex, nomeTabella); });
        };
        chiedi();
        // A start that would make it asks again once the turn is its alone.
        if (!esiste && UniDB->TurnoEsclusivo()) chiedi();
        return esiste;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("EsisteIndice"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella});
        return false;
    }
}

bool CreaIndiceDaIdRes(int idRes) {
    if (!Connesso()) return false;
    TResInfo* ri = GetResInfo(idRes, 0);
    if (!ri) return false;
    const QString tabella = ri->GetNomeTabella();
    if (tabella.isEmpty()) return false;
    try {
        return IndiceDaDefinizione(ri->MemIniFile(), tabella);
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("CreaIndiceDaIdRes"),
            {QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("IdRes: %1").arg(idRes)});
        return false;
    }
}

bool CreaIndiceDaFileRes(const QString& nomeFileRes) {
    if (!Connesso()) return false;
    try {
        TResInfo ri(nomeFileRes);
        const QString tabella = ri.GetNomeTabella();
        if (tabella.isEmpty()) return false;
        if (!UniDB->EsisteTabella(tabella, false)) return true;
        return IndiceDaDefinizione(ri.MemIniFile(), tabella);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaIndiceDaFileRes"),
                              {QStringLiteral("Nome file res: ") + nomeFileRes});
        return false;
    }
}

bool CreaIndice(const QString& nomeTabella) {
    if (!Connesso() || !UniDB->EsisteTabella(nomeTabella, false)) return false;
    try {
        const int idRes = GetIdResDaNomeTabella(nomeTabella);
        if (idRes >= 0) return CreaIndiceDaIdRes(idRes);
        const TListaCampiDef lista = GetListaCampiTabella(nomeTabella);
        if (lista.empty()) return false;
        // A file table keeps its date after the stored file: with the date in
        // the index too, the check of the installation folder at each start
        // reads the index alone instead of every stored file. An index of
        // another name stays (PostgreSQL names the indexes of a copied table
        // itself), so only this one is dropped, where it exists.
        if (IsTabellaDiSistema(nomeTabella) &&
            EsisteCampo(lista, {QStringLiteral("key1"), QStringLiteral("ultmod")})) {
            if (!UniDB->EseguiSQL(QStringLiteral("drop index if exists ") + CreaNomeIndice(nomeTabella),
                                  QStringLiteral("EliminaIndice"), true))
                return false;
            return EseguiCreaIndice(nomeTabella, QStringLiteral("key1 asc, ultmod asc"), false);
        }
        if (EsisteIndice(nomeTabella) && !EliminaIndice(nomeTabella)) return false;
        QString colonne = lista[0].Nome + QStringLiteral(" asc");
        if (lista.size() > 1 && EsisteCampo(lista, {QStringLiteral("key1")}) &&
            EsisteCampo(lista, {QStringLiteral("key2")}))
            colonne += QStringLiteral(", ") + lista[1].Nome + QStringLiteral(" asc");
        return EseguiCreaIndice(nomeTabella, colonne, false);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaIndice"), {QStringLiteral("Nome tabella: ") + nomeTabella});
        return false;
    }
}

bool EliminaIndice(const QString& nomeTabella) {
    if (!Connesso()) return false;
    if (!EsisteIndice(nomeTabella)) return true;
    return UniDB->EseguiSQL(QStringLiteral("drop index ") + CreaNomeIndice(nomeTabella),
                            QStringLiteral("EliminaIndice"), true);
}

bool RebuildIndice(const QString& nomeTabella) {
    if (!Connesso()) return false;
    if (!EsisteIndice(nomeTabella)) return true;
    return UniDB->EseguiSQL(UniDB->Dialetto().RicostruisciIndice(CreaNomeIndice(nomeTabella)),
                            QStringLiteral("Rebuild indice"), true);
}
