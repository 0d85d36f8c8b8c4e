// The balance of lines 31 and 32 of rows written before the sides of the
// balance were put right: found by recomputing what those versions wrote,
// so that an amount typed or imported otherwise is never touched.

#include "vat/iva74bis/Iva74bis.h"
#include "vat/iva74bis/RigaModello.h"

#include "database/LibDB.h"
#include "framework/LibEccezioni.h"
#include "framework/LibResUtils.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int ID_RES_IVA74BIS = 14;

Q_LOGGING_CATEGORY(logSaldo74bis, "iva.74bis.saldo")

double Importo(const TRigaModello& r, const char* colonna) {
    return r.Campo(QString::fromLatin1(colonna)).trimmed().toDouble();
}

bool Uguale(double a, double b) {
    return std::abs(a - b) < 0.005;
}

// Only the rows that may be such a row are read, which the program runs at
// every start: line 14's sides differ, and lines 31 and 32 give the balance
// with those sides exchanged. The margins are wider than the check of
// RiallineaSaldoIva74bis, which decides on each row read as before.
QString Candidate() {
    const auto importo = [](const char* colonna) {
        return QStringLiteral("coalesce(%1, 0)").arg(QLatin1String(colonna));
    };
    const QString saldoScambiato =
        QStringLiteral("((%1 + %2 + %3 + %4) - (%5 + %6 + %7 + %8))")
            .arg(importo("a23"), importo("a14_2"), importo("a24_1"), importo("a26"), importo("a20"),
                 importo("a14_1"), importo("a21"), importo("a22"));
    return QStringLiteral("abs(%1 - %2) >= 0.002 and abs((%3 - %4) - %5) < 0.011")
        .arg(importo("a14_1"), importo("a14_2"), importo("a31"), importo("a32"), saldoScambiato);
}

// The columns the check looks at, in the order of the read ahead.
const QStringList& ColonneSaldo() {
    static const QStringList colonne{QStringLiteral("key1"), QStringLiteral("a14_1"), QStringLiteral("a14_2"),
                                     QStringLiteral("a20"),  QStringLiteral("a21"),   QStringLiteral("a22"),
                                     QStringLiteral("a23"),  QStringLiteral("a24_1"), QStringLiteral("a26"),
                                     QStringLiteral("a31"),  QStringLiteral("a32")};
    return colonne;
}

QString Tabella74bis() {
    if (!EsisteUniDB()) return QString();
    const QString tabella = GetNomeTabellaRes(ID_RES_IVA74BIS, 0);
    return tabella.isEmpty() || !EsisteTabella(tabella, false) ? QString() : tabella;
}

} // namespace

TLetturaSaldoIva74bis LetturaSaldoIva74bis() {
    TLetturaSaldoIva74bis l;
    const QString tabella = Tabella74bis();
    // Not inside a transaction: a read that fails would spoil it on a server.
    if (tabella.isEmpty() || UniDB->InTransazione()) return l;
    l.Sql = QStringLiteral("select ") + ColonneSaldo().join(QStringLiteral(", ")) + QStringLiteral(" from ") +
            tabella + QStringLiteral(" where ") + Candidate();
    l.Generazione = TUniDB::GenerazioneDati();
    return l;
}

int RiallineaSaldoIva74bis(const QString& key1, const TLetturaSaldoIva74bis* letta) {
    const QString tabella = Tabella74bis();
    if (tabella.isEmpty()) return -1;
    std::vector<TRigaModello> righe;
    // A table whose columns the engine cannot add up is read whole (not
    // tried inside a transaction, which the failure would spoil on a server).
    const QString candidate = Candidate();
    const bool anticipata = key1.isEmpty() && letta && letta->Righe && !letta->Sql.isEmpty() &&
                            letta->Generazione == TUniDB::GenerazioneDati() && !UniDB->InTransazione();
    if (anticipata) {
        for (const QVariantList& v : *letta->Righe) {
            TRigaModello r;
            r.Nomi = ColonneSaldo();
            for (const QVariant& valore : v)
                r.Valori << valore.toString();
            righe.push_back(r);
        }
    }
    for (const bool filtrate : {true, false}) {
        if (anticipata) break;
        if (filtrate && UniDB->InTransazione()) continue;
        QVariantList parametri;
        QStringList condizioni;
        if (!key1.isEmpty()) {
            condizioni << QStringLiteral("key1 = ?");
            parametri << key1;
        }
        if (filtrate) condizioni << candidate;
        QString sql = QStringLiteral("select * from ") + tabella;
        if (!condizioni.isEmpty())
            sql += QStringLiteral(" where ") + condizioni.join(QStringLiteral(" and "));
        righe.clear();
        try {
            TQueryGuardia q(EseguiQuery(sql, parametri, false, QString(), !filtrate));
            if (!q) {
                if (filtrate) continue;
                return -1;
            }
            for (q->First(); !q->Eof(); q->Next()) {
                TRigaModello r;
                for (int i = 0; i < q->FieldCount(); ++i) {
                    r.Nomi << q->Fields(i)->FieldName().toLower();
                    r.Valori << q->Fields(i)->AsString();
                }
                righe.push_back(r);
            }
        } catch (...) {
            if (!filtrate) throw;
            continue;
        }
        break;
    }
    int riallineate = 0;
    for (const TRigaModello& r : righe) {
        const double dovuta = Importo(r, "a14_1");
        const double credito = Importo(r, "a14_2");
        const double versamenti = Importo(r, "a20");
        const double creditoPrecedente = Importo(r, "a21");
        const double utilizzati = Importo(r, "a22");
        const double debiti = Importo(r, "a23");
        const double interessi = Importo(r, "a24_1");
        const double integrativi = Importo(r, "a26");
        // Those versions took line 14 with its two columns exchanged.
        const double vecchio = SaldoIva74bis(credito, dovuta, versamenti, creditoPrecedente, utilizzati,
                                             debiti, interessi, integrativi);
        const double giusto = SaldoIva74bis(dovuta, credito, versamenti, creditoPrecedente, utilizzati,
                                            debiti, interessi, integrativi);
        const double da31 = Importo(r, "a31");
        const double a32 = Importo(r, "a32");
        if (Uguale(vecchio, giusto)) continue;
        if (!Uguale(da31, std::max(vecchio, 0.0)) || !Uguale(a32, std::max(-vecchio, 0.0))) continue;
        try {
            UniDB->EseguiPreparata(
                QStringLiteral("update ") + tabella + QStringLiteral(" set a31 = ?, a32 = ? where key1 = ?"),
                {std::max(giusto, 0.0), std::max(-giusto, 0.0), r.Campo(QStringLiteral("key1"))});
            ++riallineate;
            qCInfo(logSaldo74bis).noquote() << "Modello IVA 74 bis di" << r.Campo(QStringLiteral("key1"))
                                            << ": righi 31 e 32 ricalcolati.";
        } catch (...) {
            SegnalaEccezione(QStringLiteral("RiallineaSaldoIva74bis"),
                             QStringLiteral("Codice fiscale: ") + r.Campo(QStringLiteral("key1")));
            return -1;
        }
    }
    return riallineate;
}
