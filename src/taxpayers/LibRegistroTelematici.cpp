#include "taxpayers/LibRegistroTelematici.h"

#include "database/LibDB.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBRecord.h"
#include "database/LibDBSql.h"
#include "database/LibDBTransazioneDifferita.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <QDate>

QString IntermediarioAttivoCF;
QString IntermediarioAttivoCognome;
QString IntermediarioAttivoNome;
QString IntermediarioAttivoTipo;

namespace {

constexpr int ID_RES_REGISTRO = 496;
const QString INFO_LOCK_REGISTRO = QStringLiteral("Aggiornamento registro telematici");

QString CondizioneNomeFile(const QString& nomeFile) {
    return SQLCondizioneTesto(QStringLiteral("nomefile"), opUguale, NomeFileRegistro(nomeFile));
}

// Runs the work under the register's table lock; false when the lock was
// refused (the lock manager has told the user).
bool SottoLockRegistro(const QString& tabella, const std::function<void()>& lavoro) {
    if (!LockNomeTabella(tabella, INFO_LOCK_REGISTRO, false)) return false;
    try {
        lavoro();
    } catch (...) {
        UnlockNomeTabella(tabella);
        throw;
    }
    UnlockNomeTabella(tabella);
    return true;
}

} // namespace

QString NomeFileRegistro(const QString& nomeFile) {
    const qsizetype i =
        std::max({nomeFile.lastIndexOf(u'/'), nomeFile.lastIndexOf(u'\\'), nomeFile.lastIndexOf(u':')});
    return nomeFile.mid(i + 1);
}

int GetMaxProgressivoRegistroTelematici() {
    const QString tabella = GetNomeTabellaRes(ID_RES_REGISTRO, 0);
    if (tabella.isEmpty()) return 0;
    return SQLGetMax(tabella, QStringLiteral("KEY2"),
                     SQLCondizioneTesto(QStringLiteral("key1"), opUguale, PrgConf.AppInfo.Sigla), 0)
        .toInt();
}

QList<QPair<QString, QVariantList>> LettureProgressivoRegistroTelematici(const QString& prefisso,
                                                                         const QString& suffisso) {
    const QString tabella = GetNomeTabellaRes(ID_RES_REGISTRO, 0);
    if (tabella.isEmpty()) return {};
    // "!" escapes the pattern's own characters, on both engines.
    const auto letterale = [](QString testo) {
        return testo.replace(u'!', QStringLiteral("!!"))
            .replace(u'%', QStringLiteral("!%"))
            .replace(u'_', QStringLiteral("!_"));
    };
    return {{QStringLiteral("select max(key2) from ") + tabella + QStringLiteral(" where key1 = ?"),
             {PrgConf.AppInfo.Sigla}},
            {QStringLiteral("select nomefile from ") + tabella +
                 QStringLiteral(" where nomefile like ? escape '!'"),
             {letterale(prefisso) + u'%' + letterale(suffisso)}}};
}

int ProgressivoDaLetture(const std::vector<QList<QVariantList>>& risposte, QStringList& registrati) {
    registrati.clear();
    if (risposte.size() < 2) return 0;
    for (const QVariantList& r : risposte.at(1))
        registrati << r.value(0).toString();
    return risposte.at(0).isEmpty() ? 0 : risposte.at(0).front().value(0).toInt();
}

int GetMaxProgressivoRegistroTelematici(const QString& prefisso, const QString& suffisso,
                                        QStringList& registrati) {
    registrati.clear();
    const auto letture = LettureProgressivoRegistroTelematici(prefisso, suffisso);
    if (letture.isEmpty() || !EsisteUniDB()) return 0;
    try {
        // Both in one exchange with a server: the name the user is offered
        // is then checked without another.
        return ProgressivoDaLetture(UniDB->SelezionaInsieme(letture), registrati);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetMaxProgressivoRegistroTelematici"));
        registrati.clear();
        return 0;
    }
}

bool EsisteFileRegistroTelematici(const QString& nomeFile) {
    const QString tabella = GetNomeTabellaRes(ID_RES_REGISTRO, 0);
    if (tabella.isEmpty() || NomeFileRegistro(nomeFile).isEmpty()) return false;
    return SQLGetCount(tabella, QStringLiteral("key1"), CondizioneNomeFile(nomeFile), 0).toInt() > 0;
}

bool MemorizzaRegistroTelematici(const QString& nomeFile) {
    const QString tabella = GetNomeTabellaRes(ID_RES_REGISTRO, 0);
    if (tabella.isEmpty() || !EsisteUniDB()) return false;
    bool registrato = false;
    try {
        SottoLockRegistro(tabella, [&] {
            const QVariantList valori{
                PrgConf.AppInfo.Sigla,      NomeFileRegistro(nomeFile),
                IntermediarioAttivoCF,      QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
                STATO_DA_CONTROLLARE,       QString(QLatin1String("")),
                QString(QLatin1String("")), PrgConf.AppInfo.Sigla};
            // With a server a network away the look for the name goes in the
            // message of the insert itself: the row is appended only when no
            // row has the name, and the server refuses the transaction when
            // it appended none. A refusal is then looked into the ordinary
            // way below, which tells a name taken from any other failure.
            if (UniDB->Dialetto().SavepointNelloStessoMessaggio() && UniDB->LivelliTransazione().empty() &&
                InizioTransazioneDifferita()) {
                TTransazione t(true);
                QVariantList condizionati = valori;
                condizionati << NomeFileRegistro(nomeFile);
                const QString condizionato =
                    QStringLiteral("insert into ") + tabella +
                    QStringLiteral(
                        " (key1, key2, nomefile, intermed, dtcreazion, stcontroll, dtinvio, dtricevuta)"
                        " select ?, n, ?, ?, ?, ?, ?, ? from (select coalesce(max(key2), 0) + 1 as n from ") +
                    tabella + QStringLiteral(" where key1 = ?) m where not exists (select 1 from ") +
                    tabella + QStringLiteral(" where nomefile = ?)");
                if (AccodaScritturaDifferita(condizionato, condizionati, true)) {
                    QString rifiuto;
                    if (ConsolidaTransazioneDifferita(rifiuto)) {
                        registrato = true;
                        return;
                    }
                    // Not refused, and not stored: reported as any commit.
                    if (rifiuto.isEmpty()) return;
                }
            }
            // Under the lock no other workstation can register the name
            // between this look and the insert.
            if (EsisteFileRegistroTelematici(nomeFile)) return;
            // The progressive is computed by the same statement that appends
            // the row, as a transaction of its own (its start, the row and the
            // commit in one message where the engine takes them so), while the
            // table lock is held: a workstation that reads the greatest number
            // and appends later could meet another doing the same in between.
            const QString sql =
                QStringLiteral("insert into ") + tabella +
                QStringLiteral(
                    " (key1, key2, nomefile, intermed, dtcreazion, stcontroll, dtinvio, dtricevuta)"
                    " select ?, coalesce(max(key2), 0) + 1, ?, ?, ?, ?, ?, ? from ") +
                tabella + QStringLiteral(" where key1 = ?");
            EseguiInUnaTransazione({{sql, valori}});
            registrato = true;
        });
    } catch (...) {
        SegnalaEccezione(QStringLiteral("MemorizzaRegistroTelematici"), nomeFile);
        return false;
    }
    return registrato;
}

void MemorizzaDataControlloNelRegistroTelematici(const QString& nomeFile, const QString& stato) {
    const QString tabella = GetNomeTabellaRes(ID_RES_REGISTRO, 0);
    if (tabella.isEmpty() || !EsisteUniDB()) return;
    try {
        SottoLockRegistro(tabella, [&] {
            // Text columns compare without regard to case on both engines.
            TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1"), QStringLiteral("key2"),
                                                  QStringLiteral("nomefile"), QStringLiteral("stcontroll")}) +
                                           SQLFrom(tabella) + SQLWhere(CondizioneNomeFile(nomeFile)) +
                                           SQLOrderBy({QStringLiteral("key1"), QStringLiteral("key2")}, true),
                                       false, QString(), true);
            if (!q) return;
            try {
                if (!q->IsEmpty()) {
                    q->First();
                    q->Edit();
                    q->FieldByName(QStringLiteral("stcontroll"))->SetAsString(stato);
                    q->Post();
                }
            } catch (...) {
                ChiudiQuery(q);
                throw;
            }
            ChiudiQuery(q);
        });
    } catch (...) {
        SegnalaEccezione(QStringLiteral("MemorizzaDataControlloNelRegistroTelematici"), nomeFile);
    }
}
