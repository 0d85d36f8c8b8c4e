#include "vat/f24/ArchivioF24.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSerializza.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileSpedito.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResInfo.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibFirmeTabelle.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "vat/f24/LibF24.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace {

// What makes the archive unusable, in the user's words.
IVA_DICHIARA_ECCEZIONE(EArchivioF24, Exception)

// The tables every hand-over of quadro VX reads or writes.
constexpr int TABELLE_PASSAGGIO[] = {ID_F24_FRONTESPIZIO, ID_F24_CREDITI, ID_F24_UTILIZZI,
                                     ID_F24_DELEGHE,      ID_F24_DEBITI,  ID_F24_TRIBUTI};

// The Agency's tax codes: the lookup tables' copy of data/fiscale, compiled
// into the program with them.
const QString RISORSA_TRIBUTI = QStringLiteral(":/tabelle/fiscale/codici_tributo_iva.csv");
// The instalment plans of the VAT balance, the program's own data.
const QString RISORSA_PIANI_RATE = QStringLiteral(":/f24/tbgen_f24_2025_rtiva.tsv");

// Bumped when the way the rows are made from the files changes, so that an
// installed copy is written again.
const QByteArray VERSIONE_RIGHE = QByteArrayLiteral("archivio-f24:1\n");

// The section of the F24 form as the archive writes it: two letters.
const QHash<QString, QString>& SezioniF24() {
    static const QHash<QString, QString> sezioni{{QStringLiteral("erario"), QStringLiteral("ER")}};
    return sezioni;
}

// One table of the archive as the definitions name it.
struct TTabellaDefinita {
    int IdRes = 0;
    QString FileRes;
    QString Nome;
    QByteArray Definizione;
};

// The tables FILE_INF_F24 names, as the installation stores the definitions.
// Throws EArchivioF24 when a definition is missing or names no usable table.
std::vector<TTabellaDefinita> LeggiDefinizioni() {
    const auto sorgente = GetSorgenteFileDefinizioni();
    QByteArray testoInf;
    if (!sorgente || !sorgente->LeggiFile(FILE_INF_F24, testoInf))
        throw EArchivioF24(QStringLiteral("le definizioni dell'archivio F24 (") + FILE_INF_F24 +
                           QStringLiteral(") non sono installate"));
    TMemIniFile inf;
    inf.SetBytes(testoInf);
    static const QRegularExpression nomeValido(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    std::vector<TTabellaDefinita> tabelle;
    for (const QString& sezione : inf.ReadSections()) {
        bool numero = false;
        const int id = sezione.trimmed().toInt(&numero);
        if (!numero) continue;
        TTabellaDefinita t;
        t.IdRes = id;
        t.FileRes = inf.ReadString(sezione, QStringLiteral("FileRes"), QString()).trimmed();
        if (t.FileRes.isEmpty() || !sorgente->LeggiFile(t.FileRes, t.Definizione))
            throw EArchivioF24(QStringLiteral("la definizione della tabella ") + QString::number(id) +
                               QStringLiteral(" dell'archivio F24 (") +
                               (t.FileRes.isEmpty() ? FILE_INF_F24 : t.FileRes) +
                               QStringLiteral(") non è installata"));
        TMemIniFile res;
        res.SetBytes(t.Definizione);
        t.Nome = res.ReadString(QStringLiteral("globale"), QStringLiteral("FileDBF"), QString())
                     .trimmed()
                     .toLower();
        // The name goes into statements as it is.
        if (!nomeValido.match(t.Nome).hasMatch())
            throw EArchivioF24(QStringLiteral("la definizione ") + t.FileRes +
                               QStringLiteral(" dell'archivio F24 non nomina una tabella valida"));
        tabelle.push_back(t);
    }
    return tabelle;
}

const TTabellaDefinita* Trova(const std::vector<TTabellaDefinita>& tabelle, int idRes) {
    const auto it = std::find_if(tabelle.begin(), tabelle.end(),
                                 [idRes](const TTabellaDefinita& t) { return t.IdRes == idRes; });
    return it == tabelle.end() ? nullptr : &*it;
}

// Asked of the catalogue without any message: a failure throws.
bool EsisteTabellaSilenziosa(const QString& nome) {
    TEsecutoreUniDB ex;
    bool esiste = false;
    UniDB->EseguiConRitentativi(QStringLiteral("TUniMetaData"), QStringLiteral("Open"),
                                [&] { esiste = UniDB->Dialetto().EsisteTabella(ex, nome); });
    return esiste;
}

QString Firma(const TRigheSpediteF24& t, const QByteArray& dati) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(VERSIONE_RIGHE);
    h.addData(t.Colonne.join(u',').toUtf8());
    h.addData(dati);
    return QString::fromLatin1(h.result().toHex());
}

// Table 204: the tribute code, its description as published, the form's
// section, "NNRR" where the code is paid in instalments (the credit of the
// hand-over carries it as its instalment format), no minimum.
TRigheSpediteF24 TributiSpediti() {
    const TFileSpedito f = LeggiFileSpedito(RISORSA_TRIBUTI, u';');
    TRigheSpediteF24 t;
    t.IdRes = ID_F24_TRIBUTI;
    t.Colonne = {QStringLiteral("key1"), QStringLiteral("descrizion"), QStringLiteral("sezione"),
                 QStringLiteral("format_rat"), QStringLiteral("minimo")};
    for (const QStringList& r : f.Righe) {
        const QString codice = f.Valore(r, "codice_tributo");
        const QString sezione = SezioniF24().value(f.Valore(r, "sezione").toLower());
        // A code of a section the archive has no letters for cannot be paid through it.
        if (codice.isEmpty() || sezione.isEmpty()) continue;
        const QString rateazione =
            f.Valore(r, "rateazione_mese_rif") == QLatin1String("NNRR") ? QStringLiteral("NNRR") : QString();
        t.Righe.push_back({codice, f.Valore(r, "descrizione"), sezione, rateazione, 0.0});
    }
    t.Firma = Firma(t, f.Byte);
    return t;
}

// Table 205: the plans the VX mask offers (usointerno empty) and the flags of
// the advances (usointerno "X").
TRigheSpediteF24 PianiRateSpediti() {
    const TFileSpedito f = LeggiFileSpedito(RISORSA_PIANI_RATE, u'\t');
    TRigheSpediteF24 t;
    t.IdRes = ID_F24_RATE_IVA;
    t.Colonne = {QStringLiteral("key1"), QStringLiteral("descrizion"), QStringLiteral("numerorate"),
                 QStringLiteral("usointerno")};
    for (const QStringList& r : f.Righe) {
        const QString codice = f.Valore(r, "key1");
        if (codice.isEmpty()) continue;
        t.Righe.push_back({codice, f.Valore(r, "descrizion"), f.Valore(r, "numerorate").toInt(),
                           f.Valore(r, "usointerno")});
    }
    t.Firma = Firma(t, f.Byte);
    return t;
}

// The signature of the rows last written into a table; empty when none.
QString FirmaScritta(const QString& tabella) {
    // While the program starts on a server the signatures of the shipped
    // tables come from the one read that brings them all.
    if (UniDB->TurnoCatalogo() != 0) return FirmaTabellaInstallata(tabella);
    if (!EsisteTabellaSilenziosa(NomeTabellaVersioni)) return QString();
    return SelezionaRighe(QStringLiteral("select firma from ") + NomeTabellaVersioni +
                              QStringLiteral(" where key1 = ?"),
                          {tabella})
        .value(0)
        .value(0)
        .toString();
}

void RegistraFirma(const QString& tabella, const QString& firma) {
    if (!EsisteTabellaSilenziosa(NomeTabellaVersioni)) {
        TListaCampiDef campi;
        AggiungiCampoListaCampi(campi, QStringLiteral("key1"), tcText, 40);
        AggiungiCampoListaCampi(campi, QStringLiteral("firma"), tcText, 40);
        if (!CreaTabella(NomeTabellaVersioni, campi))
            throw EArchivioF24(QStringLiteral("la tabella ") + NomeTabellaVersioni +
                               QStringLiteral(" non è stata creata"));
    }
    // One message to a server inside the installation's transaction.
    UniDB->EseguiInSequenza(
        {{QStringLiteral("delete from ") + NomeTabellaVersioni + QStringLiteral(" where key1 = ?"),
          {tabella}},
         {QStringLiteral("insert into ") + NomeTabellaVersioni +
              QStringLiteral(" (key1, firma) values (?, ?)"),
          {tabella, firma}}});
}

// Writes the shipped rows: a code already there gets the shipped values, a
// missing one is added; no other row is touched. Texts are cut to the
// column's length in the table as it is.
// vuota: the table was made in this transaction, so every code is added, all
// in one message to a server (a code shipped twice keeps its last values, as
// the update of the row just added gives it).
void ScriviRigheSpedite(const QString& tabella, const TRigheSpediteF24& spedite, bool vuota) {
    QHash<QString, int> lunghezze;
    for (const TCampoDef& c : GetListaCampiTabella(tabella))
        if (c.Tipo == tcText) lunghezze.insert(c.Nome.toLower(), c.Size);
    QString assegna, segnaposto;
    for (qsizetype i = 1; i < spedite.Colonne.size(); ++i)
        assegna += (i > 1 ? QStringLiteral(", ") : QString()) + spedite.Colonne[i] + QStringLiteral(" = ?");
    for (qsizetype i = 0; i < spedite.Colonne.size(); ++i)
        segnaposto += i > 0 ? QStringLiteral(", ?") : QStringLiteral("?");
    const QString aggiorna = QStringLiteral("update ") + tabella + QStringLiteral(" set ") + assegna +
                             QStringLiteral(" where key1 = ?");
    const QString inserisci = QStringLiteral("insert into ") + tabella + QStringLiteral(" (") +
                              spedite.Colonne.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                              segnaposto + u')';
    QList<QPair<QString, QVariantList>> nuove;
    QHash<QString, qsizetype> posizioni;
    for (QVariantList riga : spedite.Righe) {
        for (qsizetype i = 0; i < riga.size() && i < spedite.Colonne.size(); ++i) {
            if (riga[i].typeId() != QMetaType::QString) continue;
            // Texts are bound as empty, never as null, as the hand-over compares them.
            QString testo = riga[i].toString();
            const int lunghezza = lunghezze.value(spedite.Colonne[i].toLower(), -1);
            if (lunghezza >= 0 && testo.size() > lunghezza) testo = testo.left(lunghezza).trimmed();
            riga[i] = testo.isNull() ? QStringLiteral("") : testo;
        }
        const QVariant chiave = riga.value(0);
        if (vuota) {
            const auto gia = posizioni.constFind(chiave.toString());
            if (gia != posizioni.constEnd()) {
                nuove[*gia].second = riga;
            } else {
                posizioni.insert(chiave.toString(), nuove.size());
                nuove.append({inserisci, riga});
            }
            continue;
        }
        if (EseguiIstruzione(aggiorna, riga.mid(1) + QVariantList{chiave}) == 0)
            EseguiIstruzione(inserisci, riga);
    }
    if (!nuove.isEmpty()) UniDB->EseguiInSequenza(nuove);
}

// True when every table exists and holds the shipped rows last written.
bool InOrdine(const std::vector<TTabellaDefinita>& tabelle) {
    for (const TTabellaDefinita& t : tabelle)
        if (!EsisteTabellaSilenziosa(t.Nome)) return false;
    for (const TRigheSpediteF24& s : RigheSpediteArchivioF24()) {
        const TTabellaDefinita* t = Trova(tabelle, s.IdRes);
        if (t && FirmaScritta(t->Nome) != s.Firma) return false;
    }
    return true;
}

// The tables and rows in one transaction; the ids of the tables created.
// senzaIndice receives those whose definition's index is still to be made.
// Throws on failure.
std::set<int> Installa(const std::vector<TTabellaDefinita>& tabelle, std::set<int>& senzaIndice) {
    std::set<int> create;
    const QString turno = QStringLiteral("F24:archivio");
    bool preso = false;
    TTransazione transazione(InizioTransazioneConTurno(turno, preso));
    if (!transazione.Aperta()) throw EArchivioF24(QStringLiteral("la transazione non si è aperta"));
    // Two workstations starting together on one server install once.
    if (!preso && !SerializzaTransazione(turno))
        throw EArchivioF24(QStringLiteral("l'attesa delle altre postazioni non è riuscita"));
    // The missing tables with their definitions' own indexes, made together:
    // one message to a server instead of some five exchanges a table.
    QStringList istruzioni;
    TListaCampiDef colonne;
    std::set<int> insieme;
    for (const TTabellaDefinita& t : tabelle) {
        if (EsisteTabellaSilenziosa(t.Nome)) continue;
        TMemIniFile res;
        res.SetBytes(t.Definizione);
        TListaCampiDef lista;
        const QStringList tabella = IstruzioniCreaTabella(res, t.Nome, lista);
        if (!tabella.isEmpty()) {
            istruzioni << tabella;
            colonne.insert(colonne.end(), lista.begin(), lista.end());
            insieme.insert(t.IdRes);
            create.insert(t.IdRes);
            continue;
        }
        const TListaCampiDef campi = GetListaCampiTabella(res);
        if (campi.empty() || !CreaTabella(t.Nome, campi))
            throw EArchivioF24(QStringLiteral("la tabella ") + t.Nome +
                               QStringLiteral(" non è stata creata"));
        create.insert(t.IdRes);
        senzaIndice.insert(t.IdRes);
    }
    if (!istruzioni.isEmpty()) {
        TEsecutoreUniDB ex;
        UniDB->EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"), [&] {
            UniDB->EseguiDefinizioni(UniDB->Dialetto().IstruzioniPreparaColonne(ex, colonne) + istruzioni);
        });
    }
    for (const TRigheSpediteF24& s : RigheSpediteArchivioF24()) {
        const TTabellaDefinita* t = Trova(tabelle, s.IdRes);
        if (!t || (!create.count(s.IdRes) && FirmaScritta(t->Nome) == s.Firma)) continue;
        ScriviRigheSpedite(t->Nome, s, create.count(s.IdRes) > 0);
        RegistraFirma(t->Nome, s.Firma);
    }
    if (!transazione.Consolida())
        throw EArchivioF24(QStringLiteral("la scrittura nel database non è stata confermata"));
    return create;
}

void AvvisoNonPreparato(const QString& motivo) {
    ViewMessaggio({QStringLiteral("L'archivio F24 non è stato preparato: ") + motivo + u'.',
                   QStringLiteral("Gli importi dei quadri non potranno essere passati in F24.")},
                  QString(), tmAttenzione);
}

} // namespace

const std::vector<TRigheSpediteF24>& RigheSpediteArchivioF24() {
    static const std::vector<TRigheSpediteF24> righe{TributiSpediti(), PianiRateSpediti()};
    return righe;
}

bool AggiornaArchivioF24SeServe() {
    if (!UniDB || !UniDB->Connesso()) return false;
    const QString funzione = QStringLiteral("AggiornaArchivioF24SeServe");
    std::vector<TTabellaDefinita> tabelle;
    try {
        tabelle = LeggiDefinizioni();
        if (InOrdine(tabelle)) return true;
    } catch (const EArchivioF24& e) {
        AvvisoNonPreparato(e.Messaggio());
        return false;
    } catch (...) {
        SegnalaEccezione(funzione);
        return false;
    }
    MostraAttesa(QStringLiteral("Preparazione dell'archivio F24..."));
    bool ok = false;
    try {
        // The definition's own index (unique on the code of a table of codes)
        // replaces the one made with the table.
        std::set<int> senzaIndice;
        Installa(tabelle, senzaIndice);
        for (const int id : senzaIndice)
            if (const TTabellaDefinita* t = Trova(tabelle, id); t && !CreaIndiceDaFileRes(t->FileRes))
                throw EArchivioF24(QStringLiteral("l'indice della tabella ") + t->Nome +
                                   QStringLiteral(" non è stato creato"));
        ok = true;
    } catch (const EArchivioF24& e) {
        ChiudiAttesa();
        AvvisoNonPreparato(e.Messaggio());
        return false;
    } catch (...) {
        ChiudiAttesa();
        SegnalaEccezione(funzione);
        return false;
    }
    ChiudiAttesa();
    return ok;
}

QString MotivoArchivioF24NonDisponibile() {
    if (!UniDB || !UniDB->Connesso()) return QStringLiteral("il database non è collegato");
    try {
        const std::vector<TTabellaDefinita> tabelle = LeggiDefinizioni();
        for (const int id : TABELLE_PASSAGGIO) {
            const TTabellaDefinita* t = Trova(tabelle, id);
            if (!t)
                return QStringLiteral("la tabella ") + QString::number(id) +
                       QStringLiteral(" dell'archivio F24 non è definita in ") + FILE_INF_F24;
            if (!EsisteTabellaSilenziosa(t->Nome))
                return QStringLiteral("la tabella ") + t->Nome +
                       QStringLiteral(" dell'archivio F24 non esiste nel database");
        }
        return QString();
    } catch (const EArchivioF24& e) {
        return e.Messaggio();
    } catch (...) {
        return QStringLiteral("il database non risponde (") + GetMessaggioEccezione() + u')';
    }
}
