/*
 * Turns text into the values that PDF pages are filled with. LeggiPosizioniPdf reads position text
 * in ini form and hands each value to LeggiBoxPdf, while the other functions work alone on an
 * amount, a date, a division or the return's registry row. Bad input is met in two ways: box
 * numbers and dates fall back to zeros or empty text, amounts and a zero divisor throw.
 */
#include "filing/pdf/LibFastPDF.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSistema.h"
#include "database/LibDBSql.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"

// The parts of the fast engine that never touch a document: the position
// files, the values as printed, the registry's heading of a return and the
// print-list window's hook. They stay in the program, which uses them
// without opening the PDF module.

std::function<void(const QString& nomeFile)> OpenPrnPDFHook;

// Numbers missing or unreadable stay 0, and parts past the fourth are ignored: "10;20;30;40;"
// gives all four, "10;20;30" only 10 and 20.
TBoxPdf LeggiBoxPdf(const QString& valore) {
    double n[4] = {0, 0, 0, 0};
    const QStringList parti = valore.split(u';');
    // The last part follows no ";" and is not read.
    for (int i = 0; i + 1 < parti.size() && i < 4; ++i) {
        double v = 0;
        n[i] = StrToNumero(parti[i].trimmed(), &v) ? v : 0;
    }
    return {n[0], n[1], n[2], n[3]};
}

TPosizioniPdf LeggiPosizioniPdf(const QString& testoIni) {
    TMemIniFile ini;
    ini.SetTesto(testoIni);
    TPosizioniPdf posizioni;
    for (const QString& sezione : ini.ReadSections()) {
        QHash<QString, TBoxPdf> pagina;
        for (const QString& chiave : ini.ReadSection(sezione)) {
            const QString valore = ini.ReadString(sezione, chiave, QString());
            if (!valore.trimmed().isEmpty()) pagina.insert(chiave.trimmed().toLower(), LeggiBoxPdf(valore));
        }
        // A section without usable keys still adds its empty table, so the n-th entry stays the
        // n-th section. Keys are stored trimmed and in lower case, and must be looked up so.
        posizioni.push_back(std::move(pagina));
    }
    return posizioni;
}

QString GetIntestazionePdfTotale(const QString& chiave) {
    QString testa = chiave + QStringLiteral("|||");
    if (!EsisteUniDB()) return testa;
    TUniQuery* q = nullptr;
    try {
        const QString tabella = GetNomeTabellaRes(0, 0);
        if (tabella.isEmpty()) return testa;
        q = EseguiQuery(QStringLiteral("select * ") + SQLFrom(tabella) +
                            SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiave)),
                        false, QString(), true);
        // A 16-character key gives key|cogn_rag_s|nome|, other lengths leave the third field
        // empty; without a row the bars alone remain.
        if (q && !q->Eof())
            testa = chiave + u'|' + q->FieldByName(QStringLiteral("cogn_rag_s"))->AsString() + u'|' +
                    (chiave.size() == 16 ? q->FieldByName(QStringLiteral("nome"))->AsString() : QString()) +
                    u'|';
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetIntestazionePdfTotale"), QStringLiteral("Chiave: ") + chiave);
    }
    ChiudiQuery(q);
    return testa;
}

QString ImportoSeNonZero(const QString& testo) {
    if (testo.trimmed().isEmpty()) return QString();
    double v = 0;
    if (!StrToNumero(testo.trimmed(), &v))
        throw EConvertError(QStringLiteral("'") + testo + QStringLiteral("' non è un numero valido"));
    return v == 0 ? QString() : testo;
}

QString FormattaDataPdf(const QString& data, int spazi) {
    // "31/12/2024" becomes "31 12 2024"; with spazi 1 every character, the last too, gets a space
    // after it, 20 in all.
    if (data.size() != 10) return QString();
    const QString senzaBarre = QString(data).replace(u'/', u' ');
    if (spazi <= 0) return senzaBarre;
    QString r;
    for (QChar c : senzaBarre)
        r += c + QString(spazi, u' ');
    return r;
}

int ArrotondaPerEccesso(int a, int b) {
    if (b == 0) throw EConvertError(QStringLiteral("Divisione per zero"));
    const int q = a / b;
    // Division truncates towards zero, so only an inexact positive quotient needs the extra one:
    // 7/2 gives 4, -7/2 stays -3.
    return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}
