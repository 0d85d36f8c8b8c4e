/*
 * Writes, reads and deletes the rows of the notices table and turns each row read into a
 * TAvvisoLocks. The select and the row conversion are free functions, so that the store and the
 * lease's thread, which reads on a connection of its own, agree on the columns. Readers move
 * forward by id: they pass the last id they have seen and get the later rows in ascending order.
 */
#include "database/LibLockAvvisi.h"

#include "database/LibLockNomi.h"

#include <QVariant>

QString SqlLeggiAvvisi(const QString& tabellaAvvisi) {
    return QStringLiteral("select id, tipo, titolare, computer, nomeutente, utente, applicazione, "
                          "momento from %1 where id > ? order by id")
        .arg(tabellaAvvisi);
}

namespace {

// A notice from a row of "select id, tipo, titolare, computer, nomeutente,
// utente, applicazione, momento": a query's current row or a row already read.
template <class TRiga> TAvvisoLocks AvvisoDaRigaDi(const TRiga& r) {
    TAvvisoLocks a;
    // The positions are those of the column list in SqlLeggiAvvisi: a column moved there and not
    // here fills the wrong field with no error.
    a.Id = r.value(0).toLongLong();
    a.Tipo = r.value(1).toString();
    a.Titolare = r.value(2).toString();
    // Shown to this workstation's user as read: on one line, bounded.
    a.Computer = NomeMostrabile(r.value(3).toString());
    a.NomeUtente = NomeMostrabile(r.value(4).toString());
    a.Utente = NomeMostrabile(r.value(5).toString());
    a.Applicazione = NomeMostrabile(r.value(6).toString());
    a.Momento = r.value(7).toDateTime();
    return a;
}

} // namespace

TAvvisoLocks AvvisoDaRiga(const QSqlQuery& riga) {
    return AvvisoDaRigaDi(riga);
}

TAvvisoLocks AvvisoDaRiga(const QVariantList& riga) {
    return AvvisoDaRigaDi(riga);
}

QString TArchivioLocks::NomeAvvisi(const QString& tabella) {
    // Only the first "locks_" is replaced, and 6 is its length: "x.locks_ab" gives "x.avvisi_ab".
    // A name without it gets the prefix in front: "ab" gives "avvisi_ab".
    const qsizetype i = tabella.indexOf(QStringLiteral("locks_"));
    if (i < 0) return QStringLiteral("avvisi_") + tabella;
    return tabella.left(i) + QStringLiteral("avvisi_") + tabella.mid(i + 6);
}

qint64 TArchivioLocks::ScriviAvviso(const TAvvisoLocks& a) {
    const auto testo = [](const QString& t) { return NomeMostrabile(t); };
    const QString inserisci =
        QStringLiteral("insert into %1 (tipo, titolare, computer, nomeutente, utente, applicazione, momento) "
                       "values (?, ?, ?, ?, ?, ?, %2)")
            .arg(m_avvisi, SqlAdesso());
    // The holder is this store's own m_titolare, bound unchanged; a.Titolare, a.Id and a.Momento
    // are ignored, since the database gives the id and SqlAdesso() the time.
    const QVariantList valori{testo(a.Tipo),       m_titolare,      testo(a.Computer),
                              testo(a.NomeUtente), testo(a.Utente), testo(a.Applicazione)};
    // On a server the row's number comes back with the insert itself.
    if (RinviaScritture()) {
        const auto r = Seleziona(inserisci + QStringLiteral(" returning id"), valori);
        return r.isEmpty() ? 0 : r.first().value(0).toLongLong();
    }
    // Here the id takes a second statement, which must follow the insert directly. 0 means that no
    // id came back.
    Esegui(inserisci, valori);
    const auto r = Seleziona(SqlUltimoId());
    return r.isEmpty() ? 0 : r.first().value(0).toLongLong();
}

void TArchivioLocks::TogliAvviso(qint64 id) {
    Esegui(QStringLiteral("delete from %1 where id = ?").arg(m_avvisi), {id});
}

void TArchivioLocks::TogliAvvisoConLeScritture(qint64 id) {
    Scrivi(QStringLiteral("delete from %1 where id = ?").arg(m_avvisi), {id});
}

std::vector<TAvvisoLocks> TArchivioLocks::LeggiAvvisi(qint64 dopo) {
    std::vector<TAvvisoLocks> avvisi;
    for (const QVariantList& r : Seleziona(SqlLeggiAvvisi(m_avvisi), {dopo})) {
        avvisi.push_back(AvvisoDaRiga(r));
    }
    return avvisi;
}

std::vector<TAvvisoLocks> TArchivioLocks::AvvisiEPresenzeVive(QStringList& vivi) {
    std::vector<TAvvisoLocks> avvisi = LeggiAvvisi(0);
    QStringList titolari;
    for (const TAvvisoLocks& a : avvisi)
        if (a.Tipo == AVVISO_POSTAZIONE) titolari << a.Titolare;
    // Only the holders of AVVISO_POSTAZIONE notices are looked up, so a holder missing from vivi
    // may just have no such notice.
    vivi = TitolariVivi(titolari);
    return avvisi;
}

qint64 TArchivioLocks::UltimoAvviso(const QString& tipo) {
    // Over no rows max(id) is null, which coalesce turns into 0: a reader starting from there gets
    // every later notice through "id > 0".
    const auto r =
        tipo.isEmpty()
            ? Seleziona(QStringLiteral("select coalesce(max(id), 0) from %1").arg(m_avvisi))
            : Seleziona(QStringLiteral("select coalesce(max(id), 0) from %1 where tipo = ?").arg(m_avvisi),
                        {tipo});
    return r.isEmpty() ? 0 : r.first().value(0).toLongLong();
}
