/*
 * Reads rows of a model's table into plain text, so that the filing and print code can pick values
 * by column name without holding a query open. Every read goes through Seleziona, whose query is
 * held by a guard and tested before use, which lets callers tell a failed query from one without
 * rows. The rest serves the commands: saving the mask first, checking that a row exists, showing
 * the wait window and writing the record parts that have fixed positions.
 */
#include "vat/iva74bis/RigaModello.h"

#include "database/LibDB.h"
#include "filing/CreaTelematico.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaschera.h"
#include "taxpayers/LibAnagraficaUnica.h"

namespace {

// Copies the row the dataset stands on, so the caller must have positioned it. Names and values
// are added in pairs, and Campo relies on their sharing an index.
TRigaModello RigaCorrente(TDataSet* ds) {
    TRigaModello r;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        r.Nomi << ds->Fields(i)->FieldName().toLower();
        r.Valori << ds->Fields(i)->AsString();
    }
    return r;
}

// Only the key is bound; coda is joined to the SQL as it is, so it must be fixed text.
TUniQuery* Seleziona(int idRes, const QString& key1, const QString& coda) {
    return EseguiQuery(QStringLiteral("select * from ") + GetNomeTabellaRes(idRes, 0) +
                           QStringLiteral(" where key1 = ?") + coda,
                       {key1}, false, QString(), true);
}

} // namespace

// A misspelt column gives the same empty text as a blank one, with no error.
QString TRigaModello::Campo(const QString& nome) const {
    const int i = Nomi.indexOf(nome.toLower());
    return i < 0 ? QString() : Valori.at(i);
}

QString TRigaModello::Colonna(int posizione) const {
    return posizione >= 1 && posizione <= Valori.size() ? Valori.at(posizione - 1) : QString();
}

TEsitoLettura LeggiRigaModello(int idRes, const QString& key1, TRigaModello& riga) {
    // Emptied first, so that a caller reusing the variable never sees the previous row when
    // nothing is found.
    riga = TRigaModello();
    TQueryGuardia q(Seleziona(idRes, key1, QString()));
    if (!q) return TEsitoLettura::NonAperta;
    if (q->IsEmpty()) return TEsitoLettura::Nessuna;
    q->First();
    riga = RigaCorrente(q.Get());
    return TEsitoLettura::Trovata;
}

bool LeggiRigheModello(int idRes, const QString& key1, std::vector<TRigaModello>& righe) {
    righe.clear();
    TQueryGuardia q(Seleziona(idRes, key1, QStringLiteral(" order by key2")));
    if (!q) return false;
    for (q->First(); !q->Eof(); q->Next())
        righe.push_back(RigaCorrente(q.Get()));
    return true;
}

int ContaRigheModello(int idRes, const QString& key1) {
    TQueryGuardia q(Seleziona(idRes, key1, QString()));
    return q ? q->RecordCount() : -1;
}

bool SalvaQuadroPrimaDelComando() {
    TMaschera* m = CurrMaskForm;
    // With no mask, during a recalculation or with nothing changed there is nothing to save, and
    // the command may go on.
    if (!m || m->Ricalcolo() || !m->QuadroModificato()) return true;
    return m->Salva(false);
}

bool ModelloCompilato(int idRes, const QString& modello) {
    // A failed count (-1) is treated like no rows and shows the same message.
    if (ContaRigheModello(idRes, PrgConf.CurrDich.CodFiscEsteso) > 0) return true;
    ViewMessaggio(
        {modello + QStringLiteral(" non compilato."),
         QStringLiteral("Compilarlo e salvarlo prima di stamparlo o di generarne il file telematico.")},
        PrgConf.AppInfo.Titolo, tmAttenzione);
    return false;
}

TAttesaModello::TAttesaModello() {
    MostraAttesa(QStringLiteral("elaborazione dati: ") + PrgConf.AppInfo.Titolo);
}

TAttesaModello::~TAttesaModello() {
    ChiudiAttesa();
}

// The fields follow each other without gaps: 2+16=18, 18+8=26, 26+3=29, 29+25=54, 54+20=74,
// 74+16=90, where ScrivoRecordB goes on. Changing a length means moving all that follows.
void ScriviTestaModello(TCreaTelematico& w, const QString& codice, const QString& modulo,
                        const QString& progressivo) {
    w.ScrivoBufferA(2, 16, codice);
    w.ScrivoBufferN(18, 8, modulo);
    w.ScrivoBufferA(26, 3, progressivo);
    w.ScrivoBufferA(29, 25, QString());
    w.ScrivoBufferA(54, 20, w.VersioneTelematico());
    w.ScrivoBufferA(74, 16, PrgConf.Copyright.CodFiscProduttore);
}

void ScriviContiRecordZ(TCreaTelematico& w) {
    w.ScrivoBufferN(16, 9, QString::number(w.TotRecordRis[0]));
    w.ScrivoBufferN(25, 9, QString::number(w.TotRecordRis[INDICE_RECORD_C]));
}
