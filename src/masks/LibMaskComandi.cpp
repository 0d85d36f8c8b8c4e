/*
 * Carries out the commands of a mask: opening the instructions and printed form as PDF, filling
 * the fields with test values, entering a tax code and the property lookups. The PDF commands take
 * file and page from the section's information in the mask's model, then pass through the
 * replaceable ApriPdfAPagina, which by default tries a known viewer at the page and falls back to
 * a plain opening. The lookups and the tax code entry go through hooks that may be unset, in which
 * case the command does nothing. The results reach the mask through its fields, its modified flag
 * or a reload of the row.
 */
#include "masks/LibMaskComandi.h"

#include "framework/LibAssociazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskLayout.h"
#include "masks/LibMaskObjList.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// The desktop's PDF viewers that can be told a page on their command line,
// by the base name of their program, and how.
struct TVisualizzatorePdf {
    const char* Programma;
    const char* Opzione; // "%1" the page, "%2" the file; the file follows when "%2" is absent
};
constexpr TVisualizzatorePdf kVisualizzatori[] = {
    {"evince", "--page-index=%1"},
    {"atril", "--page-index=%1"},
    {"xreader", "--page-index=%1"},
    {"okular", "--page=%1"},
    {"zathura", "--page=%1"},
    {"qpdfview", "%2#%1"},
    {"mupdf", "%2 %1"},
    {"xpdf", "%2 %1"},
};

// Page 0 or less means no particular page. An unknown viewer gives an empty argument list, so it
// too ends at the plain opening.
void ApriPdfPredefinito(const QString& nomeFile, int pagina) {
    if (pagina > 0) {
        const QString programma = GetProgrammaAssociato(nomeFile);
        const QStringList argomenti =
            programma.isEmpty() ? QStringList() : ArgomentiPdfAPagina(programma, nomeFile, pagina);
        // A viewer that cannot be started at the page opens the file plainly.
        if (!argomenti.isEmpty() && QProcess::startDetached(programma, argomenti)) return;
    }
    ApriFile(nomeFile);
}

// The folder and the name are joined as they are, with no separator added between them.
QString ConManuali(const QString& nome) {
    return QDir::isAbsolutePath(nome) ? nome : PrgConf.Dirs.PdfManuali + nome;
}

// The page information of the section, when the section has its group.
const TInfoSezione* InfoSezione(const TMaschera& maschera, int sezione) {
    // The result points into the model's own page list, so it must not be kept once the pages are
    // rebuilt. Callers must handle null.
    const TModelloMaschera* modello = maschera.Modello();
    if (!modello || !maschera.HaGruppoSezione(sezione)) return nullptr;
    for (const TPaginaMaschera& p : modello->Pagine)
        if (p.Numero == sezione) return &p.Info;
    return nullptr;
}

void ApriFilePdf(const QString& nomeFile, int pagina) {
    if (nomeFile.isEmpty() || !ApriPdfAPagina) return;
    ApriPdfAPagina(nomeFile, pagina);
}

// A test value of the field's input type for the developer's fill.
QString ValoreDiProva(const TMaskObj& campo, int progressivo) {
    const int tipo = campo.TipoInput;
    const int lunghezza = campo.ResInfoData().LenCampo;
    // A length of 0 or less means no limit; with length 5 the numeric string below becomes
    // "12345".
    const auto taglia = [lunghezza](QString s) {
        if (lunghezza > 0) s.truncate(lunghezza);
        return s;
    };
    // Lists come before the type tests because their value must be one of their options; an empty
    // list gives no value.
    if (campo.IsListaOpzioni())
        return campo.GetCountComboBox() > 0 ? campo.GetValoreComboBox(1, QString()) : QString();
    if (TMaskObj::IsImporto(tipo)) return QString::number(1000 + progressivo);
    // Stays within 1 to 100: field 99 gets 100, field 100 starts again at 1.
    if (TMaskObj::IsIntero(tipo)) return QString::number(progressivo % 100 + 1);
    if (TMaskObj::IsData(tipo)) return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    switch (tipo) {
    case TIPO_INPUT_CHECKBOX:
        return QStringLiteral("X");
    case TIPO_INPUT_DECIMAL_0_100:
        return QStringLiteral("50");
    case TIPO_INPUT_STRINGA_NUMERICA:
        return taglia(QStringLiteral("1234567890123456"));
    case TIPO_INPUT_GG_MM:
        return QStringLiteral("3112");
    case TIPO_INPUT_MM_AAAA:
        return QStringLiteral("12") + QString::number(QDate::currentDate().year());
    case TIPO_INPUT_MEMO:
        return QStringLiteral("Testo di prova");
    case TIPO_INPUT_CODICI_ANAGRAFICA_UNICA:
    case TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA:
        return QStringLiteral("RSSMRA80A01H501U");
    case TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA:
        return QStringLiteral("01234567897");
    case TIPO_INPUT_BUTTON:
    case TIPO_INPUT_DBLOOKUP:
        return QString();
    default:
        break;
    }
    // Tested after the switch, which has already left the database lookups without a value.
    if (TMaskObj::IsLookup(tipo)) return taglia(QStringLiteral("1"));
    return taglia(QStringLiteral("PROVA ") + QString::number(progressivo));
}

// Reads the stored row again over the fields, so unsaved edits are lost. The true argument also
// lets CaricaQuadro send the carry-over and calculation messages, unless calculation is manual or
// the mask is read-only.
void Ricarica(TMaschera& maschera) {
    maschera.CaricaQuadro(true);
}

} // namespace

TApriPdf ApriPdfAPagina = ApriPdfPredefinito;
TServiziRintraccioImmobili ServiziRintraccioImmobili;
std::function<void(QString&)> InputCodiceFiscaleMaschera;

// True only when a code was written; an empty code from the input hook leaves the field as it was.
bool CreaCodiceFiscaleCampo(TMaskObj& campo) {
    const int tipo = campo.TipoInput;
    if ((tipo != TIPO_INPUT_CODICI_ANAGRAFICA_UNICA && tipo != TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA) ||
        !campo.Enabled() || campo.ReadOnly() || !InputCodiceFiscaleMaschera)
        return false;
    QString codice;
    InputCodiceFiscaleMaschera(codice);
    if (codice.isEmpty()) return false;
    campo.SetAsString(codice);
    return true;
}

// Page 3 gives "--page=3" and the file for okular, the file and "3" for mupdf, and one argument,
// the file followed by "#3", for qpdfview. The program is matched by its lower-case name without
// folder or last extension.
QStringList ArgomentiPdfAPagina(const QString& programma, const QString& nomeFile, int pagina) {
    const QString nome = QFileInfo(programma).completeBaseName().toLower();
    for (const TVisualizzatorePdf& v : kVisualizzatori) {
        if (nome != QLatin1String(v.Programma)) continue;
        const QString opzione = QString::fromLatin1(v.Opzione);
        // Split before the file name goes in, so that a path with spaces stays one argument.
        if (opzione.contains(QStringLiteral("%2")))
            return opzione.split(u' ')
                .replaceInStrings(QStringLiteral("%2"), nomeFile)
                .replaceInStrings(QStringLiteral("%1"), QString::number(pagina));
        return {QString(opzione).replace(QStringLiteral("%1"), QString::number(pagina)), nomeFile};
    }
#ifdef Q_OS_WIN
    // The reader of the platform takes its page as an open parameter.
    return {QStringLiteral("/A"), QStringLiteral("page=") + QString::number(pagina), nomeFile};
#else
    // An empty list tells the caller that the page cannot be requested.
    return {};
#endif
}

void ApriIstruzioni(TMaschera& maschera) {
    try {
        if (maschera.QuadroSolaConsultazione() || !maschera.BottoneAbilitato(bmfIstruzioni)) return;
        // The mask's own file, without a page, serves when there is no current field or its
        // section names no PDF.
        QString file = maschera.NomeFileIstruzioni;
        int pagina = 0;
        if (const TMaskObj* campo = maschera.CurrMaskObj) {
            const TInfoSezione* info = InfoSezione(maschera, campo->Sezione);
            if (!info) return;
            if (!info->NomeFilePDF.isEmpty()) {
                // The builder has already put the base folder before the
                // layout's name; the manuals folder goes before the name
                // only, never before that whole path.
                QString nome = info->NomeFilePDF;
                // With base "/app/", "/app/quadro.pdf" becomes "quadro.pdf", which is relative
                // again and so gets the manuals folder.
                if (!PrgConf.Dirs.Base.isEmpty() && nome.startsWith(PrgConf.Dirs.Base))
                    nome = nome.mid(PrgConf.Dirs.Base.size());
                file = ConManuali(nome);
                pagina = info->PaginaPDF;
            }
        }
        ApriFilePdf(file, pagina);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApriIstruzioni"));
    }
}

void ApriModelloSezione(TMaschera& maschera, int sezione) {
    try {
        if (maschera.QuadroSolaConsultazione()) return;
        const TInfoSezione* info = InfoSezione(maschera, sezione);
        if (!info) return;
        const QString file = info->NomeFilePDFModello.isEmpty() ? maschera.NomeFileModello
                                                                : ConManuali(info->NomeFilePDFModello);
        // The section's page is passed even when the file is the mask's general one.
        ApriFilePdf(file, info->PaginaPDFModello);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApriModelloSezione"));
    }
}

void FillMaskObjs(TMaschera& maschera) {
    maschera.SetCalcoloManuale(true);
    int progressivo = 0;
    for (const auto& campo : maschera.MaskObjList()) {
        // Skipped fields do not advance the counter; buttons with a control do, although they
        // receive no value.
        if (campo->TipoInput == TIPO_INPUT_NONE || !campo->HaControllo()) continue;
        const QString valore = ValoreDiProva(*campo, ++progressivo);
        if (!valore.isEmpty()) campo->SetAsString(valore);
    }
    maschera.SetQuadroModificato(true);
}

void RintraccioNuovaRichiesta(TMaschera& maschera) {
    if (ServiziRintraccioImmobili.AggiornaElencoImmobili)
        ServiziRintraccioImmobili.AggiornaElencoImmobili(maschera.CurrKey1);
}

void RintraccioAggiorna(TMaschera& maschera) {
    // Every section other than the land one is handled as buildings.
    const bool terreni = maschera.CurrIdRes == PrgConf.RintraccioImmobili.IdResTerreni;
    const auto& aggiorna =
        terreni ? ServiziRintraccioImmobili.AggiornaTerreno : ServiziRintraccioImmobili.AggiornaFabbricato;
    // The chosen unit is in the fields, not yet in the table: reloading the
    // row would throw it away. It is saved with the element.
    if (aggiorna && aggiorna(maschera.CurrKey1, maschera.CurrKey2, maschera.CurrIdRes))
        maschera.SetQuadroModificato(true);
}

void RintraccioAggiungi(TMaschera& maschera) {
    const bool terreni = maschera.CurrIdRes == PrgConf.RintraccioImmobili.IdResTerreni;
    const auto& aggiungi =
        terreni ? ServiziRintraccioImmobili.AggiungiTerreni : ServiziRintraccioImmobili.AggiungiFabbricati;
    // Starts false so that a service that does not touch it causes no reload, which would discard
    // the unsaved fields.
    bool modificato = false;
    if (aggiungi && aggiungi(maschera.CurrKey1, maschera.CurrKey2, maschera.CurrIdRes, modificato) &&
        modificato)
        Ricarica(maschera);
}
