#pragma once
// The print run of the official form over the data database of the VAT
// fixture: the shipped page maps and templates in the file table, the
// returns printed one by one or through the batch window a block at a
// time, and the words poppler finds in a box of a printed page.

#include "FixtureIvaTel.h"

#include "vat/stampa/StampaModelloIva.h"
#include "vat/telematico/MakeIVA.h"

#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/Cp1252.h"
#include "framework/LibDirectory.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "pdf/SupportoPdf.h"
#include "support/FileProva.h"
#include "support/LockBatchProva.h"
#include "support/ServerFermo.h"
#include "support/ServerPostgresTest.h"
#include "widgets/FixtureWidgets.h"
#include "widgets/LibBatchForm.h"
#include "widgets/LibDBGridModel.h"

#include "../bench/CodiciBench.h"
#include "../bench/ProxyLatenza.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <tuple>

#include <unistd.h>

inline const QString Modelli = QStringLiteral(IVA_DEFINIZIONI_DIR "/");

class TLockLiberi : public TLockChiaviBatch {
public:
    bool Blocca(const QString&, const QString&) override { return true; }
    void Rilascia(const QString&) override {}
    std::vector<bool> BloccaBlocco(const QStringList& chiavi, const QString&) override {
        return std::vector<bool>(size_t(chiavi.size()), true);
    }
    void RilasciaBlocco(const QStringList&) override {}
};

// The words poppler finds on the page inside the named box of the page's
// position file (section n of the template).
inline QString NelBox(const QString& pdf, int pagina, const QString& modello, int sezione,
                      const QString& campo) {
    const TPosizioniPdf pos = LeggiPosizioniPdf(Cp1252::AnsiToString(LeggiBytes(Modelli + modello + ".ini")));
    const TBoxPdf b = pos.at(static_cast<size_t>(sezione)).value(campo.toLower());
    const QRectF box(b.X, b.Y, b.Larghezza, b.Altezza);
    QStringList parole;
    for (const TBoxTesto& t : BoxTesto(pdf, pagina))
        if (box.contains(t.Box.center())) {
            EXPECT_TRUE(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(t.Box))
                << campo.toStdString() << " " << t.Testo.toStdString();
            parole << t.Testo;
        }
    return parole.join(u' ');
}

// How far the middle of the words in the box lies from the box's middle,
// in points (down positive).
inline double ScartoVerticale(const QString& pdf, int pagina, const QString& modello, const QString& campo) {
    const TPosizioniPdf pos = LeggiPosizioniPdf(Cp1252::AnsiToString(LeggiBytes(Modelli + modello + ".ini")));
    const TBoxPdf b = pos.at(0).value(campo.toLower());
    const QRectF box(b.X, b.Y, b.Larghezza, b.Altezza);
    QRectF testo;
    for (const TBoxTesto& t : BoxTesto(pdf, pagina))
        if (box.contains(t.Box.center())) testo = testo.isNull() ? t.Box : testo.united(t.Box);
    EXPECT_FALSE(testo.isNull()) << campo.toStdString();
    return testo.center().y() - box.center().y();
}

class StampaIva : public IvaTel {
protected:
    void SetUp() override {
        IvaTel::SetUp();
        if (HasFatalFailure()) return;
        PrgConf.Dirs.Documenti = m_cartella.filePath(QStringLiteral("documenti")) + u'/';
        QDir().mkpath(PrgConf.Dirs.Documenti);
        PrgConf.GestioneVerificata = true;
        // The page maps, templates and position files in the file table, as
        // the program ships them.
        for (const QString& nome : QDir(Modelli).entryList({QStringLiteral("IVA-2025-*")}, QDir::Files)) {
            ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella(nome)));
            ASSERT_TRUE(AggiornaFileTabella(GetNomeFileTabella(nome), nome, LeggiBytes(Modelli + nome),
                                            "20250101000000"));
        }
        ContatorePaginePdf = 0;
    }
    void TearDown() override {
        DonePdfTotale(false);
        IvaTel::TearDown();
    }
    // The documents the print list holds after printing the returns through
    // the batch's callback, one per line: key, then the PDF.
    QStringList Stampa(const QStringList& codici, bool archivia = false) {
        TMakeIVA w(QStringLiteral("IVAPRM"), FileRecord(), true, STAMPA);
        MakeIVA = &w;
        InitPdfTotale();
        for (const QString& cf : codici) {
            Corrente(cf);
            EXPECT_EQ(StampaModelloIvaCallback(cf, archivia, false), 0);
        }
        MakeIVA = nullptr;
        w.Dealloca(true);
        return ListaStampa(DonePdfTotale(false));
    }
    static QStringList ListaStampa(const QString& lista) {
        QStringList documenti;
        for (const QString& r :
             Cp1252::AnsiToString(LeggiBytes(lista)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            documenti << r.section(u'|', 0, 0) + u'|' + r.section(u'|', 3, 3);
        return documenti;
    }
    // The returns through the command's batch window, all ticked; the key
    // locks are the given ones. The documents as the print list holds them.
    QStringList StampaDallaFinestra(TLockChiaviBatch& lock) {
        ImpostaLockChiaviBatch(&lock);
        QString lista;
        OpenPrnPDFHook = [&lista](const QString& nome) { lista = nome; };
        QuandoAperta<TBatchForm>(
            QStringLiteral("BatchForm"),
            [](TBatchForm* f) {
                QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnSelezionaTutti")),
                                  Qt::LeftButton);
                QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnElabora")), Qt::LeftButton);
            },
            120000, [](TBatchForm* f) { return f->Modello != nullptr; });
        StampaModelloIva();
        ImpostaLockChiaviBatch(nullptr);
        OpenPrnPDFHook = nullptr;
        return ListaStampa(lista);
    }
    // The title of each page, as the template draws it.
    static QStringList Titoli(const QString& pdf) {
        QStringList titoli;
        for (const QString& t : TestoPagine(pdf))
            titoli << t.section(u'\n', 0, 0).trimmed();
        return titoli;
    }
};

// A run over many returns reads their rows a block of returns at a time,
// each block when its first return is printed. A return that another
// workstation changes while an earlier block is being printed, or just
// before its own block is read, is printed as stored: the change is made on
// a connection of its own, which the program's layer does not see.
class StampaIvaABlocchi : public StampaIva {
protected:
    static constexpr int Dichiarazioni = 110;

    // With firmatari, each company is signed by a person the registry has a
    // card of: one card in two of its own, the others one card they share.
    void Societa(bool firmatari = false, int quante = Dichiarazioni) {
        if (firmatari) Anagrafica(CF_VERDI, QStringLiteral("VERDI"), QStringLiteral("LUIGI"));
        for (int i = 0; i < quante; ++i) {
            const QString cf = PartitaIvaProva(i);
            Anagrafica(cf, QStringLiteral("DITTA %1 S.R.L.").arg(i), QString(), {{"part_iva", cf}});
            TValori fronte{{"cognome", QStringLiteral("DITTA %1 S.R.L.").arg(i)},
                           {"key4", CF_INTERMEDIARIO},
                           {"key5", "20/03/2025"},
                           {"key6", "2"},
                           {"key20", "X"}};
            if (firmatari) {
                const QString firmatario = i % 2 ? CodiceFiscaleBench(i) : CF_VERDI;
                if (i % 2)
                    Anagrafica(firmatario, QStringLiteral("FIRMATARIO %1").arg(i), QStringLiteral("ANNA"));
                fronte[QStringLiteral("cfrapprleg")] = firmatario;
                fronte[QStringLiteral("codcarica")] = 1;
                fronte[QStringLiteral("datacarica")] = QStringLiteral("01/02/2020");
            }
            Frontespizio(cf, fronte);
            Modulo(cf, 1,
                   {{"quadricomp", "VA VE VL"}, {"va002001", CodiceAttivita(i)}, {"vl001001", 1000.0 + i}});
        }
    }
    // The activity code each return's document prints, by key.
    static QMap<QString, QString> CodiciStampati(const QStringList& documenti) {
        QMap<QString, QString> codici;
        for (const QString& d : documenti)
            codici.insert(d.section(u'|', 0, 0), NelBox(d.section(u'|', 1), 1, "IVA-2025-va", 0, "VA002001"));
        return codici;
    }
};
