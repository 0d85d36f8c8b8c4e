// The layers of src/ point down only: no file of a layer includes a header of
// a layer above it (app/ may include anything), and the units that carry the
// messages, the error reports, the wait windows and the user-interface port
// do not include each other in a circle.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

// Bottom first.
const QStringList LIVELLI{
    QStringLiteral("platform"),   QStringLiteral("framework"), QStringLiteral("database"),
    QStringLiteral("taxpayers"),  QStringLiteral("widgets"),   QStringLiteral("masks"),
    QStringLiteral("mainwindow"), QStringLiteral("filing"),    QStringLiteral("admin"),
    QStringLiteral("imports"),    QStringLiteral("vat")};

struct TInclusione {
    QString File;   // relative to the source root: "framework/LibSistema.cpp"
    QString Header; // as written: "platform/LibUnitaRete.h"
};

// Every project include ("folder/unit.h", in quotes or angle brackets) of
// every C++ file under the root.
std::vector<TInclusione> Inclusioni(const QString& radice) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*#\s*include\s*["<]([^">]+)[">])"),
                                       QRegularExpression::MultilineOption);
    std::vector<TInclusione> tutte;
    QDirIterator it(radice, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString percorso = it.next();
        QFile f(percorso);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "Impossibile leggere " << percorso.toStdString();
            continue;
        }
        const QString testo = QString::fromUtf8(f.readAll());
        const QString relativo = QDir(radice).relativeFilePath(percorso);
        auto m = re.globalMatch(testo);
        while (m.hasNext())
            tutte.push_back({relativo, m.next().captured(1)});
    }
    return tutte;
}

// "file -> header" for each include of a header of a higher layer.
QStringList Violazioni(const QString& radice) {
    QStringList v;
    for (const TInclusione& i : Inclusioni(radice)) {
        const qsizetype livelloFile = LIVELLI.indexOf(i.File.section(u'/', 0, 0));
        const qsizetype livelloHeader = LIVELLI.indexOf(i.Header.section(u'/', 0, 0));
        if (livelloFile < 0 || livelloHeader < 0) continue;
        if (livelloHeader > livelloFile) v << i.File + QStringLiteral(" -> ") + i.Header;
    }
    v.sort();
    return v;
}

// The unit of a file: its path without the extension (a header and its
// source are one unit).
QString Unita(const QString& file) {
    return file.left(file.lastIndexOf(u'.'));
}

// A circle of includes among the given units (each unit's header and source
// together), as "a -> b -> ... -> a"; empty when there is none.
QString Circolo(const QString& radice, const QStringList& unita) {
    std::map<QString, std::set<QString>> archi;
    for (const TInclusione& i : Inclusioni(radice)) {
        const QString da = Unita(i.File), a = Unita(i.Header);
        if (da != a && unita.contains(da) && unita.contains(a)) archi[da].insert(a);
    }
    std::map<QString, int> stato; // 0 unseen, 1 on the path, 2 done
    QStringList percorso;
    std::function<QString(const QString&)> visita = [&](const QString& u) -> QString {
        stato[u] = 1;
        percorso << u;
        for (const QString& a : archi[u]) {
            if (stato[a] == 1) return (percorso.mid(percorso.indexOf(a)) << a).join(QStringLiteral(" -> "));
            if (stato[a] == 0) {
                const QString c = visita(a);
                if (!c.isEmpty()) return c;
            }
        }
        percorso.removeLast();
        stato[u] = 2;
        return QString();
    };
    for (const QString& u : unita)
        if (stato[u] == 0) {
            const QString c = visita(u);
            if (!c.isEmpty()) return c;
        }
    return QString();
}

void Scrivi(const QString& file, const QByteArray& testo) {
    QDir().mkpath(file.left(file.lastIndexOf(u'/')));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testo);
}

const QString SORGENTI = QStringLiteral(IVA_SORGENTI "/src");

} // namespace

TEST(Livelli, NessunFileIncludeUnLivelloSuperiore) {
    ASSERT_TRUE(QDir(SORGENTI + QStringLiteral("/framework")).exists());
    const QStringList v = Violazioni(SORGENTI);
    EXPECT_TRUE(v.isEmpty()) << v.join(u'\n').toStdString();
}

TEST(Livelli, IlControlloRiconosceLeInclusioniVersoLAlto) {
    struct TCaso {
        const char* File;
        const char* Testo;
        bool Violazione;
    };
    const TCaso casi[] = {
        {"framework/A.cpp", "#include \"masks/LibMaskForm.h\"\n", true},
        {"platform/B.h", "  #  include <framework/LibGlobals.h>\n", true},
        {"filing/pdf/C.cpp", "#include \"vat/LibIva.h\"\n", true},
        {"masks/D.cpp", "#include \"framework/LibGlobals.h\"\n#include \"masks/LibMaschera.h\"\n", false},
        {"vat/E.cpp", "#include \"filing/CreaTelematico.h\"\n#include <QString>\n", false},
        {"widgets/F.cpp", "// #include \"masks/X.h\" is only named in a comment\n", false},
    };
    for (const TCaso& c : casi) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        Scrivi(dir.path() + u'/' + QString::fromLatin1(c.File), c.Testo);
        EXPECT_EQ(Violazioni(dir.path()).size(), c.Violazione ? 1 : 0) << c.File;
    }
}

TEST(Livelli, MessaggiSegnalazioniAttesaEPortaSenzaCircoli) {
    const QStringList unita{QStringLiteral("framework/LibUiPort"), QStringLiteral("framework/LibUiPortQt"),
                            QStringLiteral("framework/LibMessaggi"), QStringLiteral("framework/LibEccezioni"),
                            QStringLiteral("framework/LibAttesa")};
    EXPECT_EQ(Circolo(SORGENTI, unita), QString());
}

TEST(Livelli, IlControlloDeiCircoliLiTrova) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString r = dir.path();
    Scrivi(r + QStringLiteral("/framework/A.h"), "#include \"framework/B.h\"\n");
    Scrivi(r + QStringLiteral("/framework/B.h"), "");
    Scrivi(r + QStringLiteral("/framework/B.cpp"), "#include \"framework/C.h\"\n");
    Scrivi(r + QStringLiteral("/framework/C.cpp"), "#include \"framework/A.h\"\n");
    const QStringList unita{QStringLiteral("framework/A"), QStringLiteral("framework/B"),
                            QStringLiteral("framework/C")};
    EXPECT_EQ(Circolo(r, unita), QStringLiteral("framework/A -> framework/B -> framework/C -> framework/A"));
    Scrivi(r + QStringLiteral("/framework/C.cpp"), "");
    EXPECT_EQ(Circolo(r, unita), QString());
}
