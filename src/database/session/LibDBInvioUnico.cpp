// The session's one-message sends (declared in LibDB.h): several selects,
// definitions or statements, or the rows of a table by columns, each sent to
// the server in one message rather than in one exchange each.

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

std::vector<TUniDB::TDescrizioneRighe>
TUniDB::DescriviSelezioni(const QStringList& selezioni, std::vector<std::vector<QVariantList>>* righe,
                          const QStringList& definizioni, bool* definite) {
    if (definite) *definite = false;
    ControllaConnessione();
    std::vector<TDescrizioneRighe> descrizioni;
    if (righe) righe->clear();
    const auto descrivi = [&](QSqlQuery& q) {
        const QSqlRecord rec = m_dialetto->RecordRisultato(q);
        TDescrizioneRighe d;
        d.reserve(size_t(rec.count()));
        for (int i = 0; i < rec.count(); ++i)
            d.emplace_back(rec.fieldName(i),
                           m_dialetto->TipoColonnaRisultato(
                               q, i, static_cast<QMetaType::Type>(rec.field(i).metaType().id())));
        descrizioni.push_back(std::move(d));
        if (!righe) return;
        std::vector<QVariantList> lette;
        while (q.next()) {
            QVariantList r;
            r.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                r << q.value(i);
            lette.push_back(std::move(r));
        }
        righe->push_back(std::move(lette));
    };
    const bool unMessaggio =
        selezioni.size() > 1 && !m_inTransazione && m_dialetto && m_dialetto->SavepointNelloStessoMessaggio();
    if (!unMessaggio) {
        for (const QString& sql : selezioni) {
            QSqlQuery q = EseguiDiretto(sql);
            descrivi(q);
        }
        return descrizioni;
    }
    // Outside a transaction the message is one transaction of the engine's:
    // the definitions are made with the selects or not at all.
    std::optional<TDefinizioniInviate> d;
    if (!definizioni.isEmpty() && DefinizioniInUnMessaggio()) {
        PrimaDiUnIstruzione(this);
        d = PreparaDefinizioni(definizioni);
    }
    QStringList testi = d ? d->Testi : QStringList();
    const qsizetype primaSelezione = testi.size();
    for (const QString& sql : selezioni) {
        RifiutaCarattereNullo(sql, {});
        QString testo = TDialettoDB::PreparaTesto(sql).trimmed();
        while (testo.endsWith(u';'))
            testo.chop(1);
        NotaIstruzione(testo);
        testi << testo;
    }
    InviaMessaggioUnico(
        testi.join(QStringLiteral("; ")), testi.size(), primaSelezione, d, definite,
        [&] {
            descrizioni.clear();
            if (righe) righe->clear();
        },
        descrivi);
    return descrizioni;
}

void TUniDB::InviaMessaggioUnico(const QString& messaggio, qsizetype istruzioni, qsizetype primaSelezione,
                                 const std::optional<TDefinizioniInviate>& d, bool* definite,
                                 const std::function<void()>& azzera,
                                 const std::function<void(QSqlQuery&)>& leggi) {
    EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
        azzera();
        RifiutaSeTransazionePersa();
        QSqlQuery q(m_db);
        bool ok = q.exec(messaggio);
        for (qsizetype i = 0; ok && i < istruzioni; ++i) {
            if (i > 0) ok = q.nextResult();
            if (ok && i >= primaSelezione) leggi(q);
        }
        if (!ok) {
            const QSqlError e = q.lastError();
            q = QSqlQuery();
            azzera();
            // As a failed message of definitions alone.
            if (d) {
                SchemaCambiato();
                DimenticaCatalogo();
            }
            Errore(e, messaggio);
        }
    });
    if (d) {
        DefinizioniInviateRiuscite(*d);
        if (definite) *definite = true;
    }
}

bool TUniDB::InserisciPerColonne(const QString& tabella, const QStringList& colonne,
                                 const std::vector<TTipoCampo>& tipi,
                                 const std::vector<QVariantList>& valori) {
    if (!m_dialetto || valori.size() != tipi.size()) return false;
    const QString sql = m_dialetto->InserimentoPerColonne(tabella, colonne, tipi);
    if (sql.isEmpty()) return false;
    QVariantList parametri;
    parametri.reserve(static_cast<qsizetype>(tipi.size()));
    for (size_t c = 0; c < tipi.size(); ++c) {
        // Columns of different lengths would pad the shorter with nulls.
        if (valori[c].size() != valori.front().size()) return false;
        QVariant p = m_dialetto->ColonnaComeParametro(valori[c], tipi[c]);
        if (!p.isValid()) return false;
        parametri << std::move(p);
    }
    EseguiPreparata(sql, parametri);
    return true;
}

bool TUniDB::CopiaPerColonne(const QString& tabella, const QStringList& colonne,
                             const std::vector<TTipoCampo>& tipi, const std::vector<QVariantList>& valori) {
    // Only inside the caller's transaction, which the engine's side must
    // hold too: the rows are then stored with the rest of it or not at all.
    if (!m_dialetto || valori.size() != tipi.size() || !m_inTransazione) return false;
    RifiutaSeTransazionePersa();
    ControllaConnessione();
    PrimaDiUnIstruzione(this);
    NotaIstruzione(QStringLiteral("insert into ") + tabella);
    try {
        return m_dialetto->CopiaPerColonne(m_db, tabella, colonne, tipi, valori);
    } catch (const EErroreDB& e) {
        // The engine has ended the transaction's work: nothing of it may be
        // committed (a copy has no savepoint of its own).
        if (e.Tipo() != edConnessionePersa) {
            TransazioneCompromessa = true;
            if (e.Tipo() == edLockTimeout) throw EErroreDB(e.Messaggio(), edGenerico, e.CodiceNativo());
        }
        throw;
    }
}

TUniDB::TDefinizioniInviate TUniDB::PreparaDefinizioni(const QStringList& istruzioni) {
    TDefinizioniInviate d;
    d.Testi.reserve(istruzioni.size());
    for (const QString& sql : istruzioni) {
        RifiutaCarattereNullo(sql, {});
        // A statement's own closing ";" would leave an empty one between two.
        QString testo = TDialettoDB::PreparaTesto(sql).trimmed();
        while (testo.endsWith(u';'))
            testo.chop(1);
        NotaIstruzione(testo);
        // Outside a transaction the message is stored whole or not at all:
        // the temporary tables it makes or drops are followed once it is.
        const QString diSessione = SoloTemporanea(testo);
        const QString temporanea = m_inTransazione ? QString() : diSessione;
        TemporaneeNote::PrimaDi(*this, testo, !temporanea.isEmpty());
        if (!temporanea.isEmpty()) d.Temporanee.push_back({testo, temporanea});
        // Where temporary tables are the session's alone, no catalogue the
        // sessions keep holds them, made in a transaction or not.
        if (diSessione.isEmpty() || !m_dialetto->TemporaneeSoloDellaSessione()) d.Altre << sql;
        d.Testi << testo;
    }
    return d;
}

void TUniDB::DefinizioniInviateRiuscite(const TDefinizioniInviate& d) {
    if (!d.Altre.isEmpty()) DefinizioniRiuscite(d.Altre);
    // The session's own temporary tables are, as one statement of them
    // alone, no other session's concern nor that of the statements kept on
    // the other tables: only the rest (the domains they need) was told.
    const bool soloDellaSessione = !d.Temporanee.empty() && m_dialetto->TemporaneeSoloDellaSessione();
    // Outside a transaction the message was stored whole: the temporary
    // tables it made or dropped are followed.
    for (const auto& [testo, tabella] : d.Temporanee) {
        if (soloDellaSessione) DimenticaTemporanea(tabella);
        TemporaneeNote::Eseguita(*this, testo, tabella);
    }
}

void TUniDB::EseguiDefinizioni(const QStringList& istruzioni) {
    if (istruzioni.isEmpty()) return;
    ControllaConnessione();
    RifiutaSeTransazionePersa();
    PrimaDiUnIstruzione(this);
    if (!DefinizioniInUnMessaggio()) {
        for (const QString& sql : istruzioni)
            EseguiDiretto(sql);
        return;
    }
    const TDefinizioniInviate d = PreparaDefinizioni(istruzioni);
    QStringList messaggio = d.Testi;
    if (m_inTransazione) {
        messaggio.prepend(QStringLiteral("savepoint ") + SAVEPOINT_ISTRUZIONE);
        messaggio << QStringLiteral("release savepoint ") + SAVEPOINT_ISTRUZIONE;
    }
    QSqlQuery q(m_db);
    bool ok = q.exec(messaggio.join(QStringLiteral("; ")));
    // Every answer is read: a statement that failed past the first is told
    // only by its own.
    for (qsizetype i = 1; ok && i < messaggio.size(); ++i)
        ok = q.nextResult();
    if (m_inTransazione) m_ddlInTransazione = true;
    if (ok) {
        DefinizioniInviateRiuscite(d);
        return;
    }
    SchemaCambiato();
    DimenticaCatalogo();
    const QSqlError errore = q.lastError();
    q = QSqlQuery();
    try {
        Errore(errore, istruzioni.join(QStringLiteral("; ")));
    } catch (const EErroreDB& e) {
        // Outside a transaction the engine undid the whole message itself;
        // inside, the savepoint gives the transaction back without it.
        if (m_inTransazione && e.Tipo() != edConnessionePersa) {
            QSqlQuery r(m_db);
            if (!r.exec(QStringLiteral("rollback to savepoint ") + SAVEPOINT_ISTRUZIONE +
                        QStringLiteral("; release savepoint ") + SAVEPOINT_ISTRUZIONE))
                TransazioneCompromessa = true;
        }
        throw;
    }
}

void TUniDB::EseguiInSequenza(const QList<QPair<QString, QVariantList>>& istruzioni) {
    ControllaConnessione();
    RifiutaSeTransazionePersa();
    PrimaDiUnIstruzione(this);
    const bool unMessaggio =
        m_inTransazione && m_dialetto && m_dialetto->SavepointNelloStessoMessaggio() && istruzioni.size() > 1;
    // Each statement by a name of the session, prepared in the message the
    // first time, its values written the driver's way.
    QStringList messaggio, testi;
    QHash<QString, QString> nuovi;
    QStringList libera;
    if (unMessaggio) ControllaSchema();
    for (const auto& [sql, parametri] : istruzioni) {
        RifiutaCarattereNullo(sql, parametri);
        if (!unMessaggio) break;
        const QString testo = TDialettoDB::PreparaTesto(sql);
        int segnaposti = 0;
        const QString numerato = TDialettoDB::SegnapostiNumerati(testo, segnaposti);
        // A text the message cannot carry: the statements run one by one.
        if (!IsIstruzioneDiRighe(testo) || HaRisultatoAStella(testo) || numerato.isEmpty() ||
            segnaposti != parametri.size() || parametri.isEmpty()) {
            messaggio.clear();
            break;
        }
        testi << testo;
        QString nome = m_nomiInMessaggio.value(testo, nuovi.value(testo));
        if (nome.isEmpty()) {
            nome = QStringLiteral("iva_msg_") + QString::number(++m_ultimoNomeInMessaggio);
            messaggio << QStringLiteral("prepare ") + nome + QStringLiteral(" as ") + numerato;
            nuovi.insert(testo, nome);
            if (m_nomiInMessaggio.size() + nuovi.size() > MassimoPreparate())
                libera << QStringLiteral("deallocate ") + nome;
        }
        QStringList valori;
        valori.reserve(parametri.size());
        for (const QVariant& v : parametri)
            valori << TDialettoDB::ValoreLetterale(*m_db.driver(), v);
        messaggio << QStringLiteral("execute ") + nome + QStringLiteral(" (") +
                         valori.join(QStringLiteral(", ")) + u')';
    }
    if (messaggio.isEmpty()) {
        try {
            for (const auto& [sql, parametri] : istruzioni)
                EseguiPreparata(sql, parametri);
        } catch (const EErroreDB& e) {
            // Doomed on every engine alike, also where a failed statement
            // would leave the transaction usable.
            if (m_inTransazione && e.Tipo() != edConnessionePersa) TransazioneCompromessa = true;
            throw;
        }
        return;
    }
    messaggio << libera;
    for (const QString& testo : std::as_const(testi))
        NotaIstruzione(testo);
    const QString testo = messaggio.join(QStringLiteral("; "));
    QSqlQuery q(m_db);
    bool ok = q.exec(testo);
    for (qsizetype i = 1; ok && i < messaggio.size(); ++i)
        ok = q.nextResult();
    if (!ok) {
        // The engine has ended the transaction's work: nothing of it may be
        // committed, and a lock wait cannot be retried inside it. What the
        // message prepared before the failure stays on the server under
        // names never used again.
        const QSqlError e = q.lastError();
        TransazioneCompromessa = true;
        try {
            Errore(e, testo);
        } catch (const EErroreDB& errore) {
            if (errore.Tipo() != edLockTimeout) throw;
            throw EErroreDB(errore.Messaggio(), edGenerico, errore.CodiceNativo());
        }
    }
    q.finish();
    for (auto it = nuovi.cbegin(); it != nuovi.cend(); ++it)
        if (!libera.contains(QStringLiteral("deallocate ") + it.value()))
            m_nomiInMessaggio.insert(it.key(), it.value());
}

std::vector<QList<QVariantList>> TUniDB::SelezionaInsieme(const QList<QPair<QString, QVariantList>>& letture,
                                                          const QStringList& definizioni, bool* definite) {
    if (definite) *definite = false;
    std::vector<QList<QVariantList>> risultati;
    bool unMessaggio = letture.size() > 1 && m_connesso && m_db.isValid() && !m_inTransazione && m_dialetto &&
                       m_dialetto->SavepointNelloStessoMessaggio();
    QStringList testi;
    for (const auto& [sql, parametri] : letture) {
        if (!unMessaggio) break;
        RifiutaCarattereNullo(sql, parametri);
        const QString testo = TDialettoDB::PreparaTesto(sql);
        int segnaposti = 0;
        const QString numerato = TDialettoDB::SegnapostiNumerati(testo, segnaposti);
        // Only plain selects whose columns the text names: anything else
        // runs as it would alone.
        if (!IsIstruzioneDiRighe(testo) ||
            !QStringView(testo).trimmed().startsWith(QLatin1StringView("select"), Qt::CaseInsensitive) ||
            HaRisultatoAStella(testo) || numerato.isEmpty() || segnaposti != parametri.size()) {
            unMessaggio = false;
            break;
        }
        testi << (parametri.isEmpty() ? testo
                                      : TDialettoDB::ConValoriLetterali(numerato, parametri, *m_db.driver()));
    }
    if (!unMessaggio) {
        for (const auto& [sql, parametri] : letture)
            risultati.push_back(Seleziona(sql, parametri));
        return risultati;
    }
    // As DescriviSelezioni: the definitions first, made with the selects or
    // not at all.
    std::optional<TDefinizioniInviate> d;
    if (!definizioni.isEmpty()) {
        PrimaDiUnIstruzione(this);
        d = PreparaDefinizioni(definizioni);
        testi = d->Testi + testi;
    }
    const qsizetype primaSelezione = d ? d->Testi.size() : 0;
    InviaMessaggioUnico(
        testi.join(QStringLiteral("; ")), testi.size(), primaSelezione, d, definite,
        [&] { risultati.clear(); },
        [&](QSqlQuery& q) {
            const int colonne = m_dialetto->RecordRisultato(q).count();
            QList<QVariantList> righe;
            while (q.next()) {
                QVariantList r;
                r.reserve(colonne);
                for (int c = 0; c < colonne; ++c)
                    r << q.value(c);
                righe << r;
            }
            risultati.push_back(std::move(righe));
        });
    return risultati;
}
