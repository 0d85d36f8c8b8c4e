#pragma once
// Definitions written by a test: a table's ".res" text built from a short
// column list and put straight into the registry, and definition files held in
// memory as a source for the registry's loads.

#include "framework/Cp1252.h"
#include "framework/LibResInfo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

struct TOpzioniDefinizioneProva {
    // Lines added to the "globale" section after FileDBF, each ending in CR LF.
    QString GlobaleExtra;
    // Number the columns (Posizione=1, 2, ...) in the order given.
    bool Posizioni = false;
};

// Puts a definition of the table into the registry (ResInfoList must exist)
// under idRes: "globale" with FileDBF=tabella, then one section per column
// written "name=letter[len]" (TipoCampo the letter, LenCampo the length; a
// column without "=" gets neither).
void DefinizioneProva(int idRes, const QString& tabella, const QStringList& colonne,
                      const TOpzioniDefinizioneProva& opzioni = {});

// Stored files kept in memory, keyed like the file tables (lower-case name).
class TSorgenteMemoria : public TSorgenteFileDefinizioni {
public:
    bool EsisteFile(const QString& nomeFile) const override { return m_file.contains(nomeFile.toLower()); }
    bool LeggiFile(const QString& nomeFile, QByteArray& contenuto) const override {
        auto it = m_file.constFind(nomeFile.toLower());
        if (it == m_file.constEnd()) return false;
        contenuto = *it;
        return true;
    }
    void Scrivi(const QString& nomeFile, const QByteArray& contenuto) {
        m_file.insert(nomeFile.toLower(), contenuto);
    }
    // Text written with CR LF line ends, as Windows-1252.
    void ScriviTesto(const QString& nomeFile, const QString& testo) {
        QString t = testo;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
        Scrivi(nomeFile, Cp1252::StringToAnsi(t));
    }
    QByteArray Leggi(const QString& nomeFile) const { return m_file.value(nomeFile.toLower()); }
    void Elimina(const QString& nomeFile) { m_file.remove(nomeFile.toLower()); }
    QStringList Nomi() const { return m_file.keys(); }

    // Every file of a folder.
    void CaricaCartella(const QString& cartella) {
        const QDir dir(cartella);
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Files)) {
            QFile f(fi.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly)) Scrivi(fi.fileName(), f.readAll());
        }
    }

private:
    QMap<QString, QByteArray> m_file;
};
