/*
 * Switches the running program to another database and also lists, creates, duplicates and deletes
 * databases. CambiaDatabase opens the dialog, whose Attiva and Duplica buttons hand the long work
 * to the free functions ApplicaDatabase and DuplicaDatabase; these send progress back through a
 * TStatoDatabase callback and answer with a bool. The session, the lock manager and
 * PrgConf.DBParams.Database have to move together, so a switch goes through Scollega first and
 * Collega after. A target other than the default is created and filled from the default database
 * while the session is still on the old one, so a failure up to that point leaves the program
 * where it was.
 */
#include "admin/LibDatabaseDati.h"

#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBCopiaDatabase.h"
#include "database/LibDBStruttura.h"
#include "database/LibLockUtils.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibAppHandleEvent.h"
#include "framework/LibCommandLine.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString FATALE = QStringLiteral("Errore irreversibile l'applicazione verrà terminata");

// Database names are compared without regard to case throughout, so "Prova" and "prova" count as
// the same database.
bool Uguali(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// An empty callback is allowed, so the functions below can run without a window. Calling it with
// an empty text and no counter clears the display.
void Stato(const TStatoDatabase& stato, const QString& testo, const QString& contatore = QString()) {
    if (stato) stato(testo, contatore);
}

// The default database could not be reached again: nothing safe is left.
void FineFatale() {
    ViewMessaggio({FATALE}, QString(), tmErrore);
    TerminaApplicazione(true, QStringLiteral("Chiudere l'applicazione?"));
}

// Moves the session and the lock manager to the database; false when either failed.
bool Collega(const QString& nomeDatabase) {
    // PrgConf is written last, so a failed attempt leaves the old name there. The locks come
    // first: when only the connection fails, the lock manager is already on the new database, and
    // a caller that wants to try another one must call FreeLocks before it.
    if (!InitLocks(nomeDatabase)) return false;
    if (!ConnettiDatabase(nomeDatabase)) return false;
    PrgConf.DBParams.Database = nomeDatabase;
    return true;
}

// After true the program has neither a session nor a lock manager, so the caller must go on to
// Collega or end the run. After false the session is still on the current database.
bool Scollega(const QString& corrente, const TStatoDatabase& stato) {
    Stato(stato, QStringLiteral("Disconnessione dal database: ") + corrente + QStringLiteral(" in corso..."));
    FreeLocks();
    if (DisconnettiDatabase()) return true;
    // Still on the current database: its lock manager comes back.
    InitLocks(corrente);
    return false;
}

void Conferma(const QString& nomeDatabase) {
    FormattaCaptionMainForm(nomeDatabase);
    ViewMessaggio(
        {QStringLiteral("Cambio database effettuato"), QStringLiteral("Database corrente: ") + nomeDatabase},
        QString(), tmInformazione);
}

} // namespace

// Gives the reason as message lines ready for ViewMessaggio; an empty list means no objection. An
// empty name also gets an empty list, so callers test for it separately. The ranges are written
// out rather than using isLetter, which would let accented letters through.
QStringList MotivoNomeDatabaseNonValido(const QString& nome) {
    for (const QChar c : nome)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return {QStringLiteral("Sono presenti caratteri non validi: ") + nome,
                    QStringLiteral("Caratteri ammessi: 0..9, a..z, A..Z")};
    // Starts false for an empty name, which would otherwise pass the loop as "all digits".
    // Example: "2025" stays true to the end and is refused, while "2025_a" turns false at the
    // underscore and is accepted.
    bool cifre = !nome.isEmpty();
    for (const QChar c : nome)
        cifre = cifre && c.isDigit();
    if (cifre) return {QStringLiteral("Il nome del database non può essere un numero: ") + nome};
    return {};
}

// Hides bilancioxbrl and, when ITANAGRAARC is among the names, whatever starts with IT,
// ITANAGRAARC included. Example: ITANAGRAARC, Italia, prova, bilancioxbrl gives prova alone;
// without ITANAGRAARC, Italia stays too. The first loop has to finish before filtering starts,
// because ITANAGRAARC may come anywhere in the list.
QStringList FiltraListaDatabase(const QStringList& nomi) {
    bool archivio = false;
    for (const QString& n : nomi)
        archivio = archivio || Uguali(n, QStringLiteral("ITANAGRAARC"));
    QStringList l;
    for (const QString& n : nomi) {
        if (Uguali(n, QStringLiteral("bilancioxbrl"))) continue;
        if (archivio && n.startsWith(QStringLiteral("IT"), Qt::CaseInsensitive)) continue;
        l << n;
    }
    return l;
}

// Builds the list from fixed names plus the tbgen_ tables found in the default database at the
// time of the call. If the table list can't be had, the tbgen_ tables are left out and the rest is
// still returned.
QStringList TabelleDiSistemaDaCopiare() {
    QStringList l{QStringLiteral("tbl_file_inf"), QStringLiteral("tbl_file_res"),
                  QStringLiteral("tbl_file_msk"), QStringLiteral("tbl_file_gen")};
    if (const auto tabelle = GetListaTabelleDatabase(NOME_DATABASE_PREDEFINITO, false))
        for (const QString& t : *tabelle)
            if (t.startsWith(QStringLiteral("tbgen_"), Qt::CaseInsensitive)) l << t;
    const QString immagini = GetNomeTabellaRes(494, 0);
    if (!immagini.isEmpty()) l << immagini;
    l << QStringLiteral("tbl_app_version") << QStringLiteral("tbl_elencoimm")
      << QStringLiteral("tbl_impostazioni_2025") << QStringLiteral("tbl_accounts");
    return l;
}

bool CopiaTabelleDiSistema(const QString& nomeDatabase, const TStatoDatabase& stato) {
    const QStringList tabelle = TabelleDiSistemaDaCopiare();
    const bool ok = CopiaTabelleTraDatabase(
        NOME_DATABASE_PREDEFINITO, nomeDatabase, tabelle, true, [&](const QString& t, int p, int m) {
            // Calls without a table name are ignored, so the last table shown stays on screen
            // until the next one.
            if (!t.isEmpty())
                Stato(stato, QStringLiteral("Copia tabella di sistema: ") + t,
                      QString::number(p) + QStringLiteral(" di ") + QString::number(m));
            return 0;
        });
    Stato(stato, QString());
    return ok;
}

// Merges the tables with ids 0 and 500 from the default database. A table with no name or not
// present there is skipped and doesn't count as a failure; the first failed merge stops the loop,
// and what was merged before it stays.
bool CopiaAnagraficaUnica(const QString& nomeDatabase, const TStatoDatabase& stato) {
    const std::pair<int, QString> tabelle[] = {
        {0, QStringLiteral("Copia anagrafica unica in corso...")},
        {500, QStringLiteral("Copia anagrafica unica altro in corso...")}};
    for (const auto& [id, testo] : tabelle) {
        const QString t = GetNomeTabellaRes(id, 0);
        if (t.isEmpty() || !EsisteTabellaDatabase(NOME_DATABASE_PREDEFINITO, t)) continue;
        Stato(stato, testo);
        if (!UnisciTabellaTraDatabase(NOME_DATABASE_PREDEFINITO, nomeDatabase, t)) return false;
    }
    return true;
}

// Returns true only when the session ends up on the requested database. False covers a refusal, a
// failure and the fallback to the default database, so a caller that needs to know where the
// session is must ask GetNomeDatabase.
bool ApplicaDatabase(const QString& nomeDatabase, bool copiaAnagrafica, const TStatoDatabase& stato) {
    try {
        Stato(stato, QString());
        const QString x = nomeDatabase.trimmed();
        const QString c = GetNomeDatabase();
        const QString predefinito = NOME_DATABASE_PREDEFINITO;
        // Choosing the default while already on it is a silent no-op. Choosing another database
        // that is already current is not stopped here and goes through the whole sequence below.
        if (Uguali(x, predefinito) && Uguali(c, predefinito)) return false;
        if (!MotivoNomeDatabaseNonValido(x).isEmpty() || x.isEmpty()) {
            ViewMessaggio(MotivoNomeDatabaseNonValido(x), QString(), tmInformazione);
            return false;
        }
        // The default database is the source of the system tables, so it is neither created nor
        // filled here, only connected. There is nothing further to fall back on, hence the fatal
        // end when Collega fails.
        if (Uguali(x, predefinito)) {
            if (!Scollega(c, stato)) return false;
            Stato(stato,
                  QStringLiteral("Connessione al database: ") + predefinito + QStringLiteral(" in corso..."));
            if (!Collega(predefinito)) {
                FineFatale();
                return false;
            }
            AggiornaTabellaLookupAnagraficaUnica();
            Stato(stato, QString());
            Conferma(predefinito);
            return true;
        }
        Stato(stato, QStringLiteral("Creazione database: ") + x);
        // Reached for existing databases as well as new ones: nothing here checks EsisteDatabase,
        // so activating a database again also copies the system tables into it again.
        if (!CreaDatabase(x)) return false;
        Stato(stato, QStringLiteral("Copia tabelle di sistema in corso..."));
        if (!CopiaTabelleDiSistema(x, stato)) return false;
        if (copiaAnagrafica && !CopiaAnagraficaUnica(x, stato)) return false;
        // The point where the old connection is given up. Whatever can fail without needing the
        // new session is done before it, so that those failures don't cost the user the current
        // database.
        if (!Scollega(c, stato)) return false;
        Stato(stato, QStringLiteral("Connessione al database: ") + x + QStringLiteral(" in corso..."));
        // Holds the database really reached: x, or the default after a fallback. The confirmation
        // and the return value depend on it. Example: if "prova" can't be opened but the default
        // can, the user is told the default is current and the function returns false.
        QString attivo = x;
        if (!Collega(x)) {
            // Back to the default database, which every start opens.
            FreeLocks();
            if (!Collega(predefinito)) {
                FineFatale();
                return false;
            }
            attivo = predefinito;
        }
        Stato(stato, QStringLiteral("Creazione tabelle corso..."));
        // Takes no database name, so it has to come after Collega. It also runs after a fallback,
        // then on the default database.
        if (!CreaTabelleDiPartenza(false, [&](const QString& t, int p, int m) {
                Stato(stato, t, QString::number(p) + QStringLiteral(" di ") + QString::number(m));
                return 0;
            }))
            return false;
        AggiornaTabellaLookupAnagraficaUnica();
        // A -1 from the handlers stops before the caption and the confirmation. The session is not
        // moved back: it stays on the database just connected.
        if (InviaEventoApp(MSG_INIT_PRG_DATABASE, 0, 0) == -1) return false;
        Stato(stato, QString());
        Conferma(attivo);
        return Uguali(attivo, x);
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApplicaDatabase"));
        return false;
    }
}

// Copies the tables of source into a new database without touching the session or the locks, so
// the program stays on its current database.
bool DuplicaDatabase(const QString& source, const QString& nuovo, const TStatoDatabase& stato) {
    if (!MotivoNomeDatabaseNonValido(nuovo).isEmpty() || nuovo.isEmpty()) return false;
    // Besides the message, this check protects existing data: the clean-up at the end deletes
    // nuovo, and that is acceptable only because the database didn't exist before this call.
    if (EsisteDatabase(nuovo)) {
        ViewMessaggio({QStringLiteral("Database già presente.")}, QString(), tmInformazione);
        return false;
    }
    Stato(stato, QStringLiteral("Creazione database: ") + nuovo);
    if (!CreaDatabase(nuovo)) return false;
    const auto tabelle = GetListaTabelleDatabase(source, true);
    // A missing table list counts as a failure, like a failed copy; the test comes first so that
    // the list isn't dereferenced when it is absent.
    const bool ok =
        tabelle &&
        CopiaTabelleTraDatabase(source, nuovo, *tabelle, false, [&](const QString& t, int p, int m) {
            if (!t.isEmpty())
                Stato(stato, t, QString::number(p) + QStringLiteral(" di ") + QString::number(m));
            return 0;
        });
    Stato(stato, QString());
    // Removes the half-filled copy, so that it doesn't turn up in the list as a usable database.
    if (!ok) EliminaDatabase(nuovo);
    return ok;
}

// ---------------------------------------------------------------------------
// The window

TCambiaDatabaseForm::TCambiaDatabaseForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CambiaDatabaseForm"));
    setWindowTitle(QStringLiteral("Selezione database"));
    resize(620, 440);
    // The dialog is the parent of each button, and so deletes it; the members are plain pointers
    // that must not be freed.
    auto bottone = [this](const QString& testo, const QString& nome) {
        auto* b = new QPushButton(testo, this);
        b->setObjectName(nome);
        return b;
    };
    m_aggiungi = bottone(QStringLiteral("Aggiungi"), QStringLiteral("ButtonAggiungi"));
    m_elimina = bottone(QStringLiteral("Elimina"), QStringLiteral("ButtonElimina"));
    m_attiva = bottone(QStringLiteral("Attiva"), QStringLiteral("ButtonAttiva"));
    m_duplica = bottone(QStringLiteral("Duplica"), QStringLiteral("ButtonDuplica"));
    m_copiaAnagrafica = new QCheckBox(QStringLiteral("Copia anagrafica unica"), this);
    m_copiaAnagrafica->setObjectName(QStringLiteral("CheckCopiaAnagrafica"));
    auto* azioni = new QGroupBox(QStringLiteral("Azioni"), this);
    auto* la = new QHBoxLayout(azioni);
    for (QPushButton* b : {m_aggiungi, m_elimina, m_attiva, m_duplica})
        la->addWidget(b);
    auto* opzioni = new QGroupBox(QStringLiteral("Opzioni"), this);
    (new QHBoxLayout(opzioni))->addWidget(m_copiaAnagrafica);
    auto* barra = new QHBoxLayout;
    barra->addWidget(azioni);
    barra->addWidget(opzioni);
    barra->addStretch();

    auto* header = new QLabel(QStringLiteral("Lista database disponibili"), this);
    header->setObjectName(QStringLiteral("LabelHeader"));
    m_corrente = new QLabel(this);
    m_corrente->setObjectName(QStringLiteral("LabelDatabaseCorrente"));
    m_lista = new QTreeWidget(this);
    m_lista->setObjectName(QStringLiteral("ListaDatabase"));
    m_lista->setRootIsDecorated(false);
    m_lista->setHeaderLabels({QStringLiteral("Database"), QStringLiteral("Descrizione"),
                              QStringLiteral("Stato"), QStringLiteral("Data creazione")});
    m_lista->setAccessibleName(QStringLiteral("Percorso dati corrente:"));
    m_stato = new QLabel(this);
    m_stato->setObjectName(QStringLiteral("LabelStato"));
    m_contatore = new QLabel(this);
    m_contatore->setObjectName(QStringLiteral("LabelContatore"));
    auto* stato = new QHBoxLayout;
    stato->addWidget(m_stato, 1);
    stato->addWidget(m_contatore);

    auto* l = new QVBoxLayout(this);
    l->addLayout(barra);
    l->addWidget(header);
    l->addWidget(m_corrente);
    l->addWidget(m_lista, 1);
    l->addLayout(stato);

    // The signals are connected and the widgets created before CaricaListaDatabase runs, since
    // filling the list goes on to use the buttons through AggiornaBottoni.
    connect(m_aggiungi, &QPushButton::clicked, this, [this] { Aggiungi(); });
    connect(m_elimina, &QPushButton::clicked, this, [this] { Elimina(); });
    connect(m_attiva, &QPushButton::clicked, this, [this] { Attiva(); });
    connect(m_duplica, &QPushButton::clicked, this, [this] { Duplica(); });
    connect(m_lista, &QTreeWidget::currentItemChanged, this, [this] { AggiornaBottoni(); });

    m_corrente->setText(QStringLiteral("Database corrente: ") + GetNomeDatabase());
    m_copiaAnagrafica->setChecked(false);
    CaricaListaDatabase();
}

// Aggiungi is left out because it needs no selected row.
void TCambiaDatabaseForm::AggiornaBottoni() {
    const bool riga = m_lista->currentItem() != nullptr;
    for (QPushButton* b : {m_elimina, m_attiva, m_duplica})
        b->setEnabled(riga);
}

// The long operations run on the window's own thread, where setText alone would only schedule a
// redraw. repaint draws the labels at once.
void TCambiaDatabaseForm::WriteStatusBar(const QString& s1, const QString& s2) {
    m_stato->setText(s1);
    m_contatore->setText(s2);
    m_stato->repaint();
    m_contatore->repaint();
}

QTreeWidgetItem* TCambiaDatabaseForm::Riga(const QString& nome) const {
    for (int i = 0; i < m_lista->topLevelItemCount(); ++i)
        if (Uguali(m_lista->topLevelItem(i)->text(0), nome)) return m_lista->topLevelItem(i);
    return nullptr;
}

// Rebuilds the rows from GetListaDatabase, so a row put in by Aggiungi survives only if its
// database is in the new list.
void TCambiaDatabaseForm::CaricaListaDatabase() {
    try {
        m_lista->clear();
        const auto nomi = GetListaDatabase();
        if (!nomi) return;
        for (const QString& n : FiltraListaDatabase(*nomi)) {
            auto* item = new QTreeWidgetItem(m_lista);
            item->setText(0, n);
            if (Uguali(n, NOME_DATABASE_PREDEFINITO)) item->setText(1, QStringLiteral("Predefinito"));
        }
        VisualizzaDatabaseAttivo(GetNomeDatabase());
        AggiornaBottoni();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CaricaListaDatabase"));
    }
}

// Rewrites the state column of each row, so the mark is also removed from the database that was
// active before.
void TCambiaDatabaseForm::VisualizzaDatabaseAttivo(const QString& nomeDatabase) {
    for (int i = 0; i < m_lista->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_lista->topLevelItem(i);
        item->setText(2, Uguali(item->text(0), nomeDatabase) ? QStringLiteral("Attivo") : QString());
    }
}

// Returns a trimmed name that is valid and not in use, or an empty string when the user cancels,
// types nothing or is refused. The refusals have already shown their message, so callers just
// stop.
QString TCambiaDatabaseForm::ChiediNome(const QString& testo) {
    QString nome;
    if (ViewInputMessaggio(testo, QString(), nome, itEdit, {}, tmPersonalizzato, {tbOk, tbAnnulla}, tbOk) !=
        mrOk)
        return {};
    nome = nome.trimmed();
    if (nome.isEmpty()) return {};
    if (const QStringList motivo = MotivoNomeDatabaseNonValido(nome); !motivo.isEmpty()) {
        ViewMessaggio(motivo, QString(), tmInformazione);
        return {};
    }
    // Both checks are needed: the list may hold a row whose database hasn't been created yet, and
    // the server may hold a database that FiltraListaDatabase hides.
    if (QTreeWidgetItem* r = Riga(nome)) {
        m_lista->setCurrentItem(r);
        ViewMessaggio({QStringLiteral("Database già presente")}, QString(), tmInformazione);
        return {};
    }
    if (EsisteDatabase(nome)) {
        ViewMessaggio({QStringLiteral("Database già presente.")}, QString(), tmInformazione);
        return {};
    }
    return nome;
}

// Only adds a row. The database is created when the row is activated, through ApplicaDatabase.
void TCambiaDatabaseForm::Aggiungi() {
    const QString nome = ChiediNome(QStringLiteral("Inserire un nuovo nome di database da creare."));
    if (nome.isEmpty()) return;
    auto* item = new QTreeWidgetItem(m_lista);
    item->setText(0, nome);
    m_lista->setCurrentItem(item);
}

void TCambiaDatabaseForm::Elimina() {
    QTreeWidgetItem* item = m_lista->currentItem();
    if (!item) return;
    const QString nome = item->text(0);
    if (Uguali(nome, NOME_DATABASE_PREDEFINITO)) {
        ViewMessaggio({QStringLiteral("Impossibile eliminare il database predefinito")}, QString(),
                      tmInformazione);
        return;
    }
    // A row from Aggiungi that was never activated has no database behind it, so it goes without a
    // confirmation. Deleting the item also takes it out of the tree.
    if (!EsisteDatabase(nome)) {
        delete item;
        AggiornaBottoni();
        return;
    }
    if (Uguali(nome, GetNomeDatabase())) {
        ViewMessaggio({QStringLiteral("Impossibile eliminare un database in uso")}, QString(),
                      tmInformazione);
        return;
    }
    if (ViewQueryMessaggioRighe({QStringLiteral("Attenzione tutti i dati contenuti nel database: ") + nome +
                                     QStringLiteral(" verranno cancellati"),
                                 QStringLiteral("Proseguire con l'operazione?")},
                                QString(), tmAttenzione, {tbSi, tbNo}, tbNo) != mrYes)
        return;
    if (EliminaDatabase(nome)) {
        delete item;
        AggiornaBottoni();
    } else {
        ViewMessaggio({QStringLiteral("Impossibile cancellare il database: ") + nome}, QString(),
                      tmInformazione);
    }
}

void TCambiaDatabaseForm::Duplica() {
    QTreeWidgetItem* sorgente = m_lista->currentItem();
    if (!sorgente) {
        ViewMessaggio({QStringLiteral("Nessun database selezionato")}, QString(), tmInformazione);
        return;
    }
    // The name is read before the prompt and before the new row becomes the current one; after
    // that, currentItem no longer points to the source.
    const QString source = sorgente->text(0);
    const QString nome = ChiediNome(QStringLiteral("Inserire un nuovo nome di database da duplicare"));
    if (nome.isEmpty()) return;
    auto* item = new QTreeWidgetItem(m_lista);
    item->setText(0, nome);
    m_lista->setCurrentItem(item);
    // Shows the new row before the copy keeps this thread busy.
    repaint();
    const bool ok = DuplicaDatabase(source, nome, [this](const QString& t, const QString& c) {
        WriteStatusBar(t, c);
        QCoreApplication::processEvents();
    });
    WriteStatusBar(QString(), QString());
    if (ok)
        ViewMessaggio({QStringLiteral("Duplica del database ") + source + QStringLiteral(" in ") + nome +
                       QStringLiteral(" effettuato")},
                      QString(), tmInformazione);
    // Runs after success and failure alike: the row added above was provisional, and the reload
    // replaces it with what the server really has.
    CaricaListaDatabase();
}

void TCambiaDatabaseForm::Attiva() {
    QTreeWidgetItem* item = m_lista->currentItem();
    if (!item) return;
    try {
        // The result isn't needed, because the labels are set from the session's own state
        // afterwards. ApplicaDatabase lets EAbort through and turns other exceptions into false,
        // so the handler below is there for the end of the run.
        ApplicaDatabase(item->text(0), m_copiaAnagrafica->isChecked(),
                        [this](const QString& t, const QString& c) {
                            WriteStatusBar(t, c);
                            QCoreApplication::processEvents();
                        });
    } catch (...) {
        // The run is ending (no database left to work on): the window goes.
        done(QDialog::Rejected);
        return;
    }
    WriteStatusBar(QString(), QString());
    // Asked again rather than taken from the selected row: after a fallback the active database is
    // the default, and after an early failure it is still the old one.
    const QString attivo = GetNomeDatabase();
    m_corrente->setText(QStringLiteral("Database corrente: ") + attivo);
    VisualizzaDatabaseAttivo(attivo);
}

// Refuses to open while PrgConf.CurrDich has a CodFiscEsteso, so the database isn't changed
// underneath a declaration in progress. The dialog is modal and lives on the stack, so it is
// destroyed on return.
void CambiaDatabase() {
    if (!PrgConf.CurrDich.CodFiscEsteso.isEmpty()) {
        ViewMessaggio({QStringLiteral("Per effetture questa operazione, chiudere prima lo stato quadri")},
                      QString(), tmInformazione);
        return;
    }
    try {
        TCambiaDatabaseForm form(QApplication::activeWindow());
        form.exec();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CambiaDatabase"));
    }
}
