#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"

#include <QFileInfo>

namespace {

// The set of files read together now in force; the innermost when nested.
TFileTabellaInsieme* g_corrente = nullptr;

QString ChiaveFile(const QString& tabella, const QString& chiave) {
    return tabella.toLower() + u'/' + chiave.toLower();
}

} // namespace

TFileTabellaInsieme::TFileTabellaInsieme(const QStringList& nomiFile) : m_precedente(g_corrente) {
    g_corrente = this;
    if (!UniDB || !UniDB->Connesso()) return;
    // The names by table, each table's asked by one select of a union.
    QHash<QString, QStringList> perTabella;
    for (const QString& nome : nomiFile) {
        const QString chiave = QFileInfo(nome).fileName().toLower();
        const QString tabella = GetNomeFileTabella(chiave).toLower();
        if (chiave.isEmpty() || tabella.isEmpty() || perTabella[tabella].contains(chiave)) continue;
        perTabella[tabella] << chiave;
    }
    QStringList parti;
    QVariantList valori;
    QSet<QString> chiesti;
    try {
        for (auto it = perTabella.cbegin(); it != perTabella.cend(); ++it) {
            if (!UniDB->EsisteTabella(it.key(), false)) continue;
            parti << QStringLiteral("select '%1', key1, testofile from %1 where key1 in (%2)")
                         .arg(it.key(), QStringList(it->size(), QStringLiteral("?")).join(u','));
            for (const QString& chiave : *it) {
                valori << chiave;
                chiesti.insert(ChiaveFile(it.key(), chiave));
            }
        }
        if (parti.isEmpty()) return;
        QHash<QString, QByteArray> letti;
        for (const QVariantList& r : SelezionaRighe(parti.join(QStringLiteral(" union all ")), valori)) {
            const QString k = ChiaveFile(r.value(0).toString(), r.value(1).toString());
            // A name stored twice answers with its first row, as a read of its own would.
            if (!letti.contains(k)) letti.insert(k, r.value(2).toByteArray());
        }
        m_chiesti = std::move(chiesti);
        m_letti = std::move(letti);
    } catch (...) {
        // A saving, not a need: each file is then read when it is asked for.
        m_chiesti.clear();
        m_letti.clear();
    }
}

TFileTabellaInsieme::~TFileTabellaInsieme() {
    g_corrente = m_precedente;
}

bool TFileTabellaInsieme::Cerca(const QString& tabella, const QString& chiave, bool& esiste,
                                QByteArray* contenuto) {
    const QString k = ChiaveFile(tabella, chiave);
    for (const TFileTabellaInsieme* c = g_corrente; c; c = c->m_precedente) {
        if (!c->m_chiesti.contains(k)) continue;
        const auto it = c->m_letti.constFind(k);
        esiste = it != c->m_letti.cend();
        if (contenuto && esiste) *contenuto = *it;
        return true;
    }
    return false;
}

void TFileTabellaInsieme::Dimentica() {
    for (TFileTabellaInsieme* c = g_corrente; c; c = c->m_precedente) {
        c->m_chiesti.clear();
        c->m_letti.clear();
    }
}
