#pragma once
// A table with its rows made on a second connection of the session's login
// to the same data database, in a thread of its own, while the session goes
// on with other work: on a server the two connections' statements run side
// by side, and the rows are put together in the thread while the program
// does its own work.
//
// The table, its rows and its key's index go in one transaction of that
// connection, committed only when whole: a start that fails or ends at any
// moment leaves the whole table or none of it. Whatever tells later that the
// table is done (a signature beside it) is the caller's to write, on the
// session, once Attendi said it was committed. The value domains the columns
// take are made first, each committed on its own (all in one exchange where
// the client library has pipelines): they are shared, and a domain another
// session is making meanwhile is waited for, never held while waiting for
// another.
//
// Only where the session keeps its catalogue during the start on a server
// (the dialect's CatalogoInMemoria) and for a table no definition names;
// otherwise Avvia gives nothing and the caller makes the table on the
// session. A failure of the second connection is never shown from the
// thread: Attendi says the table was not made, and the caller makes it on
// the session as it would have, and tells what goes wrong there.

#include "database/LibDBTipi.h"
#include "framework/LibGlobals.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <thread>

class TTabellaParallela {
public:
    using TRighe = std::function<QList<QVariantList>()>;
    // Starts making the table; righe is called in the thread. Nothing when
    // the session cannot (see above).
    static std::unique_ptr<TTabellaParallela> Avvia(const QString& nome, const TListaCampiDef& campi,
                                                    TRighe righe);
    // Waits for the thread.
    ~TTabellaParallela();
    TTabellaParallela(const TTabellaParallela&) = delete;
    TTabellaParallela& operator=(const TTabellaParallela&) = delete;

    // Waits for the end; true when the table, its rows and its index were
    // committed. The session's own reading of the catalogue is not told:
    // the caller has it read again (TUniDB::SchemaCambiato).
    bool Attendi();
    // What the second connection answered when it failed (empty otherwise).
    QString Errore() const { return m_errore; }

    // Tests: a failure made to happen in the thread after the step of that
    // name ("domini", "tabella", "righe", "indice"), before the commit; an
    // empty name, none. The whole transaction is then rolled back.
    static void GuastoDopo(const QString& passo);

private:
    TTabellaParallela() = default;
    void Esegui(TDBParams params, QString database);

    QString m_nome;
    TListaCampiDef m_campi;
    TRighe m_righe;
    QString m_creazione;
    QString m_indice;
    std::thread m_thread;
    bool m_attesa = false;
    bool m_riuscita = false;
    QString m_errore;
};
