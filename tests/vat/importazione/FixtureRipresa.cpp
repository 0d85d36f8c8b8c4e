/*
 * Prepares the exchange folder and gives the import tests plain-text views of the database, so
 * that a test can compare whole tables with lists of strings. SetUp builds on the base fixture and
 * points the program at the folder; a test then writes record files there, runs the import and
 * reads the outcome back as rows, counts and message texts. The table readers share the global
 * UniDB connection and turn a resource number into a table name first, so they need the base
 * set-up to have succeeded.
 */
#include "FixtureRipresa.h"

#include "database/LibDB.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "imports/KRipresaTelematico.h"

#include <QDir>
#include <QFile>

void RipresaTel::SetUp() {
    IvaTel::SetUp();
    // A failed ASSERT in the base SetUp ends only that function, so without this check the set-up
    // would go on with half a fixture.
    if (HasFatalFailure()) return;
    PrgConf.Dirs.Velmarino = Cartella() + u'/';
    ASSERT_TRUE(QDir().mkpath(Cartella()));
}

QString RipresaTel::ScriviFileRecord(const QString& nome, const std::vector<QByteArray>& record) {
    const QString percorso = QDir::isAbsolutePath(nome) ? nome : QDir(Cartella()).filePath(nome);
    QFile f(percorso);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QByteArray& r : record)
        f.write(r);
    return percorso;
}

QStringList RipresaTel::Righe(int idRes, const QStringList& colonne) {
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    // key2 is added to the sort only where the table has it; naming a missing column would make
    // the query fail.
    const bool conKey2 = UniDB->InfoTabella(tabella)->Contiene(QStringLiteral("key2"));
    QStringList righe;
    UniDB->LeggiRighePreparate(
        QStringLiteral("select ") + colonne.join(QStringLiteral(", ")) + QStringLiteral(" from ") + tabella +
            QStringLiteral(" order by key1") + (conKey2 ? QStringLiteral(", key2") : QString()),
        {}, [&righe](const QVariantList& r) {
            QStringList valori;
            for (const QVariant& v : r) {
                if (v.isNull()) {
                    valori << QString();
                    continue;
                }
                // A text that begins with a zero is a code, not a number.
                const QString t = v.toString();
                bool numero = false;
                const double d = t.toDouble(&numero);
                // For example 1234.50 becomes 1234.5, so the engines' ways of writing a number do
                // not matter; 011100 stays as it is, while 0 and 0.5 are still numbers.
                if (t.size() > 1 && t.startsWith(u'0') && !t.contains(u'.')) numero = false;
                valori << (numero ? QString::number(d, 'g', 15) : v.toString().trimmed());
            }
            righe << valori.join(u'|');
            return true;
        });
    return righe;
}

QStringList RipresaTel::ColonneMappa() {
    QFile f(QStringLiteral(IVA_DEFINIZIONI_DIR "/iva-2025-record-d.DEF"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const TMappaDef mappa = LeggiMappaDef(f.readAll(), MAPPA_RECORD_D_IVA);
    const auto info = UniDB->InfoTabella(GetNomeTabellaRes(90, 0));
    QStringList colonne{QStringLiteral("key1"), QStringLiteral("key2")};
    for (const TRigaDef& r : mappa.Righe) {
        // The map counts columns from 1, so column 38 is index 37 here.
        const QString c = info->Colonne.at(static_cast<size_t>(r.Colonna - 1)).Nome.toLower();
        if (!colonne.contains(c)) colonne << c;
    }
    for (const TCampoDef& c : info->Colonne)
        if (c.Nome.startsWith(QStringLiteral("q_"), Qt::CaseInsensitive)) colonne << c.Nome.toLower();
    return colonne;
}

int RipresaTel::ContaRighe(int idRes) {
    int n = 0;
    UniDB->LeggiRighePreparate(QStringLiteral("select count(*) from ") + GetNomeTabellaRes(idRes, 0), {},
                               [&n](const QVariantList& r) {
                                   n = r.value(0).toInt();
                                   return false;
                               });
    return n;
}

void RipresaTel::Svuota(int idRes) {
    UniDB->EseguiPreparata(QStringLiteral("delete from ") + GetNomeTabellaRes(idRes, 0), {});
}

QStringList RipresaTel::MessaggiDiTipo(TTipoMessaggio tipo) const {
    QStringList l;
    for (const auto& r : m_ui->Port().Richieste)
        if (r.Richiesta.Icona == tipo) l << r.Richiesta.Testo;
    return l;
}
