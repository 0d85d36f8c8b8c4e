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
#include <map>
#include <utility>
#include <vector>

// The workbook held in memory. A row keeps its non-empty cells in one UTF-8
// block, with the column and the end offset of each, so that a sheet of
// millions of cells costs little more than its text, and a row with one cell
// far to the right costs one cell, not the columns before it.

struct TRigaXls {
    int numero = 0; // the row's number in its sheet
    QByteArray dati;
    std::vector<uint32_t> col;  // columns of the stored cells, ascending
    std::vector<uint32_t> fine; // end of each stored cell's span in dati

    // A view into dati: valid until the row changes.
    QByteArrayView Cella(int c) const {
        const size_t i = Indice(c);
        if (i == kNessuna) return {};
        return Span(i);
    }
    QByteArrayView Span(size_t i) const {
        const uint32_t inizio = i == 0 ? 0 : fine[i - 1];
        return QByteArrayView(dati.constData() + inizio, fine[i] - inizio);
    }
    // A non-empty cell past the last one: how a sheet is read, cell after
    // cell, without the general replace.
    void Accoda(int c, char tipo, QStringView testo) {
        dati.append(tipo);
        AccodaUtf8(dati, testo);
        col.push_back(static_cast<uint32_t>(c));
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
    void Imposta(int c, const QByteArray& valore) {
        const auto colonna = static_cast<uint32_t>(c);
        const auto pos = static_cast<size_t>(std::lower_bound(col.begin(), col.end(), colonna) - col.begin());
        const bool presente = pos < col.size() && col[pos] == colonna;
        if (!presente) {
            if (valore.isEmpty()) return;
            const uint32_t dove = pos == 0 ? 0 : fine[pos - 1];
            dati.insert(dove, valore);
            col.insert(col.begin() + static_cast<std::ptrdiff_t>(pos), colonna);
            fine.insert(fine.begin() + static_cast<std::ptrdiff_t>(pos), dove);
            Sposta(pos, static_cast<int64_t>(valore.size()));
            return;
        }
        const uint32_t inizio = pos == 0 ? 0 : fine[pos - 1];
        const auto vecchia = static_cast<qsizetype>(fine[pos] - inizio);
        dati.replace(inizio, vecchia, valore);
        Sposta(pos, static_cast<int64_t>(valore.size()) - vecchia);
        if (valore.isEmpty()) {
            col.erase(col.begin() + static_cast<std::ptrdiff_t>(pos));
            fine.erase(fine.begin() + static_cast<std::ptrdiff_t>(pos));
        }
    }
    // The last column holding a value; 0 for an empty row.
    int Colonne() const { return col.empty() ? 0 : static_cast<int>(col.back()); }
    size_t Celle() const { return col.size(); }

    static constexpr size_t kNessuna = static_cast<size_t>(-1);

private:
    size_t Indice(int c) const {
        if (c < 1 || col.empty()) return kNessuna;
        const auto colonna = static_cast<uint32_t>(c);
        // A row read from a table is dense: its cell c sits at c-1.
        const auto diretta = static_cast<size_t>(c - 1);
        if (diretta < col.size() && col[diretta] == colonna) return diretta;
        const auto it = std::lower_bound(col.begin(), col.end(), colonna);
        return it != col.end() && *it == colonna ? static_cast<size_t>(it - col.begin()) : kNessuna;
    }
    void Sposta(size_t da, int64_t delta) {
        for (size_t i = da; i < fine.size(); ++i)
            fine[i] = static_cast<uint32_t>(fine[i] + delta);
    }
};

struct TFoglioXls {
    QString nome;
    // The rows holding cells, by number: a sheet with one cell in its last
    // row, or rows stored in any order, costs what it holds.
    std::map<int, TRigaXls> righe;
    QHash<quint64, QString> formule;

    static quint64 Chiave(int row, int col) { return (quint64(uint32_t(row)) << 32) | uint32_t(col); }

    void Scrivi(int row, int col, char tipo, QStringView testo) {
        TRigaXls* riga = Trova(row);
        if (!riga) {
            if (testo.isEmpty()) return;
            riga = &righe[row];
            riga->numero = row;
            m_ultima = riga;
        }
        if (!testo.isEmpty() && col > riga->Colonne()) {
            riga->Accoda(col, tipo, testo);
            return;
        }
        QByteArray valore;
        if (!testo.isEmpty()) {
            valore = testo.toUtf8();
            valore.prepend(tipo);
        }
        riga->Imposta(col, valore);
    }
    QByteArrayView Leggi(int row, int col) const {
        const TRigaXls* riga = Trova(row);
        return riga ? riga->Cella(col) : QByteArrayView();
    }
    int RowCount() const {
        for (auto it = righe.crbegin(); it != righe.crend(); ++it)
            if (it->second.Colonne() > 0) return it->first;
        return 0;
    }
    int ColCount() const {
        int n = 0;
        for (const auto& r : righe)
            n = std::max(n, r.second.Colonne());
        return n;
    }

    TFoglioXls() = default;
    TFoglioXls(const TFoglioXls& o) : nome(o.nome), righe(o.righe), formule(o.formule) {}
    TFoglioXls(TFoglioXls&& o) noexcept
        : nome(std::move(o.nome)), righe(std::move(o.righe)), formule(std::move(o.formule)) {}
    TFoglioXls& operator=(const TFoglioXls& o) {
        nome = o.nome;
        righe = o.righe;
        formule = o.formule;
        m_ultima = nullptr;
        return *this;
    }
    TFoglioXls& operator=(TFoglioXls&& o) noexcept {
        nome = std::move(o.nome);
        righe = std::move(o.righe);
        formule = std::move(o.formule);
        m_ultima = nullptr;
        return *this;
    }

private:
    // Rows are read and written cell after cell: the last row found answers
    // most lookups without walking the tree. Map nodes never move, so the
    // pointer stays valid until the sheet is copied or assigned.
    mutable const TRigaXls* m_ultima = nullptr;

    const TRigaXls* Trova(int row) const {
        if (m_ultima && m_ultima->numero == row) return m_ultima;
        const auto it = righe.find(row);
        if (it == righe.end()) return nullptr;
        m_ultima = &it->second;
        return m_ultima;
    }
    TRigaXls* Trova(int row) { return const_cast<TRigaXls*>(std::as_const(*this).Trova(row)); }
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
