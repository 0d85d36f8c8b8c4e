// The annual VAT return's two outputs on SQLite (a file in a temporary
// folder), each beside its floor:
//
// - the supply of 1,000 returns of three modules (registry card, front page,
//   three module rows with 20 values each, VX) through the real writer and
//   its per-return step, target under 5 s; floor: the same rows read with
//   one query per table and the same 1900-byte records written straight to
//   a file, without maps, work files or sort table;
// - the print run of 50 of those returns through the batch's callback,
//   target at least 10 returns a second; floor: the same pages drawn with
//   the PDF library alone (qpdf) from the values in hand: each shipped page
//   parsed once, copied into one document per return, the values written at
//   the places its position file gives, in the same fonts, with the same
//   footer, and the document written once. A page with no value is left
//   out, as the program leaves it out.
//
// Every figure is the best of three runs, the program and its floor taken
// in turns. The supply is measured on SQLite and on PostgreSQL (the test
// server the support starts).
//
//   bench_iva_fornitura [sqlite|postgresql] [returns (1000)] [printed (all)]

#include "vat/stampa/StampaModelloIva.h"
#include "vat/telematico/MakeIVA.h"
#include "vat/telematico/TelematicoIva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSistema.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

// The returns of the archive and those of the print run, from the command
// line: the run's cost per return must not grow with its length.
int kDichiarazioni = 1000;
constexpr int kModuli = 3;
int kStampate = 1000;
const QString kDefinizioni = QStringLiteral(IVA_DEFINIZIONI_DIR "/");

// Twenty amount columns of each module and their filing codes.
struct TColonna {
    const char* Nome;
    const char* Codice;
};
const TColonna kColonne[] = {
    {"ve001001", "VE001001"}, {"ve001002", "VE001002"}, {"ve002001", "VE002001"}, {"ve002002", "VE002002"},
    {"ve003001", "VE003001"}, {"ve003002", "VE003002"}, {"ve004001", "VE004001"}, {"ve004002", "VE004002"},
    {"ve005001", "VE005001"}, {"ve005002", "VE005002"}, {"vf001001", "VF001001"}, {"vf001002", "VF001002"},
    {"vf002001", "VF002001"}, {"vf002002", "VF002002"}, {"vf003001", "VF003001"}, {"vf003002", "VF003002"},
    {"vl001001", "VL001001"}, {"vl002001", "VL002001"}, {"l8debito", "VL003001"}, {"l8credito", "VL004001"}};

QString Codice(int i) {
    return QStringLiteral("%1").arg(10000000000LL + i * 7LL, 11, 10, QLatin1Char('0'));
}

bool Inserisci(int idRes, const QStringList& campi, const QVariantList& valori) {
    return InsertValoreCampo(GetNomeTabellaRes(idRes, 0), campi, valori);
}

// On PostgreSQL the filled tables are analyzed, as the server's autovacuum
// does with a user's archive: a table without statistics is planned as if a
// key matched any row.
bool Fixture(bool postgres) {
    for (const int id : {0, 500, 3, 7, 10, 90, 91, 201})
        if (!CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) return false;
    if (!Inserisci(201, {"key1", "tipo_utent", "cognome"}, {"01234567890", "10", "STUDIO"})) return false;
    TTransazione t;
    for (int i = 0; i < kDichiarazioni; ++i) {
        const QString cf = Codice(i);
        if (!Inserisci(0, {"key1", "cogn_rag_s", "part_iva", "email"},
                       {cf, QStringLiteral("SOCIETA %1 S.R.L.").arg(i), cf, "posta@example.it"}) ||
            !Inserisci(3, {"key1", "key3", "cognome", "key4", "key5", "key16", "key20"},
                       {cf, i, QStringLiteral("SOCIETA %1").arg(i), "01234567890", "15/03/2025", "X", "X"}) ||
            !Inserisci(91, {"key1", "x1_1"}, {cf, 1000.0 + i}))
            return false;
        for (int m = 1; m <= kModuli; ++m) {
            QStringList campi{"key1", "key2", "quadricomp", "va002001"};
            QVariantList valori{cf, m, "VA VE VF VL VX", "471100"};
            for (const TColonna& c : kColonne) {
                campi << QLatin1String(c.Nome);
                valori << 100.0 * m + i + 0.25;
            }
            if (!Inserisci(90, campi, valori)) return false;
        }
    }
    if (!t.Consolida()) return false;
    if (postgres && !UniDB->EseguiSQL(QStringLiteral("analyze"), QStringLiteral("Fixture"), true))
        return false;
    for (const char* mappa : {"iva-2025-record-d.DEF", "iva-2025-record-d-no-vh.DEF",
                              "iva-2025-record-d-VD.DEF", "iva-2025-record-d-VS.DEF", "iva-2025-VX.DEF"})
        if (!QFile::copy(kDefinizioni + QLatin1String(mappa), PrgConf.Dirs.Temp + QLatin1String(mappa)))
            return false;
    for (const QString& nome : QDir(kDefinizioni).entryList({QStringLiteral("IVA-2025-*")}, QDir::Files)) {
        QFile f(kDefinizioni + nome);
        if (!f.open(QIODevice::ReadOnly) || !CreaFileTabella(GetNomeFileTabella(nome)) ||
            !AggiornaFileTabella(GetNomeFileTabella(nome), nome, f.readAll(), "20250101000000"))
            return false;
    }
    return true;
}

void Corrente(const QString& cf) {
    PrgConf.CurrDich.CodFiscReale = cf;
    PrgConf.CurrDich.CodFiscEsteso = cf;
}

bool Fornitura(const QString& risultato) {
    TMakeIVA w(risultato, QString(), true, TELEMATICO);
    MakeIVA = &w;
    bool ok = w.ScrivoRecordA(QStringLiteral("IVA25"), LIGHT);
    // The returns of the run, as the generation command gives them from its
    // selection.
    QStringList chiavi;
    for (int i = 0; i < kDichiarazioni; ++i)
        chiavi << Codice(i);
    w.ChiaviFornitura(chiavi);
    for (int i = 0; ok && i < kDichiarazioni; ++i) {
        Corrente(Codice(i));
        ok = GeneraTelematicoIVA(Codice(i), false, false) == 0;
    }
    MakeIVA = nullptr;
    return ok && w.Dealloca(true) && w.Scartate.isEmpty();
}

// The floor: one query per table, the records written straight.
bool FornituraPiana(const QString& risultato) {
    QFile f(risultato);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const auto vuoto = [] {
        QByteArray r(1900, ' ');
        r[1897] = 'A';
        r[1898] = '\r';
        r[1899] = '\n';
        return r;
    };
    const auto metti = [](QByteArray& r, int da, const QByteArray& v) { r.replace(da - 1, v.size(), v); };
    QByteArray a = vuoto();
    metti(a, 1, "A");
    metti(a, 16, "IVA2510");
    f.write(a);
    TQueryGuardia fr(EseguiQuery(QStringLiteral("select f.key1, a.cogn_rag_s, a.part_iva from ") +
                                     GetNomeTabellaRes(3, 0) + QStringLiteral(" f join ") +
                                     GetNomeTabellaRes(0, 0) +
                                     QStringLiteral(" a on a.key1 = f.key1 order by f.key1"),
                                 false, QString(), true));
    TArrayOfString campi{"key1", "key2", "va002001"};
    for (const TColonna& c : kColonne)
        campi.push_back(QLatin1String(c.Nome));
    TQueryGuardia mo(EseguiQuery(SQLSelect(campi) + SQLFrom(GetNomeTabellaRes(90, 0)) +
                                     SQLOrderBy({QStringLiteral("key1"), QStringLiteral("key2")}, true),
                                 false, QString(), true));
    TQueryGuardia vx(EseguiQuery(QStringLiteral("select key1, x1_1 from ") + GetNomeTabellaRes(91, 0) +
                                     QStringLiteral(" order by key1"),
                                 false, QString(), true));
    if (!fr || !mo || !vx) return false;
    int b = 0;
    int d = 0;
    mo->First();
    vx->First();
    for (fr->First(); !fr->Eof(); fr->Next()) {
        const QByteArray cf = fr->Fields(0)->AsString().toLatin1();
        QByteArray r = vuoto();
        metti(r, 1, "B" + cf.leftJustified(16, ' ') + "00000001001");
        metti(r, 138, fr->Fields(1)->AsString().toLatin1().left(60));
        metti(r, 198, fr->Fields(2)->AsString().toLatin1());
        f.write(r);
        ++b;
        for (; !mo->Eof() && mo->Fields(0)->AsString().toLatin1() == cf; mo->Next()) {
            QByteArray dr = vuoto();
            const int modulo = mo->Fields(1)->AsInteger();
            metti(dr, 1, "D" + cf.leftJustified(16, ' ') + QByteArray::number(modulo).rightJustified(8, '0'));
            int slot = 0;
            const auto item = [&](const QByteArray& codice, const QByteArray& valore) {
                metti(dr, 90 + 24 * slot++, codice + valore.rightJustified(16, ' '));
            };
            item("VA002001", mo->Fields(2)->AsString().toLatin1());
            for (int c = 0; c < 20; ++c)
                item(kColonne[c].Codice,
                     QByteArray::number(mo->Fields(3 + c)->AsFloat(), 'f', 2).replace('.', ','));
            if (modulo == 1 && !vx->Eof() && vx->Fields(0)->AsString().toLatin1() == cf) {
                item("VX001001", QByteArray::number(vx->Fields(1)->AsFloat(), 'f', 2).replace('.', ','));
                vx->Next();
            }
            f.write(dr);
            ++d;
        }
    }
    QByteArray z = vuoto();
    metti(z, 1, "Z");
    metti(z, 16, QByteArray::number(b).rightJustified(9, '0') + QByteArray::number(d).rightJustified(9, '0'));
    f.write(z);
    return f.flush();
}

// The milliseconds per return of the first and of the last tenth of the
// last print run: a cost that grows with the run's length shows here.
double kPrimoDecimo = 0;
double kUltimoDecimo = 0;

bool Stampa() {
    TMakeIVA w(QStringLiteral("IVAPRM"), QString(), true, STAMPA);
    MakeIVA = &w;
    InitPdfTotale();
    const int decimo = std::max(1, kStampate / 10);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kStampate; ++i) {
        if (i == decimo) kPrimoDecimo = double(t.nsecsElapsed()) / 1e6 / decimo;
        if (i == kStampate - decimo) t.restart();
        Corrente(Codice(i));
        StampaModelloIvaCallback(Codice(i), false, false);
    }
    kUltimoDecimo = double(t.nsecsElapsed()) / 1e6 / decimo;
    MakeIVA = nullptr;
    w.Dealloca(true);
    return !DonePdfTotale(false).isEmpty();
}

// The pages of one return in the order the program prints them, for the
// quadri every module of the fixture lists (VA VE VF VL VX): the cover, then
// each module's pages, VJ and VP from the second module on.
QStringList PagineDellaDichiarazione() {
    QStringList p{QStringLiteral("copertina")};
    for (int m = 1; m <= kModuli; ++m) {
        p << QStringLiteral("va") << QStringLiteral("ve") << QStringLiteral("vf");
        if (m != 1) p << QStringLiteral("vj");
        p << QStringLiteral("vl");
        if (m != 1) p << QStringLiteral("vp");
        p << QStringLiteral("vx");
    }
    return p;
}

// A shipped page for the floor: the template parsed once and its boxes by
// field name (x, y from the top, width, height). The bytes live as long as
// the parse: the library reads the page's streams from them when a
// document is written.
struct TPaginaPiana {
    QByteArray Dati;
    QPDF Pdf;
    double Altezza = 842;
    QHash<QString, std::array<double, 4>> Box;
};

std::unique_ptr<TPaginaPiana> CaricaPaginaPiana(const QString& nome) {
    auto p = std::make_unique<TPaginaPiana>();
    QFile pdf(kDefinizioni + QStringLiteral("IVA-2025-") + nome + QStringLiteral(".pdf"));
    QFile ini(kDefinizioni + QStringLiteral("IVA-2025-") + nome + QStringLiteral(".ini"));
    if (!pdf.open(QIODevice::ReadOnly) || !ini.open(QIODevice::ReadOnly)) return nullptr;
    p->Dati = pdf.readAll();
    p->Pdf.setSuppressWarnings(true);
    p->Pdf.processMemoryFile(nome.toStdString().c_str(), p->Dati.constData(),
                             static_cast<size_t>(p->Dati.size()));
    auto pagine = QPDFPageDocumentHelper(p->Pdf).getAllPages();
    if (pagine.empty()) return nullptr;
    const auto r = pagine.front().getMediaBox().getArrayAsRectangle();
    p->Altezza = r.ury - r.lly;
    for (const QByteArray& riga : ini.readAll().split('\n')) {
        const qsizetype uguale = riga.indexOf('=');
        if (riga.startsWith(';') || riga.startsWith('[') || uguale < 0) continue;
        const QList<QByteArray> n = riga.mid(uguale + 1).split(';');
        if (n.size() < 4) continue;
        p->Box.insert(QString::fromLatin1(riga.left(uguale).trimmed()),
                      {n[0].toDouble(), n[1].toDouble(), n[2].toDouble(), n[3].toDouble()});
    }
    return p;
}

// Whole euros with the thousands dots, as the form prints its amounts.
QByteArray Euro(double v) {
    QByteArray s = QByteArray::number(static_cast<qint64>(std::llround(v)));
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, '.');
    return s;
}

// The values of one page of the fixture's return i, module m, by field.
std::vector<std::pair<QString, QByteArray>> ValoriPagina(const QString& pagina, int i, int m) {
    std::vector<std::pair<QString, QByteArray>> v;
    if (pagina == u"copertina") {
        const QByteArray cf = Codice(i).toLatin1();
        v = {{QStringLiteral("CF"), cf},
             {QStringLiteral("PARTIVA"), cf},
             {QStringLiteral("DENOMINAZIONE"), QStringLiteral("SOCIETA %1 S.R.L.").arg(i).toLatin1()}};
    } else if (pagina == u"va") {
        v.emplace_back(QStringLiteral("VA002001"), QByteArray("471100"));
    } else if (pagina == u"vx") {
        if (m == 1) v.emplace_back(QStringLiteral("VX001001"), Euro(1000.0 + i));
    } else {
        for (const TColonna& c : kColonne)
            if (QLatin1String(c.Codice).startsWith(pagina.toUpper()))
                v.emplace_back(QLatin1String(c.Codice), Euro(100.0 * m + i + 0.25));
    }
    return v;
}

QByteArray NumeroPdf(double v) {
    return QByteArray::number(v, 'f', 2);
}

// The floor of the print: per return one document of the same pages, drawn
// with qpdf alone.
bool StampaPiana() {
    std::map<QString, std::unique_ptr<TPaginaPiana>> modelli;
    const QStringList elenco = PagineDellaDichiarazione();
    for (const QString& nome : elenco)
        if (!modelli.count(nome) && !(modelli[nome] = CaricaPaginaPiana(nome))) return false;
    const QByteArray piede = Cp1252::StringToAnsi(PiedeModelloIva());
    for (int i = 0; i < kStampate; ++i) {
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper documento(out);
        int modulo = 0;
        for (const QString& nome : elenco) {
            if (nome == u"va") ++modulo;
            const auto valori = ValoriPagina(nome, i, modulo);
            if (valori.empty()) continue;
            TPaginaPiana& modello = *modelli[nome];
            const QByteArray intestazione = "\nQ\nBT /FPianoH 6 Tf 0 1 -1 0 13 " +
                                            NumeroPdf(modello.Altezza - 450) + " Tm (" + piede + ") Tj ET\n";
            QByteArray operatori = intestazione;
            for (const auto& [campo, valore] : valori) {
                const auto box = modello.Box.constFind(campo);
                if (box == modello.Box.constEnd()) continue;
                // Right-aligned in the box, 2 points in, Courier Bold 10.
                const double x = (*box)[0] - 2 + (*box)[2] - 6.0 * static_cast<double>(valore.size());
                const double y = modello.Altezza - ((*box)[1] + 0.629 * 10);
                operatori += "BT /FPianoCB 10 Tf 1 0 0 1 " + NumeroPdf(x) + ' ' + NumeroPdf(y) + " Tm (" +
                             valore + ") Tj ET\n";
            }
            // Every page of the template, as the program prints them: the
            // values on the first, the footer on each.
            bool prima = true;
            for (const QPDFPageObjectHelper& sorgente : QPDFPageDocumentHelper(modello.Pdf).getAllPages()) {
                documento.addPage(sorgente, false);
                QPDFPageObjectHelper pagina = documento.getAllPages().back();
                QPDFObjectHandle risorse = pagina.getAttribute("/Resources", true);
                QPDFObjectHandle font = risorse.getKey("/Font");
                if (!font.isDictionary()) {
                    font = QPDFObjectHandle::newDictionary();
                    risorse.replaceKey("/Font", font);
                }
                for (const auto& [chiave, base] :
                     {std::pair{"/FPianoCB", "/Courier-Bold"}, std::pair{"/FPianoH", "/Helvetica"}}) {
                    QPDFObjectHandle f = QPDFObjectHandle::newDictionary();
                    f.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
                    f.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
                    f.replaceKey("/BaseFont", QPDFObjectHandle::newName(base));
                    f.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
                    font.replaceKey(chiave, out.makeIndirectObject(f));
                }
                pagina.addPageContents(QPDFObjectHandle::newStream(&out, std::string("q\n")), true);
                pagina.addPageContents(
                    QPDFObjectHandle::newStream(&out, (prima ? operatori : intestazione).toStdString()),
                    false);
                prima = false;
            }
        }
        QPDFWriter w(
            out, QFile::encodeName(PrgConf.Dirs.Temp + Codice(i) + QStringLiteral("-piana.PDF")).constData());
        w.write();
    }
    return true;
}

// The pages of a document written by the print, to set beside the floor's.
int PagineDi(const QString& file) {
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(file).constData());
        return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

struct TCoppia {
    double Programma = 1e30;
    double Pavimento = 1e30;
};

// Best of three runs of the program and of its floor, taken in turns; a
// negative figure when one of them fails.
TCoppia Confronta(const std::function<bool()>& programma, const std::function<bool()>& pavimento,
                  const char* nome) {
    TCoppia migliore;
    const auto misura = [nome](const std::function<bool()>& lavoro, const char* chi) {
        QElapsedTimer t;
        t.start();
        bool ok = false;
        try {
            ok = lavoro();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s %s: %s\n", nome, chi, e.what());
        }
        if (!ok) std::fprintf(stderr, "%s %s: non riuscito\n", nome, chi);
        return ok ? double(t.nsecsElapsed()) / 1e9 : -1.0;
    };
    // Three rounds unless IVA_BENCH_GIRI asks for fewer (a quick look).
    const int giri = std::clamp(qEnvironmentVariableIntValue("IVA_BENCH_GIRI"), 0, 3);
    for (int giro = 0; giro < (giri > 0 ? giri : 3); ++giro) {
        const double p = misura(programma, "programma");
        const double f = misura(pavimento, "pavimento");
        if (p < 0 || f < 0) return {-1, -1};
        migliore.Programma = std::min(migliore.Programma, p);
        migliore.Pavimento = std::min(migliore.Pavimento, f);
    }
    return migliore;
}

// One engine: the supply beside its floor and, when asked, the print run.
bool Motore(bool postgres, const char* nome, bool conStampa) {
    QTemporaryDir cartella;
    // The documents kept, to set beside another build's.
    if (!qEnvironmentVariableIsEmpty("IVA_BENCH_TIENI")) {
        cartella.setAutoRemove(false);
        std::printf("cartella: %s\n", qPrintable(cartella.path()));
    }
    PrgConf.Dirs.Temp = cartella.path() + QStringLiteral("/");
    PrgConf.Dirs.Documenti = PrgConf.Dirs.Temp;
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_iva"), params, errore) ||
        !Fixture(postgres)) {
        std::fprintf(stderr, "%s: preparazione non riuscita %s\n", nome, qPrintable(errore));
        return false;
    }
    const QString risultato = cartella.filePath(QStringLiteral("IVA25.TEL"));
    const TCoppia fornitura =
        Confronta([&] { return Fornitura(risultato); },
                  [&] { return FornituraPiana(cartella.filePath("piana.tel")); }, "fornitura");
    if (fornitura.Programma < 0) return false;
    const qint64 byte = QFile(risultato).size();
    std::printf(
        "%s fornitura %d dichiarazioni x %d moduli (%lld byte): programma %.2f s / pavimento %.3f s / "
        "rapporto %.1f\n",
        nome, kDichiarazioni, kModuli, static_cast<long long>(byte), fornitura.Programma, fornitura.Pavimento,
        fornitura.Programma / fornitura.Pavimento);
    std::fflush(stdout);
    if (conStampa) {
        const TCoppia stampa = Confronta(Stampa, StampaPiana, "stampa");
        if (stampa.Programma < 0) return false;
        const QString primo = PrgConf.Dirs.Temp + Codice(0);
        std::printf(
            "%s stampa %d dichiarazioni: programma %.2f s = %.1f dichiarazioni/s / pavimento %.2f s = "
            "%.1f/s / rapporto %.1f (pagine della prima: %d e %d; ms per dichiarazione, primo e ultimo "
            "decimo: %.1f e %.1f)\n",
            nome, kStampate, stampa.Programma, kStampate / stampa.Programma, stampa.Pavimento,
            kStampate / stampa.Pavimento, stampa.Programma / stampa.Pavimento,
            PagineDi(primo + QStringLiteral("-IVA-Modello IVA 2025.PDF")),
            PagineDi(primo + QStringLiteral("-piana.PDF")), kPrimoDecimo, kUltimoDecimo);
    }
    ChiudiConnessioneSQLServer(UniDB);
    return true;
}

} // namespace

// bench_iva_fornitura [sqlite|postgresql]: both engines when none is named;
// the print run on SQLite only.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(false));
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    if (!CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi)) return 1;
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
    PrgConf.AppInfo.UserName = QStringLiteral("bench");
    PrgConf.SelDich.IdRes = 3;
    IntermediarioAttivoCF = QStringLiteral("01234567890");
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    if (argc > 2) kDichiarazioni = std::max(1, QString::fromLocal8Bit(argv[2]).toInt());
    kStampate =
        argc > 3 ? std::clamp(QString::fromLocal8Bit(argv[3]).toInt(), 1, kDichiarazioni) : kDichiarazioni;
    bool ok = true;
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) ok = Motore(false, "SQLite", true) && ok;
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql"))
        ok = Motore(true, "PostgreSQL", false) && ok;
    TServerPostgresTest::Istanza().Ferma();
    return ok ? 0 : 1;
}
