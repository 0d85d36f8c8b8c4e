/*
 * Checks a table definition and its mask layout by really building the mask and then looking at
 * where the fields ended up. LintDefinizione turns the files of a folder into columns and layout
 * text, and LintMaschera runs the checks and fills the TEsitoLint that Ok and Righe then
 * summarise. The checks that need only the columns run first, so their findings survive an empty
 * layout or a builder that throws. Placement is judged by the addresses of the field objects
 * inside the built model, which therefore has to stay alive and unmoved until the last check is
 * done.
 */
#include "masks/LibMaskLint.h"

#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskLayout.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

namespace {

// Keywords that SQLite's parser does not take as a name (the others fall
// back to identifiers there).
const char* const kRiservateSQLite[] = {
    "add",      "all",     "alter",       "and",        "as",        "autoincrement", "between",    "case",
    "check",    "collate", "commit",      "constraint", "create",    "default",       "deferrable", "delete",
    "distinct", "drop",    "else",        "escape",     "except",    "exists",        "foreign",    "from",
    "group",    "having",  "in",          "index",      "insert",    "intersect",     "into",       "is",
    "isnull",   "join",    "limit",       "not",        "nothing",   "notnull",       "null",       "on",
    "or",       "order",   "primary",     "references", "returning", "select",        "set",        "table",
    "then",     "to",      "transaction", "union",      "unique",    "update",        "using",      "values",
    "when",     "where",   "window"};

// PostgreSQL's reserved keywords, and those that cannot name a column.
const char* const kRiservatePostgreSQL[] = {"all",
                                            "analyse",
                                            "analyze",
                                            "and",
                                            "any",
                                            "array",
                                            "as",
                                            "asc",
                                            "asymmetric",
                                            "authorization",
                                            "binary",
                                            "both",
                                            "case",
                                            "cast",
                                            "check",
                                            "collate",
                                            "collation",
                                            "column",
                                            "concurrently",
                                            "constraint",
                                            "create",
                                            "cross",
                                            "current_catalog",
                                            "current_date",
                                            "current_role",
                                            "current_schema",
                                            "current_time",
                                            "current_timestamp",
                                            "current_user",
                                            "default",
                                            "deferrable",
                                            "desc",
                                            "distinct",
                                            "do",
                                            "else",
                                            "end",
                                            "except",
                                            "false",
                                            "fetch",
                                            "for",
                                            "foreign",
                                            "freeze",
                                            "from",
                                            "full",
                                            "grant",
                                            "group",
                                            "having",
                                            "ilike",
                                            "in",
                                            "initially",
                                            "inner",
                                            "intersect",
                                            "into",
                                            "is",
                                            "isnull",
                                            "join",
                                            "lateral",
                                            "leading",
                                            "left",
                                            "like",
                                            "limit",
                                            "localtime",
                                            "localtimestamp",
                                            "natural",
                                            "not",
                                            "notnull",
                                            "null",
                                            "offset",
                                            "on",
                                            "only",
                                            "or",
                                            "order",
                                            "outer",
                                            "overlaps",
                                            "placing",
                                            "primary",
                                            "references",
                                            "returning",
                                            "right",
                                            "select",
                                            "session_user",
                                            "similar",
                                            "some",
                                            "symmetric",
                                            "system_user",
                                            "table",
                                            "tablesample",
                                            "then",
                                            "to",
                                            "trailing",
                                            "true",
                                            "union",
                                            "unique",
                                            "user",
                                            "using",
                                            "variadic",
                                            "verbose",
                                            "when",
                                            "where",
                                            "window",
                                            "with"};

// The set is built at the first call and shared by later ones. Both lists are written in lower
// case, so a name must be lowered before it is looked up; a word found in both, such as "select",
// simply counts once.
const QSet<QString>& ParoleRiservate() {
    static const QSet<QString> parole = [] {
        QSet<QString> s;
        for (const char* p : kRiservateSQLite)
            s.insert(QLatin1String(p));
        for (const char* p : kRiservatePostgreSQL)
            s.insert(QLatin1String(p));
        return s;
    }();
    return parole;
}

// An empty file and one that cannot be opened both give an empty text, so the caller must look at
// ok to tell them apart.
QString LeggiFile(const QString& percorso, bool& ok) {
    QFile f(percorso);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? Cp1252::AnsiToString(f.readAll()) : QString();
}

// The folder's file of that name, the case of the name aside (the file
// tables key them in lower case).
QString PercorsoFile(const QString& cartella, const QString& nome) {
    // When no entry matches, the name is still joined to the folder: opening that path then fails
    // and the caller reports the file as not found. If two entries differ only by case, the first
    // one listed wins.
    const QDir dir(cartella);
    for (const QString& f : dir.entryList(QDir::Files))
        if (f.compare(nome, Qt::CaseInsensitive) == 0) return dir.filePath(f);
    return dir.filePath(nome);
}

} // namespace

bool IsParolaRiservataSQL(const QString& nome) {
    return ParoleRiservate().contains(nome.toLower());
}

// The pages themselves do not count here: one without any field still leaves the result good, as
// long as the five problem lists are empty.
bool TEsitoLint::Ok() const {
    return NonCollocati.isEmpty() && MarkerSenzaCampo.isEmpty() && IdMaskDuplicati.isEmpty() &&
           NomiRiservati.isEmpty() && Errori.isEmpty();
}

QStringList TEsitoLint::Righe() const {
    QStringList r;
    r << NomeRes +
             (NomeMsk.isEmpty() ? QStringLiteral(" (senza maschera)") : QStringLiteral(" + ") + NomeMsk);
    // The joined field names are put in last, so a percent sign inside one of them cannot be taken
    // for a placeholder.
    for (const TPaginaLint& p : Pagine)
        r << QStringLiteral("  Pagina %1: %2")
                 .arg(p.Numero)
                 .arg(p.Campi.isEmpty() ? QStringLiteral("nessun campo")
                                        : p.Campi.join(QStringLiteral(", ")));
    // The builder's errors lead the problems because they explain why pages and placements may be
    // absent from the same report.
    for (const QStringList* l : {&Errori, &NonCollocati, &MarkerSenzaCampo, &IdMaskDuplicati, &NomiRiservati})
        for (const QString& riga : *l)
            r << QStringLiteral("  ") + riga;
    return r;
}

TEsitoLint LintMaschera(const std::vector<TResInfoData>& colonne, const QString& nomeTabella,
                        const QString& nomeRes, const QString& testoMsk, const QString& nomeMsk) {
    TEsitoLint e;
    e.NomeRes = nomeRes;
    e.NomeMsk = nomeMsk;

    if (!nomeTabella.isEmpty() && IsParolaRiservataSQL(nomeTabella))
        e.NomiRiservati << QStringLiteral("Nome di tabella riservato: ") + nomeTabella;
    // Keeps the first column seen for each IdMask, and later ones are compared with that. Columns
    // A, B and C all using 7 give two lines, "7 (A e B)" and "7 (A e C)", not three.
    QHash<int, QString> perIdMask;
    for (const TResInfoData& d : colonne) {
        if (IsParolaRiservataSQL(d.NomeCampo))
            e.NomiRiservati << QStringLiteral("Nome di colonna riservato: ") + d.NomeCampo;
        // Zero means that the column has no IdMask, so many columns may share it. The
        // reserved-name test stands above this line so that such columns are still covered by it.
        if (d.IdMask == 0) continue;
        const auto it = perIdMask.constFind(d.IdMask);
        if (it != perIdMask.cend())
            e.IdMaskDuplicati
                << QStringLiteral("IdMask duplicato: %1 (%2 e %3)").arg(d.IdMask).arg(*it, d.NomeCampo);
        else
            perIdMask.insert(d.IdMask, d.NomeCampo);
    }
    // Without a layout no column can be called unplaced, so the result ends with the findings on
    // names and on repeated IdMask.
    if (testoMsk.isEmpty()) return e;

    // Declared outside the try because the placement checks below read the model it holds.
    TMaskPagine pagine;
    try {
        BuildMaskPagine(pagine, colonne, testoMsk, nomeMsk, QString(), 760);
    } catch (const Exception& ex) {
        // The exception carries its lines in one message joined by CR LF; splitting them gives one
        // problem per line, as the report expects. The return leaves Pagine empty, since a build
        // that stopped halfway says nothing reliable about what has no place.
        e.Errori << ex.Messaggio().split(QStringLiteral("\r\n"));
        return e;
    }
    // Holds the addresses of the placed fields, not their names, so two fields with the same name
    // remain distinct.
    QSet<const TMaskObj*> collocati;
    for (const TPaginaMaschera& p : pagine.Modello.Pagine) {
        TPaginaLint pl;
        pl.Numero = p.Numero;
        for (const TPosizioneCampo& c : p.Campi) {
            collocati.insert(c.Campo);
            // A field without a column name is listed by its section, which is how the layout's
            // extra fields can be recognised in the report.
            pl.Campi << (c.Campo->NomeCampo().isEmpty() ? c.Campo->ResInfoData().Section
                                                        : c.Campo->NomeCampo());
        }
        // The pair holds zero-based indexes into the page's lines and that line's runs. Only the
        // printed line number is raised by one: index 4 is reported as "riga 5".
        for (const auto& [riga, run] : p.MarkerSenzaCampo)
            e.MarkerSenzaCampo << QStringLiteral("Pagina %1, riga %2: \":\" senza campo (\"%3\")")
                                      .arg(p.Numero)
                                      .arg(riga + 1)
                                      .arg(p.Righe[size_t(riga)].Run[size_t(run)].Testo.trimmed());
        e.Pagine.push_back(std::move(pl));
    }
    const TMaskObjList& campi = pagine.Modello.Campi;
    for (int i = 0; i < campi.Count(); ++i) {
        // This must stay a reference to the model's own object: a copy would have another address,
        // the set would not contain it, and a placed field would be reported as unplaced.
        const TMaskObj& c = campi[i];
        if (collocati.contains(&c)) continue;
        // Fields that no marker could take, such as the two key columns or those without an input
        // type, are not problems when they have no place.
        if (!IsCampoCollocabile(c)) continue;
        // The model holds the columns first, in the order given, and the extra fields after them,
        // so the index alone tells which is which. With 12 columns, 0 to 11 are columns and 12 is
        // the first extra field.
        if (i < int(colonne.size())) {
            e.NonCollocati << QStringLiteral("Colonna senza posto nella maschera: ") + c.NomeCampo();
        } else {
            e.NonCollocati << QStringLiteral("Campo extra senza posto nella maschera: ") +
                                  c.ResInfoData().Section;
        }
    }
    return e;
}

TEsitoLint LintDefinizione(const QString& cartella, const QString& nomeRes) {
    bool ok = false;
    const QString testoRes = LeggiFile(PercorsoFile(cartella, nomeRes), ok);
    // Without the definition there are no columns to check, so the result carries just the file
    // name and this error.
    if (!ok) {
        TEsitoLint e;
        e.NomeRes = nomeRes;
        e.Errori << QStringLiteral("File non trovato: ") + nomeRes;
        return e;
    }
    TMemIniFile ini;
    ini.SetTesto(testoRes);
    std::vector<TResInfoData> colonne;
    for (const QString& s : ini.ReadSections()) {
        // This section holds the settings of the whole table, read separately below, and would
        // otherwise be taken for a column.
        if (s.compare(QLatin1String("globale"), Qt::CaseInsensitive) == 0) continue;
        colonne.push_back(LeggiResInfoData(ini, s));
    }
    // A missing key gives an empty string, which LintMaschera understands as no table name to
    // check; in the same way an empty FileMSK means a definition without a mask.
    const QString tabella = ini.ReadString(QStringLiteral("globale"), QStringLiteral("FileDBF"), QString());
    const QString nomeMsk = ini.ReadString(QStringLiteral("globale"), QStringLiteral("FileMSK"), QString());
    QString testoMsk;
    if (!nomeMsk.isEmpty()) {
        testoMsk = LeggiFile(PercorsoFile(cartella, nomeMsk), ok);
        if (!ok) {
            // The columns are still checked when the layout file cannot be read. Its name is
            // passed along with an empty text, so the report's heading shows which layout was
            // expected, and the error is added afterwards.
            TEsitoLint e = LintMaschera(colonne, tabella, nomeRes, QString(), nomeMsk);
            e.Errori << QStringLiteral("File non trovato: ") + nomeMsk;
            return e;
        }
    }
    TEsitoLint e = LintMaschera(colonne, tabella, nomeRes, testoMsk, nomeMsk);
    return e;
}
