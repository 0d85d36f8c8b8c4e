#pragma once
// The workbook that the spreadsheet wrapper (admin/LibExcel.h) holds in
// memory while it reads, changes and writes it: sheets of rows of cells, each
// cell stored as its kind (CelleXls) followed by its text.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <vector>

// The workbook held in memory. A row keeps its cells in one UTF-8 block with
// the end offset of every column, so that a sheet of millions of cells costs
// little more than its text.

struct TRigaXls {
    QByteArray dati;
    std::vector<uint32_t> fine; // end of column c+1's span in dati

    // A view into dati: valid until the row changes.
    QByteArrayView Cella(int col) const {
        const auto c = static_cast<size_t>(col - 1);
        if (c >= fine.size()) return {};
        const uint32_t inizio = c == 0 ? 0 : fine[c - 1];
        return QByteArrayView(dati.constData() + inizio, fine[c] - inizio);
    }
    // A non-empty cell past the last one: how a sheet is read, cell after
    // cell, without the general replace.
    void Accoda(int col, char tipo, QStringView testo) {
        const auto c = static_cast<size_t>(col - 1);
        fine.resize(c, fine.empty() ? 0 : fine.back());
        dati.append(tipo);
        AccodaUtf8(dati, testo);
        fine.push_back(static_cast<uint32_t>(dati.size()));
    }
    static void AccodaUtf8(QByteArray& destinazione, QStringView testo) {
        const qsizetype inizio = destinazione.size();
        destinazione.resize(inizio + testo.size());
        char* d = destinazione.data() + inizio;
        for (qsizetype i = 0; i < testo.size(); ++i) {
            const char16_t u = testo[i].unicode();
            if (u >= 0x80) {
                // Anything beyond ASCII goes through the full encoder.
                destinazione.truncate(inizio + i);
                destinazione.append(testo.mid(i).toUtf8());
                return;
            }
            d[i] = static_cast<char>(u);
        }
    }
    void Imposta(int col, const QByteArray& valore) {
        const auto c = static_cast<size_t>(col - 1);
        if (c >= fine.size()) {
            if (valore.isEmpty()) return;
            fine.resize(c + 1, fine.empty() ? 0 : fine.back());
        }
        const uint32_t inizio = c == 0 ? 0 : fine[c - 1];
        const auto vecchia = static_cast<qsizetype>(fine[c] - inizio);
        dati.replace(inizio, vecchia, valore);
        const auto delta = static_cast<int64_t>(valore.size()) - vecchia;
        for (size_t i = c; i < fine.size(); ++i)
            fine[i] = static_cast<uint32_t>(fine[i] + delta);
        while (!fine.empty() && (fine.size() == 1 ? fine[0] == 0 : fine.back() == fine[fine.size() - 2]))
            fine.pop_back();
    }
    int Colonne() const { return static_cast<int>(fine.size()); }
};

struct TFoglioXls {
    QString nome;
    std::vector<TRigaXls> righe; // row r at index r-1
    QHash<quint64, QString> formule;

    static quint64 Chiave(int row, int col) { return (quint64(uint32_t(row)) << 32) | uint32_t(col); }

    void Scrivi(int row, int col, char tipo, QStringView testo) {
        if (static_cast<size_t>(row) > righe.size()) {
            if (testo.isEmpty()) return;
            righe.resize(static_cast<size_t>(row));
        }
        TRigaXls& riga = righe[static_cast<size_t>(row - 1)];
        if (!testo.isEmpty() && static_cast<size_t>(col) > riga.fine.size()) {
            riga.Accoda(col, tipo, testo);
            return;
        }
        QByteArray valore;
        if (!testo.isEmpty()) {
            valore = testo.toUtf8();
            valore.prepend(tipo);
        }
        riga.Imposta(col, valore);
    }
    QByteArrayView Leggi(int row, int col) const {
        if (row < 1 || static_cast<size_t>(row) > righe.size()) return {};
        return righe[static_cast<size_t>(row - 1)].Cella(col);
    }
    int RowCount() const {
        for (size_t r = righe.size(); r > 0; --r)
            if (righe[r - 1].Colonne() > 0) return static_cast<int>(r);
        return 0;
    }
    int ColCount() const {
        int n = 0;
        for (const TRigaXls& r : righe)
            n = std::max(n, r.Colonne());
        return n;
    }
};

struct TCartellaXls {
    std::vector<TFoglioXls> fogli;
    int attivo = 1;

    TFoglioXls& Attivo() { return fogli[static_cast<size_t>(attivo - 1)]; }
    const TFoglioXls& Attivo() const { return fogli[static_cast<size_t>(attivo - 1)]; }
    QString NomeNuovoFoglio() const {
        for (int n = static_cast<int>(fogli.size()) + 1;; ++n) {
            const QString nome = QStringLiteral("Sheet%1").arg(n);
            if (std::none_of(fogli.begin(), fogli.end(), [&](const TFoglioXls& f) {
                    return f.nome.compare(nome, Qt::CaseInsensitive) == 0;
                }))
                return nome;
        }
    }
    void AggiungiFoglio(const QString& nome = QString()) {
        TFoglioXls f;
        f.nome = nome.isEmpty() ? NomeNuovoFoglio() : nome;
        fogli.push_back(std::move(f));
    }
};
