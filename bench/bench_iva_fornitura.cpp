// The annual VAT return's two outputs on SQLite (a file in a temporary
// folder), each beside its floor:
//
// - the supply of 1,000 returns of three modules (registry card, front page,
//   three module rows with 20 values each, VX) through the real writer and
//   its per-return step, target under 5 s; floor: the same rows read with
//   one query per table and the very same 1900-byte records (the program's
//   layouts, byte for byte the program's file) formatted straight and
//   written in one go, without maps, work files or sort table. The program
//   makes its file durable before it gets its name (flushed to the disk,
//   then renamed); so does the floor, that being the plain way of doing the
//   same work safely;
// - the print run of those returns through the batch's callback, target at
//   least 100 returns a second with a cost per return that does not grow
//   with the run; floor: the same pages with the same values drawn with the
//   PDF library alone (qpdf): each shipped page parsed and its drawing
//   compressed once, every use of it in a document a page of its own with
//   its own widgets (their names told apart by page, as the program's form
//   has them), the values written at the places its position file gives, in
//   the same fonts, with the same footer, and the document written once in
//   memory and then durably, flushed to the disk before it gets its name,
//   as the program writes it. A page with no value is left out, as the
//   program leaves it out.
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
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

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

// A partita IVA the writer's checks accept: a serial, office 001 and the
// check digit.
QString Codice(int i) {
    const QString base = QString::number(1000000 + i) + QStringLiteral("001");
    int somma = 0;
    for (qsizetype c = 0; c < base.size(); ++c) {
        const int cifra = base.at(c).unicode() - u'0';
        somma += c % 2 == 0 ? cifra : (cifra * 2 > 9 ? cifra * 2 - 9 : cifra * 2);
    }
    return base + QString::number((10 - somma % 10) % 10);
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
    if (!Inserisci(201, {"key1", "tipo_utent", "cognome"}, {"01234567897", "10", "STUDIO"})) return false;
    TTransazione t;
    for (int i = 0; i < kDichiarazioni; ++i) {
        const QString cf = Codice(i);
        if (!Inserisci(0, {"key1", "cogn_rag_s", "part_iva", "email"},
                       {cf, QStringLiteral("SOCIETA %1 S.R.L.").arg(i), cf, "posta@example.it"}) ||
            !Inserisci(3, {"key1", "key3", "cognome", "key4", "key5", "key16", "key20"},
                       {cf, i, QStringLiteral("SOCIETA %1").arg(i), "01234567897", "15/03/2025", "X", "X"}) ||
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

// A file written the way a durable program must: under a temporary name,
// flushed to the disk, then renamed and its folder flushed, so that its
// name never shows a file cut short.
bool ScriviDurevole(const QString& nome, const QByteArray& dati) {
    const QByteArray finale = QFile::encodeName(nome);
    const QByteArray temporaneo = finale + ".tmp";
    const int fd = ::open(temporaneo.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, dati.constData(), static_cast<size_t>(dati.size())) == dati.size();
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporaneo.constData(), finale.constData()) == 0;
    const int cartella = ::open(QFile::encodeName(QFileInfo(nome).absolutePath()).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cartella >= 0) {
        ::fsync(cartella);
        ::close(cartella);
    }
    return ok;
}

// The floor: the same 1900-byte records, byte for byte, the plainest way:
// one query per table (the front page with its registry card), each value
// formatted straight into its columns, the file written in one go and made
// durable as the program makes it (flushed to the disk, then given its name).
// The layouts are the program's: record A of the intermediary, record B of
// the front page's columns, one record D per module with its items packed
// by code (VA, the twenty amounts, VX on the first module) and record Z.

// How a front-page value goes into record B.
enum class TTipoPiano { Testo, Numero, Casella, Data };

struct TCampoPiano {
    const char* Nome;
    int Inizio;
    int Lunghezza;
    TTipoPiano Tipo;
};

// The front page's columns in record B, by name.
const TCampoPiano kCampiB[] = {
    {"correttiva", 91, 1, TTipoPiano::Casella},   {"eventiecc", 93, 1, TTipoPiano::Numero},
    {"integr_fav", 209, 1, TTipoPiano::Casella},  {"integr_sfa", 210, 1, TTipoPiano::Casella},
    {"codnum8", 439, 8, TTipoPiano::Numero},      {"grupiva_p", 447, 1, TTipoPiano::Casella},
    {"grupiva_c", 448, 1, TTipoPiano::Casella},   {"revcod1", 450, 1, TTipoPiano::Numero},
    {"revcf1", 451, 16, TTipoPiano::Testo},       {"revfirma1", 467, 1, TTipoPiano::Casella},
    {"revcod2", 468, 1, TTipoPiano::Numero},      {"revcf2", 469, 16, TTipoPiano::Testo},
    {"revfirma2", 485, 1, TTipoPiano::Casella},   {"revcod3", 486, 1, TTipoPiano::Numero},
    {"revcf3", 487, 16, TTipoPiano::Testo},       {"revfirma3", 503, 1, TTipoPiano::Casella},
    {"revcod4", 504, 1, TTipoPiano::Numero},      {"revcf4", 505, 16, TTipoPiano::Testo},
    {"revfirma4", 521, 1, TTipoPiano::Casella},   {"revcod5", 522, 1, TTipoPiano::Numero},
    {"revcf5", 523, 16, TTipoPiano::Testo},       {"revfirma5", 539, 1, TTipoPiano::Casella},
    {"sitpartico", 1210, 2, TTipoPiano::Numero},  {"cfrapprleg", 1431, 16, TTipoPiano::Testo},
    {"codcarica", 1447, 2, TTipoPiano::Numero},   {"datacarica", 1449, 8, TTipoPiano::Data},
    {"cfsocdich", 1457, 11, TTipoPiano::Numero},  {"dtinizproc", 1661, 8, TTipoPiano::Data},
    {"procnonter", 1669, 1, TTipoPiano::Casella}, {"dtfineproc", 1670, 8, TTipoPiano::Data},
    {"procfall", 1678, 1, TTipoPiano::Casella},   {"key16", 1719, 1, TTipoPiano::Casella},
    {"avvisotel", 1720, 1, TTipoPiano::Casella},  {"key4", 1724, 16, TTipoPiano::Testo},
    {"key6", 1745, 1, TTipoPiano::Numero},        {"key5", 1746, 8, TTipoPiano::Data},
    {"key17", 1754, 1, TTipoPiano::Casella},      {"cfrespcaf", 1755, 16, TTipoPiano::Testo},
    {"cfcaf", 1771, 11, TTipoPiano::Numero},      {"cfprofess", 1782, 16, TTipoPiano::Testo},
    {"firmavisto", 1798, 1, TTipoPiano::Casella}, {"esonvisto", 1799, 1, TTipoPiano::Casella},
    {"altrecom", 1800, 1, TTipoPiano::Casella},
};

QByteArray RecordVuoto() {
    QByteArray r(1900, ' ');
    r[1897] = 'A';
    r[1898] = '\r';
    r[1899] = '\n';
    return r;
}

// A text left-aligned, cut to its columns; a number zero-filled on the left.
void Metti(QByteArray& r, int da, int lunghezza, const QByteArray& v) {
    const QByteArray t = v.left(lunghezza);
    r.replace(da - 1, t.size(), t);
}

void MettiNumero(QByteArray& r, int da, int lunghezza, const QByteArray& v) {
    Metti(r, da, lunghezza,
          (v.isEmpty() ? QByteArray("0") : v.left(lunghezza)).rightJustified(lunghezza, '0'));
}

// A column's text as the record takes it: dates without their slashes,
// whole numbers without decimals.
QByteArray TestoPiano(TField* f) {
    if (f->IsNull()) return QByteArray();
    const QVariant v = f->Value();
    if (v.metaType().id() == QMetaType::Double) {
        const double d = v.toDouble();
        return d == std::floor(d) ? QByteArray::number(static_cast<qint64>(d))
                                  : QByteArray::number(d, 'f', 2);
    }
    return f->AsString().trimmed().toLatin1();
}

// An item of a record-D layout: its code, the table's column (from 1) and
// its format, as the shipped map gives them, in code order.
struct TVocePiana {
    QByteArray Codice;
    int Colonna;
    QByteArray Formato;
};

std::vector<TVocePiana> MappaPiana(const char* nome) {
    std::vector<TVocePiana> m;
    QFile f(kDefinizioni + QLatin1String(nome));
    if (!f.open(QIODevice::ReadOnly)) return m;
    for (QByteArray riga : f.readAll().split('\n')) {
        const QList<QByteArray> p = riga.trimmed().split('|');
        if (p.size() >= 3 && p[0].size() == 8) m.push_back({p[0], p[1].toInt(), p[2].trimmed()});
    }
    std::sort(m.begin(), m.end(),
              [](const TVocePiana& a, const TVocePiana& b) { return a.Codice < b.Codice; });
    return m;
}

// A table's rows for the floor that reads what the layout covers: the
// columns its maps name (and the keys), read by one statement through the
// connection's row reader, in key order.
struct TTabellaPiana {
    std::vector<QVariantList> Righe;
    std::vector<int> Posto; // of the table's column (from 1) in the row; -1 when not read
    size_t Prossima = 0;
    int Colonna(const char* nome) const { return Nomi.indexOf(QLatin1String(nome)) + 1; }
    QStringList Nomi;
    // The row's value of the table's column (from 1).
    const QVariant& Valore(const QVariantList& r, int colonna) const {
        static const QVariant nullo;
        const int p = colonna >= 1 && colonna <= static_cast<int>(Posto.size()) ? Posto[colonna - 1] : -1;
        return p < 0 ? nullo : r.at(p);
    }
    // The rows of the key still to be taken, in order.
    std::vector<const QVariantList*> DellaChiave(const QByteArray& chiave) {
        std::vector<const QVariantList*> r;
        for (; Prossima < Righe.size() && Righe[Prossima].at(0).toString().toLatin1() == chiave; ++Prossima)
            r.push_back(&Righe[Prossima]);
        return r;
    }
};

bool LeggiTabellaPiana(int idRes, const std::vector<const std::vector<TVocePiana>*>& mappe, bool conKey2,
                       const char* altra, TTabellaPiana& t) {
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    {
        TQueryGuardia d(
            EseguiQuery(QStringLiteral("select * from ") + tabella + QStringLiteral(" where 1 = 0"), false,
                        QString(), true));
        if (!d) return false;
        for (int i = 0; i < d->FieldCount(); ++i)
            t.Nomi << d->Fields(i)->FieldName().toLower();
    }
    t.Posto.assign(static_cast<size_t>(t.Nomi.size()), -1);
    QStringList scelte;
    const auto scegli = [&](int colonna) {
        if (colonna < 1 || colonna > t.Nomi.size() || t.Posto[static_cast<size_t>(colonna - 1)] >= 0) return;
        t.Posto[static_cast<size_t>(colonna - 1)] = static_cast<int>(scelte.size());
        scelte << t.Nomi.at(colonna - 1);
    };
    scegli(t.Colonna("key1"));
    if (conKey2) scegli(t.Colonna("key2"));
    if (altra) scegli(t.Colonna(altra));
    for (const std::vector<TVocePiana>* m : mappe)
        for (const TVocePiana& v : *m)
            scegli(v.Colonna);
    const QString sql = QStringLiteral("select ") + scelte.join(QStringLiteral(", ")) +
                        QStringLiteral(" from ") + tabella +
                        (conKey2 ? QStringLiteral(" order by key1, key2") : QStringLiteral(" order by key1"));
    UniDB->LeggiRighePreparate(sql, {}, [&t](const QVariantList& r) {
        t.Righe.push_back(r);
        return true;
    });
    return true;
}

// The items a row gives by the layout, formatted as the return files
// them: amounts in whole euros right-aligned, texts left-aligned, boxes as a
// right-aligned 1; a zero, a "0" or an empty text files no item. False on a
// value of a kind this floor does not format (the fixture fills none).
bool VociPiane(const TTabellaPiana& t, const QVariantList& riga, const std::vector<TVocePiana>& mappa,
               std::vector<std::pair<QByteArray, QByteArray>>& voci) {
    for (const TVocePiana& v : mappa) {
        const QVariant& x = t.Valore(riga, v.Colonna);
        if (x.isNull()) continue;
        const int tipo = x.metaType().id();
        const bool numero =
            tipo == QMetaType::Double || tipo == QMetaType::LongLong || tipo == QMetaType::Int;
        QString testo;
        if (numero) {
            if (x.toDouble() == 0) continue;
        } else {
            testo = x.toString().trimmed();
            if (testo.isEmpty() || testo == u"0" || testo == u"0,000") continue;
        }
        if (v.Formato == "NP" || v.Formato == "NU") {
            const long long euro = std::llround(numero ? x.toDouble() : testo.toDouble());
            if (euro != 0) voci.emplace_back(v.Codice, QByteArray::number(euro).rightJustified(16, ' '));
        } else if (v.Formato == "AN" && !numero) {
            if (testo.size() > 16) return false;
            voci.emplace_back(v.Codice, testo.toLatin1());
        } else if (v.Formato == "CB") {
            voci.emplace_back(v.Codice, QByteArray(16 - 1, ' ') + '1');
        } else {
            return false;
        }
    }
    return true;
}

// A module's record D: its items in code order from column 90, 24 columns
// each. Empty when they do not fit in one record (the fixture's do).
QByteArray RecordD(const QByteArray& cf, int modulo, const QByteArray& utente,
                   const std::vector<std::pair<QByteArray, QByteArray>>& voci) {
    if (voci.size() > 75) return QByteArray();
    QByteArray dr = RecordVuoto();
    Metti(dr, 1, 1, "D");
    Metti(dr, 2, 16, cf);
    MettiNumero(dr, 18, 8, QByteArray::number(modulo));
    MettiNumero(dr, 26, 3, QByteArray::number(modulo));
    Metti(dr, 54, 20, utente);
    int slot = 0;
    for (const auto& [codice, valore] : voci) {
        Metti(dr, 90 + 24 * slot, 8, codice);
        Metti(dr, 98 + 24 * slot++, 16, valore);
    }
    return dr;
}

bool FornituraPiana(const QString& risultato, bool tracciato) {
    // Columns 54-73, the sender's own space, stay blank as the program leaves them.
    const QByteArray utente;
    QByteArray file;
    file.reserve(1900 * (2 + kDichiarazioni * (1 + kModuli)));
    {
        TQueryGuardia in(EseguiQuery(
            QStringLiteral("select key1, tipo_utent, spazio_ute from ") + GetNomeTabellaRes(201, 0) + u' ' +
                SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, IntermediarioAttivoCF)),
            false, QString(), true));
        if (!in) return false;
        in->First();
        QByteArray a = RecordVuoto();
        Metti(a, 1, 1, "A");
        Metti(a, 16, 5, "IVA25");
        const QByteArray tipo = TestoPiano(in->Fields(1));
        MettiNumero(a, 21, 2, tipo == "99" ? QByteArray("10") : tipo);
        Metti(a, 23, 16, TestoPiano(in->Fields(0)));
        MettiNumero(a, 522, 8, {});
        Metti(a, 530, 100, TestoPiano(in->Fields(2)));
        file += a;
    }
    QString colonne =
        QStringLiteral("f.key1, a.cogn_rag_s, a.part_iva, a.email, a.telefono, a.fax, o.cod_nat_gi");
    for (const TCampoPiano& c : kCampiB)
        colonne += QStringLiteral(", f.") + QLatin1String(c.Nome);
    TQueryGuardia fr(
        EseguiQuery(QStringLiteral("select ") + colonne + QStringLiteral(" from ") + GetNomeTabellaRes(3, 0) +
                        QStringLiteral(" f join ") + GetNomeTabellaRes(0, 0) +
                        QStringLiteral(" a on a.key1 = f.key1 left join ") + GetNomeTabellaRes(500, 0) +
                        QStringLiteral(" o on o.key1 = f.key1 order by f.key1"),
                    false, QString(), true));
    // The modules' rows: every column when the floor reads what the layout
    // covers (a writer cannot know which columns are empty before it reads
    // them), the fixture's own columns alone otherwise.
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
    const std::vector<TVocePiana> mappaVh = MappaPiana("iva-2025-record-d.DEF");
    const std::vector<TVocePiana> mappaNoVh = MappaPiana("iva-2025-record-d-no-vh.DEF");
    const std::vector<TVocePiana> mappaVd = MappaPiana("iva-2025-record-d-VD.DEF");
    const std::vector<TVocePiana> mappaVs = MappaPiana("iva-2025-record-d-VS.DEF");
    const std::vector<TVocePiana> mappaVx = MappaPiana("iva-2025-VX.DEF");
    TTabellaPiana mt;
    TTabellaPiana vdt;
    TTabellaPiana vxt;
    TTabellaPiana vst;
    if (tracciato && (!LeggiTabellaPiana(90, {&mappaVh, &mappaNoVh}, true, "vh_stampa", mt) ||
                      !LeggiTabellaPiana(7, {&mappaVd}, false, nullptr, vdt) ||
                      !LeggiTabellaPiana(91, {&mappaVx}, false, nullptr, vxt) ||
                      !LeggiTabellaPiana(10, {&mappaVs}, true, nullptr, vst)))
        return false;
    const int vh = mt.Colonna("vh_stampa");
    // The items of a module by code: VA002001 sorts first, VX001001 last.
    std::array<int, 20> ordine{};
    for (int c = 0; c < 20; ++c)
        ordine[static_cast<size_t>(c)] = c;
    std::sort(ordine.begin(), ordine.end(),
              [](int x, int y) { return qstrcmp(kColonne[x].Codice, kColonne[y].Codice) < 0; });
    int b = 0;
    int d = 0;
    mo->First();
    vx->First();
    for (fr->First(); !fr->Eof(); fr->Next()) {
        const QByteArray cf = TestoPiano(fr->Fields(0));
        QByteArray r = RecordVuoto();
        Metti(r, 1, 1, "B");
        Metti(r, 2, 16, cf);
        MettiNumero(r, 18, 8, "1");
        MettiNumero(r, 26, 3, "1");
        Metti(r, 54, 20, utente);
        Metti(r, 90, 1, "0");
        Metti(r, 540, 1, "0");
        Metti(r, 138, 60, TestoPiano(fr->Fields(1)).toUpper());
        MettiNumero(r, 198, 11, TestoPiano(fr->Fields(2)));
        Metti(r, 211, 100, TestoPiano(fr->Fields(3)).toUpper());
        const auto telefono = [](QByteArray t) {
            return t.replace('-', "").replace('/', "").replace('.', "").trimmed();
        };
        Metti(r, 311, 12, telefono(TestoPiano(fr->Fields(4))));
        Metti(r, 323, 12, telefono(TestoPiano(fr->Fields(5))));
        MettiNumero(r, 377, 8, "0");
        MettiNumero(r, 386, 2, TestoPiano(fr->Fields(6)));
        MettiNumero(r, 412, 3, {});
        int n = 7;
        for (const TCampoPiano& c : kCampiB) {
            const QByteArray v = TestoPiano(fr->Fields(n++));
            switch (c.Tipo) {
            case TTipoPiano::Testo:
                Metti(r, c.Inizio, c.Lunghezza, v.toUpper());
                break;
            case TTipoPiano::Numero:
                MettiNumero(r, c.Inizio, c.Lunghezza, v);
                break;
            case TTipoPiano::Casella:
                Metti(r, c.Inizio, 1, v.isEmpty() ? "0" : "1");
                break;
            case TTipoPiano::Data:
                MettiNumero(r, c.Inizio, c.Lunghezza, QByteArray(v).replace('/', ""));
                break;
            }
        }
        // The signatory without a registry card of its own.
        MettiNumero(r, 1513, 8, {});
        MettiNumero(r, 1563, 3, {});
        MettiNumero(r, 1740, 5, {});
        file += r;
        ++b;
        if (tracciato) {
            // The group prospectus' elements travel as modules of their
            // own: the fixture has none, and this floor does not write them.
            if (!vst.DellaChiave(cf).empty()) return false;
            const std::vector<const QVariantList*> moduli = mt.DellaChiave(cf);
            const std::vector<const QVariantList*> vdr = vdt.DellaChiave(cf);
            const std::vector<const QVariantList*> vxr = vxt.DellaChiave(cf);
            for (size_t m = 0; m < moduli.size(); ++m) {
                const QVariantList& riga = *moduli[m];
                std::vector<std::pair<QByteArray, QByteArray>> voci;
                const bool conVh = !mt.Valore(riga, vh).toString().trimmed().isEmpty();
                if (!VociPiane(mt, riga, conVh ? mappaVh : mappaNoVh, voci)) return false;
                if (m == 0 && !vdr.empty() && !VociPiane(vdt, *vdr.front(), mappaVd, voci)) return false;
                if (m == 0 && !vxr.empty() && !VociPiane(vxt, *vxr.front(), mappaVx, voci)) return false;
                std::sort(voci.begin(), voci.end());
                const QByteArray dr = RecordD(cf, static_cast<int>(m) + 1, utente, voci);
                if (dr.isEmpty()) return false;
                file += dr;
                ++d;
            }
            continue;
        }
        for (int modulo = 1; !mo->Eof() && TestoPiano(mo->Fields(0)) == cf; mo->Next(), ++modulo) {
            std::vector<std::pair<QByteArray, QByteArray>> voci;
            const QByteArray va = TestoPiano(mo->Fields(2));
            if (!va.isEmpty()) voci.emplace_back("VA002001", va);
            for (const int c : ordine) {
                const long long euro = std::llround(mo->Fields(3 + c)->AsFloat());
                if (euro != 0)
                    voci.emplace_back(kColonne[c].Codice, QByteArray::number(euro).rightJustified(16, ' '));
            }
            if (modulo == 1 && !vx->Eof() && TestoPiano(vx->Fields(0)) == cf) {
                const long long euro = std::llround(vx->Fields(1)->AsFloat());
                if (euro != 0)
                    voci.emplace_back("VX001001", QByteArray::number(euro).rightJustified(16, ' '));
                vx->Next();
            }
            const QByteArray dr = RecordD(cf, modulo, utente, voci);
            if (dr.isEmpty()) return false;
            file += dr;
            ++d;
        }
    }
    if (tracciato && (mt.Prossima < mt.Righe.size() || vdt.Prossima < vdt.Righe.size() ||
                      vxt.Prossima < vxt.Righe.size() || vst.Prossima < vst.Righe.size()))
        return false;
    QByteArray z = RecordVuoto();
    Metti(z, 1, 1, "Z");
    MettiNumero(z, 16, 9, QByteArray::number(b));
    MettiNumero(z, 25, 9, QByteArray::number(d));
    file += z;
    return ScriviDurevole(risultato, file);
}

// The milliseconds per return of the first and of the last tenth of the
// last print run: a cost that grows with the run's length shows here.
double kPrimoDecimo = 0;
double kUltimoDecimo = 0;
// The same of the floor's last run: a machine whose load changes during the
// run shows in both, a cost that grows with the run in the program's alone.
double kPrimoDecimoPiano = 0;
double kUltimoDecimoPiano = 0;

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
        // The heap at each tenth: a count of free blocks that grows with the
        // returns printed is a heap broken up by what the run keeps.
        if (!qEnvironmentVariableIsEmpty("IVA_BENCH_HEAP") && (i + 1) % decimo == 0) {
            const struct mallinfo2 m = mallinfo2();
            std::fprintf(stderr, "heap|%d|arena %zu|liberi %zu|blocchi liberi %zu|usati %zu\n", i + 1,
                         m.arena, m.fordblks, m.ordblks, m.uordblks);
        }
    }
    kUltimoDecimo = double(t.nsecsElapsed()) / 1e6 / decimo;
    MakeIVA = nullptr;
    w.Dealloca(true);
    // The print command's end: its work files go with it.
    EliminaTuttiFilediComodo();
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
    QPDFPageDocumentHelper(p->Pdf).pushInheritedAttributesToPage();
    auto pagine = QPDFPageDocumentHelper(p->Pdf).getAllPages();
    if (pagine.empty()) return nullptr;
    // The shipped drawing compressed once for the run, not once for each
    // document that copies it.
    for (QPDFObjectHandle o : p->Pdf.getAllObjects()) {
        if (!o.isStream() || o.getDict().hasKey("/Filter")) continue;
        const std::shared_ptr<Buffer> grezzi = o.getRawStreamData();
        Pl_Buffer compressi("pagina");
        Pl_Flate flate("pagina", &compressi, Pl_Flate::a_deflate);
        flate.write(grezzi->getBuffer(), grezzi->getSize());
        flate.finish();
        o.replaceStreamData(compressi.getBufferSharedPointer(), QPDFObjectHandle::newName("/FlateDecode"),
                            QPDFObjectHandle::newNull());
    }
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
             {QStringLiteral("DENOMINAZIONE"), QStringLiteral("SOCIETA %1 S.R.L.").arg(i).toLatin1()},
             {QStringLiteral("EMAIL"), QByteArray("POSTA@EXAMPLE.IT")},
             {QStringLiteral("FIRMA"), QByteArray("X")},
             {QStringLiteral("CFINTERM"), QByteArray("01234567897")},
             {QStringLiteral("DATAIMPEGNO"), QByteArray("15/03/2025")}};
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
    const int decimo = std::max(1, kStampate / 10);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kStampate; ++i) {
        if (i == decimo) kPrimoDecimoPiano = double(t.nsecsElapsed()) / 1e6 / decimo;
        if (i == kStampate - decimo) t.restart();
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper documento(out);
        // The document's two fonts, shared by its pages, and its form: each
        // page has widgets of its own, their names told apart by the page's
        // number, as a form whose pages repeat must.
        QPDFObjectHandle fontDocumento = QPDFObjectHandle::newDictionary();
        for (const auto& [chiave, base] :
             {std::pair{"/FPianoCB", "/Courier-Bold"}, std::pair{"/FPianoH", "/Helvetica"}}) {
            QPDFObjectHandle f = QPDFObjectHandle::newDictionary();
            f.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
            f.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
            f.replaceKey("/BaseFont", QPDFObjectHandle::newName(base));
            f.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
            fontDocumento.replaceKey(chiave, out.makeIndirectObject(f));
        }
        QPDFObjectHandle modulo = out.makeIndirectObject(QPDFObjectHandle::newDictionary());
        QPDFObjectHandle campi = QPDFObjectHandle::newArray();
        modulo.replaceKey("/Fields", campi);
        out.getRoot().replaceKey("/AcroForm", modulo);
        int numeroModulo = 0;
        int numeroPagina = 0;
        for (const QString& nome : elenco) {
            if (nome == u"va") ++numeroModulo;
            const auto valori = ValoriPagina(nome, i, numeroModulo);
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
            // The form's default look and fonts, from the first template
            // that has them.
            QPDFObjectHandle moduloModello = modello.Pdf.getRoot().getKey("/AcroForm");
            if (moduloModello.isDictionary() && !modulo.hasKey("/DA")) {
                modulo.replaceKey("/DA", moduloModello.getKey("/DA").shallowCopy());
                QPDFObjectHandle fontModello = moduloModello.getKey("/DR").getKey("/Font");
                if (fontModello.isDictionary()) {
                    QPDFObjectHandle fontModulo = QPDFObjectHandle::newDictionary();
                    for (const std::string& k : fontModello.getKeys())
                        if (fontModello.getKey(k).isIndirect())
                            fontModulo.replaceKey(k, out.copyForeignObject(fontModello.getKey(k)));
                    QPDFObjectHandle dr = QPDFObjectHandle::newDictionary();
                    dr.replaceKey("/Font", fontModulo);
                    modulo.replaceKey("/DR", dr);
                }
            }
            // Every page of the template, as the program prints them: the
            // values on the first, the footer on each.
            bool prima = true;
            for (QPDFPageObjectHelper sorgente : QPDFPageDocumentHelper(modello.Pdf).getAllPages()) {
                // Each use of a template page is a page of its own: the
                // document's one copy of the drawing, its own contents list,
                // resources and widgets.
                QPDFObjectHandle copia = out.copyForeignObject(sorgente.getObjectHandle());
                QPDFObjectHandle oggetto = out.makeIndirectObject(copia.shallowCopy());
                ++numeroPagina;
                QPDFObjectHandle annotazioni = copia.getKey("/Annots");
                if (annotazioni.isArray()) {
                    const std::string suffisso = "__" + std::to_string(numeroPagina);
                    QPDFObjectHandle proprie = QPDFObjectHandle::newArray();
                    for (QPDFObjectHandle a : annotazioni.aitems()) {
                        QPDFObjectHandle c = out.makeIndirectObject(a.shallowCopy());
                        c.replaceKey("/P", oggetto);
                        if (c.getKey("/T").isString())
                            c.replaceKey("/T", QPDFObjectHandle::newUnicodeString(
                                                   c.getKey("/T").getUTF8Value() + suffisso));
                        proprie.appendItem(c);
                        campi.appendItem(c);
                    }
                    oggetto.replaceKey("/Annots", proprie);
                }
                QPDFObjectHandle risorse = copia.getKey("/Resources").isDictionary()
                                               ? copia.getKey("/Resources").shallowCopy()
                                               : QPDFObjectHandle::newDictionary();
                QPDFObjectHandle font = risorse.getKey("/Font").isDictionary()
                                            ? risorse.getKey("/Font").shallowCopy()
                                            : QPDFObjectHandle::newDictionary();
                for (const char* chiave : {"/FPianoCB", "/FPianoH"})
                    font.replaceKey(chiave, fontDocumento.getKey(chiave));
                risorse.replaceKey("/Font", font);
                oggetto.replaceKey("/Resources", risorse);
                QPDFObjectHandle contenuti = QPDFObjectHandle::newArray();
                contenuti.appendItem(QPDFObjectHandle::newStream(&out, std::string("q\n")));
                QPDFObjectHandle disegno = copia.getKey("/Contents");
                if (disegno.isArray())
                    for (QPDFObjectHandle c : disegno.aitems())
                        contenuti.appendItem(c);
                else
                    contenuti.appendItem(disegno);
                contenuti.appendItem(
                    QPDFObjectHandle::newStream(&out, (prima ? operatori : intestazione).toStdString()));
                oggetto.replaceKey("/Contents", contenuti);
                documento.addPage(QPDFPageObjectHelper(oggetto), false);
                prima = false;
            }
        }
        // Written in memory as it stands (the drawing was compressed at its
        // load), then to the disk durably.
        QPDFWriter w(out);
        w.setCompressStreams(false);
        w.setDecodeLevel(qpdf_dl_none);
        w.setOutputMemory();
        w.write();
        const std::shared_ptr<Buffer> dati = w.getBufferSharedPointer();
        if (!ScriviDurevole(PrgConf.Dirs.Temp + Codice(i) + QStringLiteral("-piana.PDF"),
                            QByteArray(reinterpret_cast<const char*>(dati->getBuffer()),
                                       static_cast<qsizetype>(dati->getSize()))))
            return false;
    }
    kUltimoDecimoPiano = double(t.nsecsElapsed()) / 1e6 / decimo;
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
    double Pavimento2 = 1e30; // the second floor's, when there is one
};

// Best of three runs of the program and of its floor, taken in turns; a
// negative figure when one of them fails.
TCoppia Confronta(const std::function<bool()>& programma, const std::function<bool()>& pavimento,
                  const char* nome, const std::function<bool()>& pavimento2 = {}) {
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
        // The program alone, for a profile of its run.
        const bool solo = !qEnvironmentVariableIsEmpty("IVA_BENCH_SOLO_PROGRAMMA");
        const double f = solo ? 0.0 : misura(pavimento, "pavimento");
        const double f2 = pavimento2 && !solo ? misura(pavimento2, "pavimento del tracciato") : 0;
        if (p < 0 || f < 0 || f2 < 0) return {-1, -1, -1};
        migliore.Programma = std::min(migliore.Programma, p);
        migliore.Pavimento = std::min(migliore.Pavimento, f);
        migliore.Pavimento2 = std::min(migliore.Pavimento2, f2);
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
    // The print first: the supply's layout floor holds whole tables in
    // memory and leaves the process a heap of hundreds of megabytes, in
    // which every later allocation is slower; no real print follows it.
    if (conStampa) {
        const TCoppia stampa = Confronta(Stampa, StampaPiana, "stampa");
        if (stampa.Programma < 0) return false;
        const QString primo = PrgConf.Dirs.Temp + Codice(0);
        std::printf(
            "%s stampa %d dichiarazioni: programma %.2f s = %.1f dichiarazioni/s / pavimento %.2f s = "
            "%.1f/s / rapporto %.1f (pagine della prima: %d e %d; ms per dichiarazione, primo e ultimo "
            "decimo: programma %.1f e %.1f, pavimento %.1f e %.1f)\n",
            nome, kStampate, stampa.Programma, kStampate / stampa.Programma, stampa.Pavimento,
            kStampate / stampa.Pavimento, stampa.Programma / stampa.Pavimento,
            PagineDi(primo + QStringLiteral("-IVA-Modello IVA 2025.PDF")),
            PagineDi(primo + QStringLiteral("-piana.PDF")), kPrimoDecimo, kUltimoDecimo, kPrimoDecimoPiano,
            kUltimoDecimoPiano);
    }
    const QString risultato = cartella.filePath(QStringLiteral("IVA25.TEL"));
    // Two floors: one that reads only the columns the fixture fills, one
    // that reads every column the records' layout covers, as any writer of
    // these records must.
    const TCoppia fornitura =
        Confronta([&] { return Fornitura(risultato); },
                  [&] { return FornituraPiana(cartella.filePath("piana.tel"), false); }, "fornitura",
                  [&] { return FornituraPiana(cartella.filePath("tracciato.tel"), true); });
    if (fornitura.Programma < 0) return false;
    const qint64 byte = QFile(risultato).size();
    const auto contenuto = [](const QString& f) {
        QFile file(f);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray suo = contenuto(risultato);
    const bool identici = suo == contenuto(cartella.filePath("piana.tel")) &&
                          suo == contenuto(cartella.filePath("tracciato.tel"));
    std::printf(
        "%s fornitura %d dichiarazioni x %d moduli (%lld byte, pavimenti %s): programma %.2f s / pavimento "
        "del tracciato %.3f s = rapporto %.1f / pavimento delle sole colonne valorizzate %.3f s = rapporto "
        "%.1f\n",
        nome, kDichiarazioni, kModuli, static_cast<long long>(byte),
        identici ? "identici byte per byte" : "DIVERSI", fornitura.Programma, fornitura.Pavimento2,
        fornitura.Programma / fornitura.Pavimento2, fornitura.Pavimento,
        fornitura.Programma / fornitura.Pavimento);
    std::fflush(stdout);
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
    IntermediarioAttivoCF = QStringLiteral("01234567897");
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    if (argc > 2) kDichiarazioni = std::max(1, QString::fromLocal8Bit(argv[2]).toInt());
    kStampate =
        argc > 3 ? std::clamp(QString::fromLocal8Bit(argv[3]).toInt(), 1, kDichiarazioni) : kDichiarazioni;
    bool ok = true;
    // IVA_BENCH_SENZA_STAMPA: the supply alone, to set beside the supply that
    // follows a print of the same returns.
    const bool stampa = qEnvironmentVariableIsEmpty("IVA_BENCH_SENZA_STAMPA");
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) ok = Motore(false, "SQLite", stampa) && ok;
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql"))
        ok = Motore(true, "PostgreSQL", false) && ok;
    TServerPostgresTest::Istanza().Ferma();
    return ok ? 0 : 1;
}
