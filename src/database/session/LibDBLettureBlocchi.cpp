// The session's block readers (declared in LibDB.h): the rows of prepared
// selects handed to the caller one at a time as the server sends them, alone
// or several in one message.

#include "database/LibDB.h"
#include "database/LibDBEsecuzioneComune.h"
#include "database/LibDBGanci.h"
#include "database/LibDBSql.h"
#include "database/LibDBTemporaneeNote.h"

#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <utility>

using namespace EsecuzioneSessione;

namespace {

void LeggiTutte(QSqlQuery& q, int colonne, const std::function<bool(const QVariantList&)>& riga) {
    QVariantList r;
    while (q.next()) {
        r.clear();
        r.reserve(colonne);
        for (int i = 0; i < colonne; ++i)
            r << q.value(i);
        if (!riga(r)) break;
    }
}

} // namespace

void TUniDB::LeggiRighePreparate(const QString& sql, const QVariantList& parametri,
                                 const std::function<bool(const QVariantList&)>& riga) {
    ControllaConnessione();
    RifiutaSeTransazionePersa();
    if (const auto& prestate = GanciSessione().RighePrestate;
        prestate && prestate(this, sql, parametri, riga))
        return;
    PrimaDiUnIstruzione(this);
    ControllaSchema();
    const QString testo = TDialettoDB::PreparaTesto(sql);
    const auto perDriver = [&] {
        // The dialect reads through the driver.
        EseguiPreparata(sql, parametri, [&](QSqlQuery& q) {
            // The driver may build the description of every column on
            // asking: the count is asked once per text.
            // A "*" changes shape with the table: counted every time.
            auto conteggio = m_colonneLette.constFind(testo);
            if (conteggio == m_colonneLette.cend()) {
                const int n = m_dialetto->RecordRisultato(q).count();
                if (HaRisultatoAStella(testo)) return LeggiTutte(q, n, riga);
                conteggio = m_colonneLette.insert(testo, n);
            }
            LeggiTutte(q, *conteggio, riga);
        });
    };
    for (int tentativo = 1;; ++tentativo) {
        std::shared_ptr<TLettore> voce = m_lettori.value(testo);
        if (!voce) {
            auto lettore = m_dialetto->CreaLettoreRighe(m_db, testo);
            if (!lettore) {
                // Outside a transaction the engine has no reader of its own
                // for this text: the driver reads it from now on, without
                // asking again at every run.
                if (!m_inTransazione) m_lettori.insert(testo, std::make_shared<TLettore>());
                return perDriver();
            }
            voce = std::make_shared<TLettore>();
            voce->Lettore = std::move(lettore);
            m_lettori.insert(testo, voce);
        }
        if (!voce->Lettore) return perDriver();
        // A reader that calls back into the session with the same text gets
        // a statement of its own.
        std::unique_ptr<TLettoreRighe> proprio;
        TLettoreRighe* lettore = voce->Lettore.get();
        if (voce->InUso) {
            proprio = m_dialetto->CreaLettoreRighe(m_db, testo);
            if (!proprio) return perDriver();
            lettore = proprio.get();
        }
        // This run, or these values, the engine's own reader leaves to the
        // driver (PostgreSQL inside a transaction).
        if (!lettore->Disponibile(parametri)) return perDriver();
        NotaIstruzione(testo);
        const bool occupa = !proprio;
        if (occupa) voce->InUso = true;
        struct TLibera {
            std::shared_ptr<TLettore> v;
            bool attivo;
            ~TLibera() {
                if (attivo) v->InUso = false;
            }
        } libera{voce, occupa};
        try {
            lettore->Leggi(parametri, riga);
            if (!lettore->PerDriver()) return;
        } catch (const EErroreDB& e) {
            // A failed statement is prepared again next time; one whose
            // table another session changed since the prepare did not run,
            // and is prepared again at once.
            if (occupa) m_lettori.remove(testo);
            if (tentativo == 1 && e.CodiceNativo() == SQLSTATE_PIANO_CAMBIATO) continue;
            throw;
        }
        // The engine's reader cannot take the text: the driver reads it from
        // now on, as when no reader could be made for it.
        if (occupa) voce->Lettore.reset();
        return perDriver();
    }
}

void TUniDB::LeggiRighePreparateInsieme(const std::vector<TLetturaPreparata>& letture) {
    ControllaConnessione();
    RifiutaSeTransazionePersa();
    ControllaSchema();
    // The reads the engine's readers can take together: each text once, by
    // a reader free for these values.
    std::vector<TLetturaInsieme> insieme;
    std::vector<std::shared_ptr<TLettore>> voci;
    std::vector<size_t> indici;
    QSet<QString> testi;
    for (size_t i = 0; i < letture.size(); ++i) {
        const TLetturaPreparata& l = letture[i];
        const QString testo = TDialettoDB::PreparaTesto(l.Sql);
        if (l.Valori.isEmpty() || testi.contains(testo)) continue;
        std::shared_ptr<TLettore> voce = m_lettori.value(testo);
        if (!voce) {
            auto lettore = m_dialetto->CreaLettoreRighe(m_db, testo);
            // Left to the read on its own, which knows what to keep of it.
            if (!lettore) continue;
            voce = std::make_shared<TLettore>();
            voce->Lettore = std::move(lettore);
            m_lettori.insert(testo, voce);
        }
        if (!voce->Lettore || voce->InUso || !voce->Lettore->Disponibile(l.Valori)) continue;
        testi.insert(testo);
        insieme.push_back({voce->Lettore.get(), &l.Valori, &l.Riga});
        voci.push_back(voce);
        indici.push_back(i);
    }
    std::vector<bool> fatte(letture.size(), false);
    if (insieme.size() >= 2) {
        for (size_t k = 0; k < voci.size(); ++k) {
            voci[k]->InUso = true;
            NotaIstruzione(TDialettoDB::PreparaTesto(letture[indici[k]].Sql));
        }
        struct TLibera {
            std::vector<std::shared_ptr<TLettore>>& v;
            ~TLibera() {
                for (auto& x : v)
                    x->InUso = false;
            }
        } libera{voci};
        m_dialetto->LeggiInsieme(insieme);
        for (size_t k = 0; k < insieme.size(); ++k)
            fatte[indici[k]] = insieme[k].Fatta;
    }
    for (size_t i = 0; i < letture.size(); ++i)
        if (!fatte[i]) LeggiRighePreparate(letture[i].Sql, letture[i].Valori, letture[i].Riga);
}
