// The program's own filing file taken back by the start-up import of a fresh
// installation, on both engines: a return with every front-page item the
// file carries and every detail item of every map (the modules, VD, VX and a
// group prospectus of three controlled companies) is written by the
// program's writer, and every table of the return comes back as it was.
// Items of a file that the return has no place for are told to the user.

#include "FixtureRipresa.h"
#include "RecordProva.h"

#include "database/LibDB.h"
#include "database/locks/LibLockUtils.h"
#include "database/system/LibDBSistema.h"
#include "database/system/LibDBStruttura.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "imports/KRipresaTelematico.h"
#include "support/DatabaseProva.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace {

// A partita IVA with its check digit: the serial, office 001.
QString PartitaIvaValida(int seriale) {
    const QString base = QStringLiteral("%1").arg(seriale, 7, 10, QChar(u'0')) + QStringLiteral("001");
    int somma = 0;
    for (int i = 0; i < 10; ++i) {
        int d = base.at(i).digitValue();
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        somma += d;
    }
    return base + QString::number((10 - somma % 10) % 10);
}

// Persons' codici fiscali whose check character is right.
const QString CF_FIRMATARIO = QStringLiteral("NRELCU70A41H501U");
const QStringList CF_REVISORI{QStringLiteral("GLLPLA65M12F839L"), QStringLiteral("BRNGNN58T10L219V"),
                              QStringLiteral("RSSGNN72D15A662N"), QStringLiteral("FRRMRC81E22D612Q"),
                              QStringLiteral("CSTNNA90H50G273J")};
const QString CF_RESPONSABILE_CAF = QStringLiteral("MRNLSS77R03C351T");
const QString CF_PROFESSIONISTA = QStringLiteral("RSSMRA80A01H501U");

const QString CF_SOCIETA = PartitaIvaValida(4455667);
const QString PI_CONTROLLANTE = PartitaIvaValida(1112223);
const QString PI_INTERMEDIARIO = PartitaIvaValida(7778889);
const QString PI_SOCIETA_DICHIARANTE = PartitaIvaValida(3334445);
const QString PI_CAF = PartitaIvaValida(5556667);

// The front-page columns the file does not carry: the record's state, the
// verification and printing marks, the count the front page works out, and
// the two boxes of the supplementary return that record B has no field for.
const QStringList FrontespizioNonNelFile{
    QStringLiteral("nummoduli"),  QStringLiteral("integr8ter"), QStringLiteral("integrcaso"),
    QStringLiteral("key20"),      QStringLiteral("key21"),      QStringLiteral("key22"),
    QStringLiteral("key97"),      QStringLiteral("key98"),      QStringLiteral("key99"),
    QStringLiteral("statosq"),    QStringLiteral("relazsq"),    QStringLiteral("newstatus"),
    QStringLiteral("ultmoddate"), QStringLiteral("username")};

// The tables of the return.
const std::vector<int> TabelleDichiarazione{3, 7, 10, 90, 91};

// The only columns that may differ after the import: the compile state the
// program works out again for the imported return, and the mark of the
// row's last change (when and by whom).
const QStringList DiversiDopoLaRipresa{QStringLiteral("statosq"), QStringLiteral("relazsq"),
                                       QStringLiteral("ultmoddate"), QStringLiteral("username"),
                                       QStringLiteral("newstatus")};

using TRiga = std::map<QString, QString>;
using TTabella = std::vector<TRiga>;

} // namespace

class RipresaRitorno : public RipresaTel {
protected:
    // Every column of every table of the return, row by row in key order,
    // as text: numbers in their shortest form, dates "yyyy-MM-dd".
    std::map<int, TTabella> LeggiDichiarazione() {
        std::map<int, TTabella> tabelle;
        for (const int id : TabelleDichiarazione) {
            const QString nome = GetNomeTabellaRes(id, 0);
            const auto info = UniDB->InfoTabella(nome);
            EXPECT_TRUE(info) << id;
            if (!info) continue;
            QStringList colonne;
            for (const TCampoDef& c : info->Colonne)
                colonne << c.Nome.toLower();
            TTabella righe;
            UniDB->LeggiRighePreparate(
                QStringLiteral("select ") + colonne.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                    nome + QStringLiteral(" order by key1") +
                    (info->Contiene(QStringLiteral("key2")) ? QStringLiteral(", key2") : QString()),
                {}, [&](const QVariantList& r) {
                    TRiga riga;
                    for (int i = 0; i < colonne.size(); ++i)
                        riga[colonne[i]] = Testo(r.value(i));
                    righe.push_back(riga);
                    return true;
                });
            tabelle[id] = righe;
        }
        return tabelle;
    }

    static QString Testo(const QVariant& v) {
        if (v.isNull()) return QString();
        if (v.metaType().id() == QMetaType::QDate) return v.toDate().toString(Qt::ISODate);
        if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date().toString(Qt::ISODate);
        const QString t = v.toString().trimmed();
        bool numero = false;
        const double d = t.toDouble(&numero);
        if (t.size() > 1 && t.startsWith(u'0') && !t.contains(u'.')) numero = false;
        return numero ? QString::number(d, 'g', 15) : t;
    }

    // A value for a column of the map, in the form the map's format writes
    // and the column's kind stores; n tells the values apart.
    static QVariant ValorePerFormato(const TCampoDef& c, const QString& codice, const QString& formato,
                                     int n) {
        const bool testo = c.Tipo == tcText || c.Tipo == tcMemo;
        const auto numero = [testo](qint64 v) { return testo ? QVariant(QString::number(v)) : QVariant(v); };
        if (formato == QStringLiteral("CB")) return QStringLiteral("X");
        if (formato == QStringLiteral("DT")) {
            const QDate d(2024, 1 + n % 12, 1 + n % 28);
            return c.Tipo == tcDate ? QVariant(d) : QVariant(d.toString(QStringLiteral("dd/MM/yyyy")));
        }
        if (formato == QStringLiteral("DA")) return numero(2000 + n % 25);
        if (formato == QStringLiteral("N1")) return numero(1 + n % 9);
        if (formato == QStringLiteral("N2")) return numero(10 + n % 90);
        if (formato == QStringLiteral("N3")) return numero(100 + n % 900);
        if (formato == QStringLiteral("PI")) return PartitaIvaValida(2000000 + n);
        if (formato == QStringLiteral("CF")) return CF_REVISORI.at(n % CF_REVISORI.size());
        if (formato == QStringLiteral("AN") && testo) {
            // Long enough, where the column allows, to go on in a second slot.
            QString t = QStringLiteral("VALORE ") + codice + QStringLiteral(" ABCDEFGHIJKLMNOPQRSTUVWXYZ");
            if (c.Size > 0) t = t.left(c.Size).trimmed();
            return t;
        }
        return numero(1000 + n);
    }

    // Fills the rows of one table from every line of its map.
    void RiempiDaMappa(const char* mappa, int idRes, const QList<int>& elementi, TValori base = {}) {
        QFile f(QStringLiteral(IVA_DEFINIZIONI_DIR "/") + QLatin1String(mappa));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << mappa;
        const TMappaDef m = LeggiMappaDef(f.readAll(), QLatin1String(mappa));
        ASSERT_TRUE(m.Errori.isEmpty());
        const auto info = UniDB->InfoTabella(GetNomeTabellaRes(idRes, 0));
        ASSERT_TRUE(info);
        for (const int e : elementi) {
            TValori v = base;
            int n = e * 1000;
            for (const TRigaDef& r : m.Righe) {
                const TCampoDef& c = info->Colonne.at(static_cast<size_t>(r.Colonna - 1));
                // A value given by the case stands; every other field gets its own.
                const QVariant valore = ValorePerFormato(c, r.Codice, r.Formato, n++);
                if (!base.contains(c.Nome.toLower())) v[c.Nome.toLower()] = valore;
                if (idRes == 90) v[QStringLiteral("q_") + r.Codice.left(2).toLower()] = QStringLiteral("X");
            }
            if (idRes == 90)
                Modulo(CF_SOCIETA, e, v);
            else if (idRes == 10)
                Prospetto(CF_SOCIETA, e, v);
            else
                Riga(idRes, CF_SOCIETA, v);
        }
    }

    // The return: a company with signatory, intermediary, control body and
    // group boxes, two modules, VD, VX and three controlled companies.
    void DichiarazioneCompleta() {
        Intermediario(PI_INTERMEDIARIO, QStringLiteral("10"), QStringLiteral("STUDIO BETA"), QString());
        IntermediarioAttivoCF = PI_INTERMEDIARIO;
        Anagrafica(CF_SOCIETA, QStringLiteral("GAMMA HOLDING S.P.A."), QString(),
                   {{"part_iva", CF_SOCIETA}, {"cfrapprleg", CF_FIRMATARIO}});
        Anagrafica(
            CF_FIRMATARIO, QStringLiteral("NERI"), QStringLiteral("LUCIA"),
            {{"datanascit", "01/01/1970"}, {"luogonasci", "ROMA"}, {"prov_nasci", "RM"}, {"sesso", "F"}});
        Anagrafica(PI_CONTROLLANTE, QStringLiteral("CAPOGRUPPO S.P.A."), QString(),
                   {{"part_iva", PI_CONTROLLANTE}});
        TValori f{{"key3", 1},
                  {"cognome", "GAMMA HOLDING S.P.A."},
                  {"correttiva", "X"},
                  {"eventiecc", "1"},
                  {"integr_fav", "X"},
                  {"integr_sfa", "X"},
                  {"codnum8", "12345678"},
                  {"grupiva_p", "X"},
                  {"grupiva_c", "X"},
                  {"sitpartico", 3},
                  {"cfrapprleg", CF_FIRMATARIO},
                  {"codcarica", 1},
                  {"datacarica", "01/02/2020"},
                  {"cfsocdich", PI_SOCIETA_DICHIARANTE},
                  {"dtinizproc", "01/03/2024"},
                  {"procnonter", "X"},
                  {"dtfineproc", "30/06/2024"},
                  {"procfall", "X"},
                  {"key16", "X"},
                  {"avvisotel", "X"},
                  {"key4", PI_INTERMEDIARIO},
                  // The boxes the mask sets: an intermediary is named, the
                  // data were carried in when the front page was opened.
                  {"intermed", "X"},
                  {"ripreso", "X"},
                  {"key6", "1"},
                  {"key5", "15/03/2025"},
                  {"key17", "X"},
                  {"cfrespcaf", CF_RESPONSABILE_CAF},
                  {"cfcaf", PI_CAF},
                  {"cfprofess", CF_PROFESSIONISTA},
                  {"firmavisto", "X"},
                  {"esonvisto", "X"},
                  {"altrecom", "X"}};
        for (int i = 1; i <= 5; ++i) {
            f[QStringLiteral("revcod%1").arg(i)] = QString::number(i);
            f[QStringLiteral("revcf%1").arg(i)] = CF_REVISORI.at(i - 1);
            f[QStringLiteral("revfirma%1").arg(i)] = QStringLiteral("X");
        }
        // A front-page column added to the table is either filled here or
        // named among those the file does not carry.
        const auto info = UniDB->InfoTabella(GetNomeTabellaRes(3, 0));
        for (const TCampoDef& c : info->Colonne) {
            const QString n = c.Nome.toLower();
            if (n == QStringLiteral("key1") || n == QStringLiteral("nome")) continue;
            EXPECT_TRUE(f.contains(n) || FrontespizioNonNelFile.contains(n)) << n.toStdString();
        }
        Frontespizio(CF_SOCIETA, f);

        // The boxes and lists of each module as its calculation keeps them;
        // VL9 within VL8, or the writer leaves the return out.
        const QString VL9_ENTRO_VL8 = QStringLiteral("1");
        const QString tutti = QStringLiteral("VAVCVDVEVNVGVFVJVHVMVKVLVOVPVQVTVX");
        ASSERT_NO_FATAL_FAILURE(RiempiDaMappa("iva-2025-record-d.DEF", 90, {1},
                                              {{"q_vd", "X"},
                                               {"vx", "X"},
                                               {"q_vs", "X"},
                                               {"q_vv", "X"},
                                               {"q_vw", "X"},
                                               {"q_vy", "X"},
                                               {"q_vk", "X"},
                                               {"vh_stampa", "X"},
                                               {"quadricomp", tutti},
                                               {"v1000002", "VSVVVWVY"},
                                               {"vl009001", VL9_ENTRO_VL8}}));
        ASSERT_NO_FATAL_FAILURE(RiempiDaMappa(
            "iva-2025-record-d.DEF", 90, {2},
            {{"q_vk", "X"},
             {"vh_stampa", "X"},
             {"vl009001", VL9_ENTRO_VL8},
             {"vk001001", PI_CONTROLLANTE},
             {"quadricomp", QString(tutti).remove(QStringLiteral("VD")).remove(QStringLiteral("VX"))}}));
        ASSERT_NO_FATAL_FAILURE(RiempiDaMappa("iva-2025-record-d-VD.DEF", 7, {1}));
        ASSERT_NO_FATAL_FAILURE(RiempiDaMappa("iva-2025-VX.DEF", 91, {1}));
        ASSERT_NO_FATAL_FAILURE(RiempiDaMappa("iva-2025-record-d-VS.DEF", 10, {1, 2, 3}));
    }

    // The registry cards that the file's return names, as text by column.
    QStringList Schede(const QStringList& codici) {
        QStringList r;
        for (const QString& riga : Righe(
                 0, {QStringLiteral("key1"), QStringLiteral("cogn_rag_s"), QStringLiteral("nome"),
                     QStringLiteral("datanascit"), QStringLiteral("luogonasci"), QStringLiteral("prov_nasci"),
                     QStringLiteral("sesso"), QStringLiteral("part_iva"), QStringLiteral("cfrapprleg")}))
            if (codici.contains(riga.section(u'|', 0, 0))) r << riga;
        return r;
    }
};

TEST_P(RipresaRitorno, LaDichiarazioneScrittaTornaInteraInUnaNuovaInstallazione) {
    ASSERT_NO_FATAL_FAILURE(DichiarazioneCompleta());
    ASSERT_TRUE(ScriviFile({CF_SOCIETA}));
    ASSERT_TRUE(Scartate.isEmpty()) << Scartate.join(u'\n').toStdString();
    const std::map<int, TTabella> prima = LeggiDichiarazione();
    const QStringList schedePrima = Schede({CF_SOCIETA, CF_FIRMATARIO, PI_CONTROLLANTE});
    ASSERT_EQ(prima.at(3).size(), 1u);
    ASSERT_EQ(prima.at(90).size(), 2u);
    ASSERT_EQ(prima.at(10).size(), 3u);
    ASSERT_EQ(schedePrima.size(), 3);
    QFile scritto(Risultato());
    ASSERT_TRUE(scritto.open(QIODevice::ReadOnly));
    const QByteArray file = scritto.readAll();
    scritto.close();

    // A fresh installation: a new data database with the tables the program
    // makes at its first start, an empty work folder and exchange folder.
    ChiudiSessione();
    QTemporaryDir nuova;
    ASSERT_TRUE(nuova.isValid());
    PrgConf.Dirs.Temp = nuova.path() + QStringLiteral("/");
    ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(IsPostgres(), nuova, QStringLiteral("dati_nuova"), m_params));
    ASSERT_TRUE(InitLocks(m_params.Database));
    struct TFineLocks {
        ~TFineLocks() { FreeLocks(); }
    } fineLocks;
    // The shipped files reach the data database through the drop folder,
    // the field maps among them, as at the program's first start.
    PrgConf.Dirs.ImportaDati = nuova.filePath(QStringLiteral("consegna")) + u'/';
    ASSERT_TRUE(ConsegnaFileInstallazione(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    ASSERT_TRUE(CreaTabelleDiPartenza(false, {}));
    for (const int id : TabelleDichiarazione)
        ASSERT_EQ(ContaRighe(id), 0) << id;
    const QString scambio = nuova.filePath(QStringLiteral("scambio"));
    ASSERT_TRUE(QDir().mkpath(scambio));
    PrgConf.Dirs.Velmarino = scambio + u'/';
    const QString nome = CF_SOCIETA + QStringLiteral(".IVA");
    QFile copia(QDir(scambio).filePath(nome));
    ASSERT_TRUE(copia.open(QIODevice::WriteOnly));
    ASSERT_EQ(copia.write(file), file.size());
    copia.close();
    m_ui->Port().Richieste.clear();

    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);
    EXPECT_EQ(importati, QStringList{nome});
    EXPECT_FALSE(QFileInfo::exists(QDir(scambio).filePath(nome)));
    // The user is told what came in: one message, nothing refused or left out.
    ASSERT_EQ(Messaggi().size(), 1) << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(MessaggiDiTipo(tmInformazione).size(), 1) << Messaggi().join(u'\n').toStdString();
    const QString detto = Messaggi().front();
    for (const QString& parte :
         {QStringLiteral("File: ") + nome, QStringLiteral("Importata 1 dichiarazione:"),
          CF_SOCIETA + QStringLiteral(" GAMMA HOLDING S.P.A.: frontespizio creato; moduli 1, 2, 3; quadri "),
          QStringLiteral("quadri VA, VC, VD, VE,"), QStringLiteral("VS, VT, VV, VW, VX, VY")})
        EXPECT_TRUE(detto.contains(parte)) << parte.toStdString() << "\n" << detto.toStdString();

    const std::map<int, TTabella> dopo = LeggiDichiarazione();
    for (const int id : TabelleDichiarazione) {
        const TTabella& a = prima.at(id);
        const TTabella& b = dopo.at(id);
        ASSERT_EQ(a.size(), b.size()) << "tabella " << id;
        for (size_t r = 0; r < a.size(); ++r)
            for (const auto& [colonna, valore] : a[r]) {
                if (DiversiDopoLaRipresa.contains(colonna)) continue;
                EXPECT_EQ(b[r].at(colonna), valore)
                    << "tabella " << id << ", riga " << r + 1 << ", colonna " << colonna.toStdString();
            }
    }
    EXPECT_EQ(Schede({CF_SOCIETA, CF_FIRMATARIO, PI_CONTROLLANTE}), schedePrima);
}

TEST_P(RipresaRitorno, IDatiSenzaPostoNellaDichiarazioneSonoElencati) {
    const QString cf = PartitaIvaValida(9990001);
    const QString file =
        ScriviFileRecord(cf + QStringLiteral(".IVA"),
                         {RecordBIva(cf, QStringLiteral("DELTA S.R.L."), QString()),
                          RecordD(cf, 1,
                                  {{QStringLiteral("VA002001"), QStringLiteral("471100")},
                                   {QStringLiteral("VX001001"), QStringLiteral("            1500")}}),
                          RecordD(cf, 2,
                                  {{QStringLiteral("VS001001"), PartitaIvaValida(9990002)},
                                   {QStringLiteral("VZ001001"), QStringLiteral("             700")},
                                   {QStringLiteral("VQ999001"), QStringLiteral("              12")}})});
    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);
    EXPECT_EQ(importati, QStringList{QFileInfo(file).fileName()});
    // What has a place is stored: the module, VX, the controlled company.
    EXPECT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("va002001"),
                         QStringLiteral("vx"), QStringLiteral("q_vs"), QStringLiteral("v1000002")}),
              QStringList{cf + QStringLiteral("|1|471100|X|X|VS")});
    EXPECT_EQ(Righe(91, {QStringLiteral("key1"), QStringLiteral("x1_1")}),
              QStringList{cf + QStringLiteral("|1500")});
    EXPECT_EQ(Righe(10, {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("vs01_pi")}),
              QStringList{cf + QStringLiteral("|2|") + PartitaIvaValida(9990002)});
    // What has none is told, item by item.
    const QStringList avvisi = MessaggiDiTipo(tmAttenzione);
    ASSERT_EQ(avvisi.size(), 1) << Messaggi().join(u'\n').toStdString();
    EXPECT_TRUE(avvisi[0].contains(QStringLiteral("non importati"))) << avvisi[0].toStdString();
    EXPECT_TRUE(avvisi[0].contains(cf + QStringLiteral(", modulo 2: VQ999001 = 12")))
        << avvisi[0].toStdString();
    EXPECT_TRUE(avvisi[0].contains(cf + QStringLiteral(", modulo 2: VZ001001 = 700")))
        << avvisi[0].toStdString();
    EXPECT_FALSE(avvisi[0].contains(QStringLiteral("VX001001")));
    EXPECT_FALSE(avvisi[0].contains(QStringLiteral("VS001001")));
}

TEST_P(RipresaRitorno, LAvvioDiceCheCosaHaImportatoRifiutatoETralasciato) {
    // Two returns through the program's writer: the company with its
    // intermediary's commitment, a person without one, as their masks left
    // the two boxes.
    Intermediario(PI_INTERMEDIARIO, QStringLiteral("10"), QStringLiteral("STUDIO BETA"), QString());
    IntermediarioAttivoCF = PI_INTERMEDIARIO;
    Anagrafica(CF_SOCIETA, QStringLiteral("GAMMA HOLDING S.P.A."), QString(),
               {{"part_iva", CF_SOCIETA}, {"cfrapprleg", CF_FIRMATARIO}});
    Anagrafica(CF_FIRMATARIO, QStringLiteral("NERI"), QStringLiteral("LUCIA"),
               {{"datanascit", "01/01/1970"}, {"luogonasci", "ROMA"}, {"prov_nasci", "RM"}, {"sesso", "F"}});
    Frontespizio(CF_SOCIETA, {{"key3", 1},
                              {"cognome", "GAMMA HOLDING S.P.A."},
                              {"cfrapprleg", CF_FIRMATARIO},
                              {"codcarica", 1},
                              {"key4", PI_INTERMEDIARIO},
                              {"key5", "15/03/2025"},
                              {"key6", "1"},
                              {"intermed", "X"},
                              {"ripreso", "X"}});
    Modulo(CF_SOCIETA, 1, {{"q_va", "X"}, {"va002001", "471100"}});
    Frontespizio(CF_FIRMATARIO, {{"key3", 2}, {"cognome", "NERI"}, {"nome", "LUCIA"}, {"ripreso", "X"}});
    Modulo(CF_FIRMATARIO, 1, {{"q_va", "X"}, {"va002001", "620100"}});
    Modulo(CF_FIRMATARIO, 2, {{"q_va", "X"}, {"va002001", "620200"}});
    ASSERT_TRUE(ScriviFile({CF_SOCIETA, CF_FIRMATARIO}));
    ASSERT_TRUE(Scartate.isEmpty()) << Scartate.join(u'\n').toStdString();
    QFile scritto(Risultato());
    ASSERT_TRUE(scritto.open(QIODevice::ReadOnly));
    const QByteArray byte = scritto.readAll();
    ASSERT_EQ(byte.size() % 1900, 0);
    std::vector<QByteArray> record;
    for (qsizetype i = 0; i < byte.size(); i += 1900)
        record.push_back(byte.mid(i, 1900));
    // Before record Z: a taxpayer whose code has a wrong check character,
    // and an item of the person's that the return has no place for.
    const QString CF_ERRATO = QStringLiteral("RSSMRA80A01H501X");
    record.insert(
        record.end() - 1,
        {RecordBIva(CF_ERRATO, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
         RecordD(CF_ERRATO, 1, {{QStringLiteral("VA002001"), QStringLiteral("999999")}}),
         RecordD(CF_FIRMATARIO, 3, {{QStringLiteral("VQ999001"), QStringLiteral("              12")}})});
    for (const int id : {3, 90, 0, 500})
        Svuota(id);
    const QString nome = QStringLiteral("AZ_") + CF_SOCIETA + QStringLiteral(".IVA");
    ScriviFileRecord(nome, record);
    m_ui->Port().Richieste.clear();

    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);
    EXPECT_EQ(importati, QStringList{nome});
    // The boxes come back: the intermediary's commitment where one is named.
    EXPECT_EQ(Righe(3, {QStringLiteral("key1"), QStringLiteral("intermed"), QStringLiteral("ripreso")}),
              (QStringList{CF_SOCIETA + QStringLiteral("|X|X"), CF_FIRMATARIO + QStringLiteral("||X")}));
    EXPECT_EQ(
        Righe(90, {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("va002001")}),
        (QStringList{CF_SOCIETA + QStringLiteral("|1|471100"), CF_FIRMATARIO + QStringLiteral("|1|620100"),
                     CF_FIRMATARIO + QStringLiteral("|2|620200")}));
    // One warning tells the file's whole story, and nothing else is shown.
    ASSERT_EQ(Messaggi().size(), 1) << Messaggi().join(u'\n').toStdString();
    const QStringList avvisi = MessaggiDiTipo(tmAttenzione);
    ASSERT_EQ(avvisi.size(), 1) << Messaggi().join(u'\n').toStdString();
    const QStringList righe = avvisi.front().split(QStringLiteral("\r\n"));
    const QStringList attese{
        QStringLiteral("File: ") + nome,
        QStringLiteral("Importate 2 dichiarazioni:"),
        CF_SOCIETA + QStringLiteral(" GAMMA HOLDING S.P.A.: frontespizio creato; modulo 1; quadro VA"),
        CF_FIRMATARIO + QStringLiteral(" NERI LUCIA: frontespizio creato; moduli 1, 2; quadro VA"),
        QStringLiteral("Dichiarazioni non importate, perché i loro codici non sono validi:"),
        QStringLiteral("Dati del file non importati, perché la dichiarazione non li prevede:"),
        CF_FIRMATARIO + QStringLiteral(", modulo 3: VQ999001 = 12")};
    for (const QString& riga : attese)
        EXPECT_TRUE(righe.contains(riga)) << riga.toStdString() << "\n" << avvisi.front().toStdString();
    EXPECT_TRUE(avvisi.front().contains(QStringLiteral("codice fiscale \"") + CF_ERRATO + u'"'))
        << avvisi.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Motori, RipresaRitorno, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);
