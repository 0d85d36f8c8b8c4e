#include "database/LibLockNomi.h"

#include <QChar>

QString NomeMostrabile(const QString& nome, int massimo) {
    // Never a null text: bound as it stands, a null is NULL, which the
    // tables' NOT NULL columns refuse.
    QString risultato = QStringLiteral("");
    int contati = 0;
    bool spazio = false;
    // Only as much of the text is looked at as the result can hold.
    for (qsizetype i = 0; i < nome.size() && contati < massimo; ++i) {
        char32_t c = nome[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < nome.size() && nome[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(nome[i], nome[i + 1]);
            ++i;
        }
        const QChar::Category categoria = QChar::category(c);
        if (QChar::isSpace(c) || categoria == QChar::Other_Control || categoria == QChar::Other_Format ||
            categoria == QChar::Other_Surrogate || categoria == QChar::Separator_Line ||
            categoria == QChar::Separator_Paragraph) {
            spazio = !risultato.isEmpty();
            continue;
        }
        if (spazio) {
            // A blank only between two characters, never at the end.
            if (contati + 1 >= massimo) break;
            risultato += u' ';
            spazio = false;
            ++contati;
        }
        risultato += QString::fromUcs4(&c, 1);
        ++contati;
    }
    return risultato;
}

TSezioneLock SezioneMostrabile(const TSezioneLock& sezione) {
    TSezioneLock s = sezione;
    s.NomeUtente = NomeMostrabile(s.NomeUtente);
    s.Computer = NomeMostrabile(s.Computer);
    s.Utente = NomeMostrabile(s.Utente);
    s.Applicazione = NomeMostrabile(s.Applicazione);
    s.Anno = NomeMostrabile(s.Anno);
    return s;
}
