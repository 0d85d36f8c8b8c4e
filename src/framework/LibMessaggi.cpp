#include "framework/LibMessaggi.h"

#include <QTextStream>

// Provisional: messages are written to standard error until the dialogs exist.
bool ViewMessaggio(const QStringList& righe, const QString& caption, TTipoMessaggio, bool, const QString&,
                   const QString&) {
    QTextStream(stderr) << caption << ": " << righe.join(QStringLiteral("\n")) << '\n';
    return false;
}

bool ViewMessaggioTesto(const QString& testo, const QString& caption, TTipoMessaggio tipo, bool dettaglio,
                        const QString& footer, const QString& checkBox) {
    return ViewMessaggio(QStringList{testo}, caption, tipo, dettaglio, footer, checkBox);
}

int ViewQueryMessaggio(const QString& testo, const QString& caption, TTipoMessaggio, const TArrayBottoni&,
                       TTipoBottone, const QStringList&, const QString&) {
    QTextStream(stderr) << caption << ": " << testo << '\n';
    return mrNone;
}

int ViewQueryMessaggioTesto(const QString& testo, const QString& caption, TTipoMessaggio tipo,
                            const TArrayBottoni& bottoni, TTipoBottone bottoneDefault, const QString& footer) {
    return ViewQueryMessaggio(testo, caption, tipo, bottoni, bottoneDefault, QStringList(), footer);
}

int ViewQueryMessaggioRighe(const QStringList& righe, const QString& caption, TTipoMessaggio tipo,
                            const TArrayBottoni& bottoni, TTipoBottone bottoneDefault, const QString& footer) {
    return ViewQueryMessaggio(righe.join(QStringLiteral("\r\n")), caption, tipo, bottoni, bottoneDefault,
                              QStringList(), footer);
}

int ViewQueryMessaggioRigheCaption(const QStringList& righe, const QString& caption, TTipoMessaggio tipo,
                                   const TArrayBottoni& bottoni, TTipoBottone bottoneDefault,
                                   const QStringList& captions, const QString& footer) {
    return ViewQueryMessaggio(righe.join(QStringLiteral("\r\n")), caption, tipo, bottoni, bottoneDefault, captions,
                              footer);
}

int ViewInputMessaggio(const QString& testo, const QString& caption, QString&, TInputType, const QStringList&,
                       TTipoMessaggio, const TArrayBottoni&, TTipoBottone, const QStringList&, const QString&) {
    QTextStream(stderr) << caption << ": " << testo << '\n';
    return mrNone;
}
