// The intermediaries' archive as a new installation has it (table 201
// empty), on both engines, driven as a user drives it: the choice of the
// active intermediary with none stored tells what is missing and opens the
// archive, and the one saved there is offered at once; "Salva" on a new
// intermediary offers the code typed in the key box, refuses one already
// stored, and writes the row under the code confirmed.

#include "FixtureTelematico.h"
#include "SchedaIntermediario.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSql.h"
#include "filing/CreaTelematicoFornitura.h"
#include "filing/LibIntermediari.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString CF_STUDIO = QStringLiteral("01234567890");
const QString CF_PROPRIO = QStringLiteral("RSSMRA70C05F205Z");

// The codes stored in table 201, in order.
QStringList CodiciIntermediari() {
    QStringList codici;
    TQueryGuardia q(EseguiQuery(SQLSelect({QStringLiteral("key1"), QStringLiteral("cognome")}) +
                                    SQLFrom(GetNomeTabellaRes(ID_RES_TABELLA_INTERMEDIARI, 0)) +
                                    SQLOrderBy({QStringLiteral("key1")}, true),
                                false, QString(), true));
    if (!q) return {QStringLiteral("<tabella non leggibile>")};
    for (q->First(); !q->Eof(); q->Next())
        codici << q->Fields(0)->AsString().trimmed();
    return codici;
}

} // namespace

class Intermediari : public TEL {
protected:
    // The requests of that kind whose text holds the given one.
    std::vector<TRichiestaRegistrata> Richieste(TTipoRichiesta tipo, const QString& testo) const {
        std::vector<TRichiestaRegistrata> l;
        for (const auto& r : m_ui->Port().Richieste)
            if (r.Richiesta.Tipo == tipo && r.Richiesta.Testo.contains(testo)) l.push_back(r);
        return l;
    }
    // The archive opened from the menu and driven by azione, then closed;
    // the number of archives shown.
    int ApriArchivio(std::function<void(QWidget*)> azione) {
        const auto archivio = QuandoMostrata(QStringLiteral("MaskForm"), [azione](QWidget* w) {
            if (azione) azione(w);
            w->close();
        });
        ApriArchivioIntermediari();
        return archivio->Mostrate;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, Intermediari, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// ---------------------------------------------------------------------------
// The choice of the active intermediary with none stored

TEST_P(Intermediari, SenzaIntermediariAvvisaEApreLArchivio) {
    size_t messaggiAllaComparsa = 0;
    QString titolo;
    const auto archivio = QuandoMostrata(QStringLiteral("MaskForm"), [&](QWidget* w) {
        messaggiAllaComparsa = Richieste(TTipoRichiesta::Messaggio, MSG_NESSUN_INTERMEDIARIO).size();
        titolo = w->windowTitle();
        // The user leaves without saving anything.
        w->close();
    });
    const auto elenco = QuandoMostrata(QStringLiteral("DBGridForm"), [](QWidget* w) { w->close(); });

    ScegliIntermediarioAttivo();

    // Told first, then the archive.
    EXPECT_EQ(messaggiAllaComparsa, 1u) << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(archivio->Mostrate, 1);
    EXPECT_EQ(titolo, QStringLiteral("Archivio intermediari"));
    const auto avvisi = Richieste(TTipoRichiesta::Messaggio, MSG_NESSUN_INTERMEDIARIO);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0].Richiesta.Icona, tmAttenzione);
    EXPECT_TRUE(avvisi[0].Richiesta.Testo.contains(QStringLiteral("archivio intermediari")));
    // Nothing saved, nothing to choose: no list and no active intermediary.
    EXPECT_EQ(elenco->Mostrate, 0);
    EXPECT_TRUE(IntermediarioAttivoCF.isEmpty());
    EXPECT_TRUE(CodiciIntermediari().isEmpty());
}

TEST_P(Intermediari, LIntermediarioSalvatoNellArchivioDiventaAttivo) {
    const auto archivio = QuandoMostrata(QStringLiteral("MaskForm"), [this](QWidget* w) {
        CompilaSchedaIntermediario(w, CF_STUDIO, QStringLiteral("10"), QStringLiteral("STUDIO ALFA"));
        // "Nuovo codice" confirmed as offered.
        m_ui->Port().PremiBottone(0);
        PremiSalvaArchivio(w);
        w->close();
    });
    QString sceltoNellElenco;
    const auto elenco = QuandoMostrata(QStringLiteral("DBGridForm"), [&](QWidget* w) {
        sceltoNellElenco = w->windowTitle();
        if (auto* ok = Controllo<QPushButton>(w, QStringLiteral("BtnOk")))
            QTest::mouseClick(ok, Qt::LeftButton);
        if (w->isVisible()) w->close();
    });

    ScegliIntermediarioAttivo();

    EXPECT_EQ(archivio->Mostrate, 1);
    EXPECT_EQ(Richieste(TTipoRichiesta::Messaggio, MSG_NESSUN_INTERMEDIARIO).size(), 1u);
    EXPECT_EQ(CodiciIntermediari(), QStringList{CF_STUDIO}) << Messaggi().join(u'\n').toStdString();
    // The list comes up with the new intermediary, and the one chosen is active.
    EXPECT_EQ(elenco->Mostrate, 1);
    EXPECT_TRUE(sceltoNellElenco.contains(QStringLiteral("Elenco Intermediari")))
        << sceltoNellElenco.toStdString();
    EXPECT_EQ(IntermediarioAttivoCF, CF_STUDIO);
    EXPECT_EQ(IntermediarioAttivoTipo, QStringLiteral("10"));
    EXPECT_EQ(IntermediarioAttivoCognome, QStringLiteral("STUDIO ALFA"));
}

// ---------------------------------------------------------------------------
// "Salva" of a new intermediary

TEST_P(Intermediari, SalvaNuovoProponeIlCodiceDigitato) {
    struct TCaso {
        const char* Nome;
        const char* Risposta; // nullptr: the code offered is confirmed
        int Bottone;          // 0 OK, 1 Annulla
        QStringList Righe;    // table 201 afterwards
        QString Selezione;    // the key box after "Salva"
    };
    const TCaso casi[] = {
        {"confermato", nullptr, 0, {CF_STUDIO}, CF_STUDIO},
        {"cambiato", "RSSMRA70C05F205Z", 0, {CF_PROPRIO}, CF_PROPRIO},
        {"annullato", nullptr, 1, {}, CF_STUDIO},
        {"svuotato", "", 0, {}, CF_STUDIO},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        UniDB->EseguiDiretto(
            QStringLiteral("delete from ") + GetNomeTabellaRes(ID_RES_TABELLA_INTERMEDIARI, 0), {});
        m_ui->Port().Richieste.clear();
        QString selezione;
        const int mostrate = ApriArchivio([&](QWidget* w) {
            CompilaSchedaIntermediario(w, CF_STUDIO, QStringLiteral("10"), QStringLiteral("STUDIO ALFA"));
            if (c.Risposta)
                m_ui->Port().ScriviEPremi(QLatin1String(c.Risposta), c.Bottone);
            else
                m_ui->Port().PremiBottone(c.Bottone);
            PremiSalvaArchivio(w);
            if (auto* box = Controllo<QLineEdit>(w, QStringLiteral("EditSelezione"))) selezione = box->text();
        });
        EXPECT_EQ(mostrate, 1);
        const auto prompt = Richieste(TTipoRichiesta::Input, QStringLiteral("Nuovo codice"));
        ASSERT_EQ(prompt.size(), 1u) << Messaggi().join(u'\n').toStdString();
        // The code typed in the card is in the box, where the user may change it.
        EXPECT_EQ(prompt[0].Richiesta.Valore, CF_STUDIO);
        EXPECT_EQ(CodiciIntermediari(), c.Righe) << Messaggi().join(u'\n').toStdString();
        EXPECT_EQ(selezione, c.Selezione);
    }
}

TEST_P(Intermediari, SalvaNuovoConCodiceGiaPresenteRifiutato) {
    // The first save of the code, through the archive.
    ApriArchivio([this](QWidget* w) {
        CompilaSchedaIntermediario(w, CF_STUDIO, QStringLiteral("10"), QStringLiteral("STUDIO ALFA"));
        m_ui->Port().PremiBottone(0);
        PremiSalvaArchivio(w);
    });
    ASSERT_EQ(CodiciIntermediari(), QStringList{CF_STUDIO}) << Messaggi().join(u'\n').toStdString();
    m_ui->Port().Richieste.clear();

    // The same code typed again in a new card is not a second intermediary.
    ApriArchivio([this](QWidget* w) {
        CompilaSchedaIntermediario(w, CF_STUDIO, QStringLiteral("01"), QStringLiteral("ALTRO"));
        m_ui->Port().PremiBottone(0);
        PremiSalvaArchivio(w);
    });
    const auto avvisi = Richieste(TTipoRichiesta::Messaggio, QStringLiteral("già presente in archivio"));
    ASSERT_EQ(avvisi.size(), 1u) << Messaggi().join(u'\n').toStdString();
    EXPECT_TRUE(avvisi[0].Richiesta.Testo.contains(CF_STUDIO));
    EXPECT_EQ(CodiciIntermediari(), QStringList{CF_STUDIO});
    // The stored intermediary keeps its data.
    ASSERT_TRUE(ImpostaIntermediarioAttivo(CF_STUDIO));
    EXPECT_EQ(IntermediarioAttivoCognome, QStringLiteral("STUDIO ALFA"));
    EXPECT_EQ(IntermediarioAttivoTipo, QStringLiteral("10"));
}
