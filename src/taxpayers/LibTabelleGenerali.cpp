#include "taxpayers/LibTabelleGenerali.h"

#include "database/LibDB.h"
#include "database/LibDBSerializza.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileSpedito.h"
#include "framework/LibMessaggi.h"
#include "taxpayers/LibAttesaCondivisa.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibFirmeTabelle.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <map>

const QString CreditiTabelleGenerali = QStringLiteral(
    "Classificazioni ATECO 2007 (aggiornamento 2022) e ATECO 2025: Istat - Istituto nazionale di statistica, "
    "CC BY 4.0. Regioni e province: Istat, CC BY 4.0; ANPR, Dipartimento per la trasformazione digitale, "
    "CC BY 4.0. Codici tributo F24: Agenzia delle Entrate, tabella dei codici tributo erariali e regionali "
    "(aggiornamento 11 novembre 2025).");

namespace {

const QString kTabellaRegioni = QStringLiteral("tbgen_regioni");
const QString kTabellaProvince = QStringLiteral("tbgen_2009_prov2reg");
const QString kTabellaAtecoVecchia = QStringLiteral("tbgen_2007_atecofin");
const QString kTabellaAteco2025 = QStringLiteral("tbgen_ateco2025");
const QString kTabellaPaesi = QStringLiteral("tbgen_paesi");
const QString kTabellaCodiciTributo = QStringLiteral("tbgen_f24_codici_tributo");

QString Firma(const QList<QByteArray>& dati, const TListaCampiDef& campi) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const TCampoDef& c : campi)
        h.addData(QString(c.Nome + u':' + QString::number(c.Tipo) + u':' + QString::number(c.Size) + u';')
                      .toUtf8());
    for (const QByteArray& d : dati)
        h.addData(d);
    return QString::fromLatin1(h.result().toHex());
}

TListaCampiDef Campi(std::initializer_list<std::pair<const char*, int>> colonne) {
    TListaCampiDef campi;
    for (const auto& [nome, lunghezza] : colonne)
        AggiungiCampoListaCampi(campi, QString::fromLatin1(nome), tcText, lunghezza);
    return campi;
}

// What one shipped table is made of. Its signature is taken from the files
// as shipped, never from their rows, so that the check at every start takes
// nothing apart: the rows are read only to install the table.
struct TDefinizioneSpedita {
    QString Nome;
    QString Titolo;
    TListaCampiDef Campi;
    QString Risorsa;
    TTabellaGeneraleSpedita (*Righe)(const TDefinizioneSpedita&, const TFileSpedito&);
};

TTabellaGeneraleSpedita Vuota(const TDefinizioneSpedita& d) {
    return TTabellaGeneraleSpedita{d.Nome, d.Titolo, d.Campi, {}, {}};
}

TTabellaGeneraleSpedita Regioni(const TDefinizioneSpedita& d, const TFileSpedito& csv) {
    TTabellaGeneraleSpedita t = Vuota(d);
    for (const QStringList& r : csv.Righe)
        t.Righe.push_back(
            {csv.Valore(r, "codice_regione"), csv.Valore(r, "denominazione"), csv.Valore(r, "ripartizione")});
    return t;
}

// The provinces by their abbreviation, with the region they belong to; "EE"
// stands for a foreign state, as in the municipalities table and on the
// codice fiscale's birth place.
TTabellaGeneraleSpedita Province(const TDefinizioneSpedita& d, const TFileSpedito& csv) {
    TTabellaGeneraleSpedita t = Vuota(d);
    for (const QStringList& r : csv.Righe)
        t.Righe.push_back({csv.Valore(r, "sigla"), csv.Valore(r, "denominazione"),
                           csv.Valore(r, "codice_regione"), csv.Valore(r, "codice_provincia")});
    t.Righe.push_back({QStringLiteral("EE"), QStringLiteral("Stato estero"), QString(), QString()});
    return t;
}

// The sub-categories only: the return and the registry card take the
// six-digit code, written without dots as the filing file wants it.
TTabellaGeneraleSpedita Ateco(const TDefinizioneSpedita& d, const TFileSpedito& csv) {
    TTabellaGeneraleSpedita t = Vuota(d);
    for (const QStringList& r : csv.Righe) {
        if (csv.Valore(r, "livello") != QLatin1String("sottocategoria")) continue;
        const QString codice = csv.Valore(r, "codice");
        QString cifre = codice;
        cifre.remove(u'.');
        t.Righe.push_back({cifre, csv.Valore(r, "descrizione"), codice});
    }
    return t;
}

// Foreign states by the three digits after "Z" of their code in the codice
// fiscale, taken from the municipalities table the program ships; of several
// periods of one code, the open or latest one names it.
TTabellaGeneraleSpedita Paesi(const TDefinizioneSpedita& d, const TFileSpedito&) {
    TTabellaGeneraleSpedita t = Vuota(d);
    std::map<QString, const TComune*> perCodice;
    for (const TComune& c : TTabellaComuni::Spedita().Righe()) {
        if (!c.Estero() || c.CodiceCatastale.size() != 4) continue;
        const TComune*& scelto = perCodice[c.CodiceCatastale];
        if (!scelto || (scelto->Fine.isValid() && (!c.Fine.isValid() || c.Fine > scelto->Fine))) scelto = &c;
    }
    for (const auto& [codice, c] : perCodice)
        t.Righe.push_back({codice.mid(1), c->Denominazione, codice});
    return t;
}

TTabellaGeneraleSpedita CodiciTributo(const TDefinizioneSpedita& d, const TFileSpedito& csv) {
    TTabellaGeneraleSpedita t = Vuota(d);
    for (const QStringList& r : csv.Righe)
        t.Righe.push_back({csv.Valore(r, "codice_tributo"), csv.Valore(r, "descrizione"),
                           csv.Valore(r, "modalita_utilizzo"), csv.Valore(r, "uso_dichiarazione_iva")});
    return t;
}

const std::vector<TDefinizioneSpedita>& Definizioni() {
    static const std::vector<TDefinizioneSpedita> definizioni = {
        {kTabellaRegioni, QStringLiteral("Regioni"), Campi({{"key1", 2}, {"regione", 60}, {"ripartiz", 20}}),
         QStringLiteral(":/tabelle/territorio/regioni.csv"), Regioni},
        {kTabellaProvince, QStringLiteral("Province"),
         Campi({{"key1", 2}, {"descrizion", 60}, {"regione", 2}, {"codistat", 3}}),
         QStringLiteral(":/tabelle/territorio/province.csv"), Province},
        {kTabellaAtecoVecchia, QStringLiteral("Codici attività ATECO 2007"),
         Campi({{"key1", 6}, {"descr", 250}, {"codice", 8}}),
         QStringLiteral(":/tabelle/ateco/ateco2007_agg2022.csv"), Ateco},
        {kTabellaAteco2025, QStringLiteral("Codici attività ATECO 2025"),
         Campi({{"key1", 6}, {"descr", 250}, {"codice", 8}}), QStringLiteral(":/tabelle/ateco/ateco2025.csv"),
         Ateco},
        {kTabellaPaesi, QStringLiteral("Stati esteri"), Campi({{"key1", 3}, {"descr", 60}, {"codat", 4}}),
         QString(), Paesi},
        {kTabellaCodiciTributo, QStringLiteral("Codici tributo"),
         Campi({{"key1", 4}, {"descrizion", 250}, {"modalita", 3}, {"uso", 30}}),
         QStringLiteral(":/tabelle/fiscale/codici_tributo_iva.csv"), CodiciTributo},
    };
    return definizioni;
}

// The signature stands on the SHA-1 of the file, which the build writes
// beside it: the check at every start reads those few bytes, never the file.
QByteArray Impronta(const QByteArray& byte) {
    return QCryptographicHash::hash(byte, QCryptographicHash::Sha1).toHex();
}

// The provinces add the foreign-state row to their file; the foreign states
// change with the municipalities table they are taken from.
QString FirmaDaImpronta(const TDefinizioneSpedita& d, const QByteArray& impronta) {
    if (d.Nome == kTabellaProvince) return Firma({impronta, QByteArrayLiteral("EE")}, d.Campi);
    if (d.Nome == kTabellaPaesi) return Firma({VersioneComuniSpedita().Firma.toLatin1()}, d.Campi);
    return Firma({impronta}, d.Campi);
}

QString FirmaSpedita(const TDefinizioneSpedita& d, const QByteArray& byte) {
    return FirmaDaImpronta(d, Impronta(byte));
}

QString FirmaSpedita(const TDefinizioneSpedita& d) {
    QByteArray impronta = Impronta(QByteArray());
    if (!d.Risorsa.isEmpty()) {
        QFile scritta(d.Risorsa + QStringLiteral(".sha1"));
        QFile f(d.Risorsa);
        if (scritta.open(QIODevice::ReadOnly))
            impronta = scritta.readAll().trimmed().toLower();
        else if (f.open(QIODevice::ReadOnly))
            impronta = Impronta(f.readAll());
    }
    return FirmaDaImpronta(d, impronta);
}

std::atomic<int> g_richieste{0};

// Captions of the tables the program names but does not ship: no open source
// holds them.
const std::map<QString, QString>& TitoliNonSpediti() {
    static const std::map<QString, QString> titoli = {
        {QStringLiteral("tbgen_coiva"), QStringLiteral("Uffici I.V.A.")},
        {QStringLiteral("tbgen_giuridica_2005"), QStringLiteral("Natura giuridica")},
        {QStringLiteral("tbgen_2005_cct"), QStringLiteral("Tribunali e C.C.I.A.A.")},
        {QStringLiteral("tbgen_2014_addizionali2013"), QStringLiteral("Addizionali comunali (saldo)")},
        {QStringLiteral("tbgen_2014_addizionali2014"), QStringLiteral("Addizionali comunali (acconto)")},
        {QStringLiteral("tbgen_eintiloc"), QStringLiteral("Enti locali")},
        {QStringLiteral("tbgen_carica2004"), QStringLiteral("Codici carica")},
        {QStringLiteral("tbgen_2007_uff_locali"), QStringLiteral("Uffici locali")},
        {QStringLiteral("tbgen_cauinps"), QStringLiteral("Causali I.N.P.S.")},
        {QStringLiteral("tbgen_cfdati15"), QStringLiteral("Comuni")},
    };
    return titoli;
}

bool Aggiornata(const QString& nome, const QString& firma) {
    return FirmaTabellaInstallata(nome) == firma && EsisteTabella(nome, false);
}

// The tables the user was already told about, per database. What is found is
// not remembered: a table may be dropped or imported while the program runs,
// and the two catalogue queries cost little beside a lookup.
QHash<QString, QSet<QString>>& Segnalate() {
    static QHash<QString, QSet<QString>> segnalate;
    return segnalate;
}

} // namespace

int RichiesteTabelleGeneraliSpedite() {
    return g_richieste.load();
}

const std::vector<TTabellaGeneraleSpedita>& TabelleGeneraliSpedite() {
    ++g_richieste;
    static const std::vector<TTabellaGeneraleSpedita> tabelle = [] {
        std::vector<TTabellaGeneraleSpedita> t;
        for (const TDefinizioneSpedita& d : Definizioni()) {
            const TFileSpedito csv = d.Risorsa.isEmpty() ? TFileSpedito() : LeggiFileSpedito(d.Risorsa, u';');
            t.push_back(d.Righe(d, csv));
            t.back().Firma = FirmaSpedita(d, csv.Byte);
        }
        return t;
    }();
    return tabelle;
}

bool InstallaTabellaGenerale(const TTabellaGeneraleSpedita& tabella) {
    if (!UniDB) return false;
    try {
        // Two workstations starting together on one server install once:
        // the turn is tried in the message that opens the transaction.
        const QString turno = QStringLiteral("tbgen:") + tabella.Nome;
        bool preso = false;
        TTransazione t(InizioTransazioneConTurno(turno, preso));
        if (!t.Aperta()) return false;
        if (!preso && !SerializzaTransazione(turno)) return false;
        if (Aggiornata(tabella.Nome, tabella.Firma)) return true;
        if (EsisteTabella(tabella.Nome, false) && !EliminaTabella(tabella.Nome)) return false;
        // The table, its rows and then its key's index, all in the transaction.
        if (!CreaTabellaConRighe(tabella.Nome, tabella.Campi,
                                 QList<QVariantList>(tabella.Righe.begin(), tabella.Righe.end())))
            return false;
        RegistraFirmaTabella(tabella.Nome, tabella.Firma);
        if (!t.Consolida()) return false;
        DimenticaTabelleGenerali();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("InstallaTabellaGenerale"),
                              {QStringLiteral("Tabella: ") + tabella.Nome});
        return false;
    }
}

namespace {
// The tables in one transaction, under the turn of each (taken in the order
// of their names, as every workstation takes them): every one that is not
// up to date made again with its rows, its index and its signature, or none.
bool InstallaTabelleGenerali(std::vector<const TTabellaGeneraleSpedita*> tabelle) {
    if (!UniDB || tabelle.empty()) return false;
    std::sort(
        tabelle.begin(), tabelle.end(),
        [](const TTabellaGeneraleSpedita* a, const TTabellaGeneraleSpedita* b) { return a->Nome < b->Nome; });
    try {
        bool preso = false;
        TTransazione t(InizioTransazioneConTurno(QStringLiteral("tbgen:") + tabelle.front()->Nome, preso));
        if (!t.Aperta()) return false;
        for (const TTabellaGeneraleSpedita* tabella : tabelle) {
            if (tabella == tabelle.front() && preso) continue;
            if (!SerializzaTransazione(QStringLiteral("tbgen:") + tabella->Nome)) return false;
        }
        std::vector<TTabellaConRighe> daFare;
        std::vector<const TTabellaGeneraleSpedita*> fatte;
        for (const TTabellaGeneraleSpedita* tabella : tabelle) {
            if (Aggiornata(tabella->Nome, tabella->Firma)) continue;
            if (EsisteTabella(tabella->Nome, false) && !EliminaTabella(tabella->Nome)) return false;
            daFare.push_back({tabella->Nome, tabella->Campi,
                              QList<QVariantList>(tabella->Righe.begin(), tabella->Righe.end())});
            fatte.push_back(tabella);
        }
        if (daFare.empty()) return true;
        if (!CreaTabelleConRighe(daFare)) return false;
        for (const TTabellaGeneraleSpedita* tabella : fatte)
            RegistraFirmaTabella(tabella->Nome, tabella->Firma);
        if (!t.Consolida()) return false;
        DimenticaTabelleGenerali();
        return true;
    } catch (...) {
        // Told by the installation of each table on its own, which follows.
        return false;
    }
}
} // namespace

bool AggiornaTabelleGeneraliSeServe() {
    if (!UniDB) return false;
    QSet<QString> daInstallare;
    try {
        for (const TDefinizioneSpedita& d : Definizioni())
            if (!Aggiornata(d.Nome, FirmaSpedita(d))) daInstallare.insert(d.Nome);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaTabelleGeneraliSeServe"));
        return false;
    }
    if (daInstallare.isEmpty()) return true;
    MostraAttesa(QStringLiteral("Aggiornamento delle tabelle di base..."));
    std::vector<const TTabellaGeneraleSpedita*> tabelle;
    for (const TTabellaGeneraleSpedita& t : TabelleGeneraliSpedite())
        if (daInstallare.contains(t.Nome)) tabelle.push_back(&t);
    // All together first (a first start: a few messages to a server for
    // all of them); when that fails, each on its own, so that one table
    // that cannot be installed does not hold back the others.
    bool ok = tabelle.size() > 1 && InstallaTabelleGenerali(tabelle);
    if (!ok) {
        ok = true;
        for (const TTabellaGeneraleSpedita* t : tabelle)
            ok = InstallaTabellaGenerale(*t) && ok;
    }
    ChiudiAttesa();
    return ok;
}

QString TitoloTabellaGenerale(const QString& nome) {
    const QString n = nome.trimmed().toLower();
    for (const TDefinizioneSpedita& d : Definizioni())
        if (d.Nome == n) return d.Titolo;
    const auto it = TitoliNonSpediti().find(n);
    return it != TitoliNonSpediti().end() ? it->second : nome;
}

bool TabellaGeneraleDisponibile(const QString& nome, bool sempre) {
    if (!UniDB || nome.isEmpty()) return false;
    const QString n = nome.trimmed().toLower();
    bool conRighe = false;
    try {
        if (EsisteTabella(n, false))
            UniDB->EseguiPreparata(QStringLiteral("select 1 from ") + n + QStringLiteral(" limit 1"), {},
                                   [&](QSqlQuery& q) { conRighe = q.next(); });
    } catch (...) {
        conRighe = false;
    }
    if (conRighe) return true;
    QSet<QString>& segnalate = Segnalate()[UniDB->GetNomeDatabase()];
    if (sempre || !segnalate.contains(n)) {
        segnalate.insert(n);
        ViewMessaggio({QStringLiteral("Tabella \"") + TitoloTabellaGenerale(n) +
                           QStringLiteral("\" non disponibile in questa installazione."),
                       QStringLiteral("Il valore digitato viene accettato senza controllo.")},
                      QString(), tmInformazione);
    }
    return false;
}

void DimenticaTabelleGenerali() {
    Segnalate().clear();
}
