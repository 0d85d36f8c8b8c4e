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
//
// A set is held as TFileIntero holds its temporary: by a lock of the system
// on a file beside the work folder (".<prefix>blocco", kept), which ends with
// the process that holds it. The writer holds it exclusively from Apri to the
// end of Consolida or Abbandona; whoever reads the set holds it shared
// (TLetturaInsiemeIntero). A second writer, or a reader, on this or another
// workstation is refused at once and touches nothing of the set being
// written; a writer finds a set being read busy alike.

#include <QString>

// The lock of one set's folder, held until Rilascia or the end of the object.
class TBloccoInsieme {
public:
    TBloccoInsieme() = default;
    ~TBloccoInsieme() { Rilascia(); }
    TBloccoInsieme(const TBloccoInsieme&) = delete;
    TBloccoInsieme& operator=(const TBloccoInsieme&) = delete;

    // Takes the lock, exclusive or shared, without waiting; false, with the
    // reason in errore, when another holds it in a way that excludes this,
    // or the lock's file cannot be opened.
    bool Prendi(const QString& cartella, const QString& prefisso, bool esclusivo, QString* errore);
    // Turns the held lock into an exclusive or a shared one, without
    // waiting; false, with the reason, when another holds it in a way that
    // excludes this (the lock is then not held: the system gives the old
    // one back before it takes the new).
    bool Converti(bool esclusivo, QString* errore);
    void Rilascia();
    bool Preso() const { return m_fd >= 0; }

    // The lock's file in cartella for the prefix.
    static QString NomeFileBlocco(const QString& cartella, const QString& prefisso);

private:
    int m_fd = -1;
    QString m_cartella;
};

class TInsiemeIntero {
public:
    TInsiemeIntero(QString cartella, QString prefisso, QString estensione);
    ~TInsiemeIntero(); // the work folder goes unless the set was consolidated
    TInsiemeIntero(const TInsiemeIntero&) = delete;
    TInsiemeIntero& operator=(const TInsiemeIntero&) = delete;

    // Takes the set's lock, completes or drops what an earlier run left,
    // then makes the work folder afresh; false, with Errore, when it cannot
    // (the set is being written or read elsewhere: nothing is touched).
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
    // fails, or when the set is being written or read elsewhere (then
    // nothing is touched).
    static bool Recupera(const QString& cartella, const QString& prefisso, const QString& estensione,
                         QString* errore = nullptr);
    // The work folder's name in cartella for the prefix.
    static QString NomeCartellaLavoro(const QString& cartella, const QString& prefisso);

private:
    // Recupera for a caller that holds the lock.
    static bool RecuperaBloccato(const QString& cartella, const QString& prefisso, const QString& estensione,
                                 QString* errore);
    friend class TLetturaInsiemeIntero;

    QString m_cartella;
    QString m_prefisso;
    QString m_estensione;
    QString m_lavoro;
    QString m_errore;
    TBloccoInsieme m_blocco;
    bool m_aperto = false;
};

// Whoever reads a set: Apri holds the set, shared, until the object ends, so
// that no writer replaces it half-way through the reading; readers do not
// exclude each other. What an earlier writer left is completed first (as
// Recupera), holding the set alone meanwhile.
class TLetturaInsiemeIntero {
public:
    TLetturaInsiemeIntero(QString cartella, QString prefisso, QString estensione);
    // False, with Errore, when the set is being written elsewhere or cannot
    // be completed.
    bool Apri();
    QString Errore() const { return m_errore; }

private:
    QString m_cartella;
    QString m_prefisso;
    QString m_estensione;
    QString m_errore;
    TBloccoInsieme m_blocco;
};
