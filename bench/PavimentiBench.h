#pragma once
// Floors shared by more than one bench.

#include "database/LibDB.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBXML.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace pavimenti {} // namespace pavimenti

// The floor of an import of returns through XML table files: the same rows
// into the same tables, with the atomicity a user relies on and nothing
// else. Every file of the folder ("<prefix>@<table>.xml") is read once into
// memory by the table reader and its table made from the file's columns;
// then each code of the folder, in its own transaction committed on its own,
// has its old rows of every table deleted and the file's rows inserted, each
// statement prepared once for the run on the bare connection and executed
// with the code's values; on PostgreSQL a code's statements, with its begin
// and commit, go to the server in one message (one round trip per code). No
// key lock, no catalogue query, no temporary table. On the session UniDB;
// false after a message on stderr.
inline bool CaricaCartellaXmlPiana(const QString& cartella) {
    struct TFile {
        QString Tabella;
        QHash<QString, std::vector<QVariantList>> PerCodice;
        std::unique_ptr<QSqlQuery> Elimina;
        std::map<size_t, std::unique_ptr<QSqlQuery>> Inserisci; // by rows per statement
        QStringList Colonne;
    };
    std::vector<TFile> files;
    QStringList codici;
    QHash<QString, bool> visti;
    QSqlDatabase db = UniDB->Connessione();
    auto errore = [](const QString& testo) {
        std::fprintf(stderr, "pavimento: %s\n", qPrintable(testo));
        return false;
    };
    try {
        for (const QFileInfo& f : QDir(cartella).entryInfoList({QStringLiteral("*.xml")}, QDir::Files)) {
            TFile file;
            file.Tabella = f.completeBaseName().section(u'@', 1);
            std::vector<QVariantList> righe;
            const TColonneXML colonne = LeggiRigheXML(f.absoluteFilePath(), righe);
            int key1 = -1;
            for (const TColonnaXML& c : colonne) {
                if (c.Nome.compare(QStringLiteral("key1"), Qt::CaseInsensitive) == 0)
                    key1 = int(file.Colonne.size());
                file.Colonne << c.Nome;
            }
            if (key1 < 0) return errore(QStringLiteral("key1 mancante in ") + f.fileName());
            for (QVariantList& r : righe) {
                const QString codice = r[key1].toString();
                if (!visti.contains(codice)) {
                    visti.insert(codice, true);
                    codici << codice;
                }
                file.PerCodice[codice].push_back(std::move(r));
            }
            CreaTabellaXML(file.Tabella, colonne);
            files.push_back(std::move(file));
        }
    } catch (const std::exception& e) {
        return errore(QString::fromUtf8(e.what()));
    } catch (...) {
        return errore(QStringLiteral("lettura o creazione delle tabelle non riuscita"));
    }
    auto esegui = [&](QSqlQuery& q) {
        if (q.exec()) return true;
        std::fprintf(stderr, "pavimento: %s\n", qPrintable(q.lastError().text()));
        return false;
    };
    if (db.driverName() == QStringLiteral("QPSQL")) {
        // On a server a statement is a round trip: each code's statements
        // travel in one message, the transaction's begin and commit with them.
        QHash<QString, QString> nomi; // statement text -> name prepared
        QSqlQuery q(db);
        bool fallita = false;
        auto nome = [&](const QString& testo) -> QString {
            QString& n = nomi[testo];
            if (n.isEmpty()) {
                n = QStringLiteral("pavimento_") + QString::number(nomi.size());
                if (!q.exec(QStringLiteral("prepare ") + n + QStringLiteral(" as ") + testo)) {
                    fallita = !errore(q.lastError().text());
                }
            }
            return n;
        };
        const QSqlDriver& driver = *db.driver();
        for (const QString& codice : std::as_const(codici)) {
            QStringList messaggio{QStringLiteral("begin")};
            const QString chiave = TDialettoDB::ValoreLetterale(driver, codice);
            for (const TFile& f : files) {
                messaggio << QStringLiteral("execute ") +
                                 nome(QStringLiteral("delete from ") + f.Tabella +
                                      QStringLiteral(" where key1 = $1")) +
                                 u'(' + chiave + u')';
                const auto it = f.PerCodice.constFind(codice);
                if (it == f.PerCodice.cend()) continue;
                QStringList segnaposti, valori;
                for (qsizetype i = 1; i <= f.Colonne.size(); ++i)
                    segnaposti << u'$' + QString::number(i);
                const QString inserisci =
                    nome(QStringLiteral("insert into ") + f.Tabella + QStringLiteral(" (") +
                         f.Colonne.join(u',') + QStringLiteral(") values (") + segnaposti.join(u',') + u')');
                for (const QVariantList& r : *it) {
                    valori.clear();
                    for (const QVariant& v : r)
                        valori << TDialettoDB::ValoreLetterale(driver, v);
                    messaggio << QStringLiteral("execute ") + inserisci + u'(' + valori.join(u',') + u')';
                }
            }
            if (fallita) return false;
            messaggio << QStringLiteral("commit");
            bool ok = q.exec(messaggio.join(QStringLiteral("; ")));
            for (qsizetype i = 1; ok && i < messaggio.size(); ++i)
                ok = q.nextResult();
            if (!ok) return errore(q.lastError().text());
            q.finish();
        }
        return true;
    }
    for (const QString& codice : std::as_const(codici)) {
        if (!db.transaction()) return errore(db.lastError().text());
        for (TFile& f : files) {
            if (!f.Elimina) {
                f.Elimina = std::make_unique<QSqlQuery>(db);
                if (!f.Elimina->prepare(QStringLiteral("delete from ") + f.Tabella +
                                        QStringLiteral(" where key1 = ?")))
                    return errore(f.Elimina->lastError().text());
            }
            f.Elimina->bindValue(0, codice);
            if (!esegui(*f.Elimina)) return false;
            const auto it = f.PerCodice.constFind(codice);
            if (it == f.PerCodice.cend()) continue;
            const std::vector<QVariantList>& righe = *it;
            auto& q = f.Inserisci[righe.size()];
            if (!q) {
                const QString riga =
                    u'(' + QStringList(f.Colonne.size(), QStringLiteral("?")).join(u',') + u')';
                q = std::make_unique<QSqlQuery>(db);
                if (!q->prepare(QStringLiteral("insert into ") + f.Tabella + QStringLiteral(" (") +
                                f.Colonne.join(u',') + QStringLiteral(") values ") +
                                QStringList(qsizetype(righe.size()), riga).join(u',')))
                    return errore(q->lastError().text());
            }
            int i = 0;
            for (const QVariantList& r : righe)
                for (const QVariant& v : r)
                    q->bindValue(i++, v);
            if (!esegui(*q)) return false;
        }
        if (!db.commit()) return errore(db.lastError().text());
    }
    return true;
}
