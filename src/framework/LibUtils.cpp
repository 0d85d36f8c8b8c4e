/*
 * Groups the program's helpers for folders, text and whole files, INI settings, the emulated
 * registry, file pickers and spreadsheet export. Byte arrays, line-by-line text files and
 * workbooks share one write path: TFileIntero collects the content under a temporary name and
 * Consolida gives it the final one. Registry calls turn root and path into an INI section handled
 * by TMemIniFile, and writers also hold a lock file. The internal helpers throw, and the public
 * routines around them catch, report and return a neutral value. The only state kept between calls
 * is the registry file name and the save hook, so set both before the calls they should affect.
 */
#include "framework/LibUtils.h"

#include "framework/Cp1252.h"
#include "framework/LibAssociazioni.h"
#include "framework/LibAttesa.h"
#include "framework/LibDialogoFile.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibXlsxWriter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Empty unless someone assigns it, and EsprtaInXLS then shows the real save dialog.
TScegliFileSalvataggio ScegliFileSalvataggioHook;

namespace {

// An empty folder stays empty, because adding the delimiter would turn it into "/", the root.
// "docs" becomes "docs/", and "docs/" is unchanged.
QString ConDelimitatore(const QString& cartella) {
    if (cartella.isEmpty() || cartella.endsWith(u'/')) return cartella;
    return cartella + u'/';
}

// Strips trailing delimiters of both kinds but keeps the last character, so "/tmp//" gives "/tmp"
// while "/" stays "/".
QString SenzaDelimitatore(QString path) {
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

// The folder part of "folder/mask" and the mask.
void DividiMaschera(const QString& pathConMaschera, QString* cartella, QString* maschera) {
    const qsizetype pos = qMax(pathConMaschera.lastIndexOf(u'/'), pathConMaschera.lastIndexOf(u'\\'));
    *cartella = pos >= 0 ? pathConMaschera.left(pos) : QStringLiteral(".");
    if (cartella->isEmpty()) *cartella = QStringLiteral("/");
    *maschera = pos >= 0 ? pathConMaschera.mid(pos + 1) : pathConMaschera;
    // As a Qt wildcard "*.*" would miss names without a dot, so it becomes "*" to keep its usual
    // meaning of every file.
    if (maschera->isEmpty() || *maschera == u"*.*") *maschera = QStringLiteral("*");
}

// Hidden is decided by the leading dot of the name alone, the Unix convention.
bool Nascosto(const QFileInfo& fi) {
    return fi.fileName().startsWith(u'.');
}

// Returns absolute paths in a list completed before the callers start deleting. Subfolders and
// hidden files are not in it, so a folder that holds one is still not empty when the callers try
// to remove it.
QStringList FilePiani(const QString& cartella) {
    QStringList out;
    const QFileInfoList l =
        QDir(cartella).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& fi : l)
        if (!Nascosto(fi)) out << fi.absoluteFilePath();
    return out;
}

// Writes the whole file through a temporary file renamed in place, holding
// the lock that makes the old file "in use" to other readers meanwhile.
void ScriviFileIntero(const QString& nomeFile, const QByteArray& dati) {
    // Declared before f, so it is destroyed after it: the lock outlasts the temporary file's
    // object on the error paths too.
    TBloccoFile blocco;
    // Only an existing file can have readers to hold off, so a new name is written without the
    // lock.
    if (QFileInfo::exists(nomeFile)) blocco.Blocca(nomeFile);
    TFileIntero f(nomeFile);
    if (!f.Apri())
        throw EFCreateError(QStringLiteral("Impossibile creare il file: ") + nomeFile + CRLF + f.Errore());
    // A short write is treated as a failure. Throwing here skips Consolida, so the truncated
    // content never takes the final name.
    if (f.File().write(dati) != dati.size())
        throw EInOutError(QStringLiteral("Scrittura non riuscita: ") + nomeFile + CRLF +
                          (f.Errore().isEmpty() ? f.File().errorString() : f.Errore()));
    if (!f.Consolida())
        throw EInOutError(QStringLiteral("Scrittura non riuscita: ") + nomeFile + CRLF + f.Errore());
}

// Builds the section name in one canonical form, so that different spellings of a path reach the
// same section: HKEY_CURRENT_USER with "/Software/App/" gives "HKEY_CURRENT_USER\Software\App".
QString SezioneRegistro(THKey root, const QString& path) {
    // Indexed by THKey, so the names must stay in the order of the enumeration, and a new root
    // needs its entry here.
    static const char* const nomi[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                       "HKEY_USERS"};
    QString p = path;
    p.replace(u'/', u'\\');
    while (p.endsWith(u'\\'))
        p.chop(1);
    while (p.startsWith(u'\\'))
        p.remove(0, 1);
    return QString::fromLatin1(nomi[root]) + u'\\' + p;
}

// An empty name means the key's default value, stored under "@" because an INI entry needs a key.
QString ChiaveValore(const QString& nomeValore) {
    return nomeValore.isEmpty() ? QStringLiteral("@") : nomeValore;
}

// A function-local static is built on first use, so the name can be read or set even while other
// static objects are being initialised.
QString& FileRegistro() {
    static QString nome;
    return nome;
}

// Load, change and save the registry file under a lock shared by every
// process of the user, so that two writers never lose each other's values.
void ScriviRegistro(THKey root, const QString& path, const QString& nomeValore, const QString& valore) {
    const QString nomeFile = GetFileRegistro();
    // The folder must exist before the lock, since the lock file is created beside the registry
    // file.
    SafeForceDirectories(QFileInfo(nomeFile).absolutePath());
    QLockFile lock(nomeFile + QStringLiteral(".lock"));
    // Waits at most 10 seconds (10000 ms) for another writer, then gives up without having touched
    // the registry.
    if (!lock.tryLock(10000)) throw Exception(QStringLiteral("Registro in uso: ") + nomeFile);
    // Loaded only once the lock is held, so the copy in memory already has what the previous
    // writer saved.
    TMemIniFile ini(nomeFile);
    QString errore;
    // A failed load must stop here: saving after it would replace the registry with a file holding
    // little more than this one value.
    if (!ini.CaricaFile(&errore)) throw EInOutError(errore);
    ini.WriteString(SezioneRegistro(root, path), ChiaveValore(nomeValore), valore);
    if (!ini.UpdateFile(&errore)) throw EFCreateError(errore);
}

} // namespace

// Called by the FreeObject template from its catch block, while the exception from the destructor
// is still being handled.
void SegnalaEccezioneFreeObject() {
    SegnalaEccezione(QStringLiteral("FreeObject"));
}

// ---------------------------------------------------------------------------
// Folders and files

void SafeForceDirectories(const QString& path) {
    if (QFileInfo(path).isDir()) return;
    // Cleared first, because mkpath reports failure only as false and an error number left by an
    // earlier call could otherwise end up in the message.
    errno = 0;
    if (!QDir().mkpath(path))
        GeneraEccezioneOSRighe(
            errno, {QStringLiteral("SafeForceDirectories"), QStringLiteral("Directory: ") + path}, QString());
}

void CreaDirectorySeNonEsiste(const QString& path) {
    if (!QFileInfo(path).isDir()) SafeForceDirectories(path);
}

// A missing file counts as a failure too: unlink returns non-zero for it and leaves the reason in
// errno.
void SafeDeleteFile(const QString& nomeFile) {
    if (::unlink(QFile::encodeName(nomeFile).constData()) != 0)
        GeneraEccezioneOSRighe(errno, {QStringLiteral("SafeDeleteFile"), QStringLiteral("File: ") + nomeFile},
                               QString());
}

void SafeSetFileAttributes(const QString& nomeFile, int attributi) {
    const QByteArray nome = QFile::encodeName(nomeFile);
    struct stat st {};
    int rc = ::stat(nome.constData(), &st);
    if (rc == 0) {
        // Keeps the permission bits and drops the file type. With faReadOnly 0664 becomes 0444;
        // without it 0444 becomes 0644, since only the owner's write permission is given back.
        mode_t modo = st.st_mode & 07777;
        if (attributi & faReadOnly)
            modo &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
        else
            modo |= S_IWUSR;
        rc = ::chmod(nome.constData(), modo);
    }
    // rc holds the result of stat or, if that worked, of chmod, so one check reports either
    // failure.
    if (rc != 0)
        GeneraEccezioneOSRighe(errno,
                               {QStringLiteral("Impossibile modificare gli attributi del file: ") + nomeFile,
                                QStringLiteral("SafeSetFileAttributes")},
                               QString());
}

// Unlike the other Safe routines, this one catches its own failures and reports them, so the
// caller sees no exception. The first file that cannot be deleted ends the loop, and the remaining
// files stay with the folder.
void SafeRemoveDir(const QString& cartella) {
    try {
        const QString dir = ConDelimitatore(cartella);
        for (const QString& f : FilePiani(dir)) {
            AttendiFileInUso(f);
            SafeDeleteFile(f);
        }
        // rmdir removes only an empty folder, which is what protects subfolders: with one present
        // it fails and the folder stays.
        if (::rmdir(QFile::encodeName(SenzaDelimitatore(dir)).constData()) != 0)
            GeneraEccezioneOSRighe(
                errno, {QStringLiteral("SafeRemoveDir"), QStringLiteral("Directory: ") + cartella},
                QString());
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SafeRemoveDir"));
    }
}

// Results are ignored throughout: a file that cannot be deleted does not stop the others, it only
// makes the final rmdir fail.
void CancellaDirectory(const QString& cartella) {
    const QString dir = ConDelimitatore(cartella);
    for (const QString& f : FilePiani(dir))
        QFile::remove(f);
    ::rmdir(QFile::encodeName(SenzaDelimitatore(dir)).constData());
}

void ScansionaDirectory(const QString& pathConMaschera, bool ricorsivo, const TScansionaCallBack& callback,
                        void* dato1, void* dato2) {
    QString cartella, maschera;
    DividiMaschera(pathConMaschera, &cartella, &maschera);
    const QString dir = ConDelimitatore(cartella);
    const QFileInfoList l = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : l) {
        // Links to folders are not followed, which keeps a link to a parent from causing endless
        // recursion. They go to the callback as ordinary entries instead.
        if (fi.isDir() && !fi.isSymLink() && ricorsivo) {
            ScansionaDirectory(fi.absoluteFilePath() + QStringLiteral("/*.*"), true, callback, dato1, dato2);
            continue;
        }
        TSearchRec sr;
        sr.Name = fi.fileName();
        sr.Size = fi.isDir() ? 0 : fi.size();
        // The attributes are combined as bits: a hidden file that the current user cannot write
        // gets 0x02 | 0x01 = 0x03. Read-only here reflects that user's access, not the mode bits
        // alone.
        sr.Attr = (fi.isDir() ? faDirectory : 0) | (Nascosto(fi) ? faHidden : 0) |
                  (fi.isWritable() ? 0 : faReadOnly);
        sr.Time = fi.lastModified();
        callback(dir, sr, dato1, dato2);
    }
}

QStringList GetListaFile(const QString& maschera) {
    QString cartella, filtro;
    DividiMaschera(maschera, &cartella, &filtro);
    const QString dir = ConDelimitatore(cartella);
    QStringList out;
    // Qt matches name filters without regard to case unless told otherwise, so "*.txt" also finds
    // "A.TXT".
    const QStringList nomi =
        QDir(dir).entryList(QStringList{filtro}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& n : nomi)
        if (!n.startsWith(u'.')) out << dir + n;
    return out;
}

int64_t GetDimensioneFile(const QString& nomeFile) {
    const QFileInfo fi(nomeFile);
    return fi.exists() ? fi.size() : -1;
}

QDateTime GetDataFile(const QString& nomeFile) {
    const QFileInfo fi(nomeFile);
    return fi.exists() ? fi.lastModified() : QDateTime();
}

QString GetDirPendrago() {
    return PrgConf.Dirs.Pendrago;
}
QString GetDirVelmarino() {
    return PrgConf.Dirs.Velmarino;
}

// ---------------------------------------------------------------------------
// Text files

// The file takes its name at ChiudiFileTesto: one left unclosed (a failure
// half-way) leaves nothing under the name.
struct TFileTesto::Impl {
    explicit Impl(const QString& nome) : intero(nome) {}
    TFileIntero intero;
    // Refers to the QFile inside intero, so it must be declared after it. An Impl must stay at its
    // address, which holding it through unique_ptr ensures.
    QFile& f = intero.File();
};

TFileTesto::TFileTesto() = default;
// Defined here because unique_ptr needs the complete Impl to destroy it. It does not call
// Consolida, so text is kept only if the caller runs ChiudiFileTesto.
TFileTesto::~TFileTesto() = default;

bool TFileTesto::Aperto() const {
    return m_impl && m_impl->f.isOpen();
}

void TFileTesto::ScriviRiga(const QString& riga) {
    if (!Aperto()) throw EInOutError(QStringLiteral("File non aperto"));
    // The line end is added before the conversion so that both go out in one write, and the check
    // below compares encoded bytes, not characters.
    const QByteArray b = Cp1252::StringToAnsi(riga + CRLF);
    if (m_impl->f.write(b) != b.size())
        throw EInOutError(QStringLiteral("Scrittura non riuscita: ") + m_impl->intero.NomeFinale());
}

void CreaFileTesto(TFileTesto& f, const QString& nomeFile) {
    // Reusing an object first completes the file it was writing. If that fails, the exception
    // leaves before the new file is started.
    ChiudiFileTesto(f);
    f.m_impl = std::make_unique<TFileTesto::Impl>(nomeFile);
    if (!f.m_impl->intero.Apri())
        throw EFCreateError(QStringLiteral("Impossibile creare il file: ") + nomeFile + CRLF +
                            f.m_impl->intero.Errore());
}

void ChiudiFileTesto(TFileTesto& f) {
    // Doing nothing on an object that is not open lets CreaFileTesto call this unconditionally,
    // even on a new one.
    if (!f.Aperto()) return;
    if (!f.m_impl->intero.Consolida())
        throw EInOutError(QStringLiteral("Scrittura non riuscita: ") + f.m_impl->intero.NomeFinale() + CRLF +
                          f.m_impl->intero.Errore());
}

// Picks the encoding from the byte-order mark, then brings every kind of line end to CR LF with
// exactly one after the last line.
QString TestoDaByte(const QByteArray& b) {
    QString testo;
    if (b.startsWith("\xEF\xBB\xBF"))
        testo = QString::fromUtf8(b.mid(3));
    else if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF")) {
        const bool le = b.startsWith("\xFF\xFE");
        const QByteArray corpo = b.mid(2);
        // Two bytes make one UTF-16 unit. An odd last byte is dropped: 5 bytes give 2 units, and
        // the loop stops before index 4.
        testo.resize(corpo.size() / 2);
        for (qsizetype i = 0; i + 1 < corpo.size(); i += 2) {
            // Picks low and high byte by the order the mark announced: 41 00 in little-endian and
            // 00 41 in big-endian both give 0x0041, "A". The unsigned cast keeps bytes from 0x80
            // up from being sign-extended.
            const auto lo = static_cast<uint8_t>(corpo[le ? i : i + 1]);
            const auto hi = static_cast<uint8_t>(corpo[le ? i + 1 : i]);
            testo[i / 2] = QChar(static_cast<char16_t>(hi << 8 | lo));
        }
    } else
        testo = Cp1252::AnsiToString(b);
    // Leaves before a line end is added, so an empty file, or one with only a byte-order mark,
    // stays empty instead of becoming one blank line.
    if (testo.isEmpty()) return QString();
    // Pairs must be replaced before lone CRs, otherwise each CR LF would turn into two line ends.
    testo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    testo.replace(u'\r', u'\n');
    // Only one final line end is removed, as the return adds one back. Thus "a" and "a\n" both
    // give "a" plus CR LF, while a blank last line in "a\n\n" survives.
    if (testo.endsWith(u'\n')) testo.chop(1);
    return testo.split(u'\n').join(CRLF) + CRLF;
}

QString ReadTextFile(const QString& nomeFile) {
    try {
        // A missing file is a normal case that gives empty text without a report.
        if (!QFileInfo::exists(nomeFile)) return QString();
        QFile f(nomeFile);
        if (!f.open(QIODevice::ReadOnly)) throw EInOutError(f.errorString());
        const QByteArray b = f.readAll();
        // readAll returns what it got before an error, so without this check a partly read file
        // would pass for a complete one.
        if (f.error() != QFile::NoError) throw EInOutError(f.errorString());
        return TestoDaByte(b);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ReadTextFile"), QStringLiteral("Nome file: ") + nomeFile);
        return QString();
    }
}

bool AnsiStringToFile(const QString& nomeFile, const QByteArray& dati) {
    try {
        // AttendiFileInUso returns true when the file is still in use after the wait. That ends
        // the call with nothing written.
        if (AttendiFileInUso(nomeFile)) return false;
        ScriviFileIntero(nomeFile, dati);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AnsiStringToFile"), {QStringLiteral("NomeFile: ") + nomeFile});
        return false;
    }
}

// An empty result may be an empty file, a file in use or a read failure, so the caller cannot tell
// them apart from the value.
QByteArray FileToAnsiString(const QString& nomeFile) {
    try {
        if (AttendiFileInUso(nomeFile)) return QByteArray();
        QFile f(nomeFile);
        if (!f.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Impossibile aprire il file: ") + f.errorString());
        QByteArray b = f.readAll();
        if (f.error() != QFile::NoError) throw EInOutError(f.errorString());
        return b;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("FileToAnsiString"), {QStringLiteral("NomeFile: ") + nomeFile});
        return QByteArray();
    }
}

// ---------------------------------------------------------------------------
// INI files

bool WriteStringToIni(const QString& nomeFile, const QString& sezione, const QString& chiave,
                      const QString& valore) {
    try {
        TMemIniFile ini(nomeFile);
        QString errore;
        // Stops before the save, so a file that could not be read is not overwritten by one
        // lacking its other entries.
        if (!ini.CaricaFile(&errore)) throw EInOutError(errore);
        ini.WriteString(sezione, chiave, valore);
        TBloccoFile blocco;
        if (QFileInfo::exists(nomeFile)) blocco.Blocca(nomeFile);
        if (!ini.UpdateFile(&errore)) throw EFCreateError(errore);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("WriteStringToIni"),
                              {QStringLiteral("Nome file: ") + nomeFile,
                               QStringLiteral("Section: ") + sezione, QStringLiteral("Ident: ") + chiave,
                               QStringLiteral("Value: ") + valore});
        return false;
    }
}

QString ReadStringToIni(const QString& nomeFile, const QString& sezione, const QString& chiave,
                        const QString& def) {
    try {
        TMemIniFile ini(nomeFile);
        QString errore;
        if (!ini.CaricaFile(&errore)) throw EInOutError(errore);
        return ini.ReadString(sezione, chiave, def);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ReadStringToIni"),
                              {QStringLiteral("Nome file: ") + nomeFile,
                               QStringLiteral("Section: ") + sezione, QStringLiteral("Ident: ") + chiave});
        // A failed read gives the same value as a missing entry, and only the report shows the
        // difference.
        return def;
    }
}

// ---------------------------------------------------------------------------
// Registry

QString GetFileRegistro() {
    // The default is worked out on each call and never stored, so SetFileRegistro with an empty
    // name goes back to it.
    if (FileRegistro().isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/Castelmora/registro.ini");
    return FileRegistro();
}

void SetFileRegistro(const QString& nomeFile) {
    FileRegistro() = nomeFile;
}

QString ReadRegString(THKey root, const QString& path, const QString& nomeValore, const QString& def, bool) {
    const QString percorso = SenzaDelimitatore(path);
    try {
        TMemIniFile ini(GetFileRegistro());
        QString errore;
        if (!ini.CaricaFile(&errore)) throw EInOutError(errore);
        // Asked with an empty default, so a missing value and a stored empty text look the same
        // and the next line turns both into def.
        const QString valore =
            ini.ReadString(SezioneRegistro(root, percorso), ChiaveValore(nomeValore), QString());
        return valore.isEmpty() ? def : valore;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ReadRegString"), {QStringLiteral("Path: ") + percorso,
                                                                QStringLiteral("ValueName: ") + nomeValore});
        return def;
    }
}

// Tests the key, not a value: it looks for the section only.
bool ValueRegExists(THKey root, const QString& path) {
    try {
        TMemIniFile ini(GetFileRegistro());
        // A registry file that does not exist yet, or cannot be loaded, means "no such key" and is
        // not reported.
        if (!QFileInfo::exists(GetFileRegistro()) || !ini.CaricaFile()) return false;
        return ini.SectionExists(SezioneRegistro(root, SenzaDelimitatore(path)));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ValueRegExists"), {QStringLiteral("Path: ") + path});
        return false;
    }
}

bool WriteRegString(THKey root, const QString& path, const QString& nomeValore, const QString& valore, bool) {
    try {
        ScriviRegistro(root, path, nomeValore, valore);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("WriteRegString"),
                              {QStringLiteral("Path: ") + path, QStringLiteral("ValueName: ") + nomeValore});
        return false;
    }
}

bool WriteRegInteger(THKey root, const QString& path, const QString& nomeValore, int valore, bool) {
    try {
        // Stored as decimal text, so 42 reads back through ReadRegString as "42".
        ScriviRegistro(root, path, nomeValore, QString::number(valore));
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("WriteRegInteger"),
                              {QStringLiteral("Path: ") + path, QStringLiteral("ValueName: ") + nomeValore});
        return false;
    }
}

// ---------------------------------------------------------------------------
// Pickers, exports, clipboard

namespace {

// An existing file picked in the program's file dialog; empty when cancelled.
QString ScegliFileEsistente(const QString& titolo, const QString& cartella, const QString& filtri,
                            bool solaLettura) {
    QFileDialog d(QApplication::activeWindow(), titolo, cartella, filtri);
    d.setFileMode(QFileDialog::ExistingFile);
    // In read-only mode the dialog offers no renaming, deleting or creating of folders.
    d.setOption(QFileDialog::ReadOnly, solaLettura);
    PreparaDialogoFile(d);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
    const QString scelta = d.selectedFiles().first();
    // The choice is checked again on disk, and anything that is not a file by now counts as
    // cancelled.
    return QFileInfo(scelta).isFile() ? scelta : QString();
}

} // namespace

QString GetSelDirectory(const QString& cartellaIniziale, const QString& titolo) {
    try {
        QFileDialog d(QApplication::activeWindow(), titolo, cartellaIniziale);
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly);
        PreparaDialogoFile(d);
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
        const QString cartella = d.selectedFiles().first().trimmed();
        // A folder that no longer exists is treated like a cancelled dialog, so a non-empty result
        // named a real folder when it was picked.
        if (cartella.isEmpty() || !QFileInfo(cartella).isDir()) return QString();
        return ConDelimitatore(cartella);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetSelDirectory"));
        return QString();
    }
}

QString GetSelFile(const QString& titolo) {
    try {
        return ScegliFileEsistente(titolo, QString(), QString(), false);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetSelFile"));
        return QString();
    }
}

QString GetSelFileFilter(const QString& filtro, const QString& titolo, const QString& cartellaIniziale) {
    try {
        // "description|mask|description|mask" becomes Qt's "description (mask);;..."
        const QStringList parti = filtro.split(u'|');
        QStringList filtri;
        // Walks the parts in pairs: "Testo|*.txt;*.csv|Tutti|*.*" becomes "Testo (*.txt
        // *.csv);;Tutti (*.*)". A last description without a mask is skipped, and an empty filter
        // yields no pairs, hence no filter.
        for (qsizetype i = 0; i + 1 < parti.size(); i += 2)
            filtri << parti.at(i) + QStringLiteral(" (") + QString(parti.at(i + 1)).replace(u';', u' ') +
                          u')';
        return ScegliFileEsistente(titolo, cartellaIniziale, filtri.join(QStringLiteral(";;")), true);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetSelFileFilter"));
        return QString();
    }
}

bool EsportaModelloXlsx(const QAbstractItemModel& modello, const QString& nomeFile, QString* errore) {
    // Written under a temporary name and renamed: a failed export leaves no
    // half-written workbook behind.
    const XlsxWriter::TFunzioni* xl = XlsxWriter::Carica(errore);
    if (!xl) return false;
    TFileIntero file(nomeFile);
    if (!file.Apri()) {
        if (errore) *errore = file.Errore();
        return false;
    }
    // The workbook library opens its output by name, so it gets the temporary name that Consolida
    // later turns into the final one.
    const QByteArray nomeTemp = QFile::encodeName(file.NomeTemporaneo());
    lxw_workbook* wb = xl->workbook_new(nomeTemp.constData());
    if (!wb) {
        if (errore) *errore = QStringLiteral("Impossibile creare il file: ") + nomeFile;
        return false;
    }
    lxw_worksheet* ws = xl->workbook_add_worksheet(wb, nullptr);
    lxw_format* grassetto = xl->workbook_add_format(wb);
    xl->format_set_bold(grassetto);
    const int colonne = modello.columnCount();
    const int righe = modello.rowCount();
    for (int c = 0; c < colonne; ++c) {
        const QByteArray h = modello.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toUtf8();
        xl->worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), h.constData(), grassetto);
    }
    for (int r = 0; r < righe; ++r)
        for (int c = 0; c < colonne; ++c) {
            const QVariant v = modello.data(modello.index(r, c), Qt::DisplayRole);
            // Sheet row 0 holds the headers, so model row 0 goes to sheet row 1.
            const auto riga = static_cast<lxw_row_t>(r + 1);
            const auto col = static_cast<lxw_col_t>(c);
            // Numeric types are written as number cells so the spreadsheet can calculate with
            // them. They pass through double, which is exact for integers only up to 2^53.
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
                xl->worksheet_write_number(ws, riga, col, v.toDouble(), nullptr);
                break;
            default:
                // Null data leaves the cell empty; other types, dates included, are written as
                // their text.
                if (!v.isNull())
                    xl->worksheet_write_string(ws, riga, col, v.toString().toUtf8().constData(), nullptr);
            }
        }
    // Closing is what writes the workbook, and it also frees it, so wb, ws and grassetto must not
    // be used after this line, even on an error.
    const lxw_error rc = xl->workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        // The library's own text of a write cut short says nothing of a full disk.
        if (errore)
            *errore = DiscoPienoPer(nomeFile)
                          ? ErroreScrittura(nomeFile, ENOSPC)
                          : QString::fromUtf8(xl->lxw_strerror(rc)) + QStringLiteral(": ") + nomeFile;
        return false;
    }
    // Must come after the close, when the temporary file is complete.
    if (!file.Consolida()) {
        if (errore)
            *errore = QStringLiteral("Impossibile creare il file: ") + nomeFile + CRLF + file.Errore();
        return false;
    }
    return true;
}

void AnnunciaFileCreato(const QString& nomeFile, bool chiedi) {
    const QString creato = QStringLiteral("File creato: ") + QDir::toNativeSeparators(nomeFile);
    if (GetProgrammaAssociato(nomeFile).isEmpty()) {
        ViewMessaggio({creato}, QString(), tmInformazione);
        return;
    }
    // Without chiedi the question is skipped and the file opens directly. Any answer other than
    // yes just leaves it closed.
    if (chiedi && ViewQueryMessaggioRighe({creato, QStringLiteral("Vuoi aprirlo?")}, QString(), tmConferma,
                                          {tbSi, tbNo}, tbSi) != mrYes)
        return;
    ApriFile(nomeFile, QString(), QString());
}

void EsprtaInXLS(const QAbstractItemModel& modello, const QString& nomeFile, bool) {
    // Declared outside the try block so that the report in the catch can name the chosen file.
    QString scelto;
    try {
        const QString proposto = ConDelimitatore(PrgConf.Dirs.Documenti) +
                                 (nomeFile.isEmpty() ? QStringLiteral("Esporta.xlsx") : nomeFile);
        if (ScegliFileSalvataggioHook)
            scelto = ScegliFileSalvataggioHook(proposto);
        else {
            QFileDialog d(QApplication::activeWindow(), QString(), proposto,
                          QStringLiteral("Foglio di calcolo (*.xlsx)"));
            d.setAcceptMode(QFileDialog::AcceptSave);
            // Added when the user types no extension: "vendite" is saved as "vendite.xlsx".
            d.setDefaultSuffix(QStringLiteral("xlsx"));
            PreparaDialogoFile(d);
            if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
                scelto = d.selectedFiles().first();
        }
        // Cancelling ends the export silently, before the wait window appears.
        if (scelto.isEmpty()) return;
        // The earlier file of the name stays until the new one replaces it whole.
        TWaitForm* attesa =
            CreateWaitForm(QStringLiteral("Esportazione dati in un foglio di calcolo in corso..."));
        SetStepWaitForm(attesa, 2, QStringLiteral("Nome file XLS: ") + scelto);
        QString errore;
        const bool ok = EsportaModelloXlsx(modello, scelto, &errore);
        // The wait window is closed before the outcome is examined, so it is gone before an error
        // is thrown or the file announced.
        FreeWaitForm(attesa);
        if (!ok) throw EFCreateError(errore);
        AnnunciaFileCreato(scelto);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsprtaInXLS"), QStringLiteral("Nome file: ") + scelto);
    }
}

void CopiaNegliAppunti(const QString& testo) {
    // The cast gives null without an application object or in a console-only one, where there is
    // no clipboard; the call then does nothing.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        app->clipboard()->clear();
        app->clipboard()->setText(testo);
    }
}
