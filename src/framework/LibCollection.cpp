#include "framework/LibCollection.h"

#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"

#include <QFile>
#include <QStringList>

namespace {
int g_larghezza = 0;
QStringList g_righe;
} // namespace

void InizializzaCollection(int larghezza) {
    g_larghezza = larghezza < 0 ? 0 : larghezza;
    g_righe.clear();
}

void ScriviInCollection(int riga, int colonna, int lunghezzaMax, const QString& valore) {
    if (riga < 1 || colonna < 1) return;
    while (g_righe.size() < riga)
        g_righe.append(QString());
    const QString v = valore.size() > lunghezzaMax ? valore.left(qMax(lunghezzaMax, 0)) : valore;
    QString linea = g_righe.at(riga - 1);
    if (linea.isEmpty()) linea = QString(g_larghezza, u' ');
    if (linea.size() < colonna - 1) linea = linea.leftJustified(colonna - 1, u' ');
    linea.replace(colonna - 1, v.size(), v);
    g_righe[riga - 1] = linea;
}

bool ScaricaCollection(int numeroRighe, const QString& nomeFile) {
    try {
        QFile f(nomeFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            throw EOSError(QStringLiteral("Impossibile aprire il file: ") + nomeFile + QStringLiteral(" (") +
                           f.errorString() + u')');
        const QString vuota(g_larghezza, u' ');
        QByteArray dati;
        for (int i = 1; i <= numeroRighe; ++i) {
            const QString linea =
                (i <= g_righe.size() && !g_righe.at(i - 1).isEmpty()) ? g_righe.at(i - 1) : vuota;
            dati += Cp1252::StringToAnsi(linea);
            dati += "\r\n";
        }
        if (f.write(dati) != dati.size() || !f.flush())
            throw EOSError(QStringLiteral("Errore di scrittura nel file: ") + nomeFile +
                           QStringLiteral(" (") + f.errorString() + u')');
        f.close();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ScaricaCollection"), QStringList());
        return false;
    }
}

void LiberaCollection() {
    g_righe.clear();
    g_larghezza = 0;
}

namespace {

bool Bisestile(int anno) {
    return (anno % 4 == 0 && anno % 100 != 0) || anno % 400 == 0;
}

int GiorniNelMese(int mese, int anno) {
    static const int giorni[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mese == 2 && Bisestile(anno)) return 29;
    return giorni[mese - 1];
}

// The run of digits from pos; pos moves past it and past one separator.
int LeggiParte(const QString& s, qsizetype& pos) {
    int valore = 0;
    bool cifre = false;
    while (pos < s.size() && s.at(pos).isDigit() && s.at(pos).unicode() < 128) {
        valore = valore * 10 + (s.at(pos).unicode() - u'0');
        cifre = true;
        ++pos;
    }
    ++pos;
    return cifre ? valore : 0;
}

QString DueCifre(int n) {
    return n >= 0 && n < 10 ? u'0' + QString::number(n) : QString::number(n);
}

} // namespace

uint16_t SottraiGiorniData(QString& data, uint16_t giorni) {
    for (uint16_t i = 0; i < giorni; ++i) {
        qsizetype pos = 0;
        int giorno = LeggiParte(data, pos);
        int mese = LeggiParte(data, pos);
        int anno = LeggiParte(data, pos);
        --giorno;
        if (giorno <= 0) {
            --mese;
            if (mese <= 0) {
                mese = 12;
                --anno;
            }
            if (mese > 12) mese = 12;
            giorno = GiorniNelMese(mese, anno);
        }
        data = DueCifre(giorno) + u'/' + DueCifre(mese) + u'/' + DueCifre(anno);
    }
    return giorni;
}

QString SpaziaTesto(int spazi, const QString& testo) {
    if (spazi == 0) return testo;
    const QString blanchi(qMax(spazi, 0), u' ');
    QString out;
    out.reserve(testo.size() * (1 + blanchi.size()));
    for (QChar c : testo) {
        out.append(c);
        out.append(blanchi);
    }
    return out;
}
