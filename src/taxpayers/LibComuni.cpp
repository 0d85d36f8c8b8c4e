#include "taxpayers/LibComuni.h"

#include "database/LibDB.h"
#include "database/LibDBTabellaParallela.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"
#include "taxpayers/LibAttesaCondivisa.h"
#include "taxpayers/LibFirmeTabelle.h"

#include <QFile>
#include <QList>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <memory>

const QString CreditiComuni = QStringLiteral(
    "Comuni e stati esteri: dati aperti ANPR, Dipartimento per la trasformazione digitale, CC BY 4.0.");
const QString NomeTabellaComuni = QStringLiteral("tbgen_cfdati15");

QString ChiaveNomeComune(const QString& nome) {
    const QString scomposto = nome.normalized(QString::NormalizationForm_D);
    QString chiave;
    chiave.reserve(scomposto.size());
    for (const QChar c : scomposto)
        if (c.isLetterOrNumber()) chiave += c.toUpper();
    return chiave;
}

TTabellaComuni TTabellaComuni::DaTesto(const QByteArray& testo) {
    TTabellaComuni t;
    const QList<QByteArray> righe = testo.split('\n');
    t.m_righe.reserve(static_cast<size_t>(righe.size()));
    for (const QByteArray& riga : righe) {
        if (riga.trimmed().isEmpty()) continue;
        const QStringList c = QString::fromUtf8(riga).split(u'\t');
        if (c.size() < 8) continue;
        TComune r;
        r.CodiceCatastale = c[0];
        r.Denominazione = c[1];
        r.AltraDenominazione = c[2];
        r.Provincia = c[3];
        r.CodiceIstat = c[4];
        r.Inizio = QDate::fromString(c[5], Qt::ISODate);
        r.Fine = QDate::fromString(c[6], Qt::ISODate);
        r.Attivo = c[7] == u"A";
        const int i = static_cast<int>(t.m_righe.size());
        t.m_righe.push_back(r);
        t.m_perCodice[r.CodiceCatastale].push_back(i);
        t.m_perNome[ChiaveNomeComune(r.Denominazione)].push_back(i);
        if (!r.AltraDenominazione.isEmpty()) t.m_perNome[ChiaveNomeComune(r.AltraDenominazione)].push_back(i);
    }
    return t;
}

namespace {

std::atomic<int> g_richiesteSpedita{0};

} // namespace

int RichiesteTabellaComuniSpedita() {
    return g_richiesteSpedita.load();
}

const TVersioneComuni& VersioneComuniSpedita() {
    static const TVersioneComuni versione = [] {
        TVersioneComuni v;
        QFile f(QStringLiteral(":/dati/comuni.tsv.versione"));
        if (!f.open(QIODevice::ReadOnly)) return v;
        const QList<QByteArray> parti = f.readAll().trimmed().split(' ');
        bool ok = false;
        const qlonglong righe = parti.size() == 2 ? parti[1].toLongLong(&ok) : -1;
        if (!ok || parti[0].size() != 40) return v;
        v.Firma = QString::fromLatin1(parti[0]);
        v.Righe = righe;
        return v;
    }();
    return versione;
}

const TTabellaComuni& TTabellaComuni::Spedita() {
    ++g_richiesteSpedita;
    static const TTabellaComuni tabella = [] {
        QFile f(QStringLiteral(":/dati/comuni.tsv"));
        return f.open(QIODevice::ReadOnly) ? DaTesto(f.readAll()) : TTabellaComuni();
    }();
    return tabella;
}

namespace {

// Of several periods, the one valid at data, else the latest one.
bool PiuRecente(const TComune& a, const TComune& b) {
    if (!a.Fine.isValid()) return b.Fine.isValid();
    return b.Fine.isValid() && a.Fine > b.Fine;
}

} // namespace

const TComune* TTabellaComuni::PerCodice(const QString& codice, const QDate& data) const {
    const auto it = m_perCodice.constFind(codice.trimmed().toUpper());
    if (it == m_perCodice.cend()) return nullptr;
    const TComune* scelto = nullptr;
    for (const int i : *it) {
        const TComune& r = m_righe[static_cast<size_t>(i)];
        if (data.isValid() && r.ValidoAl(data)) return &r;
        if (!scelto || PiuRecente(r, *scelto)) scelto = &r;
    }
    return scelto;
}

std::vector<const TComune*> TTabellaComuni::PerNome(const QString& nome, const QDate& data) const {
    std::vector<const TComune*> trovati;
    const auto it = m_perNome.constFind(ChiaveNomeComune(nome));
    if (it == m_perNome.cend()) return trovati;
    for (const int i : *it) {
        const TComune& r = m_righe[static_cast<size_t>(i)];
        if (data.isValid() && !r.ValidoAl(data)) continue;
        auto stesso = std::find_if(trovati.begin(), trovati.end(),
                                   [&](const TComune* t) { return t->CodiceCatastale == r.CodiceCatastale; });
        if (stesso == trovati.end())
            trovati.push_back(&r);
        else if (PiuRecente(r, **stesso))
            *stesso = &r;
    }
    return trovati;
}

namespace {

TListaCampiDef CampiComuni() {
    TListaCampiDef campi;
    AggiungiCampoListaCampi(campi, QStringLiteral("key1"), tcText, 4);
    AggiungiCampoListaCampi(campi, QStringLiteral("prov"), tcText, 2);
    AggiungiCampoListaCampi(campi, QStringLiteral("cap"), tcText, 5);
    AggiungiCampoListaCampi(campi, QStringLiteral("comune"), tcText, 60);
    AggiungiCampoListaCampi(campi, QStringLiteral("cocre"), tcText, 2);
    AggiungiCampoListaCampi(campi, QStringLiteral("zonepostal"), tcText, 1);
    AggiungiCampoListaCampi(campi, QStringLiteral("codistat"), tcText, 6);
    AggiungiCampoListaCampi(campi, QStringLiteral("datainizioval"), tcDate, 0);
    AggiungiCampoListaCampi(campi, QStringLiteral("datafineval"), tcDate, 0);
    AggiungiCampoListaCampi(campi, QStringLiteral("stato"), tcText, 1);
    return campi;
}

// The rows of the table, with the postcodes kept by code and name.
QList<QVariantList> RigheComuni(const TTabellaComuni& tabella, const QHash<QString, QString>& cap) {
    const QVariant nessunaData{QMetaType(QMetaType::QDate)};
    QList<QVariantList> righe;
    righe.reserve(qsizetype(tabella.Righe().size()));
    for (const TComune& r : tabella.Righe())
        righe.push_back({r.CodiceCatastale, r.Provincia,
                         cap.isEmpty()
                             ? QString()
                             : cap.value(r.CodiceCatastale + u'|' + ChiaveNomeComune(r.Denominazione)),
                         r.Denominazione, QString(), QString(), r.CodiceIstat,
                         r.Inizio.isValid() ? QVariant(r.Inizio) : nessunaData,
                         r.Fine.isValid() ? QVariant(r.Fine) : nessunaData,
                         r.Attivo ? QStringLiteral("A") : QStringLiteral("C")});
    return righe;
}

// The signature a copy of that table is stored with: only the shipped one
// whole has it.
QString FirmaCopia(const TTabellaComuni& tabella) {
    const TVersioneComuni& versione = VersioneComuniSpedita();
    return &tabella == &TTabellaComuni::Spedita() && versione.Righe == qlonglong(tabella.Righe().size())
               ? versione.Firma
               : QString();
}

// The shipped table being made on a second connection (AvviaTabellaComuniInParallelo).
std::unique_ptr<TTabellaParallela>& Parallela() {
    static std::unique_ptr<TTabellaParallela> parallela;
    return parallela;
}

} // namespace

bool InstallaTabellaComuni(const TTabellaComuni& tabella) {
    if (!UniDB) return false;
    try {
        // Postcodes typed or imported by the user survive a refill.
        QHash<QString, QString> cap;
        const bool esiste = EsisteTabella(NomeTabellaComuni, false);
        if (esiste) {
            UniDB->EseguiPreparata(QStringLiteral("select key1, comune, cap from ") + NomeTabellaComuni +
                                       QStringLiteral(" where cap <> ''"),
                                   {}, [&](QSqlQuery& q) {
                                       while (q.next())
                                           cap.insert(q.value(0).toString() + u'|' +
                                                          ChiaveNomeComune(q.value(1).toString()),
                                                      q.value(2).toString());
                                   });
        }
        TTransazione t;
        if (esiste && !EliminaTabella(NomeTabellaComuni)) return false;
        // Some twenty thousand rows: on a server, one round trip each would
        // be most of a first start. The key's index is made once, whole,
        // after the rows: kept up row by row it cost more than the rows.
        if (!CreaTabellaConRighe(NomeTabellaComuni, CampiComuni(), RigheComuni(tabella, cap))) return false;
        RegistraFirmaTabella(NomeTabellaComuni, FirmaCopia(tabella));
        return t.Consolida();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("InstallaTabellaComuni"),
                              {QStringLiteral("Tabella: ") + NomeTabellaComuni});
        return false;
    }
}

void AvviaTabellaComuniInParallelo() {
    if (Parallela() || !UniDB || !UniDB->Connesso() || !UniDB->CatalogoTenuto() ||
        !UniDB->Dialetto().CatalogoInMemoria() || VersioneComuniSpedita().Firma.isEmpty())
        return;
    try {
        // Missing, as at a first start: nothing to keep of a copy, no
        // postcode of the user to carry over.
        if (EsisteTabella(NomeTabellaComuni, false)) return;
        Parallela() = TTabellaParallela::Avvia(NomeTabellaComuni, CampiComuni(),
                                               [] { return RigheComuni(TTabellaComuni::Spedita(), {}); });
    } catch (...) {
        // The start makes the table itself (AggiornaTabellaComuniSeServe).
        Parallela().reset();
    }
}

void AttendiTabellaComuniInParallelo() {
    std::unique_ptr<TTabellaParallela> parallela = std::move(Parallela());
    if (!parallela) return;
    const bool fatta = parallela->Attendi();
    parallela.reset();
    if (!UniDB || !UniDB->Connesso()) return;
    // Made by another connection (or, when it failed, perhaps by another
    // workstation meanwhile): what the session keeps of the catalogue does
    // not hold it, and is read again.
    TUniDB::SchemaCambiato();
    if (!fatta) return;
    try {
        // The mark that the table is whole, once it is committed: until
        // then a table found without it is made again.
        TTransazione t;
        if (!t.Aperta()) return;
        RegistraFirmaTabella(NomeTabellaComuni, FirmaCopia(TTabellaComuni::Spedita()));
        t.Consolida();
    } catch (...) {
        // Without the signature the check that follows makes the table again
        // and tells what goes wrong.
    }
}

bool AggiornaTabellaComuniSeServe(const QList<QPair<QString, QVariantList>>& altre,
                                  std::vector<QList<QVariantList>>* altreLette) {
    if (altreLette) altreLette->clear();
    if (!UniDB) return false;
    // Made meanwhile on a second connection: checked below as any copy.
    AttendiTabellaComuniInParallelo();
    const TVersioneComuni& versione = VersioneComuniSpedita();
    try {
        // Without the version beside the table (no build of the program
        // lacks it) the database copy cannot be trusted: it is written again.
        // The signature and the rows come in one exchange with a server.
        if (!versione.Firma.isEmpty() && EsisteTabella(NomeTabellaComuni, false)) {
            qlonglong righe = -1;
            bool conColonne = false;
            if (FirmaERigheTabellaInstallata(NomeTabellaComuni, righe,
                                             {QStringLiteral("stato"), QStringLiteral("datafineval")},
                                             conColonne, altre, altreLette) == versione.Firma &&
                righe == versione.Righe && conColonne)
                return true;
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaTabellaComuniSeServe"));
        return false;
    }
    MostraAttesa(QStringLiteral("Aggiornamento della tabella dei comuni..."));
    const bool ok = InstallaTabellaComuni(TTabellaComuni::Spedita());
    ChiudiAttesa();
    return ok;
}
