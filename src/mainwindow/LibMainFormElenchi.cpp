// The main window's lists: the returns of the selection table with their
// status columns, the central registry, and the new registry card.

#include "mainwindow/LibMainForm.h"

#include "mainwindow/LibMainFormAiuti.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibElenchi.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>

#include <bit>

namespace {

using AiutiMainForm::Testo;

// The status columns of the taxpayer list, by bit of SelDich.View.Filtro.
struct TColonnaStato {
    // Column of the selection table added to the select as it stands, without a table prefix.
    const char* Colonna;
    // Name given to the column with "as". Lowercased, it is also the name of the matching list
    // field.
    const char* Alias;
    // How the stored value becomes the shown text: ContieneR marks X when there is a capital R in
    // it, NonVuoto marks X for any text that is not blank, ComeSalvato shows the value itself.
    enum { ContieneR, ComeSalvato, NonVuoto } Regola;
};

// The position in this table is the bit number in Filtro: a Filtro of 5 has bits 0 and 2 set and
// so adds statosq as R__ and key20 as V__. The statement and the row conversion both index it this
// way, so a changed order changes the meaning of saved filters, and a new entry also needs the
// limit 6 and the mask 63 raised in both methods.
const TColonnaStato kColonneStato[] = {
    {"statosq", "R__", TColonnaStato::ContieneR}, {"relazsq", "C__", TColonnaStato::ContieneR},
    {"key20", "V__", TColonnaStato::ComeSalvato}, {"key98", "S__", TColonnaStato::NonVuoto},
    {"key97", "G__", TColonnaStato::NonVuoto},    {"key99", "E__", TColonnaStato::NonVuoto},
};

// The name a listed column has in the result: its alias, else its name
// without the table's prefix.
QString NomeRisultato(const QString& colonna) {
    // Examples: "d.key1" gives "key1", and "d.cognome as Nome" gives "nome". The search runs from
    // the end, so an " as " inside an expression gives way to the alias that follows it.
    const QString c = colonna.trimmed();
    const qsizetype as = c.lastIndexOf(QStringLiteral(" as "), -1, Qt::CaseInsensitive);
    // The 4 is the length of " as " with both its blanks.
    const QString nome = as >= 0 ? c.mid(as + 4).trimmed() : c;
    // Section -1 is the piece after the last dot, or the whole text when there is no dot.
    return nome.section(u'.', -1).trimmed().toLower();
}

// The shown text of a status column.
QString TestoStato(const TColonnaStato& s, const QString& valore) {
    switch (s.Regola) {
    case TColonnaStato::ContieneR:
        // The test is case sensitive: a small r gives no mark.
        return valore.contains(u'R') ? QStringLiteral("X") : QString();
    case TColonnaStato::NonVuoto:
        return valore.trimmed().isEmpty() ? QString() : QStringLiteral("X");
    case TColonnaStato::ComeSalvato:
        break;
    }
    // Reached by ComeSalvato alone, since the other two rules return inside the switch.
    return valore;
}

} // namespace

// A command other than CMD_ELENCO_ANAGRAFICHE opens the taxpayer list, so there is no "unknown
// command" case.
void TMainForm::ApriElenco(int comando) {
    if (comando == CMD_ELENCO_ANAGRAFICHE)
        ApriAnagraficaCentrale();
    else
        ApriDichiarante();
}

// Builds the select and fills two lists that go with it: nomi holds the result names in the order
// of the selected columns, valori the values for the placeholders in their order. The configured
// columns come first and the status columns last; ApriDichiarante finds the status columns by that
// position. With no table name the result is an empty string and both lists are empty.
QString TMainForm::StatementElencoDichiaranti(QStringList& nomi, QVariantList& valori) const {
    nomi.clear();
    valori.clear();
    const TPrgConfSelDich& d = PrgConf.SelDich;
    const QString tabella = GetNomeTabellaRes(d.IdRes, 0);
    if (tabella.isEmpty()) return QString();
    QStringList colonne;
    // Blank pieces are dropped, so "key1, ,cognome," gives two columns. The split is at every
    // comma, so an entry cannot hold a comma of its own.
    for (const QString& c : d.View.ListaNomeCampi.split(u','))
        if (!c.trimmed().isEmpty()) colonne << c.trimmed();
    // The select needs at least one column, and key1 is the one the list is positioned on and read
    // back from.
    if (colonne.isEmpty()) colonne << QStringLiteral("key1");
    for (const QString& c : colonne)
        nomi << NomeRisultato(c);
    QString sql = QStringLiteral("select ") + colonne.join(u',');
    for (int bit = 0; bit < 6; ++bit) {
        // Bits above 5 are not looked at here; ApriDichiarante masks them out in its count for the
        // same reason.
        if (!(d.View.Filtro & (1 << bit))) continue;
        const TColonnaStato& s = kColonneStato[bit];
        sql +=
            QStringLiteral(" ,") + QLatin1String(s.Colonna) + QStringLiteral(" as ") + QLatin1String(s.Alias);
        // Lowercased like the names from NomeRisultato, so all the fields of the list follow one
        // spelling.
        nomi << QString::fromLatin1(s.Alias).toLower();
    }
    sql += QStringLiteral(" from ") + tabella;
    const TPrgConfSelGruppo& g = PrgConf.SelGruppo;
    const QString gruppo = EditGruppo->text().trimmed();
    // The group narrows the list only when its box is configured as visible, the linking column is
    // known and something is typed. The column name is joined into the text because a placeholder
    // can stand only for a value; the typed group itself is bound.
    if (g.Visibile && !g.NomeCampoLinkFRD.isEmpty() && !gruppo.isEmpty()) {
        sql += QStringLiteral(" where ((") + g.NomeCampoLinkFRD + QStringLiteral(" = ?) or (") +
               g.NomeCampoLinkFRD + QStringLiteral(" = ?))");
        // One value for each question mark, in the same order: the typed group, then the empty
        // one.
        valori << gruppo << QString();
    }
    // The sort is on the first configured column and is left out when there is just one. Status
    // columns are not in colonne, so they do not count here.
    if (colonne.size() > 1) sql += QStringLiteral(" order by ") + colonne.front() + QStringLiteral(" asc");
    return sql;
}

// Reads the rows, copies them as text into a virtual table, shows that table and makes the chosen
// key1 the current taxpayer. The copy is needed because the status columns show marks rather than
// their stored values.
void TMainForm::ApriDichiarante() {
    if (EditDichiarante->isReadOnly() || PrgConf.SelDich.DisabilitaListaCampi) return;
    const TPrgConfSelDich& d = PrgConf.SelDich;
    QStringList nomi;
    QVariantList valori;
    const QString sql = StatementElencoDichiaranti(nomi, valori);
    // Leaving here is still free of side effects: neither the focus nor FSkipEventEditDich has
    // been touched.
    if (sql.isEmpty() || !EsisteUniDB()) return;
    EditDichiarante->setFocus();
    TUniTable* tabella = nullptr;
    // Raised for as long as the list is open and the box is rewritten. The catch below does not
    // rethrow, so the line that lowers it is reached after a failure too.
    FSkipEventEditDich = true;
    try {
        const QList<QVariantList> righe = SelezionaRighe(sql, valori);
        // Every column as text: the list shows them, and the status columns
        // are rewritten to their marks.
        TListaCampiDef campi;
        // The fields are created in the order of nomi, the same order in which each row is filled
        // below.
        for (const QString& n : nomi)
            AggiungiCampoListaCampi(campi, n, tcText, 255);
        tabella = CreaTabellaVirtuale(campi);
        if (tabella) {
            // Index of the first status column: all the names less the number of filter bits set.
            // With 5 names and a Filtro of 5, two bits are set and 5 - 2 = 3, so columns 3 and 4
            // are status columns. The mask 63 keeps the six bits that the statement uses.
            const int primaStato = int(nomi.size()) - std::popcount(unsigned(d.View.Filtro & 63));
            QList<QVariantList> lista;
            lista.reserve(righe.size());
            for (const QVariantList& r : righe) {
                QVariantList riga;
                riga.reserve(qsizetype(nomi.size()));
                // Next bit to try in this row; it starts again from 0 for every row.
                int stato = 0;
                for (int i = 0; i < int(nomi.size()); ++i) {
                    QString valore = Testo(r.value(i)).trimmed();
                    if (i >= primaStato) {
                        // Skips the bits that added no column. With a Filtro of 5 the first status
                        // column takes entry 0, then bit 1 is passed over and the second takes
                        // entry 2.
                        while (stato < 6 && !(d.View.Filtro & (1 << stato)))
                            ++stato;
                        if (stato < 6) valore = TestoStato(kColonneStato[stato++], valore);
                    }
                    // TestoStato gives a null string where there is no mark; it is stored as an
                    // empty text instead.
                    riga << (valore.isNull() ? QStringLiteral("") : valore);
                }
                lista << riga;
            }
            // The whole list in a few statements, not one a row: on a server
            // each is a round trip.
            InserisciRighe(tabella->TableName, campi, lista);
            // The rows were inserted by table name and not through this dataset, so it is reopened
            // to read them.
            tabella->Close();
            tabella->Open();
            tabella->First();
            const QString caption = d.LabelCaption;
            // The box may hold a name instead of a code. When no code comes back, the list is
            // positioned on the text as typed.
            const QString posizione = ConvDenomToCodFisc(EditDichiarante->text().trimmed());
            if (ViewDBGridForm(tabella, {}, {}, NomeElenco(caption), QStringLiteral("key1"),
                               posizione.isEmpty() ? EditDichiarante->text().trimmed() : posizione, d.IdRes,
                               QStringLiteral("Nessun ") + caption.toLower() + QStringLiteral(" trovato"),
                               QString(), false)) {
                // Read from the row the dataset stands on after the list is confirmed. The
                // configured columns must therefore include one whose result name is key1.
                const QString key1 = tabella->FieldByName(QStringLiteral("key1"))->AsString().trimmed();
                EditDichiarante->setFocus();
                SetTestoDichiarante(key1);
                // The second argument is true here, while the paths from the registry pass false
                // to have a missing return created without asking.
                if (ConvalidaDichiarante(false, true) && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
                    TreeListaModelli->setFocus();
                else
                    EditDichiarante->setFocus();
            } else {
                EditDichiarante->setFocus();
            }
        }
    } catch (...) {
        // The statement is reported with the error, since it depends on the configuration and on
        // the typed group.
        SegnalaEccezioneRighe(QStringLiteral("ApriDichiarante"), {QStringLiteral("SQL: ") + sql});
    }
    FSkipEventEditDich = false;
    // Done after success, cancel and failure alike, which is why the pointer is declared outside
    // the try.
    if (tabella) ChiudiTabellaVirtuale(tabella);
}

// Selects the registry, the table of resource 0, with a filter taken from FiltroCF. Individuals
// need both a surname and a name, tlAll only a surname or company name.
QString TMainForm::StatementAnagraficaCentrale() const {
    const QString tabella = GetNomeTabellaRes(0, 0);
    if (tabella.isEmpty()) return QString();
    const QString cognome = SQLCondizioneTesto(QStringLiteral("cogn_rag_s"), opDiverso, QString());
    QString sql = QStringLiteral("select * from ") + tabella + u' ';
    switch (PrgConf.SelDich.FiltroCF) {
    case tlPersonaFisica:
        sql += QStringLiteral(" where ") + cognome + QStringLiteral(" and ") +
               SQLCondizioneTesto(QStringLiteral("nome"), opDiverso, QString());
        break;
    case tlSocieta:
        // A company has no name: stored empty, or never written.
        sql += QStringLiteral(" where ") + cognome + QStringLiteral(" and (") +
               SQLCondizioneTesto(QStringLiteral("nome"), opUguale, QString()) +
               QStringLiteral(" or nome is null)");
        break;
    case tlAll:
        sql += QStringLiteral(" where ") + cognome;
        break;
    // No condition at all, so cards with an empty cogn_rag_s are listed too.
    case tlNone:
        break;
    }
    return sql + QStringLiteral(" order by cogn_rag_s asc");
}

void TMainForm::ApriAnagraficaCentrale() {
    if (EditDichiarante->isReadOnly() || PrgConf.SelDich.DisabilitaListaCampi) return;
    EditDichiarante->setFocus();
    const QString sql = StatementAnagraficaCentrale();
    if (sql.isEmpty() || !EsisteUniDB()) return;
    FSkipEventEditDich = true;
    try {
        bool vuota = false;
        {
            // A first run of the statement, made only to learn whether it fails or finds nothing.
            // The inner block ends the guard before the list runs the same statement.
            const TQueryGuardia q(EseguiQuery(sql, false, QString(), true));
            if (!q) {
                // The failure was shown by the query itself.
                FSkipEventEditDich = false;
                // An early return skips the reset at the end of the method, so the flag has to be
                // lowered on the way out, here and in the empty case.
                return;
            }
            vuota = q->IsEmpty();
        }
        if (vuota) {
            // An empty registry is no dead end: the first taxpayer's card is offered.
            NuovoDichiaranteDaRegistroVuoto();
            FSkipEventEditDich = false;
            return;
        }
        QVariant scelto;
        const QString posizione = GetCodFiscDaKey1(ConvDenomToCodFisc(EditDichiarante->text().trimmed()));
        // A code typed in the box and not in the registry is what "Nuova" offers.
        const QString digitato = EditDichiarante->text().trimmed().toUpper();
        // Exactly 11 digits, or exactly 16 letters and digits. The letters are capitals only,
        // which works because the typed text was uppercased just above.
        static const QRegularExpression codice(QStringLiteral("^([0-9]{11}|[A-Z0-9]{16})$"));
        // Set only when the typed text has the form of a code and resource 0 does not hold it yet;
        // in other cases it is emptied, so no earlier code is offered.
        CodiceNuovaAnagrafica =
            codice.match(digitato).hasMatch() && !EsisteDichiaranteInRes(digitato, 0) ? digitato : QString();
        // Clears the code on leaving the try block, by an exception as well, so it cannot reach a
        // card opened later from elsewhere.
        struct TAzzera {
            ~TAzzera() { CodiceNuovaAnagrafica.clear(); }
        } azzera;
        if (ViewDBGridFormBySQL(sql,
                                {QStringLiteral("key1"), QStringLiteral("part_iva"),
                                 QStringLiteral("cogn_rag_s"), QStringLiteral("nome")},
                                {QStringLiteral("Codice fiscale"), QStringLiteral("P.iva"),
                                 QStringLiteral("Cognome/denominazione"), QStringLiteral("Nome")},
                                QStringLiteral("Anagrafica centrale"), QStringLiteral("key1"), posizione, 0,
                                QStringLiteral("key1"), scelto, QStringLiteral("Nessuna anagrafica trovata"),
                                QString(), false) &&
            !scelto.isNull()) {
            AggiornaLookupAnagraficaDichiarante();
            EditDichiarante->setFocus();
            SetTestoDichiarante(scelto.toString().trimmed());
            // Chosen from the registry: a missing return is created without asking.
            if (ConvalidaDichiarante(false, false) && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
                TreeListaModelli->setFocus();
            else if (!(PrgConf.SelGruppo.Visibile && EditGruppo->hasFocus()))
                EditDichiarante->setFocus();
        } else {
            EditDichiarante->setFocus();
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ApriAnagraficaCentrale"), {QStringLiteral("SQL: ") + sql});
    }
    FSkipEventEditDich = false;
}

// Runs while ApriAnagraficaCentrale holds FSkipEventEditDich raised; lowering it is left to that
// method.
void TMainForm::NuovoDichiaranteDaRegistroVuoto() {
    const QString caption =
        PrgConf.SelDich.LabelCaption.isEmpty() ? QStringLiteral("Dichiarante") : PrgConf.SelDich.LabelCaption;
    // Any answer but yes, closing the message included, goes back to the box with nothing changed.
    if (ViewQueryMessaggioRighe(
            {QStringLiteral("Nessuna anagrafica trovata."), QString(),
             QStringLiteral("Creare la scheda anagrafica di un nuovo ") + caption.toLower() + u'?'},
            QString(), tmConferma, {tbSi, tbNo}, tbSi) != mrYes) {
        EditDichiarante->setFocus();
        return;
    }
    ApriMaskForm(0, 0, false, false, QString());
    // The code of the card saved there becomes the current taxpayer, its
    // return created without a further question, as when it is chosen from
    // the registry; a card closed without saving leaves the box as it was.
    const QString codice = PrgConf.LastCodFiscMaskForm;
    // A code that the registry does not hold is treated like no code, so validation never starts
    // from a card that is not there.
    if (codice.isEmpty() || !EsisteDichiaranteInRes(codice, 0)) {
        EditDichiarante->setFocus();
        return;
    }
    AggiornaLookupAnagraficaDichiarante();
    EditDichiarante->setFocus();
    SetTestoDichiarante(codice);
    if (ConvalidaDichiarante(false, false) && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
        TreeListaModelli->setFocus();
    else
        EditDichiarante->setFocus();
}

// Unlike the path for an empty registry, this one neither checks the code against the registry nor
// validates it.
void TMainForm::NuovaAnagrafica() {
    if (EditDichiarante->isReadOnly() || PrgConf.SelDich.DisabilitaListaCampi) return;
    EditDichiarante->setFocus();
    ApriMaskForm(0, 0, false, false, QString());
    // The code of the card just saved goes into the box, to be confirmed by the user.
    if (!PrgConf.LastCodFiscMaskForm.isEmpty()) SetTestoDichiarante(PrgConf.LastCodFiscMaskForm);
}

// Lets the user choose a group and, when it differs from the current one, closes the taxpayer and
// validates the new group.
void TMainForm::ApriGruppi() {
    if (PrgConf.SelDich.DisabilitaListaCampi) return;
    const TPrgConfSelGruppo& g = PrgConf.SelGruppo;
    const QString tabella = GetNomeTabellaRes(g.IdRes, 0);
    if (tabella.isEmpty() || !EsisteUniDB()) return;
    const QString colonne =
        g.View.ListaNomeCampi.trimmed().isEmpty() ? QStringLiteral("*") : g.View.ListaNomeCampi;
    QString sql = QStringLiteral("select ") + colonne + QStringLiteral(" from ") + tabella + u' ';
    // The sort needs a named first column: "key1,cognome" is sorted by key1, while "*" or a single
    // column is left unsorted.
    if (colonne.contains(u','))
        sql += QStringLiteral(" order by ") + colonne.section(u',', 0, 0).trimmed() + QStringLiteral(" asc");
    try {
        QVariant scelto;
        const QString vuoto = QStringLiteral("Nessun \"") + g.LabelCaption + QStringLiteral("\" trovato.\n") +
                              QStringLiteral("Compilare la scheda \"Dati Sostituto\"\n") +
                              QStringLiteral("sotto il menu Home->Dati Sostituto");
        if (!ViewDBGridFormBySQL(sql, {}, {}, NomeElenco(g.LabelCaption), QStringLiteral("key1"),
                                 EditGruppo->text().trimmed(), g.IdRes, QStringLiteral("key1"), scelto, vuoto,
                                 QString(), false) ||
            scelto.isNull()) {
            // Also done when the list is cancelled; the group and the taxpayer stay as they were.
            AggiornaLookupAnagraficaDichiarante();
            return;
        }
        AggiornaLookupAnagraficaDichiarante();
        const QString gruppo = scelto.toString().trimmed();
        // The group already current changes nothing.
        if (gruppo.compare(PrgConf.CurrGruppo.Gruppo, Qt::CaseInsensitive) == 0) return;
        SetTestoGruppo(gruppo);
        TOpzioniLettura opzioni;
        // This lookup only feeds the tooltip, so a failure in it is not shown.
        opzioni.ShowError = false;
        EditGruppo->setToolTip(
            SQLGetValoreCampo(tabella, QStringLiteral("key1"), gruppo, QStringLiteral("cognome"), opzioni)
                .toString()
                .trimmed());
        // Another group: the taxpayer of the previous one is let go.
        ChiudiDichiarante();
        // The current taxpayer is reset after it has been closed and before the heading is
        // refreshed, so the heading does not show the old one. The new group is validated last,
        // with no taxpayer left over.
        AzzeraCurrDich();
        AggiornaIntestazione();
        ConvalidaGruppo(true);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ApriGruppi"), {QStringLiteral("SQL: ") + sql});
    }
}
