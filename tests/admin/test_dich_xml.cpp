// Export and import of returns through XML table files, on both engines and
// across them.

#include "FixtureDatiDich.h"

#include "support/AndateProprie.h"

#include "admin/LibExportDich.h"
#include "admin/LibImportDich.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "database/LibDBXML.h"
#include "database/LibLockForm.h"
#include "database/LibLockUtils.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "support/HelperLock.h"
#include "support/IstruzioniProva.h"
#include "support/ServerPostgresTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <iostream>

namespace {

QStringList FileCartella(const QString& cartella) {
    QStringList l = QDir(cartella).entryList(QDir::Files);
    l.sort();
    return l;
}

void ScriviFile(const QString& file, const QByteArray& contenuto) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenuto);
}

int ContaRighe(const QString& tabella) {
    return SelezionaRighe(QStringLiteral("select count(*) from ") + tabella).value(0).value(0).toInt();
}

} // namespace

class EsportaDich : public DatiDich {};
INSTANTIATE_TEST_SUITE_P(Motori, EsportaDich, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST(TabelleEsportate, SceltaPerNomeEColonne) {
    struct TCaso {
        const char* Tabella;
        bool Esportata;
    };
    const std::vector<TCaso> casi = {
        {"q_righe_2025", true},    {"q_righe", true},          {"q_righe_2024", false},
        {"q_2024_2025", true},     {"q_2002", false},          {"q_2001", true},
        {"tbl_file_res", false},   {"TBL_FILE_INF", false},    {"registro_au", false},
        {"REGISTRO_ALTRO", false}, {"registro_au_2025", true},
    };
    for (const TCaso& c : casi)
        EXPECT_EQ(IsTabellaDaEsportare(QString::fromLatin1(c.Tabella), QStringLiteral("registro_au"),
                                       QStringLiteral("registro_altro")),
                  c.Esportata)
            << c.Tabella;
    EXPECT_TRUE(EsisteCampoKey1({{QStringLiteral("KEY1"), tcText, 20}}));
    EXPECT_FALSE(EsisteCampoKey1({{QStringLiteral("key1"), tcFloat, 0}}));
    EXPECT_FALSE(EsisteCampoKey1({{QStringLiteral("codice"), tcText, 16}}));
}

TEST_P(EsportaDich, UnFilePerTabellaConIRappresentantiNelRegistro) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    const QString cartella = CartellaExport(QStringLiteral("export"));
    // An earlier export of this program goes; another program's stays.
    ScriviFile(cartella + QStringLiteral("2025IVA@tabella_vecchia.xml"), "x");
    ScriviFile(cartella + QStringLiteral("2025ISA@altra.xml"), "x");
    // The list: returns whose code the registry lacks are set apart.
    EseguiIstruzione(QStringLiteral("delete from ") + Registro() + QStringLiteral(" where key1 = ?"), {CF_C});
    std::vector<TDichiaranteElenco> elenco;
    QStringList rifiutati;
    ASSERT_TRUE(LeggiDichiarantiDaEsportare(elenco, rifiutati));
    ASSERT_EQ(elenco.size(), 2u);
    EXPECT_EQ(elenco[0].Key1, CF_A); // surname order
    EXPECT_EQ(elenco[0].Nome, QStringLiteral("Mario"));
    EXPECT_EQ(rifiutati, QStringList{CF_C + QStringLiteral("   (Neri Luca)")});
    ASSERT_EQ(EsportaDichiaranti({CF_A}, cartella), eoCompletata);
    const QString p = QStringLiteral("2025IVA@");
    QStringList attesi{QStringLiteral("2025ISA@altra.xml"), p + Registro() + QStringLiteral(".xml"),
                       p + RegistroAltro() + QStringLiteral(".xml"),
                       p + Frontespizio() + QStringLiteral(".xml"), p + Righe() + QStringLiteral(".xml")};
    attesi.sort();
    EXPECT_EQ(FileCartella(cartella), attesi);
    // The registry file holds the taxpayer and the representative its return names.
    ASSERT_TRUE(
        XMLToTabella(cartella + p + Registro() + QStringLiteral(".xml"), QStringLiteral("#verifica")));
    QStringList codici;
    for (const QVariantList& r : SelezionaRighe(QStringLiteral("select key1 from #verifica order by key1")))
        codici << r.value(0).toString();
    EXPECT_EQ(codici, (QStringList{CF_RAPPR, CF_A}));
    ASSERT_TRUE(
        XMLToTabella(cartella + p + Righe() + QStringLiteral(".xml"), QStringLiteral("#verifica_righe")));
    EXPECT_EQ(ContaRighe(QStringLiteral("#verifica_righe")), 2);
    // No temporary table of the export stays behind.
    EXPECT_FALSE(UniDB->EsisteTabella(QStringLiteral("#exp_codici"), false));
}

// An export stopped half-way leaves the folder's earlier export whole, with
// nothing of the new one beside it.
TEST_P(EsportaDich, UnEsportazioneInterrottaLasciaQuellaPrecedente) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    const QString cartella = CartellaExport(QStringLiteral("export"));
    ASSERT_EQ(EsportaDichiaranti({CF_A}, cartella), eoCompletata);
    const QStringList prima = FileCartella(cartella);
    const QString p = QStringLiteral("2025IVA@");
    const QByteArray righePrima = [&] {
        QFile f(cartella + p + Righe() + QStringLiteral(".xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(righePrima.isEmpty());
    int passi = 0;
    EXPECT_EQ(
        EsportaDichiaranti({CF_A, CF_B}, cartella, [&](const QString&, int, int) { return ++passi < 3; }),
        eoInterrotta);
    EXPECT_EQ(FileCartella(cartella), prima);
    QFile f(cartella + p + Righe() + QStringLiteral(".xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), righePrima);
    EXPECT_EQ(QDir(cartella).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_P(EsportaDich, ImportaCompletaUnDichiaranteEFallisceSoloLAltro) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    // B's detail row has no description, A's rows all have one.
    EseguiIstruzione(QStringLiteral("update ") + Righe() + QStringLiteral(" set descr = ? where key1 = ?"),
                     {QStringLiteral("A"), CF_A});
    EseguiIstruzione(QStringLiteral("update ") + Righe() + QStringLiteral(" set descr = null where key1 = ?"),
                     {CF_B});
    const QString cartella = CartellaExport(QStringLiteral("export"));
    ASSERT_EQ(EsportaDichiaranti({CF_A, CF_B}, cartella), eoCompletata);
    const QStringList esportatoA = Impronta({CF_A});
    EseguiProva(QStringLiteral("drop table ") + Righe());
    EseguiProva(QStringLiteral("create table ") + Righe() +
                QStringLiteral(" (key1 varchar(20), key2 integer, descr varchar(40) not null, valore "
                               "decimal(20,6), memo text)"));
    TUniDB::SchemaCambiato();
    EseguiIstruzione(QStringLiteral("insert into ") + Righe() +
                         QStringLiteral(" (key1, key2, descr) values (?, 9, ?)"),
                     {CF_B, QStringLiteral("vecchia di B")});
    EseguiIstruzione(QStringLiteral("update ") + Frontespizio() + QStringLiteral(" set cognome = ?"),
                     {QStringLiteral("MODIFICATO")});
    const QStringList primaB = Impronta({CF_B});

    TImportazioneDich imp(cartella);
    ASSERT_TRUE(imp.CaricaTabelleXml());
    EXPECT_TRUE(imp.ImportaDichiarante(CF_A, CF_A, true));
    const size_t prima = Ui().Richieste.size();
    EXPECT_FALSE(imp.ImportaDichiarante(CF_B, CF_B, true));
    EXPECT_GT(Ui().Richieste.size(), prima); // reported
    // A is whole as exported; B kept everything it had, front page included.
    EXPECT_EQ(Impronta({CF_A}), esportatoA);
    EXPECT_EQ(Impronta({CF_B}), primaB);
}

// Three taxpayers in a row, the middle one's insert refused by its table:
// the user is told which, nothing of it changes, and the ones before and
// after it are stored whole.
TEST_P(EsportaDich, DichiaranteRifiutatoInMezzoGliAltriImportati) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    // B's detail row has no description, A's and C's rows all have one.
    EseguiIstruzione(QStringLiteral("update ") + Righe() + QStringLiteral(" set descr = ? where key1 <> ?"),
                     {QStringLiteral("D"), CF_B});
    EseguiIstruzione(QStringLiteral("update ") + Righe() + QStringLiteral(" set descr = null where key1 = ?"),
                     {CF_B});
    const QString cartella = CartellaExport(QStringLiteral("export"));
    ASSERT_EQ(EsportaDichiaranti({CF_A, CF_B, CF_C}, cartella), eoCompletata);
    const QStringList esportati = Impronta({CF_A, CF_C});
    EseguiProva(QStringLiteral("drop table ") + Righe());
    EseguiProva(QStringLiteral("create table ") + Righe() +
                QStringLiteral(" (key1 varchar(20), key2 integer, descr varchar(40) not null, valore "
                               "decimal(20,6), memo text)"));
    TUniDB::SchemaCambiato();
    EseguiIstruzione(QStringLiteral("insert into ") + Righe() +
                         QStringLiteral(" (key1, key2, descr) values (?, 9, ?)"),
                     {CF_B, QStringLiteral("vecchia di B")});
    EseguiIstruzione(QStringLiteral("update ") + Frontespizio() + QStringLiteral(" set cognome = ?"),
                     {QStringLiteral("MODIFICATO")});
    const QStringList primaB = Impronta({CF_B});

    TImportazioneDich imp(cartella);
    ASSERT_TRUE(imp.CaricaTabelleXml());
    struct TPasso {
        QString Codice;
        bool Importato;
    };
    for (const TPasso& p : {TPasso{CF_A, true}, TPasso{CF_B, false}, TPasso{CF_C, true}}) {
        SCOPED_TRACE(p.Codice.toStdString());
        const size_t prima = Ui().Richieste.size();
        EXPECT_EQ(imp.ImportaDichiarante(p.Codice, p.Codice, true), p.Importato);
        if (p.Importato) {
            EXPECT_EQ(Ui().Richieste.size(), prima);
            continue;
        }
        ASSERT_GT(Ui().Richieste.size(), prima);
        QString detto;
        for (size_t r = prima; r < Ui().Richieste.size(); ++r)
            detto += Ui().Richieste[r].Richiesta.Testo + u'\n' +
                     Ui().Richieste[r].Richiesta.Righe.join(u'\n') + u'\n' +
                     Ui().Richieste[r].Richiesta.TestoEspanso + u'\n';
        EXPECT_TRUE(detto.contains(CF_B)) << detto.toStdString();
    }
    EXPECT_EQ(Impronta({CF_A, CF_C}), esportati);
    EXPECT_EQ(Impronta({CF_B}), primaB);
}

TEST_P(EsportaDich, AltriPrefissiIgnoratiXMLMalformatoNonCambiaNulla) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    const QString cartella = CartellaExport(QStringLiteral("export"));
    ASSERT_EQ(EsportaDichiaranti({CF_A}, cartella), eoCompletata);
    ScriviFile(cartella + QStringLiteral("2024IVA@") + Righe() + QStringLiteral(".xml"), "<non xml");
    ScriviFile(cartella + QStringLiteral("2025ISA@") + Righe() + QStringLiteral(".xml"), "<non xml");
    ScriviFile(cartella + QStringLiteral("senza_chiocciola.xml"), "<non xml");
    const QStringList tabelle = UniDB->GetListaTabelle();
    {
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        QStringList caricate = imp.Tabelle();
        caricate.sort();
        QStringList attese{Registro(), RegistroAltro(), Frontespizio(), Righe()};
        attese.sort();
        EXPECT_EQ(caricate, attese);
        // The files are read into memory: no table is made, temporary or not.
        EXPECT_EQ(UniDB->GetListaTabelle(), tabelle);
        EXPECT_FALSE(UniDB->EsisteTabella(QStringLiteral("#imp_") + Righe(), false));
    }
    EXPECT_FALSE(UniDB->EsisteTabella(QStringLiteral("#imp_") + Righe(), false));

    // A truncated file of this program: reported, nothing loaded, nothing changed.
    QFile f(cartella + QStringLiteral("2025IVA@") + Righe() + QStringLiteral(".xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray intero = f.readAll();
    f.close();
    ScriviFile(f.fileName(), intero.left(intero.size() / 2));
    EseguiIstruzione(QStringLiteral("update ") + Frontespizio() + QStringLiteral(" set cognome = ?"),
                     {QStringLiteral("MODIFICATO")});
    const QStringList prima = Impronta({CF_A, CF_B, CF_C, CF_RAPPR});
    TImportazioneDich imp(cartella);
    const size_t richieste = Ui().Richieste.size();
    EXPECT_FALSE(imp.CaricaTabelleXml());
    EXPECT_GT(Ui().Richieste.size(), richieste);
    EXPECT_TRUE(imp.Tabelle().isEmpty());
    for (const QString& t : {Registro(), RegistroAltro(), Frontespizio(), Righe()})
        EXPECT_FALSE(UniDB->EsisteTabella(QStringLiteral("#imp_") + t, false)) << t.toStdString();
    EXPECT_EQ(Impronta({CF_A, CF_B, CF_C, CF_RAPPR}), prima);

    // A file name that is no table name is refused the same way.
    ScriviFile(f.fileName(), intero);
    ScriviFile(cartella + QStringLiteral("2025IVA@x;drop.xml"), intero);
    EXPECT_FALSE(imp.CaricaTabelleXml());
    EXPECT_EQ(Impronta({CF_A, CF_B, CF_C, CF_RAPPR}), prima);
}

TEST_P(EsportaDich, NuovoCodiceFiscaleERigaDelRegistroCondivisa) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    const QString cartella = CartellaExport(QStringLiteral("export"));
    ASSERT_EQ(EsportaDichiaranti({CF_A}, cartella), eoCompletata);
    // A new code in a database without A's representative in the registry.
    EseguiIstruzione(QStringLiteral("delete from ") + Registro() + QStringLiteral(" where key1 = ?"),
                     {CF_RAPPR});
    const QString nuovo = QStringLiteral("GLLPLA85E05F839N");
    {
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        ASSERT_TRUE(imp.ImportaDichiarante(CF_A, nuovo, true));
        ASSERT_TRUE(imp.ImportaAnagraficheNuove());
    }
    // Every row of the new code, the registry's included, is A's exported row.
    QStringList atteso = Impronta({CF_A});
    for (QString& r : atteso)
        r.replace(CF_A, nuovo);
    atteso.sort();
    EXPECT_EQ(Impronta({nuovo}), atteso);
    // A, B, C, the new code and the representative: no second row of A.
    EXPECT_EQ(ContaRighe(Registro()), 5);
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from ") + Registro() +
                                 QStringLiteral(" where key1 = ?"),
                             {CF_RAPPR})
                  .value(0)
                  .value(0)
                  .toInt(),
              1); // the representative came with the folder

    // A folder without registry files: the registry row of the code stays,
    // even with the deleting of the quadri ticked.
    QFile::remove(cartella + QStringLiteral("2025IVA@") + Registro() + QStringLiteral(".xml"));
    EseguiIstruzione(QStringLiteral("update ") + Registro() +
                         QStringLiteral(" set cogn_rag_s = ? where key1 = ?"),
                     {QStringLiteral("PROPRIA"), CF_A});
    {
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        ASSERT_TRUE(imp.ImportaDichiarante(CF_A, CF_A, true));
        ASSERT_TRUE(imp.ImportaAnagraficheNuove());
    }
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select cogn_rag_s from ") + Registro() +
                                 QStringLiteral(" where key1 = ?"),
                             {CF_A}),
              (QList<QVariantList>{{QStringLiteral("PROPRIA")}}));
}

// The codes of the folder are matched as the database matches codes, case
// ignored: a code ticked in lower case brings its rows, the registry's
// included, and the registry pass after it adds no second row for it.
TEST_P(EsportaDich, CodiceDellaCartellaSenzaBadareAlleMaiuscole) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    const QString cartella = CartellaExport(QStringLiteral("export"));
    ASSERT_EQ(EsportaDichiaranti({CF_A}, cartella), eoCompletata);
    const QStringList esportato = Impronta({CF_A});
    for (const QString& t : {Registro(), RegistroAltro(), Frontespizio(), Righe()})
        EseguiIstruzione(QStringLiteral("delete from ") + t + QStringLiteral(" where key1 = ?"), {CF_A});
    const int registro = ContaRighe(Registro());
    {
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        ASSERT_TRUE(imp.ImportaDichiarante(CF_A.toLower(), CF_A, true));
        ASSERT_TRUE(imp.ImportaAnagraficheNuove());
    }
    EXPECT_EQ(Impronta({CF_A}), esportato);
    EXPECT_EQ(ContaRighe(Registro()), registro + 1);
}

// SQLite to PostgreSQL and back to SQLite: the same rows at the end.
class RitornoDich : public DatiDich {};
INSTANTIATE_TEST_SUITE_P(Motori, RitornoDich, ::testing::Values("SQLITE"), NomeMotoreProva);

TEST_P(RitornoDich, SQLitePostgreSQLSQLiteRigheIdentiche) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    const QStringList codici{CF_A, CF_B, CF_RAPPR};
    const QStringList origine = Impronta(codici);
    ASSERT_EQ(origine.size(), 10);
    const QString andata = CartellaExport(QStringLiteral("andata"));
    const QString ritorno = CartellaExport(QStringLiteral("ritorno"));
    ASSERT_EQ(EsportaDichiaranti({CF_A, CF_B}, andata), eoCompletata);

    auto importa = [&](const QString& cartella) {
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        ASSERT_TRUE(imp.ImportaDichiarante(CF_A, CF_A, true));
        ASSERT_TRUE(imp.ImportaDichiarante(CF_B, CF_B, true));
        ASSERT_TRUE(imp.ImportaAnagraficheNuove());
    };
    TDBParams params;
    ChiudiConnessioneSQLServer(UniDB);
    ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(true, m_cartella, QStringLiteral("dati_ritorno"), params));
    ASSERT_NO_FATAL_FAILURE(importa(andata));
    EXPECT_EQ(Impronta(codici), origine);
    ASSERT_EQ(EsportaDichiaranti({CF_A, CF_B}, ritorno), eoCompletata);

    ChiudiConnessioneSQLServer(UniDB);
    ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(false, m_cartella, QStringLiteral("dati_arrivo"), params));
    ASSERT_NO_FATAL_FAILURE(importa(ritorno));
    EXPECT_EQ(Impronta(codici), origine);
    // C stayed at home.
    EXPECT_TRUE(Impronta({CF_C}).isEmpty());
}

// The columns of a list of taxpayers that do not show their header or a
// cell whole at the window's size, as "header: width < needed".
static QStringList ColonneTagliate(QTreeWidget* lista) {
    QApplication::processEvents();
    QStringList tagliate;
    for (int c = 0; c < lista->columnCount(); ++c) {
        int serve = lista->header()->sectionSizeHint(c);
        for (int i = 0; i < lista->topLevelItemCount(); ++i)
            serve =
                std::max(serve, lista->fontMetrics().horizontalAdvance(lista->topLevelItem(i)->text(c)) + 6);
        if (lista->columnWidth(c) < serve)
            tagliate << lista->headerItem()->text(c) +
                            QStringLiteral(": %1 < %2").arg(lista->columnWidth(c)).arg(serve);
    }
    return tagliate;
}

// The two windows, driven as a user drives them.
TEST_P(EsportaDich, FinestreEsportazioneEImportazione) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    ASSERT_TRUE(CreaTabella(GetNomeTabellaRes(495, 0), {{QStringLiteral("key1"), tcText, 60},
                                                        {QStringLiteral("descriz"), tcText, 200}}));
    const QString cartella = CartellaExport(QStringLiteral("finestre"));
    PrgConf.Dirs.ImpExpDich = cartella;
    const QStringList esportati = Impronta({CF_A, CF_B, CF_C, CF_RAPPR});
    {
        TEsportaDichForm form;
        form.show();
        QTreeWidget* lista = Controllo<QTreeWidget>(&form, QStringLiteral("ListaDichiaranti"));
        ASSERT_TRUE(AttendiCondizione([&] { return lista->topLevelItemCount() == 3; }));
        // Codes and names whole at the window's default size.
        EXPECT_EQ(ColonneTagliate(lista), QStringList());
        EXPECT_TRUE(form.grab().save(QApplication::applicationDirPath() +
                                     QStringLiteral("/esportazione_dichiaranti.png")));
        auto* esporta = Controllo<QPushButton>(&form, QStringLiteral("ButtonEsporta"));
        EXPECT_FALSE(esporta->isEnabled());
        QTest::mouseClick(Controllo<QPushButton>(&form, QStringLiteral("ButtonSelezionaTutti")),
                          Qt::LeftButton);
        EXPECT_TRUE(esporta->isEnabled());
        EXPECT_EQ(Controllo<QLabel>(&form, QStringLiteral("LabelSelezionati"))->text(),
                  QStringLiteral("Selezionati: 3"));
        QTest::mouseClick(esporta, Qt::LeftButton);
        EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                  QStringLiteral("Operazione completata"));
    }
    EXPECT_EQ(FileCartella(cartella).size(), 4);
    const auto trace = SelezionaRighe(QStringLiteral("select descriz from ") + GetNomeTabellaRes(495, 0));
    ASSERT_EQ(trace.size(), 1);
    EXPECT_EQ(trace.first().value(0).toString(), QStringLiteral("IVA_mario_PC-UNO"));

    EseguiIstruzione(QStringLiteral("update ") + Frontespizio() + QStringLiteral(" set cognome = ?"),
                     {QStringLiteral("MODIFICATO")});
    EseguiIstruzione(QStringLiteral("delete from ") + Registro() + QStringLiteral(" where key1 = ?"), {CF_B});
    ASSERT_TRUE(InitLocks(m_params.Database));
    {
        TImportDichForm form;
        form.show();
        QTreeWidget* lista = Controllo<QTreeWidget>(&form, QStringLiteral("ListaDichiaranti"));
        ASSERT_TRUE(AttendiCondizione([&] { return lista->topLevelItemCount() == 3; }));
        // Every button and box of the window shows its caption whole.
        QApplication::processEvents();
        for (const QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || b->text().isEmpty()) continue;
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
        EXPECT_EQ(ColonneTagliate(lista), QStringList());
        // "Già presente" beside its own header, not at the far end of the row.
        EXPECT_LT(lista->columnViewportPosition(4) + lista->columnWidth(4), lista->viewport()->width());
        EXPECT_TRUE(form.grab().save(QApplication::applicationDirPath() +
                                     QStringLiteral("/importazione_dichiaranti.png")));
        QStringList presenti;
        for (int i = 0; i < 3; ++i)
            presenti << lista->topLevelItem(i)->text(1) + u'=' + lista->topLevelItem(i)->text(4);
        presenti.sort();
        EXPECT_EQ(presenti, (QStringList{CF_C + QStringLiteral("=Si"), CF_A + QStringLiteral("=Si"),
                                         CF_B + QStringLiteral("=No")}));
        EXPECT_TRUE(Controllo<QCheckBox>(&form, QStringLiteral("CheckEliminaQuadri"))->isChecked());
        QTest::mouseClick(Controllo<QPushButton>(&form, QStringLiteral("ButtonSelezionaTutti")),
                          Qt::LeftButton);
        Ui().PremiBottone(1); // "Sostituisci &tutti" at the first code already in the registry
        QTest::mouseClick(Controllo<QPushButton>(&form, QStringLiteral("ButtonImporta")), Qt::LeftButton);
        bool domanda = false;
        for (const auto& r : Ui().Richieste)
            domanda = domanda || r.Richiesta.Testo.contains(
                                     QStringLiteral(" è già presente all'interno dell'anagrafica unica"));
        EXPECT_TRUE(domanda);
        EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                  QStringLiteral("Operazione completata"));
    }
    FreeLocks();
    EXPECT_EQ(Impronta({CF_A, CF_B, CF_C, CF_RAPPR}), esportati);
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from ") + GetNomeTabellaRes(495, 0))
                  .value(0)
                  .value(0)
                  .toInt(),
              2);
}

// A taxpayer open on another workstation is not imported while it is held:
// the import waits for its key, and giving up leaves it untouched.
// The user gives up each lock wait once it has failed tentativi times;
// attese counts the waits given up.
static void AbbandonaLeAttese(QTimer& pilota, int& attese, TScriptedUiPort& ui, int tentativi = 1) {
    QObject::connect(&pilota, &QTimer::timeout, [&attese, &ui, tentativi] {
        for (QWidget* w : FinestreVisibili(QStringLiteral("LockForm"))) {
            auto* f = qobject_cast<TLockForm*>(w);
            if (!f || f->Count < tentativi || f->property("abbandonata").toBool()) continue;
            f->setProperty("abbandonata", true);
            ++attese;
            ui.PremiBottone(0); // "Sì" to "Interrompere l'operazione?"
            QTest::mouseClick(Controllo<QPushButton>(f, QStringLiteral("ButtonAbort")), Qt::LeftButton);
        }
    });
}

TEST_P(EsportaDich, DichiaranteApertoAltroveNonVieneToccato) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    const QString cartella = CartellaExport(QStringLiteral("export"));
    ASSERT_EQ(EsportaDichiaranti({CF_A}, cartella), eoCompletata);
    EseguiIstruzione(QStringLiteral("update ") + Frontespizio() + QStringLiteral(" set cognome = ?"),
                     {QStringLiteral("MODIFICATO")});
    const QStringList prima = Impronta({CF_A});
    ASSERT_TRUE(InitLocks(m_params.Database));
    THelperLock altra{QStringLiteral(IVA_LOCK_HELPER)};
    ASSERT_TRUE(
        altra.Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    ASSERT_EQ(altra.Start(QStringLiteral("sharekey"), CF_A), LOCK_PRESO);
    // The user gives up the wait as soon as it has failed once.
    int attese = 0;
    QTimer pilota;
    AbbandonaLeAttese(pilota, attese, Ui());
    pilota.start(20);
    {
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        EXPECT_FALSE(imp.ImportaDichiarante(CF_A, CF_A, true));
        EXPECT_EQ(attese, 1);
        EXPECT_EQ(Impronta({CF_A}), prima);
        // Released over there: the import goes through.
        ASSERT_TRUE(altra.End(QStringLiteral("sharekey"), CF_A));
        EXPECT_TRUE(imp.ImportaDichiarante(CF_A, CF_A, true));
    }
    pilota.stop();
    EXPECT_NE(Impronta({CF_A}), prima);
    FreeLocks();
}

// The keys of the taxpayers ahead are taken together: a key another
// workstation holds is left out of the block and waits its turn as before
// (the user gives up: that taxpayer is untouched), the others are imported,
// and no key of ours is left in the lock table however the import ends.
TEST_P(EsportaDich, ChiaviInsiemeQuellaTenutaAltroveComePrima) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    const QString cartella = CartellaExport(QStringLiteral("export"));
    ASSERT_EQ(EsportaDichiaranti({CF_A, CF_B, CF_C}, cartella), eoCompletata);
    const QStringList esportato = Impronta({CF_A, CF_C});
    EseguiIstruzione(QStringLiteral("update ") + Frontespizio() + QStringLiteral(" set cognome = ?"),
                     {QStringLiteral("MODIFICATO")});
    const QStringList primaB = Impronta({CF_B});
    ASSERT_TRUE(InitLocks(m_params.Database));
    THelperLock altra{QStringLiteral(IVA_LOCK_HELPER)};
    ASSERT_TRUE(
        altra.Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    ASSERT_EQ(altra.Start(QStringLiteral("key"), CF_B), LOCK_PRESO);
    // The user gives up the wait after two tries, two seconds at least: were
    // the wait counted as import time, the taxpayer before it would seem to
    // take most of a block's few seconds and the next block would hold one key.
    int attese = 0;
    QTimer pilota;
    AbbandonaLeAttese(pilota, attese, Ui(), 2);
    pilota.start(20);
    // Our entries of the lock table that name one of the codes.
    const auto nostre = [&] {
        QStringList r;
        for (const TSezioneLock& v : LeggiVociLock())
            for (const QString& c : {CF_A, CF_B, CF_C})
                if (v.Computer != QStringLiteral("PC-DUE") && v.Sezione.contains(c, Qt::CaseInsensitive))
                    r << v.Sezione;
        return r;
    };
    {
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        imp.TieniChiavi({CF_A, CF_B, CF_C});
        EXPECT_TRUE(imp.TieneChiave(CF_A));
        EXPECT_FALSE(imp.TieneChiave(CF_B));
        EXPECT_TRUE(imp.TieneChiave(CF_C));
        EXPECT_EQ(nostre().size(), 2) << nostre().join(u' ').toStdString();
        EXPECT_TRUE(imp.ImportaDichiarante(CF_A, CF_A, true));
        EXPECT_FALSE(imp.ImportaDichiarante(CF_B, CF_B, true));
        EXPECT_EQ(attese, 1);
        // The failure let the block go before its report.
        EXPECT_FALSE(imp.TieneChiave(CF_C));
        EXPECT_TRUE(nostre().isEmpty()) << nostre().join(u' ').toStdString();
        EXPECT_TRUE(imp.ImportaDichiarante(CF_C, CF_C, true));
        // Keys taken together and never released by the caller go with the import.
        EXPECT_GE(imp.DimensioneBlocco(), 2);
        imp.TieniChiavi({CF_A, CF_C});
        EXPECT_EQ(nostre().size(), 2);
    }
    EXPECT_TRUE(nostre().isEmpty()) << nostre().join(u' ').toStdString();
    EXPECT_EQ(Impronta({CF_B}), primaB);
    EXPECT_EQ(Impronta({CF_A, CF_C}), esportato);

    // Through the window: it stops at the taxpayer held elsewhere, as it
    // always has, and leaves no key of ours behind.
    EseguiIstruzione(QStringLiteral("update ") + Frontespizio() + QStringLiteral(" set cognome = ?"),
                     {QStringLiteral("MODIFICATO")});
    PrgConf.Dirs.ImpExpDich = cartella;
    attese = 0;
    {
        TImportDichForm form;
        form.show();
        QTreeWidget* lista = Controllo<QTreeWidget>(&form, QStringLiteral("ListaDichiaranti"));
        ASSERT_TRUE(AttendiCondizione([&] { return lista->topLevelItemCount() == 3; }));
        QTest::mouseClick(Controllo<QPushButton>(&form, QStringLiteral("ButtonSelezionaTutti")),
                          Qt::LeftButton);
        Ui().PremiBottone(1); // "Sostituisci &tutti" at the first code already in the registry
        QTest::mouseClick(Controllo<QPushButton>(&form, QStringLiteral("ButtonImporta")), Qt::LeftButton);
        EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                  QStringLiteral("Operazione interrotta"));
    }
    pilota.stop();
    EXPECT_EQ(attese, 1);
    EXPECT_TRUE(nostre().isEmpty()) << nostre().join(u' ').toStdString();
    EXPECT_EQ(Impronta({CF_B}), primaB);
    ASSERT_TRUE(altra.End(QStringLiteral("key"), CF_B));
    FreeLocks();
}

// Importing over a taxpayer the archive holds asks first, naming what will be
// replaced: the return in the archive (verified, in a filing file, its last
// change) and the folder's (its last change). "No" leaves it as it was and
// the run is not told complete; afterwards the user reads what was imported,
// replaced and left.
TEST_P(EsportaDich, SostituireUnDichiaranteDiceCosaSostituisce) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    for (const char* colonna : {"ultmoddate varchar(12)", "key20 varchar(1)", "key21 varchar(20)",
                                "key97 varchar(1)", "key99 varchar(80)"})
        EseguiProva(QStringLiteral("alter table ") + Frontespizio() + QStringLiteral(" add ") +
                    QLatin1String(colonna));
    TUniDB::SchemaCambiato();
    const QString aggiorna =
        QStringLiteral("update ") + Frontespizio() +
        QStringLiteral(" set ultmoddate = ?, key20 = ?, key21 = ?, key97 = ?, importo = ? "
                       "where key1 = ?");
    EseguiIstruzione(aggiorna, {QStringLiteral("202502011015"), QString(), QString(), QString(), 3000, CF_A});
    const QString cartella = CartellaExport(QStringLiteral("sostituzione"));
    ASSERT_EQ(EsportaDichiaranti({CF_A, CF_B}, cartella), eoCompletata);
    // Meanwhile A's return was changed, verified and written into a filing file.
    EseguiIstruzione(aggiorna, {QStringLiteral("202503201830"), QStringLiteral("X"),
                                QStringLiteral("202503201845"), QStringLiteral("X"), 5200, CF_A});
    const QStringList primaA = Impronta({CF_A});
    const QStringList primaB = Impronta({CF_B});
    PrgConf.Dirs.ImpExpDich = cartella;
    ASSERT_TRUE(InitLocks(m_params.Database));
    // The answer to the question about each code, in the order of the list.
    const auto importa = [&](const QStringList& sostituiti) {
        TImportDichForm form;
        form.show();
        QTreeWidget* lista = Controllo<QTreeWidget>(&form, QStringLiteral("ListaDichiaranti"));
        ASSERT_TRUE(AttendiCondizione([&] { return lista->topLevelItemCount() == 2; }));
        QTest::mouseClick(Controllo<QPushButton>(&form, QStringLiteral("ButtonSelezionaTutti")),
                          Qt::LeftButton);
        for (int i = 0; i < lista->topLevelItemCount(); ++i)
            Ui().PremiBottone(
                sostituiti.contains(lista->topLevelItem(i)->text(1)) ? 0 : 2); // "&Sostituisci", "&No"
        Ui().Richieste.clear();
        QTest::mouseClick(Controllo<QPushButton>(&form, QStringLiteral("ButtonImporta")), Qt::LeftButton);
    };
    const auto domanda = [&](const QString& codice) {
        for (const auto& r : Ui().Richieste)
            if (r.Richiesta.Testo.contains(QStringLiteral("Il codice ") + codice)) return r.Richiesta;
        return TRichiestaUi();
    };

    // "No" to both.
    ASSERT_NO_FATAL_FAILURE(importa({}));
    const TRichiestaUi chiesta = domanda(CF_A);
    EXPECT_EQ(chiesta.Bottoni.size(), size_t(4));
    for (const QString& parte :
         {QStringLiteral("Dichiarazione in archivio: ultima modifica il 20/03/2025 18:30, verificata il "
                         "20/03/2025 18:45, inclusa in un file telematico."),
          QStringLiteral(
              "Dichiarazione della cartella: ultima modifica il 01/02/2025 10:15, non verificata."),
          QStringLiteral("Sostituire la dichiarazione in archivio con quella della cartella?")})
        EXPECT_TRUE(chiesta.Testo.contains(parte)) << chiesta.Testo.toStdString();
    EXPECT_EQ(Impronta({CF_A}), primaA);
    EXPECT_EQ(Impronta({CF_B}), primaB);
    QString detto;
    for (const auto& r : Ui().Richieste)
        detto += r.Richiesta.Testo + u'\n';
    EXPECT_FALSE(detto.contains(QStringLiteral("completata"))) << detto.toStdString();
    EXPECT_TRUE(detto.contains(QStringLiteral("Dichiaranti non importati, lasciati come erano: 2")))
        << detto.toStdString();
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Nessun dichiarante importato"));

    // "Sostituisci" for A, "No" for B: the report names both.
    ASSERT_NO_FATAL_FAILURE(importa({CF_A}));
    EXPECT_NE(Impronta({CF_A}), primaA);
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select importo from ") + Frontespizio() +
                                 QStringLiteral(" where key1 = ?"),
                             {CF_A})
                  .value(0)
                  .value(0)
                  .toDouble(),
              3000);
    EXPECT_EQ(Impronta({CF_B}), primaB);
    detto.clear();
    for (const auto& r : Ui().Richieste)
        detto += r.Richiesta.Testo + u'\n';
    EXPECT_TRUE(detto.contains(
        QStringLiteral("Dichiaranti importati sostituendo quelli in archivio: 1\r\n  ") + CF_A))
        << detto.toStdString();
    EXPECT_TRUE(detto.contains(QStringLiteral("lasciati come erano: 1\r\n  ") + CF_B)) << detto.toStdString();
    EXPECT_FALSE(detto.contains(QStringLiteral("completata"))) << detto.toStdString();
    FreeLocks();
}

// Codes read from the folder are checked as the masks check them: a taxpayer
// whose rows carry a code that fails (its own, or a subject's such as the
// intermediary's, or a partita IVA) imports nothing and is named with its
// reason, the field and the value shown printable; the others are imported.
TEST_P(EsportaDich, CodiciNonValidiDellaCartellaRifiutatiGliAltriImportati) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    // The registry's partita IVA and the front page's intermediary, as the
    // program's own tables hold them.
    EseguiProva(QStringLiteral("alter table ") + Registro() + QStringLiteral(" add part_iva varchar(20)"));
    EseguiProva(QStringLiteral("alter table ") + Frontespizio() + QStringLiteral(" add key4 varchar(20)"));
    TUniDB::SchemaCambiato();
    struct TCaso {
        QString Codice;
        QString PartitaIva;
        QString Intermediario;
        QString Atteso; // in the line that names the taxpayer
    };
    const QString valido1 = QStringLiteral("FRRLRA90A41F205C");
    const QString valido2 = QStringLiteral("BLULCA82M15L736M");
    const QString valido3 = QStringLiteral("GLLPLA85E05F839N");
    const std::vector<TCaso> casi = {
        {QStringLiteral("../../X"),
         {},
         {},
         QStringLiteral("campo key1, valore \"../../X\": codice fiscale non valido")},
        {QStringLiteral("RSSMRA80A01/501U"), {}, {}, QStringLiteral("caratteri non ammessi")},
        {QStringLiteral(""), {}, {}, QStringLiteral("campo key1, valore \"\": codice fiscale mancante")},
        {QStringLiteral("GLLPLA85E05F839Z"), {}, {}, QStringLiteral("Codice fiscale errato")},
        {QStringLiteral("RSSMRA\u007f80A01H501"), {}, {}, QStringLiteral("valore \"RSSMRA?80A01H501\"")},
        {valido1,
         QStringLiteral("12345678903123456"),
         {},
         QStringLiteral("campo part_iva, valore \"12345678903123456\": Errore lunghezza")},
        {valido2,
         QStringLiteral("12345678904"),
         {},
         QStringLiteral("campo part_iva, valore \"12345678904\": Partita IVA: errata")},
        {valido3, QStringLiteral("12345678903"), QStringLiteral("../../X"),
         QStringLiteral("campo key4, valore \"../../X\": codice fiscale non valido")},
    };
    const QString insR = QStringLiteral("insert into ") + Registro() +
                         QStringLiteral(" (key1, cogn_rag_s, part_iva) values (?, ?, ?)");
    const QString insF = QStringLiteral("insert into ") + Frontespizio() +
                         QStringLiteral(" (key1, cognome, key4) values (?, ?, ?)");
    QStringList codici{CF_A, CF_B};
    for (const TCaso& c : casi) {
        EseguiIstruzione(insR, {c.Codice, QStringLiteral("Ostile"), c.PartitaIva});
        EseguiIstruzione(insF, {c.Codice, QStringLiteral("Ostile"), c.Intermediario});
        EseguiIstruzione(QStringLiteral("insert into ") + Righe() +
                             QStringLiteral(" (key1, key2) values (?, 1)"),
                         {c.Codice});
        codici << c.Codice;
    }
    // A's and B's own codes are right: the partita IVA of A and B's intermediary.
    EseguiIstruzione(QStringLiteral("update ") + Registro() +
                         QStringLiteral(" set part_iva = ? where key1 = ?"),
                     {QStringLiteral("12345678903"), CF_A});
    EseguiIstruzione(QStringLiteral("update ") + Frontespizio() +
                         QStringLiteral(" set key4 = ? where key1 = ?"),
                     {CF_RAPPR, CF_B});
    const QString cartella = CartellaExport(QStringLiteral("ostili"));
    ASSERT_EQ(EsportaDichiaranti(codici, cartella), eoCompletata);
    const QStringList esportati = Impronta({CF_A, CF_B, CF_RAPPR});
    for (const QString& t : {Registro(), RegistroAltro(), Frontespizio(), Righe()})
        EseguiIstruzione(QStringLiteral("delete from ") + t);

    {
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        EXPECT_EQ(imp.Rifiuti().size(), qsizetype(casi.size())) << imp.Rifiuti().join(u'\n').toStdString();
        for (const TCaso& c : casi) {
            const QString motivo = imp.MotivoRifiuto(c.Codice);
            EXPECT_TRUE(motivo.contains(c.Atteso)) << motivo.toStdString() << " / " << c.Atteso.toStdString();
            for (const QChar ch : motivo)
                EXPECT_TRUE(ch.isPrint()) << motivo.toStdString();
        }
        EXPECT_TRUE(imp.MotivoRifiuto(CF_A).isEmpty());
        EXPECT_TRUE(imp.MotivoRifiuto(CF_B).isEmpty());
        // Asked for by name, a refused taxpayer is reported and imports nothing.
        const size_t prima = Ui().Richieste.size();
        EXPECT_FALSE(imp.ImportaDichiarante(casi[0].Codice, casi[0].Codice, true));
        EXPECT_GT(Ui().Richieste.size(), prima);
        // Nor does a right one imported under a code that is none.
        EXPECT_FALSE(imp.ImportaDichiarante(CF_A, QStringLiteral("../../X"), true));
    }
    for (const QString& t : {Registro(), RegistroAltro(), Frontespizio(), Righe()})
        EXPECT_EQ(ContaRighe(t), 0) << t.toStdString();

    // Through the window, every taxpayer ticked: the right ones come in, the
    // user is told which were left out and why.
    PrgConf.Dirs.ImpExpDich = cartella;
    ASSERT_TRUE(InitLocks(m_params.Database));
    {
        TImportDichForm form;
        form.show();
        QTreeWidget* lista = Controllo<QTreeWidget>(&form, QStringLiteral("ListaDichiaranti"));
        ASSERT_TRUE(AttendiCondizione([&] { return lista->topLevelItemCount() == int(casi.size()) + 2; }));
        QTest::mouseClick(Controllo<QPushButton>(&form, QStringLiteral("ButtonSelezionaTutti")),
                          Qt::LeftButton);
        QTest::mouseClick(Controllo<QPushButton>(&form, QStringLiteral("ButtonImporta")), Qt::LeftButton);
        ASSERT_GE(Ui().Conta(TTipoRichiesta::Messaggio), size_t(2));
        EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                  QStringLiteral("Operazione completata"));
        QString avviso;
        for (const auto& r : Ui().Richieste)
            if (r.Richiesta.Testo.startsWith(QStringLiteral("Dati non importati")))
                avviso = r.Richiesta.Testo;
        for (const TCaso& c : casi)
            EXPECT_TRUE(avviso.contains(c.Atteso)) << avviso.toStdString();
    }
    FreeLocks();
    EXPECT_EQ(Impronta({CF_A, CF_B, CF_RAPPR}), esportati);
    for (const TCaso& c : casi) {
        for (const QString& t : {Registro(), RegistroAltro(), Frontespizio(), Righe()})
            EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from ") + t +
                                         QStringLiteral(" where key1 = ?"),
                                     {c.Codice})
                          .value(0)
                          .value(0)
                          .toInt(),
                      0)
                << t.toStdString() << ' ' << c.Codice.toStdString();
        // A name made from any of these codes stays in its folder.
        const QString file = PercorsoDaTesto(cartella, c.Codice + QStringLiteral(".PDF"));
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(cartella + u'x').absolutePath());
    }
}

// On a server every exchange waits a network's round trip in an office: once
// the run has read the catalogue, a taxpayer's import is one message (the
// start, its deletes and inserts, the commit), with the deleting of the
// quadri ticked or not. The relay between the session and the server counts
// the exchanges.
class ImportaDichServer : public DatiDich {};
INSTANTIATE_TEST_SUITE_P(Motori, ImportaDichServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

TEST_P(ImportaDichServer, UnDichiaranteUnaSolaAndataERitorno) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    // A's detail rows are many, so that they go in one insert of many rows.
    const QString insRiga = QStringLiteral("insert into ") + Righe() +
                            QStringLiteral(" (key1, key2, descr, valore) values (?, ?, ?, ?)");
    for (int i = 10; i < 20; ++i)
        EseguiIstruzione(insRiga, {CF_A, i, QStringLiteral("riga %1").arg(i), 0.5 + i});
    const QString cartella = CartellaExport(QStringLiteral("export"));
    ASSERT_EQ(EsportaDichiaranti({CF_A, CF_B, CF_C}, cartella), eoCompletata);
    const QStringList esportato = Impronta({CF_A, CF_B, CF_C});

    TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0));
    const int porta = relay.Avvia();
    ASSERT_GT(porta, 0);
    TDBParams viaRelay = m_params;
    viaRelay.Porta = porta;
    ChiudiSessione();
    UniDB = CreaConnessioneSQLServer(viaRelay);
    ASSERT_TRUE(UniDB && ConnettiDatabase(viaRelay.Database));
    struct TCaso {
        const char* Nome;
        bool EliminaQuadri;
    };
    for (const TCaso& c : {TCaso{"elimina quadri", true}, TCaso{"senza eliminare i quadri", false}}) {
        SCOPED_TRACE(c.Nome);
        for (const QString& t : {Registro(), RegistroAltro(), Frontespizio(), Righe()})
            EseguiIstruzione(QStringLiteral("update ") + t + QStringLiteral(" set key1 = ? where key1 = ?"),
                             {QStringLiteral("ALTRO"), CF_A});
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        // The first taxpayer, with rows in every table, reads what the run
        // keeps: the tables and their columns.
        ASSERT_TRUE(imp.ImportaDichiarante(CF_A, CF_A, c.EliminaQuadri));
        // Counted on the session's connection: the watch of a silent server
        // looks by itself every few seconds while no event loop turns.
        for (const QString& codice : {CF_B, CF_C, CF_A}) {
            const std::int64_t andate = AndateProprie(
                relay, [&] { ASSERT_TRUE(imp.ImportaDichiarante(codice, codice, c.EliminaQuadri)); });
            EXPECT_EQ(andate, 1) << codice.toStdString();
        }
        EXPECT_EQ(Impronta({CF_A, CF_B, CF_C}), esportato);
        for (const QString& t : {Registro(), RegistroAltro(), Frontespizio(), Righe()})
            EseguiIstruzione(QStringLiteral("delete from ") + t + QStringLiteral(" where key1 = ?"),
                             {QStringLiteral("ALTRO")});
    }
    // Key locks included: the keys of the taxpayers are taken together with
    // one exchange and released with one, instead of four exchanges each.
    ASSERT_TRUE(InitLocks(viaRelay.Database));
    {
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        ASSERT_TRUE(imp.ImportaDichiarante(CF_A, CF_A, true));
        const QStringList codici{CF_B, CF_C, CF_A};
        const std::int64_t prima = relay.Andate();
        imp.TieniChiavi(codici);
        for (const QString& codice : codici) {
            EXPECT_TRUE(imp.TieneChiave(codice)) << codice.toStdString();
            ASSERT_TRUE(imp.ImportaDichiarante(codice, codice, true));
        }
        imp.RilasciaChiavi();
        const std::int64_t andate = relay.Andate() - prima;
        // Room for the lock manager's own look at the others' notices.
        EXPECT_LE(andate, std::int64_t(codici.size()) + 6) << andate;
        std::cout << "andate e ritorni per dichiarante, lock compresi: " << double(andate) / codici.size()
                  << std::endl;
    }
    EXPECT_EQ(Impronta({CF_A, CF_B, CF_C}), esportato);
    FreeLocks();
    ChiudiSessione();
    relay.Ferma();
    UniDB = CreaConnessioneSQLServer(m_params);
    ASSERT_TRUE(UniDB && ConnettiDatabase(m_params.Database));
}

// The connection ends just before a taxpayer's message goes: nothing of that
// taxpayer is stored, the report says the outcome cannot be known (as for any
// commit without an answer), and the next taxpayers are imported on the
// session opened again.
TEST_P(ImportaDichServer, ConnessioneInterrottaNonLasciaNullaDelDichiarante) {
    ASSERT_NO_FATAL_FAILURE(CreaArchivio());
    const QString cartella = CartellaExport(QStringLiteral("export"));
    ASSERT_EQ(EsportaDichiaranti({CF_A, CF_B, CF_C}, cartella), eoCompletata);
    const QStringList esportato = Impronta({CF_A, CF_B, CF_C});
    EseguiIstruzione(QStringLiteral("update ") + Frontespizio() + QStringLiteral(" set cognome = ?"),
                     {QStringLiteral("MODIFICATO")});
    EseguiIstruzione(QStringLiteral("delete from ") + Righe() + QStringLiteral(" where key1 = ?"), {CF_B});
    const QStringList primaB = Impronta({CF_B});
    const int incerte = ConfermeIncerte();
    TImportazioneDich imp(cartella);
    ASSERT_TRUE(imp.CaricaTabelleXml());
    ASSERT_TRUE(imp.ImportaDichiarante(CF_A, CF_A, true));
    PrimaDellaConfermaTransazione = [&] {
        // Gone for sure before the message is sent.
        PrimaDellaConfermaTransazione = nullptr;
        const QString pid = QString::number(UniDB->SPID());
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(
            server.EseguiComeAmministratore(QStringLiteral("select pg_terminate_backend(") + pid + u')'))
            << server.Errore().toStdString();
        QElapsedTimer t;
        t.start();
        QStringList righe{QStringLiteral("1")};
        while (righe.value(0) != QStringLiteral("0") && t.elapsed() < 30000) {
            righe.clear();
            ASSERT_TRUE(server.EseguiComeAmministratore(
                QStringLiteral("select count(*) from pg_stat_activity where pid = ") + pid,
                QStringLiteral("postgres"), &righe));
            if (righe.value(0) != QStringLiteral("0")) QThread::msleep(20);
        }
    };
    const size_t prima = Ui().Richieste.size();
    EXPECT_FALSE(imp.ImportaDichiarante(CF_B, CF_B, true));
    PrimaDellaConfermaTransazione = nullptr;
    ASSERT_GT(Ui().Richieste.size(), prima);
    EXPECT_EQ(ConfermeIncerte(), incerte + 1);
    EXPECT_EQ(Impronta({CF_B}), primaB);
    EXPECT_TRUE(imp.ImportaDichiarante(CF_C, CF_C, true));
    EXPECT_TRUE(imp.ImportaDichiarante(CF_B, CF_B, true));
    EXPECT_EQ(Impronta({CF_A, CF_B, CF_C}), esportato);
}
