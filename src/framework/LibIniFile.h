#pragma once
// In-memory INI file with the semantics the program's configuration and
// definition files need: section and key names compared ignoring case, the
// order of sections, keys, comments and blank lines kept, values raw (no
// quoting, no escapes), ";" comment lines, Windows-1252 text with CR LF.
//
// A file that is read and written back without changes comes back byte for
// byte; a changed key rewrites only its own line. Lines before the first
// section are kept but hold no keys.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <vector>

class TMemIniFile {
public:
    TMemIniFile() = default;
    // Binds the object to a file name without reading it (see CaricaFile).
    explicit TMemIniFile(const QString& fileName);

    // Reads the bound file. A missing file gives an empty object that creates
    // the file when saved. False, with *errore set, when the file cannot be read.
    bool CaricaFile(QString* errore = nullptr);
    // Writes the object to its file through a temporary file renamed in place,
    // so a failed write never leaves a truncated file. False, with *errore set,
    // on failure; true (writing nothing) when no file name is bound or the
    // file already holds exactly these bytes.
    bool UpdateFile(QString* errore = nullptr) const;

    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }

    // Whole content as Windows-1252 bytes or as text (lines joined by CR LF).
    void SetBytes(const QByteArray& bytes);
    QByteArray Bytes() const;
    void SetTesto(const QString& testo);
    QString Testo() const;
    void Clear();

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;

    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    // Decimal, or hexadecimal with "$" or "0x"; the default when not a number.
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    // Any non-zero integer is true; "True"/"False" are read too.
    bool ReadBool(const QString& section, const QString& ident, bool def) const;

    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value); // "1" / "0"

    // Key names of a section in file order; section names in file order.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    // "key=value" lines of a section in file order.
    QStringList ReadSectionValues(const QString& section) const;

    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);

    // The trimmed value of a key as a view into the object's text, without a
    // copy; valid until the object is next changed. False when absent.
    bool LeggiValore(const QString& section, const QString& ident, QStringView& valore) const;
    // The same for the section at that position of ReadSections, without
    // looking its name up; false outside the list.
    bool LeggiValore(int sezione, const QString& ident, QStringView& valore) const;

private:
    // A piece of m_testo.
    struct Tratto {
        qint32 inizio = 0;
        qint32 lunghezza = 0;
    };
    // Lines and names are kept as pieces of the one text they were read from,
    // so a load makes no string per line; a line written later gets its new
    // text appended to that text.
    struct Riga {
        Tratto testo;  // the line as read (or as last written), no line end
        Tratto chiave; // trimmed key; empty for comments, blanks and other lines
        Tratto valore; // trimmed value
        bool voce = false;
    };
    struct Sezione {
        QString nome;
        Tratto intestazione; // header line as read
        std::vector<Riga> righe;
        bool unica = true; // no other section has the same name
        // Lower-case key -> first line holding it, kept only for long sections:
        // most hold a handful of keys, which a scan finds as fast without the
        // allocations of a hash per section.
        QHash<QString, int> indice;
    };

    QStringView Vista(Tratto t) const { return QStringView(m_testo).sliced(t.inizio, t.lunghezza); }
    Tratto Accoda(QStringView testo);
    void RicostruisciIndice(Sezione& sez) const;
    // Line of the first key equal to ident ignoring case; -1 when absent.
    int TrovaChiave(const Sezione& sez, const QString& ident) const;
    const Riga* TrovaVoce(const QString& section, const QString& ident) const;
    const Riga* TrovaVoce(int sezione, const QString& ident) const;
    int IndiceSezione(const QString& section) const;
    void RicostruisciIndiceSezioni();
    static QString Chiave(const QString& s); // trimmed, lower case

    QString m_fileName;
    QString m_testo;         // the text read, followed by every line written since
    qsizetype m_scarto = 0;  // characters of m_testo no line uses any more
    QStringList m_preambolo; // lines before the first section
    std::vector<Sezione> m_sezioni;
    QHash<QString, QVarLengthArray<int, 1>> m_indiceSezioni; // lower-case name -> sections, file order
    bool m_aCapoFinale = true;                               // the text ends with a line break
};
