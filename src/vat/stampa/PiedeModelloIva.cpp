#include "vat/stampa/PiedeModelloIva.h"

#include "framework/LibPrgConf.h"

#include <QStringList>

QString PiedeModelloIva() {
    // The pages are the program's own drawings of the form, not the official
    // model: they say so, and claim no conformity.
    const QString avviso = QStringLiteral("Prospetto di controllo - non sostituisce il modello ufficiale");
    const TPrgConfCopyright& c = PrgConf.Copyright;
    if (c.NomeProduttore.trimmed().isEmpty()) return avviso;
    QStringList produttore{c.NomeProduttore.trimmed()};
    for (const QString& parte : {c.Indirizzo.trimmed(), c.Citta.trimmed()})
        if (!parte.isEmpty()) produttore << parte;
    return produttore.join(u' ') + QStringLiteral(" - ") + avviso;
}
