#include "masks/LibMaskInfoCampo.h"

#include "framework/LibGlobals.h"
#include "masks/LibMaskObj.h"

QString EtichettaTipoInput(int tipoInput) {
    if (tipoInput == TIPO_INPUT_N_DECIMALI || tipoInput == TIPO_INPUT_BUTTON) return QString();
    if (tipoInput == TIPO_INPUT_STRINGA_NUMERICA) return QStringLiteral("STRINGA NUMERICA");
    for (const TCodiceNome& t : TabellaTipiInput)
        if (t.Codice == tipoInput) return QString::fromLatin1(t.Nome).remove(QStringLiteral("TIPO_INPUT_"));
    return QString();
}

QString TipoCampoSQL(QChar tipoCampo) {
    static const QString kLettere = QStringLiteral("ANS$DME");
    static const char* const kTipi[] = {"varchar", "decimal(15,5)", "decimal(6,0)", "decimal(6,3)",
                                        "date",    "text",          "decimal(20,6)"};
    const qsizetype i = kLettere.indexOf(tipoCampo);
    return i < 0 ? QStringLiteral("Unknown") : QString::fromLatin1(kTipi[i]);
}

QString StatoCampoInfo(const TMaskObj& campo) {
    QString s = campo.Visible() ? QStringLiteral("Visibile") : QStringLiteral("Nascosto");
    if (campo.ReadOnly()) s += QStringLiteral("-Sola lettura");
    if (!campo.Enabled()) s += QStringLiteral("-Disabilitato");
    if (campo.Obbligatorio()) s += QStringLiteral("-Obbligatorio");
    return s;
}
