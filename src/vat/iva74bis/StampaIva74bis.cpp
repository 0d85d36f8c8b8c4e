// The official form of model IVA 74 bis: one page, every value written into
// the numbered box of the template's position file.

#include "vat/iva74bis/Iva74bis.h"
#include "vat/iva74bis/RigaModello.h"

#include "database/LibDBSistema.h"
#include "filing/pdf/LibFastPDF.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "vat/stampa/PiedeModelloIva.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace {

constexpr int ID_RES_IVA74BIS = 14;
constexpr int SINISTRA = 0;
constexpr int CENTRO = 1;
constexpr int DESTRA = 2;

Q_LOGGING_CATEGORY(logStampa74bis, "iva.74bis.stampa")

// Codes: the template's boxes are plain, not one cell per character, so a
// code is written whole; a box too short for it gets a smaller type, never a
// code running past its edge.
void Codice(int posizione, const QString& valore) {
    FastScrivodatopdf(QString::number(posizione), valore.trimmed(), false, SINISTRA, 10, true, 1);
}

void Scrivi(int posizione, const QString& valore, int dimensione, int allineamento) {
    FastScrivodatopdf(QString::number(posizione), valore, false, allineamento, dimensione, false, 1);
}

void Data(int posizione, const QString& data, int allineamento) {
    Scrivi(posizione, FormattaDataPdf(data, 0), 10, allineamento);
}

// An amount as the annual return's print shows it: whole euros (half-up,
// worked on the stored text) with the thousands point, "20.000".
QString Importo(const QString& valore) {
    QString v = TCreaTelematico::ArrotondaEuro(valore.trimmed()).trimmed();
    const bool negativo = v.startsWith(u'-');
    if (negativo) v.remove(0, 1);
    if (v.isEmpty() || v == QStringLiteral("0")) return QString();
    for (const QChar c : v)
        if (!c.isDigit()) return ImportoSeNonZero(valore);
    for (qsizetype i = v.size() - 3; i > 0; i -= 3)
        v.insert(i, u'.');
    return negativo ? u'-' + v : v;
}

// The template and its position file, on disk or in the file table.
bool ModelloPresente(const QString& nome) {
    if (QFileInfo::exists(PrgConf.Dirs.Temp + nome)) return true;
    QByteArray dati;
    return FileTabellaToBytes(nome, dati);
}

struct TImportoStampa {
    int Posizione;
    const char* Colonna;
};

// Positions 39 to 84 and the columns of table 14 they print.
constexpr TImportoStampa IMPORTI[] = {
    {39, "a1"},       {40, "a2"},       {41, "a3"},       {42, "a4"},    {43, "a5"},    {44, "a6"},
    {45, "a7"},       {46, "a8_1"},     {47, "a8_2"},     {48, "a8_3"},  {49, "a8_4"},  {50, "a8_5"},
    {51, "a8_6"},     {52, "a8_7"},     {53, "a8_8"},     {54, "a8_9"},  {55, "a8_10"}, {56, "a8_11"},
    {57, "a8_12"},    {58, "a8_13"},    {59, "a10_1"},    {60, "a10_2"}, {61, "a11"},   {62, "a12"},
    {63, "a13_1"},    {64, "a13_2"},    {65, "a14_1"},    {66, "a14_2"}, {67, "a20"},   {68, "a21"},
    {69, "a22"},      {70, "a24_2005"}, {71, "a25_2005"}, {72, "a23"},   {73, "a24_1"}, {74, "a24_2"},
    {75, "a25"},      {76, "a26"},      {77, "a27"},      {78, "a28"},   {79, "a29"},   {80, "a30"},
    {81, "a32_2_18"}, {82, "a32_3_18"}, {83, "a32"},      {84, "a31"},
};

void BloccoContribuente(const TAUdati& a) {
    Codice(1, a.Codice_Fiscale);
    Codice(38, a.Codice_Fiscale);
    Codice(5, a.Part_iva);
    Scrivi(6, a.Email, 10, SINISTRA);
    Scrivi(7, a.Telefono, 10, DESTRA);
    Scrivi(8, a.Fax, 10, DESTRA);
    if (!a.Nome.trimmed().isEmpty()) {
        Scrivi(9, a.Cognome_denominazione, 10, SINISTRA);
        Scrivi(10, a.Nome, 10, SINISTRA);
        if (a.Sesso == u"M") Scrivi(11, QStringLiteral("X"), 10, DESTRA);
        if (a.Sesso == u"F") Scrivi(12, QStringLiteral("X"), 10, DESTRA);
        Data(13, a.Datanascita, SINISTRA);
        Scrivi(14, a.Luogonascita, 10, SINISTRA);
        Scrivi(15, a.Prov_nascita, 10, SINISTRA);
    } else {
        Scrivi(16, a.Cognome_denominazione, 10, SINISTRA);
        Codice(17, a.Cod_natura_giuridica);
    }
}

void BloccoFirmatario(const TAUdati& a, const TRigaModello& riga) {
    Codice(18, a.Codice_Fiscale);
    Scrivi(19, riga.Campo(QStringLiteral("cod_carica")), 10, CENTRO);
    Data(20, riga.Campo(QStringLiteral("datanomina")), CENTRO);
    Scrivi(21, a.Cognome_denominazione, 10, SINISTRA);
    Scrivi(22, a.Nome, 10, SINISTRA);
    if (a.Sesso == u"M") Scrivi(23, QStringLiteral("X"), 10, DESTRA);
    if (a.Sesso == u"F") Scrivi(24, QStringLiteral("X"), 10, DESTRA);
    Data(25, a.Datanascita, CENTRO);
    Scrivi(26, a.Luogonascita, 10, SINISTRA);
    Scrivi(27, a.Prov_nascita, 10, CENTRO);
    Scrivi(28, a.Email, 8, SINISTRA);
    Scrivi(29, a.Telefono, 10, CENTRO);
}

} // namespace

void StampaIva74bis() {
    try {
        // A row of an earlier version prints its balance on the right lines.
        RiallineaSaldoIva74bis(PrgConf.CurrDich.CodFiscEsteso);
        TRigaModello riga;
        if (LeggiRigaModello(ID_RES_IVA74BIS, PrgConf.CurrDich.CodFiscEsteso, riga) != TEsitoLettura::Trovata)
            return;
        const QString nomeIni = QFileInfo(MODELLO_IVA74BIS).completeBaseName() + QStringLiteral(".ini");
        if (!ModelloPresente(MODELLO_IVA74BIS) || !ModelloPresente(nomeIni)) {
            qCWarning(logStampa74bis).noquote()
                << "Modello IVA 74 bis: il modulo" << MODELLO_IVA74BIS << "o il file delle posizioni"
                << nomeIni << "non è tra i file del programma; stampa non eseguita.";
            ViewMessaggio({QStringLiteral("Il modulo di stampa del Modello IVA 74 bis non è disponibile: ") +
                           MODELLO_IVA74BIS},
                          QString(), tmAttenzione);
            return;
        }
        QString uscita;
        // Named as the annual return's print and IVA 26's: key, program, model.
        FastInizializzaPdf(PrgConf.AppInfo.Sigla, PrgConf.CurrDich.CodFiscEsteso,
                           QStringLiteral("Modello IVA 74 bis"), true, false, uscita);
        const QString piede = PiedeModelloIva();
        fastInitpagepdf(MODELLO_IVA74BIS, piede, 1, true);

        Codice(2, QStringLiteral("2025"));
        Codice(3, riga.Campo(QStringLiteral("uffcomp")));
        Scrivi(4, riga.Campo(QStringLiteral("corrett")), 10, DESTRA);
        if (GetAnagraficaUnica(PrgConf.CurrDich.CodFiscEsteso)) BloccoContribuente(AUdati);
        const QString firmatario = riga.Campo(QStringLiteral("codicefisc")).trimmed();
        if (!firmatario.isEmpty() && GetAnagraficaUnica(firmatario)) BloccoFirmatario(AUdati, riga);
        Scrivi(30, riga.Campo(QStringLiteral("tribunale")), 10, SINISTRA);
        Scrivi(31, riga.Campo(QStringLiteral("numero")), 10, SINISTRA);
        Data(32, riga.Campo(QStringLiteral("datasenten")), CENTRO);
        for (const TImportoStampa& i : IMPORTI)
            Scrivi(i.Posizione, Importo(riga.Campo(QString::fromLatin1(i.Colonna))), 10, DESTRA);
        Scrivi(33, riga.Campo(QStringLiteral("key16")), 10, SINISTRA);
        Scrivi(34, riga.Campo(QStringLiteral("key4")), 10, SINISTRA);
        Scrivi(35, riga.Campo(QStringLiteral("key6")), 10, SINISTRA);
        Data(36, riga.Campo(QStringLiteral("key5")), SINISTRA);
        Scrivi(37, riga.Campo(QStringLiteral("key17")), 10, SINISTRA);

        FastDonePagePdf(uscita, 1, false);
        // In the annual print's list the document goes under its taxpayer.
        FastGeneraMostraPdf(uscita, GetIntestazionePdfTotale(PrgConf.CurrDich.CodFiscReale));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("StampaIva74bis"));
    }
}
