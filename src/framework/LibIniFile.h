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
#include <QStringView>
#include <QVarLengthArray>
#include <vector>

// The largest INI file read: settings and configurations take a few kilobytes.
inline constexpr qint64 MASSIMO_FILE_INI = qint64(16) * 1024 * 1024;

class TMemIniFile {
public:
    TMemIniFile() = default;
    // Binds the object to a file name without reading it (see CaricaFile).
    explicit TMemIniFile(const QString& fileName);

    // Reads the bound file. A missing file gives an empty object that creates
    // the file when saved. False, with *errore set in Italian, when the file
    // cannot be read, is not a regular file (a link, a FIFO, a device) or holds
    // more than MASSIMO_FILE_INI bytes.
    bool CaricaFile(QString* errore = nullptr);
    // Writes the object to its file through a temporary file renamed in place,
    // so a failed write never leaves a truncated file; the file is readable by
    // its owner only (0600) from its first byte. False, with *errore set, on
    // failure; true (writing nothing but closing a file others could read)
    // when no file name is bound or the file already holds exactly these bytes.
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

    // Position in ReadSections of the first section of that name (ignoring
    // case and blanks at either end); -1 when absent.
    int IndiceSezione(const QString& section) const;
    // Changes whenever the list of sections does (a load, a new or erased
    // section), so that a copy of ReadSections can tell it is still current.
    quint32 VersioneSezioni() const { return m_versioneSezioni; }

    // The trimmed value of a key, copied into valore, whose buffer serves
    // again from one call to the next. False, leaving valore as it was, when
    // absent.
    bool LeggiValore(const QString& section, const QString& ident, QString& valore) const;
    // The same for the section at that position of ReadSections, without
    // looking its name up; false outside the list.
    bool LeggiValore(int sezione, const QString& ident, QString& valore) const;

private:
    // A piece of the text.
    struct Tratto {
        qint32 inizio = 0;
        qint32 lunghezza = 0;
    };
    // Lines and names are kept as pieces of the one text they were read from,
    // so a load makes no string per line; a line written later gets its new
    // text appended to that text. A key line keeps where its "=" stands, and
    // its key and value are found from there past the blanks around them: a
    // line takes 12 bytes, and the largest definitions hold thousands.
    struct Riga {
        Tratto testo;       // the line as read (or as last written), no line end
        qint32 uguale = -1; // position of the "=" that ends the key; -1 for a line without key
        bool Voce() const { return uguale >= 0; }
    };
    struct Sezione {
        Tratto intestazione; // header line as read
        std::vector<Riga> righe;
        int seguente = -1; // next section of the same name, in file order; -1 for none
        bool unica = true; // no other section has the same name
        // Lower-case key -> first line holding it, kept only for long sections:
        // most hold a handful of keys, which a scan finds as fast without the
        // allocations of a hash per section.
        QHash<QString, int> indice;
    };

    template <typename Car> void Analizza(const Car* dati, qsizetype n);
    // Calls f with the characters of the text: its Windows-1252 bytes or,
    // once it holds something else, its UTF-16 characters.
    template <typename F> decltype(auto) ConTesto(F&& f) const;
    // The characters of the text's lines, without their line ends, and the
    // number of lines: what a written copy reserves.
    void Misura(qsizetype& dimensione, qsizetype& righe) const;
    QString Stringa(Tratto t) const;
    // A string whose characters are those of the piece; for a moment, without allocating.
    QStringView Vista(Tratto t, QVarLengthArray<QChar, 64>& spazio) const;
    Tratto TrattoChiave(const Riga& r) const;
    Tratto TrattoValore(const Riga& r) const;
    bool SoloBianchi(Tratto t) const;
    // The piece equals ident ignoring case.
    bool StessaChiave(Tratto t, const QString& ident) const;
    // Turns the bytes into characters, once something written has no
    // Windows-1252 byte; every position stays, one byte standing for one
    // character.
    void PassaACaratteri();
    template <typename TTesto> void Compatta(TTesto& testo, qsizetype spazio);
    Tratto Accoda(const QString& testo);
    void RicostruisciIndice(Sezione& sez) const;
    // Line of the first key equal to ident ignoring case; -1 when absent.
    int TrovaChiave(const Sezione& sez, const QString& ident) const;
    const Riga* TrovaVoce(const QString& section, const QString& ident) const;
    const Riga* TrovaVoce(int sezione, const QString& ident) const;
    void CopiaValore(const Riga& r, QString& valore) const;
    // Decimal, or hexadecimal with "$" or "0x"; false when not a number.
    bool Intero(const Riga& r, int& valore) const;
    void RicostruisciIndiceSezioni();
    // The slot holding that name's key, or the free one where it would go.
    size_t CercaPosto(const QString& chiave, quint32 hash) const;
    static QString Chiave(const QString& s); // trimmed, lower case

    QString m_fileName;
    // The text read, followed by every line written since: the bytes given to
    // SetBytes (shared with the caller, not copied) while everything written
    // has a Windows-1252 byte, else characters.
    QByteArray m_byte;
    QString m_testo;
    bool m_caratteri = false; // the text is m_testo
    qsizetype m_scarto = 0;   // characters of the text no line uses any more
    QStringList m_preambolo;  // lines before the first section
    std::vector<Sezione> m_sezioni;
    QStringList m_nomi; // names of m_sezioni, shared with the copies ReadSections gives
    // Lower-case name -> first section of that name, by open addressing: a
    // slot holds the section and the name's hash, and there are at least
    // twice as many slots as sections, a power of two. The largest
    // definitions have hundreds of sections, which a hash of strings would
    // allocate one by one.
    struct Posto {
        qint32 sezione = -1; // -1: free
        quint32 hash = 0;
    };
    std::vector<Posto> m_posti;
    quint32 m_versioneSezioni = 0;
    bool m_aCapoFinale = true; // the text ends with a line break
};
