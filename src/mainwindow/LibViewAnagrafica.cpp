/*
 * Builds a read-only card from lists of caption and column pairs and fills it from one database
 * row, matching boxes to columns by name. ViewAUFormByCF checks the code, sets CurrCodFisc, calls
 * LoadDati and opens the dialog only if a row was found; CurrCodFisc therefore has to be set
 * before LoadDati. Both ways to the registry mask, the "Modifica" button and the offer made when
 * no row exists, leave the code in PrgConf.Temp.CFModificaAU before they notify the main window
 * with WM_MODIFICA_AU.
 */
#include "mainwindow/LibViewAnagrafica.h"

#include "database/LibDB.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "mainwindow/LibMainFormServizi.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace {

// Colonna does three jobs: it is the column looked up in the query result, the key in m_box and
// the tail of the box's object name. Renaming one changes all three.
struct TCampoScheda {
    const char* Caption;
    const char* Colonna;
};

} // namespace

// Only lays out empty boxes; the data comes with LoadDati. Which address groups are visible is
// decided there too.
TFormViewAnagrafica::TFormViewAnagrafica(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormViewAnagrafica"));
    setWindowTitle(QStringLiteral("Scheda anagrafica"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* v = new QVBoxLayout(this);
    // The boxes sit in disabled groups: nothing on the card can be typed.
    auto gruppo = [&](const QString& nome, const QString& titolo, std::initializer_list<TCampoScheda> campi) {
        auto* g = new QGroupBox(titolo, this);
        g->setObjectName(nome);
        auto* f = new QFormLayout(g);
        for (const TCampoScheda& c : campi) {
            auto* e = new QLineEdit(g);
            const QString colonna = QString::fromLatin1(c.Colonna);
            e->setObjectName(QStringLiteral("Edit_") + colonna);
            e->setReadOnly(true);
            e->setMinimumWidth(260);
            f->addRow(QString::fromUtf8(c.Caption), e);
            // Columns must be unique over all the groups, because a second insert with the same
            // key would replace the first box and leave it without data. The endings _r, _la, _sl
            // and _df keep the four addresses apart.
            m_box.insert(colonna, e);
        }
        g->setEnabled(false);
        v->addWidget(g);
        return g;
    };
    GroupBoxInfoGen = gruppo(QStringLiteral("GroupBoxInfoGen"), QStringLiteral("  Informazioni generali"),
                             {{"Codice fiscale:", "key1"},
                              {"Partita I.v.a.:", "part_iva"},
                              {"Cognome/Denominazione:", "cogn_rag_s"},
                              {"Nome:", "nome"},
                              {"Data di nascita:", "datanascit"},
                              {"Luogo di nascita:", "luogonasci"},
                              {"Provincia di nascita:", "prov_nasci"},
                              {"Sesso:", "sesso"},
                              {"Telefono:", "telefono"},
                              {"Fax:", "fax"},
                              {"E-mail:", "email"}});
    GroupBoxResidenza = gruppo(QStringLiteral("GroupBoxResidenza"), QStringLiteral("  Residenza "),
                               {{"Codice comune:", "codcom"},
                                {"C.a.p.:", "cap_r"},
                                {"Comune:", "comune_r"},
                                {"Provincia:", "prov_r"},
                                {"Indirizzo:", "ind_r"}});
    GroupBoxAttivita = gruppo(QStringLiteral("GroupBoxAttivita"), QStringLiteral("  Luogo attività "),
                              {{"C.a.p.:", "cap_la"},
                               {"Comune:", "comune_la"},
                               {"Provincia:", "prov_la"},
                               {"Indirizzo:", "ind_la"}});
    // The legal seat and the tax domicile are the pair LoadDati shows when "nome" is empty; the
    // two groups before them are the pair for a person.
    GroupBoxLegale = gruppo(QStringLiteral("GroupBoxLegale"), QStringLiteral("  Sede legale"),
                            {{"C.a.p.:", "cap_sl"},
                             {"Comune:", "comune_sl"},
                             {"Provincia:", "prov_sl"},
                             {"Indirizzo:", "ind_sl"}});
    GroupBoxFiscale = gruppo(QStringLiteral("GroupBoxFiscale"), QStringLiteral("  Domicilio fiscale "),
                             {{"C.a.p.:", "cap_df"},
                              {"Comune:", "comune_df"},
                              {"Provincia:", "prov_df"},
                              {"Indirizzo:", "ind_df"}});
    auto* b = new QHBoxLayout;
    b->addStretch();
    ButtonModifica = new QPushButton(QStringLiteral("Modifica"), this);
    ButtonModifica->setObjectName(QStringLiteral("ButtonModifica"));
    auto* esci = new QPushButton(QStringLiteral("Esci"), this);
    esci->setObjectName(QStringLiteral("ButtonEsci"));
    b->addWidget(ButtonModifica);
    b->addWidget(esci);
    v->addLayout(b);
    // Both buttons close with reject: the card returns no data, and ViewAUFormByCF ignores the
    // result of exec.
    connect(esci, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonModifica, &QPushButton::clicked, this, [this] {
        // The main window opens the registry mask once the card has closed.
        PrgConf.Temp.CFModificaAU = CurrCodFisc;
        // The message is posted without the code, so the code has to be in PrgConf.Temp before
        // this call.
        PostaMessaggioMainForm(WM_MODIFICA_AU);
        reject();
    });
}

bool TFormViewAnagrafica::LoadDati() {
    try {
        const QString tabella = GetNomeTabellaRes(0, 0);
        // Without a table name or a connection the answer is false with no question asked, since a
        // missing row cannot be told from a missing database.
        if (tabella.isEmpty() || !UniDB) return false;
        bool trovata = false;
        // A table name cannot be a bound parameter, so it is joined into the text; the code itself
        // is bound and needs no quoting.
        UniDB->EseguiPreparata(QStringLiteral("select * from ") + tabella + QStringLiteral(" where key1 = ?"),
                               {CurrCodFisc}, [&](QSqlQuery& q) {
                                   // Only the first row is read. With no row the boxes stay as
                                   // they were and trovata stays false.
                                   if (!q.next()) return;
                                   trovata = true;
                                   const QSqlRecord r = UniDB->Dialetto().RecordRisultato(q);
                                   for (auto it = m_box.begin(); it != m_box.end(); ++it) {
                                       // A column absent from the result gives -1, and its box is
                                       // emptied so that it does not keep a value from an earlier
                                       // load.
                                       const int i = r.indexOf(it.key());
                                       it.value()->setText(i >= 0 ? q.value(i).toString().trimmed()
                                                                  : QString());
                                   }
                               });
        if (trovata) {
            // The kind of taxpayer is read from the box just filled, so this must follow the
            // query. "Mario" in nome shows residence and place of activity; an empty nome, or one
            // of blanks only since values are trimmed, shows legal seat and tax domicile.
            const bool persona = !m_box.value(QStringLiteral("nome"))->text().isEmpty();
            GroupBoxResidenza->setVisible(persona);
            GroupBoxAttivita->setVisible(persona);
            GroupBoxLegale->setVisible(!persona);
            GroupBoxFiscale->setVisible(!persona);
        } else if (ViewQueryMessaggioRighe(
                       {QStringLiteral("Scheda anagrafica non trovata...la vuoi creare?")}, QString(),
                       tmConferma, {tbSi, tbNo}, tbSi) == mrYes) {
            // Answering yes still leaves the result false, so ViewAUFormByCF does not open an
            // empty card beside the registry mask.
            PrgConf.Temp.CFModificaAU = CurrCodFisc;
            InviaMessaggioMainForm(WM_MODIFICA_AU);
        }
        // Hiding two of the groups changes the height needed, so the size is worked out again
        // after the choice.
        adjustSize();
        return trovata;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("LoadDati"));
        return false;
    }
}

void ViewAUFormByCF(const QString& codiceFiscale, bool mostraModifica) {
    if (codiceFiscale.isEmpty()) return;
    try {
        // The question is asked only when the check fails. Any answer other than yes, closing the
        // message included, ends here before the database is read.
        if (!ControllaCodiceFiscale(codiceFiscale, QString(), QString(), true) &&
            ViewQueryMessaggioRighe(
                {QStringLiteral("Codice fiscale/partita iva errata"), QStringLiteral("Vuoi continuare?")},
                QString(), tmConferma, {tbSi, tbNo}, tbSi) != mrYes)
            return;
        // Lives on the stack with the main window as parent: it is modal over that window and is
        // destroyed on leaving this block.
        TFormViewAnagrafica form(FinestraMainForm());
        form.CurrCodFisc = codiceFiscale;
        // Covers a missing row and a failure alike; LoadDati has already dealt with the user in
        // those cases, so nothing more is said here.
        if (!form.LoadDati()) return;
        form.ButtonModifica->setVisible(mostraModifica);
        form.exec();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ViewAUFormByCF"),
                              {QStringLiteral("Codice fiscale: ") + codiceFiscale});
    }
}
