#pragma once
// A set of files that is read as one - an export of returns, one file per
// table - is replaced whole or not at all. The new files are written in a
// hidden work folder inside the set's folder; once every one is on the disk a
// mark of completion is written there, and only then are they moved in, the
// older files of the set that the new one lacks removed. A run killed before
// the mark leaves the older set as it was (its work folder is dropped at the
// next look); one killed after it leaves a set that the next look completes.
// Whoever reads the set calls Recupera first.
//
// The files of a set are those of the folder whose name starts with a prefix
// and ends with an extension; the other files of the folder are never touched.

#include <QString>

class TInsiemeIntero {
public:
    TInsiemeIntero(QString cartella, QString prefisso, QString estensione);
    ~TInsiemeIntero(); // the work folder goes unless the set was consolidated
    TInsiemeIntero(const TInsiemeIntero&) = delete;
    TInsiemeIntero& operator=(const TInsiemeIntero&) = delete;

    // Completes or drops what an earlier run left, then makes the work
    // folder afresh; false, with Errore, when it cannot.
    bool Apri();
    // Where the new files are written (with a trailing "/"), each under the
    // name it takes in the folder.
    QString CartellaLavoro() const { return m_lavoro; }
    // The new set takes the place of the old one; false, with Errore, when
    // it cannot (the old set then stays, or the new one is completed at the
    // next Recupera).
    bool Consolida();
    // Drops the new files: the old set stays.
    void Abbandona();
    QString Errore() const { return m_errore; }

    // Brings the folder to one whole set: a new set marked complete is moved
    // in, an unfinished one dropped. False, with the reason, when a step
    // fails.
    static bool Recupera(const QString& cartella, const QString& prefisso, const QString& estensione,
                         QString* errore = nullptr);
    // The work folder's name in cartella for the prefix.
    static QString NomeCartellaLavoro(const QString& cartella, const QString& prefisso);

private:
    QString m_cartella;
    QString m_prefisso;
    QString m_estensione;
    QString m_lavoro;
    QString m_errore;
    bool m_aperto = false;
};
