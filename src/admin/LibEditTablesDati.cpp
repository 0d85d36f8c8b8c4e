// The table export and import commands of the table maintenance window: one
// table's structure or rows to files and back, new tables from XML files and
// stored definitions, and legacy dBASE files.

#include "admin/LibEditTablesDati.h"

#include "admin/LibExcel.h"
#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBF.h"
#include "database/LibDBRecord.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBXML.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibSelectForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

// The pattern is given in both cases for file systems that tell them apart.
const QString FiltroXML = QStringLiteral("XML files (*.xml)|*.xml;*.XML");
const QString FiltroDBF = QStringLiteral("DBF files (*.dbf)|*.dbf;*.DBF");
// A workbook keeps at most this many columns of a table.
// The .xlsx limit: the old .xls stopped at 256 columns, the intercalare table has 741.
constexpr int MAX_COLONNE_XLS = 16384;

// Frees what a command made, in every case.
struct TRisorse {
    // Null means not acquired; a command stores each resource here as soon as it has it.
    TWaitForm* Attesa = nullptr;
    TUniTable* Virtuale = nullptr;
    TUniTable* Selezione = nullptr;
    TUniTable* Destinazione = nullptr;
    TUniQuery* Query = nullptr;
    // Runs on every way out of a command, early returns and exceptions included, so the commands
    // contain no clean-up of their own. Each kind has its own release: the destination was opened
    // with ApriTabella and is unlocked, while virtual tables are just closed.
    ~TRisorse() {
        if (Query) ChiudiQuery(Query);
        if (Destinazione) UnlockTabella(Destinazione);
        if (Selezione) ChiudiTabellaVirtuale(Selezione);
        if (Virtuale) ChiudiTabellaVirtuale(Virtuale);
        FreeWaitForm(Attesa);
    }
    void Riga(int riga, const QString& testo) const { SetStepWaitForm(Attesa, riga, testo); }
};

// A folder for the export; empty when cancelled or missing (after the message).
QString CartellaEsportazione() {
    const QString cartella =
        GetSelDirectory(PrgConf.OldDirs.Dati, QStringLiteral("Selezione percorso di esportazione"));
    if (cartella.isEmpty()) return QString();
    if (!QFileInfo(cartella).isDir()) {
        ViewMessaggio({QStringLiteral("Percorso non trovato"), cartella}, QString(), tmErrore);
        return QString();
    }
    // The path ends with a slash, ready for a file name to follow.
    return QDir(cartella).absolutePath() + u'/';
}

QString SceltaFile(const QString& filtro, const QString& titolo) {
    return GetSelFileFilter(filtro, titolo, PrgConf.OldDirs.Dati);
}

// Lets the user mark rows and returns a table of them, which the caller must release. Whether a
// row was marked is read with Scelta. The callers take a null result as a withdrawn choice and end
// without a message.
TUniTable* Seleziona(const QString& caption, TDataSet* dataSet, const TArrayOfString& colonne = {}) {
    return ViewSelectForm(caption, caption, QString(), colonne, dataSet, {}, true);
}

// The columns of a table as its definition describes them, the field name
// where the definition says nothing (or there is none).
TArrayOfString CaptionDefinizione(const QString& tabella, TDataSet* dataSet) {
    // A negative id means that the table has no definition, and the field names are used as they
    // are.
    const int idRes = GetIdResDaNomeTabella(tabella);
    TArrayOfString captions;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const QString nome = dataSet->Fields(i)->FieldName();
        captions.push_back(idRes >= 0 ? ReadStringRes(idRes, nome, QStringLiteral("Descrizione"), nome)
                                      : nome);
    }
    return captions;
}

// Without the "camposelezione" column no row counts as chosen.
bool Scelta(TDataSet* selezione) {
    const TField* f = selezione->FindField(QStringLiteral("camposelezione"));
    return f && f->Value().toBool();
}

// The folder chosen for an export, then the focused table; its file there.
bool DestinazioneXML(const TElencoTabelle& elenco, QString& tabella, QString& file) {
    // The folder is asked for first; if it is refused, the table is not looked at. On false, file
    // is left untouched, so callers must stop there.
    const QString cartella = CartellaEsportazione();
    if (cartella.isEmpty() || !elenco.TabellaScelta(tabella)) return false;
    file = PercorsoFileTabella(cartella, tabella, QStringLiteral(".xml"));
    return true;
}

} // namespace

QString PercorsoFileTabella(const QString& cartella, const QString& tabella, const QString& estensione) {
    return PercorsoDaTesto(cartella, tabella + estensione);
}

// On false the user has already been told, so callers just return; tabella is then empty.
bool TElencoTabelle::TabellaScelta(QString& tabella, const QString& messaggio) const {
    tabella = TabellaCorrente();
    if (!tabella.isEmpty()) return true;
    ViewMessaggioTesto(messaggio.isEmpty() ? QStringLiteral("Nessuna tabella selezionata") : messaggio);
    return false;
}

// Puts the common title and a blank line before the command's own lines.
void TElencoTabelle::Completata(const QStringList& righe) {
    ViewMessaggio(QStringList{QStringLiteral("Operazione completata"), QString()} + righe);
}

// Only text carries its length: a text field of size 30 gives "varchar(30)". The other known types
// are named from NomiTipoCampo by their index. An unknown type gives a readable remark instead of
// an error, because the result is put in a sheet or a list to be read.
QString TipoCampoSQL(int tipoCampo, int size) {
    switch (tipoCampo) {
    case tcText:
        return QStringLiteral("varchar(%1)").arg(size);
    case tcFloat:
    case tcInteger:
    case tcPercent:
    case tcDate:
    case tcMemo:
    case tcExtended:
        return QString::fromLatin1(NomiTipoCampo[tipoCampo]);
    default:
        return QStringLiteral("Tipo campo non trovato?");
    }
}

// Writes the names in row 1, the types in row 2 and, with conDati, the records from row 3. Errors
// are reported here and not passed on, so the caller learns the outcome by looking for the file.
void EsportaStrutturaTabella(const QString& nomeTabella, const QString& nomeFile, bool conDati,
                             const QStringList& campi) {
    TRisorse r;
    try {
        const QString scritto = NomeFileXlsx(nomeFile);
        // An earlier export is removed first; otherwise, after a failure, the caller would find
        // the old file and announce it as new.
        if (QFile::exists(scritto)) QFile::remove(scritto);
        r.Attesa = CreateWaitForm(QStringLiteral("Esportazione dati in un foglio di calcolo in corso..."));
        r.Riga(2, QStringLiteral("Nome tabella: ") + nomeTabella);
        r.Riga(3, QStringLiteral("Nome file XLS: ") + nomeFile);
        TFileXLS xls(scritto);
        // The heading and the rows share one order, the table's, so that every
        // value stands under its own column.
        QStringList ordine;
        QSet<QString> scelti;
        // Lower-cased so that the chosen names match the definition in any case.
        for (const QString& c : campi)
            scelti.insert(c.toLower());
        // Walks the table's own field list, so the order of campi does not matter, and a name the
        // table lacks is left out.
        for (const TCampoDef& c : GetListaCampiTabella(nomeTabella)) {
            if (!scelti.contains(c.Nome.toLower())) continue;
            // Tested before a column is added, so the warning appears once and the export goes on
            // with the columns already taken.
            if (ordine.size() >= MAX_COLONNE_XLS) {
                ViewMessaggio(
                    {QStringLiteral("La tabella ha più di %1 colonne: le successive non sono esportate.")
                         .arg(MAX_COLONNE_XLS)},
                    QString(), tmAttenzione);
                break;
            }
            ordine << c.Nome;
            xls.WriteText(1, int(ordine.size()), c.Nome);
            xls.WriteText(2, int(ordine.size()), TipoCampoSQL(c.Tipo, c.Size));
        }
        int totale = 0;
        // With no columns left the select would have an empty list, so no query is made.
        if (conDati && !ordine.isEmpty()) {
            // Names the columns in the order of the heading, for example "select key1,descr from
            // tab", so that field c - 1 belongs to sheet column c.
            r.Query = EseguiQuery(QStringLiteral("select ") + ordine.join(u',') + QStringLiteral(" from ") +
                                      nomeTabella,
                                  false, QString(), true);
            if (r.Query) {
                totale = r.Query->RecordCount();
                int riga = 0;
                for (r.Query->First(); !r.Query->Eof(); r.Query->Next()) {
                    ++riga;
                    // Updating the wait window on every row would slow the export, so it happens
                    // at rows 50, 100 and so on.
                    if (riga % 50 == 0) r.Riga(4, QStringLiteral("Elemento: %1 di %2").arg(riga).arg(totale));
                    const int colonne = std::min(r.Query->FieldCount(), MAX_COLONNE_XLS);
                    // Sheet columns count from 1 and fields from 0. The first record has riga 1
                    // and goes to sheet row 3, below the two heading rows.
                    for (int c = 1; c <= colonne; ++c)
                        xls.WriteText(riga + 2, c, r.Query->Fields(c - 1)->AsString());
                }
            }
        }
        // The same number fills both places: 120 records give "Elemento: 120 di 120", and an
        // export without data gives 0 of 0.
        r.Riga(4, QStringLiteral("Elemento: %1 di %1").arg(totale));
        r.Riga(5, QStringLiteral("Creazione file XLS in corso..."));
        xls.Save(scritto);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsportaStrutturaTabella"));
    }
}

// Puts the table's fields in a virtual table so that the user can mark them in the selection
// window, then passes the marked names on. No file is touched until the folder has been chosen.
void EsportaStrutturaExcel(TElencoTabelle& elenco, bool conDati) {
    TRisorse r;
    try {
        const QString tabella = elenco.TabellaCorrente();
        if (tabella.isEmpty()) {
            ViewMessaggioTesto(QStringLiteral("Nessuna tabella selezionata"));
            return;
        }
        const TListaCampiDef campi = GetListaCampiTabella(tabella);
        // A table whose fields cannot be listed ends the command without a message from here.
        if (campi.empty()) return;
        r.Virtuale = CreaTabellaVirtuale(TListaCampiDef{{QStringLiteral("nome_campo"), tcText, 30},
                                                        {QStringLiteral("tipo_campo"), tcText, 30}});
        if (!r.Virtuale) return;
        for (const TCampoDef& c : campi) {
            r.Virtuale->Append();
            r.Virtuale->FieldByName(QStringLiteral("nome_campo"))->SetAsString(c.Nome);
            r.Virtuale->FieldByName(QStringLiteral("tipo_campo"))->SetAsString(TipoCampoSQL(c.Tipo, c.Size));
            r.Virtuale->Post();
        }
        r.Virtuale->First();
        r.Selezione = Seleziona(QStringLiteral("Nome tabella: ") + tabella, r.Virtuale,
                                {QStringLiteral("Nome campo"), QStringLiteral("Tipo campo")});
        if (!r.Selezione) return;
        QStringList scelti;
        for (r.Selezione->First(); !r.Selezione->Eof(); r.Selezione->Next())
            if (Scelta(r.Selezione))
                scelti << r.Selezione->FieldByName(QStringLiteral("nome_campo"))->AsString();
        // Names are compared in any case, as the export does later.
        const auto contiene = [&scelti](const QString& nome) {
            return scelti.contains(nome, Qt::CaseInsensitive);
        };
        const auto haCampo = [&campi](const QString& nome) {
            return std::any_of(campi.begin(), campi.end(), [&nome](const TCampoDef& c) {
                return c.Nome.compare(nome, Qt::CaseInsensitive) == 0;
            });
        };
        // The keys always travel with the structure.
        if (haCampo(QStringLiteral("key2")) && !contiene(QStringLiteral("key2")))
            scelti.prepend(QStringLiteral("key2"));
        // Added after "key2" so that it comes first: a choice of "descr" becomes "key2", "descr"
        // and then "key1", "key2", "descr". The sheet follows the table's order in any case; what
        // counts is that the keys are in the list.
        if (haCampo(QStringLiteral("key1")) && !contiene(QStringLiteral("key1")))
            scelti.prepend(QStringLiteral("key1"));
        const QString cartella = CartellaEsportazione();
        if (cartella.isEmpty()) return;
        const QString file = PercorsoFileTabella(cartella, tabella, QStringLiteral(".xls"));
        EsportaStrutturaTabella(tabella, file, conDati, scelti);
        // The export may write under another name than the one passed in, so the same conversion
        // gives the file to look for.
        const QString scritto = NomeFileXlsx(file);
        // A structure that could not be written has been reported already.
        if (QFileInfo::exists(scritto)) AnnunciaFileCreato(scritto);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsportaStrutturaTabella"));
    }
}

void EsportaStrutturaXML(TElencoTabelle& elenco) {
    QString tabella, file;
    bool scritto = false;
    {
        // The inner block ends before the completion message, so the wait window is gone by the
        // time the message appears.
        TRisorse r;
        try {
            if (!DestinazioneXML(elenco, tabella, file)) return;
            r.Attesa =
                CreateWaitForm(QStringLiteral("Esportazione struttura tabella in formato xml in corso..."));
            const TListaCampiDef campi = GetListaCampiTabella(tabella);
            if (campi.empty()) return;
            // An empty temporary table with the table's own columns, of any
            // kind the XML files carry.
            const QString vuota = QStringLiteral("#struttura_xml");
            // A run that failed between creating and dropping this table can leave it behind; it
            // is removed here so that it can be created anew.
            if (EsisteTabella(vuota, false)) EliminaTabella(vuota);
            CreaTabellaXML(vuota, ColonneXMLTabella(tabella));
            r.Riga(2, QStringLiteral("Nome tabella: ") + tabella);
            r.Riga(3, QStringLiteral("Destinazione: ") + file);
            // The table has no rows, so the file carries the structure alone.
            scritto = TabellaToXML(vuota, file, true);
            EliminaTabella(vuota);
        } catch (...) {
            SegnalaEccezione(QStringLiteral("ButtonEsportaStrutturaTabellaXML"));
        }
    }
    if (scritto)
        TElencoTabelle::Completata({QStringLiteral("Comando: Esportazione struttura tabella in formato XML"),
                                    QStringLiteral("Nome tabella: ") + tabella,
                                    QStringLiteral("Destinazione: ") + file});
}

// Exports the whole table or only rows the user marks. The outcome is kept in scritto and
// announced after the inner block has released the wait window and the tables.
void EsportaXML(TElencoTabelle& elenco) {
    QString tabella, file;
    bool scritto = false;
    {
        TRisorse r;
        try {
            if (!DestinazioneXML(elenco, tabella, file)) return;
            // The buttons carry other words than usual: Yes means all records, No means a
            // selection. Cancel matches neither branch, so nothing is written or announced.
            const int modo =
                ViewQueryMessaggio(QStringLiteral("Seleziona la modalità di esportazione"), QString(),
                                   tmConferma, {tbSi, tbNo, tbAnnulla}, tbSi,
                                   {QStringLiteral("Tutti i records"), QStringLiteral("Seleziona i records"),
                                    QStringLiteral("Annulla")});
            if (modo == mrYes) {
                r.Attesa = CreateWaitForm(QStringLiteral("Esportazione tabella in formato xml"));
                r.Riga(2, QStringLiteral("Nome tabella: ") + tabella);
                r.Riga(3, QStringLiteral("Destinazione: ") + file);
                // The whole table is exported by name, with no copy of its rows made here.
                scritto = TabellaToXML(tabella, file, true);
            } else if (modo == mrNo) {
                r.Query = EseguiQuery(QStringLiteral(" select * from ") + tabella, false, QString(), true);
                if (!r.Query) return;
                r.Selezione = Seleziona(QStringLiteral("Nome tabella: ") + tabella, r.Query,
                                        CaptionDefinizione(tabella, r.Query));
                if (!r.Selezione) return;
                // Opened only after the selection window has closed, so that it does not show
                // during the choice.
                r.Attesa = CreateWaitForm(QStringLiteral("Esportazione tabella in formato xml in corso..."));
                r.Riga(2, QStringLiteral("Nome tabella: ") + tabella);
                r.Riga(3, QStringLiteral("Destinazione: ") + file);
                // Lets the wait window be drawn before the copying starts.
                QCoreApplication::processEvents();
                // The columns are modelled on the query, not on the selection, whose extra
                // "camposelezione" column does not belong in the file.
                r.Virtuale = CreaTabellaVirtuale(r.Query, true);
                if (!r.Virtuale) return;
                for (r.Selezione->First(); !r.Selezione->Eof(); r.Selezione->Next()) {
                    // The selection holds marked and unmarked rows alike, so each one has to be
                    // tested.
                    if (!Scelta(r.Selezione)) continue;
                    r.Virtuale->Append();
                    CopiaValoriRecord(r.Selezione, r.Virtuale);
                    r.Virtuale->Post();
                }
                r.Virtuale->First();
                scritto = TabellaToXML(r.Virtuale, file, true);
            }
        } catch (...) {
            SegnalaEccezione(QStringLiteral("EsportaXML"));
        }
    }
    // A file that was not written is not reported as exported.
    if (scritto)
        TElencoTabelle::Completata({QStringLiteral("Comando: Esportazione tabella in formato XML"),
                                    QStringLiteral("Nome tabella: ") + tabella,
                                    QStringLiteral("Destinazione: ") + file});
}

// Loads the file into a virtual table, lets the user mark rows and writes those to the current
// table. In replace mode a row whose key is already present overwrites that record; otherwise each
// marked row is appended. A row that fails does not end the import unless the user says so.
void ImportaXML(TElencoTabelle& elenco) {
    QString tabella;
    if (!elenco.TabellaScelta(tabella, QStringLiteral("Nessuna tabella di destinazione selezionata"))) return;
    // Taken now, so that the node refreshed at the end is the one the command started from.
    QTreeWidgetItem* nodo = elenco.NodoCorrente();
    QString file;
    int importati = 0;
    bool eseguito = false;
    {
        TRisorse r;
        try {
            file = SceltaFile(FiltroXML, QStringLiteral("Selezione file XML"));
            if (file.isEmpty()) return;
            const int modo = ViewQueryMessaggioRigheCaption(
                {QStringLiteral(
                     "Premendo \"Si\" i records già presenti nella tabella di destinazione verranno "
                     "sostituiti dai records presenti in XML."),
                 QString(), QStringLiteral("Premendo \"No\" tutti i records presenti in XML,"),
                 QStringLiteral("verranno accodati alla tabella di destinazione."), QString(),
                 QStringLiteral("Procedere con l'operazione?")},
                QString(), tmConferma, {tbSi, tbNo, tbAnnulla}, tbSi, {});
            // Cancel, or closing the question, ends the command before the file is read.
            if (modo != mrYes && modo != mrNo) return;
            const bool sostituisci = modo == mrYes;
            r.Attesa = CreateWaitForm(QStringLiteral("Importazione tabella in formato xml"));
            r.Riga(2, QStringLiteral("Nome file xml: ") + file);
            r.Riga(3, QStringLiteral("Caricamento file xml in corso..."));
            r.Virtuale = XMLToTabellaVirtuale(file);
            if (!r.Virtuale) return;
            r.Selezione = Seleziona(QStringLiteral("Nome tabella: ") + file, r.Virtuale);
            if (!r.Selezione) return;
            r.Riga(3, QStringLiteral("Importazione in corso..."));
            // Opened only after the rows have been chosen, so the table is not held while the user
            // decides.
            r.Destinazione = ApriTabella(tabella, QString(), true, false, true, true);
            if (!r.Destinazione) return;
            TUniTable* dest = r.Destinazione;
            const bool conKey2 = dest->FindField(QStringLiteral("key2")) != nullptr;
            const TField* destKey1 = dest->FindField(QStringLiteral("key1"));
            const TField* destKey2 = dest->FindField(QStringLiteral("key2"));
            const TField* selKey2 = r.Selezione->FindField(QStringLiteral("key2"));
            // The destination's rows by key, any case: one look-up per row of
            // the file instead of a scan.
            const auto chiave = [conKey2](const QString& k1, const QString& k2) {
                // The separator keeps the two parts apart: "a" with "bc" and "ab" with "c" would
                // otherwise both give "abc". The second key counts only if the destination has a
                // "key2" column.
                return conKey2 ? k1.toLower() + QChar(0x1f) + k2.toLower() : k1.toLower();
            };
            QHash<QString, int> posizioni;
            // Needed only for replacing. A destination without "key1" leaves the map empty, so
            // look-ups find only keys added during this import. If several records share a key,
            // the last one read is kept.
            if (sostituisci && destKey1)
                for (dest->First(); !dest->Eof(); dest->Next())
                    posizioni.insert(
                        chiave(destKey1->AsString(), destKey2 ? destKey2->AsString() : QString()),
                        dest->RecNo());
            const int totale = r.Selezione->RecordCount();
            int riga = 0;
            for (r.Selezione->First(); !r.Selezione->Eof(); r.Selezione->Next()) {
                ++riga;
                if (riga % 50 == 0) r.Riga(3, QStringLiteral("Elemento: %1 di %2").arg(riga).arg(totale));
                if (!Scelta(r.Selezione)) continue;
                QString k;
                if (sostituisci) {
                    // The first key is the file's first column, whatever its name, while the
                    // second is found by name. A row with an empty first key is skipped and not
                    // counted.
                    const QString key1 = r.Selezione->Fields(0)->AsString();
                    if (key1.isEmpty()) continue;
                    // A file without "key2" is matched as if that key were empty.
                    k = chiave(key1, selKey2 ? selKey2->AsString() : QString());
                    const auto trovata = posizioni.constFind(k);
                    if (trovata != posizioni.constEnd()) {
                        // Moves to the record noted for this key, so that the row replaces its
                        // values.
                        dest->SetRecNo(trovata.value());
                        dest->Edit();
                    } else {
                        dest->Append();
                    }
                } else {
                    dest->Append();
                }
                // Read before Post, which ends the insert and with it the state that tells a new
                // row from a replaced one.
                const bool inserimento = dest->State() == dsInsert;
                try {
                    CopiaValoriRecord(r.Selezione, dest);
                    dest->Post();
                    ++importati;
                    // A key just added is remembered, so a later row of the file with the same key
                    // replaces it instead of being appended. Replaced rows are already in the map.
                    if (sostituisci && inserimento) posizioni.insert(k, dest->RecNo());
                } catch (...) {
                    SegnalaEccezioneRighe(
                        QStringLiteral("ImportaXML"),
                        {QStringLiteral("Aggiungi record"), QStringLiteral("Nome file xml: ") + file});
                    // Gives up the row that failed, so that the destination is ready for the next
                    // one.
                    dest->Cancel();
                    // Answering yes only leaves the loop: the rows already posted are not undone
                    // here, and the closing message gives their number.
                    if (ViewQueryMessaggioRigheCaption(
                            {QStringLiteral("Annullare l'operazione di importazione?")}, QString(),
                            tmConferma, {tbSi, tbNo}, tbSi, {}) == mrYes)
                        break;
                }
            }
            r.Riga(3, QStringLiteral("Elemento: %1 di %2").arg(importati).arg(totale));
            eseguito = true;
        } catch (...) {
            SegnalaEccezione(QStringLiteral("ImportaXML"));
        }
    }
    if (eseguito)
        TElencoTabelle::Completata({QStringLiteral("Comando: Importazione tabella in formato xml"),
                                    QStringLiteral("Nome tabella: ") + tabella,
                                    QStringLiteral("Nome file xml: ") + file,
                                    QStringLiteral("Record importati: %1").arg(importati)});
    // Reached after an exception too, since some rows may have been written before it.
    elenco.AggiornaNodoTabella(nodo);
}

// Creates a table named after the chosen file and fills it from there. An existing table is never
// overwritten: the command stops with a message.
void CreaTabellaDaXML(TElencoTabelle& elenco) {
    bool creata = false;
    QString nome, file;
    {
        TRisorse r;
        try {
            file = SceltaFile(FiltroXML, QStringLiteral("Selezione file XML"));
            if (file.isEmpty()) return;
            // Only the last extension is removed, so "clienti.xml" gives "clienti" and
            // "clienti.v2.xml" gives "clienti.v2".
            nome = QFileInfo(file).completeBaseName();
            if (EsisteTabella(nome, false)) {
                ViewMessaggio({QStringLiteral("Impossibile creare una nuova tabella."),
                               QStringLiteral("Tabella già esistente"),
                               QStringLiteral("Nome tabella: ") + nome,
                               QStringLiteral("Nome file xml: ") + file});
                return;
            }
            r.Attesa = CreateWaitForm(QStringLiteral("Crea nuova tabella da file in formato xml"));
            r.Riga(2, QStringLiteral("Nome file xml: ") + file);
            r.Riga(3, QStringLiteral("Caricamento file xml in corso..."));
            r.Riga(4, QStringLiteral("Copia dati in corso..."));
            // The file is checked whole and loaded in one transaction: a bad
            // file leaves no half table behind.
            if (!XMLToTabella(file, nome)) return;
            r.Riga(5, QStringLiteral("Creazione indice in corso..."));
            // The index is built once the rows are loaded, on the finished table.
            CreaIndice(nome);
            r.Riga(6, QStringLiteral("Operazione completata"));
            QCoreApplication::processEvents();
            creata = true;
        } catch (...) {
            SegnalaEccezione(QStringLiteral("CreaTabellaDaXML"));
        }
    }
    if (!creata) return;
    ViewMessaggio({QStringLiteral("Operazione completata"), QString(),
                   QStringLiteral("Comando: Importazione nuova tabella in formato xml."), QString(),
                   QStringLiteral("Nome tabella: ") + nome, QStringLiteral("Nome file xml: ") + file});
    // The new table has no node yet, so the whole tree is rebuilt instead of one node being
    // refreshed.
    elenco.BuildModificaTabelle();
}

// Creates an empty table from a definition the user picks among the keys of tbl_file_res. The
// definition supplies both the table's name and its fields.
void CreaTabellaDaFileRes() {
    try {
        QVariant scelto;
        if (!ViewDBGridFormBySQL(QStringLiteral("select key1 from tbl_file_res order by key1 asc"), {}, {},
                                 QStringLiteral("Selezione file res"), QString(), QString(), -1,
                                 QStringLiteral("key1"), scelto, QString(), QString(), false))
            return;
        const QString fileRes = scelto.toString();
        // An empty choice has no definition to read.
        if (fileRes.isEmpty()) return;
        const std::unique_ptr<TMemIniFile> ini = FileTabellaToMemIni(fileRes);
        if (!ini) return;
        // The name is the stored file name without its folder and last extension, in lower case:
        // "CLIENTI.DBF" gives "clienti".
        const QString nome =
            QFileInfo(ini->ReadString(QStringLiteral("globale"), QStringLiteral("FileDBF"), QString()))
                .completeBaseName()
                .toLower();
        const TListaCampiDef campi = GetListaCampiTabella(*ini);
        // The index is tried only when the table was created, and success is announced only when
        // both steps succeeded.
        if (CreaTabella(nome, campi) && CreaIndice(nome))
            TElencoTabelle::Completata({QStringLiteral("Comando: Crea tabella da file res"),
                                        QStringLiteral("Nome tabella: ") + nome});
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CreaTabellaDaFileRes"));
    }
}

// Shows a dBASE file through a virtual table without touching the database; the table is closed
// when the command returns.
void VisualizzaDBF() {
    TRisorse r;
    try {
        const QString file = SceltaFile(FiltroDBF, QStringLiteral("Selezione file DBF"));
        if (file.isEmpty()) return;
        r.Virtuale = ApriTabellaDBF(file);
        if (!r.Virtuale) return;
        r.Virtuale->First();
        ViewDBGridForm(r.Virtuale, {}, {}, file, QString(), QString(), -1, QString(), QString(), false);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("VisualizzaDBF"));
    }
}

// Appends the marked rows of a dBASE file to the current table. Unlike the XML import it has no
// replace mode, and progress goes to the window's status lines instead of a wait window.
void ImportaDBF(TElencoTabelle& elenco) {
    QString tabella;
    if (!elenco.TabellaScelta(tabella, QStringLiteral("Nessuna tabella di destinazione selezionata"))) return;
    QTreeWidgetItem* nodo = elenco.NodoCorrente();
    bool eseguito = false;
    {
        TRisorse r;
        try {
            ViewMessaggioTesto(QStringLiteral(
                "I records già presenti nella tabella di destinazione non verranno sostituiti"));
            const QString file = SceltaFile(FiltroDBF, QStringLiteral("Selezione file DBF"));
            if (file.isEmpty()) return;
            // Clears what an earlier command may have left in the two status lines.
            elenco.Stato(1, QString());
            elenco.Stato(2, QString());
            r.Virtuale = ApriTabellaDBF(file);
            if (!r.Virtuale) return;
            r.Selezione = Seleziona(QStringLiteral("Nome tabella: ") + file, r.Virtuale);
            if (!r.Selezione) return;
            if (ViewQueryMessaggioRigheCaption(
                    {QStringLiteral("Attenzione: i codici selezionati dalla tabella ") + file,
                     QStringLiteral("verranno importati nella tabella ") + tabella,
                     QStringLiteral("Procedere con l'operazione?")},
                    QString(), tmConferma, {tbSi, tbNo}, tbSi, {}) == mrNo)
                return;
            QCoreApplication::processEvents();
            // Opened after the last question, so a refusal leaves the destination untouched.
            r.Destinazione = ApriTabella(tabella, QString(), true, false, true, true);
            if (!r.Destinazione) return;
            const int totale = r.Selezione->RecordCount();
            int riga = 0;
            for (r.Selezione->First(); !r.Selezione->Eof(); r.Selezione->Next()) {
                ++riga;
                // The status lines are refreshed every 50 rows, counting unmarked rows too,
                // because the total is that of the whole file.
                if (riga % 50 == 0) {
                    elenco.Stato(1, QStringLiteral("Importazione tabella da: ") + file +
                                        QStringLiteral("a ") + tabella);
                    elenco.Stato(2, QStringLiteral("%1 di %2").arg(riga).arg(totale));
                    elenco.RidisegnaStato();
                }
                if (!Scelta(r.Selezione)) continue;
                // Each row is always a new record, so a key already present makes Post fail
                // instead of changing the existing record.
                r.Destinazione->Append();
                try {
                    CopiaValoriRecord(r.Selezione, r.Destinazione, false);
                    r.Destinazione->Post();
                } catch (...) {
                    // Rows the destination refuses (a key it holds) are left out.
                    r.Destinazione->Cancel();
                }
            }
            // Set even if some rows were refused, so the closing message says that the import ran,
            // not that each row was taken.
            eseguito = true;
        } catch (...) {
            SegnalaEccezione(QStringLiteral("ImportaDBF"));
        }
        // Also reached after an exception, so no progress text is left standing.
        elenco.Stato(1, QString());
        elenco.Stato(2, QString());
    }
    if (eseguito) ViewMessaggioTesto(QStringLiteral("Operazione di importazione completata"));
    // Refreshed after a failure too, because rows posted before it remain in the table.
    elenco.AggiornaNodoTabella(nodo);
}
