/*
 * Turns a mask field's definition and present state into text to be displayed.
 * RigheDefinizioneCampo builds the full list from the field's resource data and its live
 * properties, taking the input type's name and the SQL type from the lookups above it.
 * StatoCampoInfo gives a one-line summary of the state on its own. The fields are only read, and
 * nothing is kept between calls except constant tables.
 */
#include "masks/LibMaskInfoCampo.h"

#include "framework/LibGlobals.h"
#include "masks/LibMaskObj.h"

#include <vector>

namespace {

// Ids 3 and 7 give "3, 7"; an empty list gives an empty string.
QString UnisciId(const std::vector<int>& ids) {
    QStringList testi;
    for (int id : ids)
        testi << QString::number(id);
    return testi.join(QStringLiteral(", "));
}

QString ZeroUno(bool v) {
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// The name of an input type in the developer's view.
QString NomeTipoInput(int tipo) {
    // Named here because EtichettaTipoInput returns an empty label for buttons.
    if (tipo == TIPO_INPUT_BUTTON) return QStringLiteral("BUTTON");
    return EtichettaTipoInput(tipo);
}

} // namespace

QString EtichettaTipoInput(int tipoInput) {
    // These two types have no label on purpose, and the result is the same empty string as for a
    // code not found in the table.
    if (tipoInput == TIPO_INPUT_N_DECIMALI || tipoInput == TIPO_INPUT_BUTTON) return QString();
    if (tipoInput == TIPO_INPUT_STRINGA_NUMERICA) return QStringLiteral("STRINGA NUMERICA");
    // The first entry with the code wins, and its name loses the prefix: TIPO_INPUT_MEMO would
    // read MEMO.
    for (const TCodiceNome& t : TabellaTipiInput)
        if (t.Codice == tipoInput) return QString::fromLatin1(t.Nome).remove(QStringLiteral("TIPO_INPUT_"));
    return QString();
}

// A letter's position in kLettere is the index of its type in kTipi, so both must keep the same
// order and length: S is at 2 and gives decimal(6,0). The search is case-sensitive, so a
// lower-case letter gives "Unknown".
QString TipoCampoSQL(QChar tipoCampo) {
    static const QString kLettere = QStringLiteral("ANS$DME");
    static const char* const kTipi[] = {"varchar", "decimal(15,5)", "decimal(6,0)", "decimal(6,3)",
                                        "date",    "text",          "decimal(20,6)"};
    const qsizetype i = kLettere.indexOf(tipoCampo);
    return i < 0 ? QStringLiteral("Unknown") : QString::fromLatin1(kTipi[i]);
}

// Visibility always comes first and the other states are appended only when they apply: a hidden,
// disabled field gives "Nascosto-Disabilitato".
QString StatoCampoInfo(const TMaskObj& campo) {
    QString s = campo.Visible() ? QStringLiteral("Visibile") : QStringLiteral("Nascosto");
    if (campo.ReadOnly()) s += QStringLiteral("-Sola lettura");
    if (!campo.Enabled()) s += QStringLiteral("-Disabilitato");
    if (campo.Obbligatorio()) s += QStringLiteral("-Obbligatorio");
    return s;
}

// Most values come from the resource data, but the range, the disabled flag, the input type and
// the registry link are asked of the field itself, so they show its state at the time of the call.
QStringList RigheDefinizioneCampo(const TMaskObj& campo, int idRes, const QString& nomeTabella) {
    const TResInfoData& d = campo.ResInfoData();
    QString minimo, massimo;
    campo.GetStringRange(minimo, massimo);
    QStringList r{QStringLiteral("Posizione = ") + QString::number(d.Posizione),
                  QStringLiteral("IdMask = ") + QString::number(d.IdMask),
                  QStringLiteral("Tipo campo DB = ") + QString(d.TipoCampo),
                  QStringLiteral("Len campo DB = ") + QString::number(d.LenCampo),
                  QStringLiteral("Nome campo DB = ") + d.NomeCampo,
                  QStringLiteral("Contabilità = ") + d.Contabilita,
                  QStringLiteral("Disabilitato = ") + ZeroUno(!campo.Enabled()),
                  QStringLiteral("Disabilita dopo il primo = ") + ZeroUno(d.DisabilitaDopoIlPrimo),
                  QStringLiteral("Min = ") + minimo,
                  QStringLiteral("Max = ") + massimo,
                  QStringLiteral("Tipo input = ") + QString(d.TipoCampo) + QStringLiteral(" : ") +
                      NomeTipoInput(campo.TipoInput),
                  QStringLiteral("Link anagr. unica: ") +
                      (campo.LinkAnagrUnica ? QStringLiteral("True") : QStringLiteral("False"))};
    // Headings and values are separate entries, so a linked field adds four lines to the list.
    if (campo.LinkAnagrUnica)
        r << QStringLiteral("Nome campi anagr. unica:") << campo.NomeCampiAU.join(QStringLiteral(", "))
          << QStringLiteral("IdMaskDest: ") << UnisciId(campo.IdMaskDestAU);
    r << QStringLiteral("IdRes = ") + QString::number(idRes);
    // A null or blank type letter leaves the line out, while any other letter missing from the
    // table shows as "Unknown".
    if (!d.TipoCampo.isNull() && d.TipoCampo != u' ')
        r << QStringLiteral("Tipo campo SQL: ") + TipoCampoSQL(d.TipoCampo);
    r << QStringLiteral("Nome file: ") + nomeTabella << QStringLiteral("Descrizione: ") + d.Descrizione
      << QStringLiteral("MaxViewChar: ") + QString::number(d.MaxViewChar);
    return r;
}
