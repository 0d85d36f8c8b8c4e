/*
 * Connects a mask's lookup, amount and help fields to the database, the dialogs and the help
 * files. A field reaches the lookup services through the shared host, which forwards to free
 * functions; the description refresh asks GetDescrInput for the text and puts it on the label tied
 * to the field's view. The help path runs from the editor dialog to an ini file, then a copy in
 * the import folder, then the database table, and only at the end to the field itself. Exceptions
 * in the description query and in the help steps are caught here and reported, so callers see a
 * default text or false.
 */
#include "masks/LibMaskStrumenti.h"

#include "database/LibDB.h"
#include "database/LibDBSistema.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"
#include "masks/LibCalcForm.h"
#include "masks/LibMaskControlli.h"
#include "masks/LibMaskEditButton.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskLookup.h"
#include "masks/LibMaskValori.h"
#include "taxpayers/LibTabelleGenerali.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QTime>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// An index for the label's ImageIndex property; the equal number in IsAnagrafica is an input type
// and has nothing to do with it.
constexpr int kImmagineNonInTabella = 121;

bool IsAnagrafica(int tipo) {
    return tipo == 100 || tipo == 101 || tipo == 121;
}

// Stateless adapter from the host interface to the free functions. The leading :: is essential:
// without it CreateLookup, DestroyLookup and LookupKeyPress would find the member of the same name
// and recurse without end.
class THostLookup : public TMaskObjHost {
public:
    void EvidenziaEtichetta(TMaskObj&, bool) override {}
    void AggiornaDescrizione(TMaskObj& campo) override { AggiornaDescrizioneInput(campo); }
    void CreateLookup(TMaskObj& campo) override { ::CreateLookup(campo); }
    void DestroyLookup(TMaskObj& campo) override { ::DestroyLookup(campo); }
    void LookupKeyPress(TMaskObj& campo, QChar carattere) override { ::LookupKeyPress(campo, carattere); }
};

} // namespace

QString GetDescrInput(int tipoInput, const QString& codice, const QString& predefinito) {
    if (codice.isEmpty()) return predefinito;
    const std::optional<TLookupInput> lookup = GetLookupInput(tipoInput);
    if (!lookup || !UniDB) return predefinito;
    if (!lookup->Tabella.isEmpty() && !TabellaGeneraleDisponibile(lookup->Tabella)) return predefinito;
    try {
        QString descrizione;
        bool trovata = false;
        // The placeholder sits between the two halves of the query, so SQLDescrizione has to end
        // exactly where the key value belongs and SQLDopoChiave carries whatever follows it.
        UniDB->EseguiPreparata(lookup->SQLDescrizione + QStringLiteral("?") + lookup->SQLDopoChiave, {codice},
                               [&](QSqlQuery& q) {
                                   // With no row the flag stays false, which keeps "not found"
                                   // distinct from a row whose columns are blank.
                                   if (!q.next()) return;
                                   trovata = true;
                                   const int colonne = UniDB->Dialetto().RecordRisultato(q).count();
                                   for (int i = 0; i < colonne; ++i) {
                                       // The separator depends on text already gathered, not on
                                       // the column index: a blank first column followed by RM
                                       // gives "Rm", without a leading " - ".
                                       if (!descrizione.isEmpty()) descrizione += QStringLiteral(" - ");
                                       descrizione += CapitalizzaDescrizione(q.value(i).toString().trimmed());
                                   }
                               });
        return trovata ? descrizione : predefinito;
    } catch (...) {
        // A failed query is reported but not passed on, so the caller goes on with the default
        // text.
        SegnalaEccezioneRighe(QStringLiteral("GetDescrInput"),
                              {QStringLiteral("Tipo input: ") + QString::number(tipoInput),
                               QStringLiteral("Valore key: ") + codice});
        return predefinito;
    }
}

void AggiornaDescrizioneInput(TMaskObj& campo) {
    // A view that is not a TLegameCampo, or one without a label, has nowhere to show a
    // description, and the call ends without a query.
    auto* legame = dynamic_cast<TLegameCampo*>(campo.Vista());
    TMaskLabelInput* label = legame ? legame->LabelInput : nullptr;
    if (!label) return;
    const QString valore = campo.AsString();
    // CurrValue remembers the last value handled, so the same code written again, even in
    // different case, costs no query and repeats no message.
    if (valore.compare(label->CurrValue, Qt::CaseInsensitive) == 0) return;
    if (valore.isEmpty()) {
        label->CurrValue.clear();
        label->clear();
        label->setProperty("ImageIndex", -1);
        return;
    }
    label->CurrValue = valore;
    // Without its table the code cannot be described or checked: the user has
    // been told so once, and the value stands as typed.
    const std::optional<TLookupInput> lookup = GetLookupInput(campo.TipoInput);
    if (lookup && !lookup->Tabella.isEmpty() && !TabellaGeneraleDisponibile(lookup->Tabella)) {
        label->clear();
        label->setProperty("ImageIndex", -1);
        return;
    }
    const QString sconosciuto = campo.TipoInput == 107 ? QString() : QStringLiteral("???");
    const QString descrizione = GetDescrInput(campo.TipoInput, valore, sconosciuto);
    label->MostraDescrizione(descrizione);
    if (!IsAnagrafica(campo.TipoInput) && descrizione == QLatin1String("???") && campo.InOnExit()) {
        label->setProperty("ImageIndex", kImmagineNonInTabella);
        ViewMessaggio({QStringLiteral("Valore non presente in tabella")}, QString(), tmAttenzione);
    }
}

// The static is built on the first call and lives until the program ends, so fields may keep the
// reference.
TMaskObjHost& HostLookupMaschere() {
    static THostLookup host;
    return host;
}

// With parts 60 and 50 and a total of 100, the sum 110 prompts the question and "Si" writes 110 to
// the total. A total equal to the sum is accepted without asking. False covers both "nothing to
// correct" and "the user declined".
bool ControlloDiCui(const std::vector<int>& idMaskParti, int idMaskTotale) {
    double somma = 0;
    for (const int id : idMaskParti)
        somma += GetMaskObjAsFloat(id, 1);
    if (GetMaskObjAsFloat(idMaskTotale, 1) >= somma) return false;
    if (ViewQueryMessaggioRighe(
            {QStringLiteral("Il campo di cui è superiore"), QStringLiteral("Lo vuoi riportare?")}, QString(),
            tmConferma, {tbSi, tbNo}, tbSi) != mrYes)
        return false;
    SetMaskObjAsFloat(idMaskTotale, somma, 1);
    return true;
}

bool ApriCalcolatrice(TMaskObj& campo) {
    if (!campo.Calcolatrice() || campo.ReadOnly()) return false;
    const QString risultato = ApriCalcForm(campo.AsString(), true);
    // An empty result counts as no value carried back, so the field's text is left alone.
    if (risultato.isEmpty()) return false;
    campo.SetAsString(risultato);
    return true;
}

// The dialog lives on the stack and owns its widgets through Qt parenting, so they go with it on
// each exit path. The two references are written only after exec returns Accepted.
bool ApriCreaHelpForm(QString& titolo, QString& testo) {
    try {
        QDialog form(QApplication::activeWindow());
        form.setObjectName(QStringLiteral("CreaHelpForm"));
        form.setWindowTitle(QStringLiteral("Crea help campo"));
        auto* barra = new QToolBar(QStringLiteral("Azioni"), &form);
        barra->setObjectName(QStringLiteral("BarAzioni"));
        auto* salva = new QPushButton(QStringLiteral("Salva"), barra);
        salva->setObjectName(QStringLiteral("ButtonSalva"));
        auto* esci = new QPushButton(QStringLiteral("Esci"), barra);
        esci->setObjectName(QStringLiteral("ButtonEsci"));
        barra->addWidget(salva);
        barra->addWidget(esci);
        auto* caption = new QLineEdit(titolo, &form);
        caption->setObjectName(QStringLiteral("EditHelpCaption"));
        auto* text = new QPlainTextEdit(testo, &form);
        text->setObjectName(QStringLiteral("EditHelpText"));
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(barra);
        layout->addWidget(new QLabel(QStringLiteral("Titolo:"), &form));
        layout->addWidget(caption);
        layout->addWidget(new QLabel(QStringLiteral("Testo:"), &form));
        layout->addWidget(text, 1);
        form.resize(520, 360);
        QObject::connect(salva, &QPushButton::clicked, &form, &QDialog::accept);
        QObject::connect(esci, &QPushButton::clicked, &form, &QDialog::reject);
        if (form.exec() != QDialog::Accepted) return false;
        titolo = caption->text();
        testo = text->toPlainText();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApriCreaHelpForm"));
        return false;
    }
}

bool SalvaHelpCampo(TMaskObj& campo, const QString& nomeFileRes, const QString& titolo,
                    const QString& testo) {
    // Only the last suffix is replaced: "a.b.res" becomes "a.b.hfc".
    const QString nome = QFileInfo(nomeFileRes).completeBaseName() + QStringLiteral(".hfc");
    const QString file = QDir(PrgConf.Dirs.Help).filePath(nome);
    try {
        TMemIniFile ini(file);
        QString errore;
        if (!ini.CaricaFile(&errore)) throw Exception(errore);
        // Clearing the section first drops keys left from earlier contents; the other sections of
        // the loaded file are kept, since fields share it.
        ini.EraseSection(campo.NomeCampo());
        ini.WriteString(campo.NomeCampo(), QStringLiteral("Titolo"), titolo);
        QString piatto = testo;
        // The "\r\n" pairs must go first, or each would leave a stray "\r" before its "$". For
        // example "a\r\nb\nc" becomes "a$b$c".
        piatto.replace(QStringLiteral("\r\n"), QStringLiteral("$")).replace(u'\n', u'$');
        ini.WriteString(campo.NomeCampo(), QStringLiteral("Testo"), piatto);
        // The ini has to be on disk before the copy below, which reads the file and not the object
        // in memory.
        if (!ini.UpdateFile(&errore)) throw Exception(errore);
        const QString copia = QDir(PrgConf.Dirs.ImportaDati).filePath(nome);
        QString motivo;
        if (!CopiaFileIntera(file, copia, &motivo))
            throw Exception(QStringLiteral("Copia non riuscita in ") + copia + CRLF + motivo);
        // Stored from the drop folder, as every definition file is, and
        // removed from there once the table holds it.
        QFile f(copia);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Impossibile leggere il file: ") + copia);
        const QByteArray contenuto = f.readAll();
        f.close();
        // The table keeps a copy only when its stamp (to the second) is newer
        // than the stored one: a second edit within the same second would be
        // silently dropped, so the stored bytes are checked and the store is
        // repeated once the clock has moved on.
        for (int tentativo = 0;; ++tentativo) {
            if (!AggiornaFileTabella(QStringLiteral("tbl_file_gen"), nome, contenuto,
                                     GetTimeStamp(QDateTime::currentDateTime(), false)))
                return false;
            QByteArray memorizzato;
            if (FileTabellaToBytes(nome, memorizzato) && memorizzato == contenuto) break;
            if (tentativo == 1) throw Exception(QStringLiteral("File non aggiornato nella tabella: ") + nome);
            // Sleeps to just past the next full second: at 250 ms it waits 760 ms. The calling
            // thread is blocked meanwhile.
            QThread::msleep(quint32(1000 - QTime::currentTime().msec() + 10));
        }
        QFile::remove(copia);
        // The field changes only once the table is known to hold the same bytes, so a failed save
        // leaves its old help in place. It keeps the real line breaks, not the "$" form.
        campo.HelpCaption = titolo;
        campo.HelpText = testo;
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CreaFileDiHelp"), QStringLiteral("Nome file: ") + file);
        return false;
    }
}

bool CreaFileDiHelp(TMaskObj& campo, const QString& nomeFileRes) {
    QString titolo = campo.HelpCaption;
    QString testo = campo.HelpText;
    // The dialog edits copies, so leaving it does not touch the field. Confirming with both texts
    // empty stores nothing, and the existing help stays.
    if (!ApriCreaHelpForm(titolo, testo) || (titolo.isEmpty() && testo.isEmpty())) return false;
    return SalvaHelpCampo(campo, nomeFileRes, titolo, testo);
}
