// The main window's list of recent taxpayers: kept in the user's settings,
// named from the registry, offered by "Dichiaranti recenti".

#include "mainwindow/LibMainForm.h"

#include "mainwindow/LibMainFormAiuti.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "widgets/LibDBGridForm.h"

#include <QDateTime>
#include <QLineEdit>
#include <QSet>

#include <algorithm>

using AiutiMainForm::Testo;

// The list lives in m_recenti from start to close. At the start each saved entry is split at '*'
// into key, surname, name and time, kept if its key still has a row in the selection table, and
// given the names now in the registry. While the program runs, entries are renewed or added in
// memory and a sorted copy is offered in a grid; at the close they are joined again and handed to
// the settings. m_recentiCaricati ties the two ends: it is set once the reading has run through,
// and without it nothing is written back, so a failed start leaves the stored list as it was.
void TMainForm::InitDichiarantiRecenti() {
    m_recenti.clear();
    m_recentiCaricati = false;
    try {
        const QString selezione = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
        if (selezione.isEmpty() || !EsisteUniDB()) return;
        std::vector<TDichiaranteRecente> elencati;
        QStringList segnaposto;
        QVariantList codici;
        QSet<QString> chiesti;
        for (const QString& s : PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti) {
            const QStringList parti = s.split(u'*');
            // QStringList::value gives an empty string for a part that is not there: "CF*ROSSI"
            // becomes the key CF and the surname ROSSI, with name and time empty. Only an entry
            // without a key is dropped.
            TDichiaranteRecente r{parti.value(0), parti.value(1), parti.value(2), parti.value(3)};
            if (r.Key1.isEmpty()) continue;
            const QString codice = r.Key1.toUpper();
            // Placeholders and bound values grow together and once per key, whatever its case, so
            // their counts stay equal. The entry itself goes to elencati even when its key was
            // already asked for.
            if (!chiesti.contains(codice)) {
                chiesti.insert(codice);
                segnaposto << QStringLiteral("?");
                codici << codice;
            }
            elencati.push_back(r);
        }
        // Only the listed keys are asked for, and nothing when none is listed:
        // the selection table of an office holds a row per return, and the
        // start would read them all to keep a handful.
        QSet<QString> presenti;
        if (!codici.isEmpty())
            for (const QVariantList& r : SelezionaRighe(QStringLiteral("select key1 from ") + selezione +
                                                            QStringLiteral(" where upper(trim(key1)) in (") +
                                                            segnaposto.join(u',') + u')',
                                                        codici))
                presenti.insert(Testo(r.value(0)).trimmed().toUpper());
        // Walking the saved entries, and not the rows read, keeps the saved order. Both sides are
        // compared in upper case.
        for (const TDichiaranteRecente& r : elencati)
            if (presenti.contains(r.Key1.toUpper())) m_recenti.push_back(r);
        // Set last, so that an exception in the read skips it and DoneDichiarantiRecenti leaves
        // the settings alone.
        m_recentiCaricati = true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("InitDichiarantiRecenti"));
    }
    AggiornaDichiarantiRecenti();
}

// Replaces surname and name only; keys and access times stay. An entry whose taxpayer has no card
// keeps the names it had, and so do all entries when the read fails, because nothing is assigned
// before the rows are in.
void TMainForm::AggiornaDichiarantiRecenti() {
    if (m_recenti.empty() || !EsisteUniDB()) return;
    try {
        const QString registro = GetNomeTabellaRes(0, 0);
        if (registro.isEmpty()) return;
        // The registry keeps one card per taxpayer: a further return ("CF_2")
        // takes the names of its taxpayer's card and keeps its own key.
        QStringList segnaposto;
        QVariantList codici;
        QSet<QString> visti;
        for (const TDichiaranteRecente& r : m_recenti) {
            // With "CF" and "CF_2" both listed, the two reduce to the same code and the query asks
            // for it once; the loop at the end then gives the card's names to both.
            const QString cf = GetCodFiscDaKey1(r.Key1).toUpper();
            if (visti.contains(cf)) continue;
            visti.insert(cf);
            segnaposto << QStringLiteral("?");
            codici << cf;
        }
        QHash<QString, std::pair<QString, QString>> nomi;
        for (const QVariantList& r :
             SelezionaRighe(QStringLiteral("select key1, cogn_rag_s, nome from ") + registro +
                                QStringLiteral(" where upper(key1) in (") + segnaposto.join(u',') + u')',
                            codici))
            nomi.insert(Testo(r.value(0)).trimmed().toUpper(),
                        {Testo(r.value(1)).trimmed(), Testo(r.value(2)).trimmed()});
        for (TDichiaranteRecente& r : m_recenti) {
            // The code must be derived here just as it was for the query, or the entry would miss
            // its card.
            const auto it = nomi.constFind(GetCodFiscDaKey1(r.Key1).toUpper());
            if (it == nomi.cend()) continue;
            r.Cognome = it->first;
            r.Nome = it->second;
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaDichiarantiRecenti"));
    }
}

void TMainForm::ApriDichiarantiRecenti() {
    // Declared outside the try so that the closing call at the end can reach the table after an
    // exception as well.
    TUniTable* tabella = nullptr;
    try {
        TListaCampiDef campi;
        AggiungiCampoListaCampi(campi, QStringLiteral("key1"), tcText, 30);
        AggiungiCampoListaCampi(campi, QStringLiteral("cognome"), tcText, 40);
        AggiungiCampoListaCampi(campi, QStringLiteral("nome"), tcText, 30);
        AggiungiCampoListaCampi(campi, QStringLiteral("lastaccess"), tcText, 19);
        tabella = CreaTabellaVirtuale(campi);
        if (!tabella) return;
        // Most recent first.
        std::vector<const TDichiaranteRecente*> ordine;
        // Pointers into m_recenti: they hold only while the list is not changed, and they are last
        // used when the rows have been copied into the table.
        for (const TDichiaranteRecente& r : m_recenti)
            ordine.push_back(&r);
        // The time is kept as text with the day first, so it has to be parsed to be ordered: as
        // text "31/12/2024" comes after "02/01/2025", as a date before it.
        const auto quando = [](const TDichiaranteRecente* r) {
            return QDateTime::fromString(r->LastAccess, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        };
        // Entries with the same second keep their order in the list.
        std::stable_sort(ordine.begin(), ordine.end(),
                         [&](const auto* a, const auto* b) { return quando(a) > quando(b); });
        for (const TDichiaranteRecente* r : ordine) {
            tabella->Append();
            tabella->FieldByName(QStringLiteral("key1"))->SetAsString(r->Key1);
            tabella->FieldByName(QStringLiteral("cognome"))->SetAsString(r->Cognome);
            tabella->FieldByName(QStringLiteral("nome"))->SetAsString(r->Nome);
            tabella->FieldByName(QStringLiteral("lastaccess"))->SetAsString(r->LastAccess);
            tabella->Post();
        }
        tabella->First();
        const QString caption = PrgConf.SelDich.LabelCaption;
        if (ViewDBGridForm(tabella,
                           {QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("nome"),
                            QStringLiteral("lastaccess")},
                           {QStringLiteral("Codice"), QStringLiteral("Cognome"), QStringLiteral("Nome"),
                            QStringLiteral("Ultimo accesso")},
                           caption, QStringLiteral("key1"), EditDichiarante->text(), -1,
                           QStringLiteral("Nessun ") + caption.toLower() + QStringLiteral(" trovato"),
                           QString(), false)) {
            // The key whole: "CF_2" reopens its own return, not the taxpayer's first.
            const QString key1 = tabella->FieldByName(QStringLiteral("key1"))->AsString();
            EditDichiarante->setFocus();
            // The text goes in before the Return key is posted. The key press is handled only
            // after control is back in the event loop, when this table is already closed, and it
            // then finds the chosen key in the box.
            SetTestoDichiarante(key1);
            PostaInvioDichiarante();
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApriDichiarantiRecenti"));
    }
    if (tabella) ChiudiTabellaVirtuale(tabella);
}

// A key already listed, compared without regard to case, is renewed in place, so adding never
// makes a second entry for it; "CF" and "CF_2" are different keys and get one each. The position
// in the list says nothing about age: that is read from LastAccess.
void TMainForm::AddDichiarantiRecenti(const QString& key1, const QString& cognome, const QString& nome) {
    const QString adesso = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    for (TDichiaranteRecente& r : m_recenti)
        if (r.Key1.compare(key1, Qt::CaseInsensitive) == 0) {
            r.Key1 = key1;
            r.Cognome = cognome;
            r.Nome = nome;
            r.LastAccess = adesso;
            return;
        }
    m_recenti.push_back({key1, cognome, nome, adesso});
    // The list keeps the most recent ones.
    if (m_recenti.size() > size_t(MAX_DOCUMENTI_RECENTI)) {
        // The new entry is already in the list and takes part in the comparison. Among equally old
        // entries the first one goes, and one out for one in keeps a full list at its size.
        auto piuVecchio =
            std::min_element(m_recenti.begin(), m_recenti.end(), [](const auto& a, const auto& b) {
                const auto da = QDateTime::fromString(a.LastAccess, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
                const auto db = QDateTime::fromString(b.LastAccess, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
                return da < db;
            });
        m_recenti.erase(piuVecchio);
    }
}

void TMainForm::DoneDichiarantiRecenti() {
    // Whether the settings table is there is asked by the save, and only
    // when it has something to write: a list as the start read it costs the
    // closing program no question to the server.
    if (!m_recentiCaricati || !EsisteUniDB()) return;
    // A reference: clearing and refilling it changes the configuration itself, which the hook
    // below is then called to save.
    TArrayOfString& documenti = PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti;
    documenti.clear();
    // The order of the parts is the one InitDichiarantiRecenti splits them by; changing it here
    // alone would misread the entries at the next start.
    for (const TDichiaranteRecente& r : m_recenti)
        documenti.push_back(r.Key1 + u'*' + r.Cognome + u'*' + r.Nome + u'*' + r.LastAccess);
    // Without a hook the list is renewed in memory only.
    if (AgganciApplicazione.SalvaImpostazioni) AgganciApplicazione.SalvaImpostazioni();
}
