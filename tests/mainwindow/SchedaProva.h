#pragma once
// The registry card as a user meets it: what the tests of the card share.
// The helpers find the card's controls by their column names and type into
// them; SchedaNuova is a fresh installation (the shipped lookup tables, no
// registry card) where the user creates a card answering the "Nuovo codice"
// question.

#include "FixtureMainForm.h"

#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "mainwindow/LibMaskAnagrafica.h"
#include "mainwindow/LibViewAnagrafica.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/FinestreProva.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "widgets/LibDBGridForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <iostream>

inline const QString kPersona = QStringLiteral("RSSMRA80A01H501U");

// Runs azione on the modal window of that class (and name, when given) once
// it is shown, then closes it; a test gone wrong never leaves it open.
template <typename T> void QuandoAperta(std::function<void(T&)> azione, const QString& nome = QString()) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, azione, nome] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible() || (!nome.isEmpty() && w->objectName() != nome)) return;
        timer->stop();
        timer->deleteLater();
        QPointer<T> p(w);
        azione(*w);
        if (p) p->close();
    });
    timer->start();
}

inline QWidget* Controllo(TMaskForm& form, const char* colonna) {
    auto* w = form.findChild<QWidget*>(QString::fromLatin1(colonna));
    EXPECT_NE(w, nullptr) << colonna;
    return w;
}

inline void Entra(QWidget* w) {
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// Types the text into the field, replacing what it held.
inline void DigitaCampo(TMaskForm& form, const char* colonna, const QString& testo) {
    QWidget* w = Controllo(form, colonna);
    Entra(w);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, testo);
}

inline QString Etichetta(TMaskForm& form, const char* nome) {
    auto* l = form.findChild<QLabel*>(QString::fromLatin1(nome));
    EXPECT_NE(l, nullptr) << nome;
    return l ? l->text() : QString();
}

class SchedaNuova : public MainFormProva {
protected:
    void SetUp() override {
        MainFormProva::SetUp();
        if (HasFatalFailure()) return;
        TOpzioniCreaTabella senzaMessaggi{QString(), QString(), false, true};
        for (int id : {0, 500, 3})
            ASSERT_TRUE(CreaTabella(id, senzaMessaggi)) << id;
        // What the program installs at its first start.
        DimenticaTabelleGenerali();
        ASSERT_TRUE(AggiornaTabellaComuniSeServe());
        ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
        m_servizi = ServiziAnagrafica;
        RegistraMaskAnagrafica();
        PrgConf.SelDich.FiltroCF = tlAll;
        Ui().Richieste.clear();
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& r : Ui().Richieste)
                std::cerr << "  messaggio: " << r.Richiesta.Testo.toStdString() << "\n";
        ServiziAnagrafica = m_servizi;
        ApriAnagraficaUnicaHook = nullptr;
        ViewAUFormByCFHook = nullptr;
        MainFormProva::TearDown();
    }
    // A new card of the registry, its code typed in the "Nuovo codice" question
    // the window asks as it opens; guida drives it once it shows that code.
    void NuovaScheda(const QString& codice, std::function<void(TMaskForm&)> guida) {
        Ui().ScriviEPremi(codice, 0);
        bool guidata = false;
        QElapsedTimer attesa;
        attesa.start();
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* f = Modale<TMaskForm>(QStringLiteral("MaskForm"));
            if (!f || !f->isVisible()) return;
            if (f->TestoSelezione() != codice && attesa.elapsed() < 10000) return;
            timer.stop();
            guidata = true;
            QPointer<TMaskForm> p(f);
            EXPECT_EQ(f->TestoSelezione(), codice);
            if (f->TestoSelezione() == codice) guida(*f);
            if (p) p->close();
        });
        timer.start();
        EXPECT_TRUE(ApriAnagraficaUnica());
        EXPECT_TRUE(guidata);
    }
    QString Registro(const QString& key1, const QString& colonna) {
        const auto r = SelezionaRighe(QStringLiteral("select ") + colonna + QStringLiteral(" from ") +
                                          GetNomeTabellaRes(0, 0) + QStringLiteral(" where key1 = ?"),
                                      {key1});
        return r.isEmpty() ? QStringLiteral("<nessuna riga>") : r.front().value(0).toString().trimmed();
    }

    TServiziAnagrafica m_servizi;
};
