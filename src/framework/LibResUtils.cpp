/*
 * Loads the table definitions named by an inf file, checks and corrects them in memory, and
 * answers lookups on the result. CaricaResInfoList builds a complete list through CreaResInfo and
 * installs it in the shared ResInfoList only after the last check, so lookups see either a whole
 * load or none. What the load has to say is gathered as messages, which MostraMessaggiRes shows
 * afterwards. The functions for an outside installation bypass ResInfoList and read their inf and
 * res files anew on each call.
 */
#include "framework/LibResUtils.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSplashForm.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <charconv>

// Null until a load succeeds and again after LiberaResInfoList; the lookups below take null as
// "nothing loaded". It owns the definitions, so a pointer from GetResInfo is valid only until the
// next load or release.
std::unique_ptr<TResInfoList> ResInfoList;
// Progress hooks of the load, wired to the splash form by default. Either may be emptied: both are
// tested before they are called.
TAvanzamentoResInfo AvanzamentoResInfo{SetDescrSplashForm, SetProgressSplashForm};
// Tells whether a table exists. While it is empty, GetNomeTabellaResEsterna treats every table as
// not found.
std::function<bool(const QString& nomeTabella)> EsisteTabellaRes;

namespace {

const QString kGlobale = QStringLiteral("globale");
const QString kFileRes = QStringLiteral("FileRes");

// The column-type letters of the definition format ("A" text, "N" float, "S"
// integer, "$" percent, "D" date, "M" memo, "E" extended float).
const QString kLettereTipo = QStringLiteral("ANS$DME");

// What a lookup of an absent key gives back during the checks.
const QString kAssente = QStringLiteral("\x01<assente>\x01");

// An integer value as the INI reader takes it (decimal, or hexadecimal after
// "$" or "0x"); -1 when the text is not a number.
int Intero(QStringView v) {
    // Most values are a few plain digits, read here without the locale's parser.
    if (!v.isEmpty() && v.size() <= 9) {
        // Nine digits reach at most 999999999, which fits an int, so this loop cannot overflow.
        // "012" gives 12; a sign, a blank or "$" sets n to -1 and leaves the text to the parser
        // below.
        int n = 0;
        for (QChar c : v) {
            if (c < u'0' || c > u'9') {
                n = -1;
                break;
            }
            n = n * 10 + (c.unicode() - u'0');
        }
        if (n >= 0) return n;
    }
    bool ok = false;
    int n = 0;
    if (v.startsWith(u'$'))
        n = v.sliced(1).toInt(&ok, 16);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = v.sliced(2).toInt(&ok, 16);
    else
        n = v.toInt(&ok, 10);
    // A written "-1" gives the same result as unreadable text. That suits the checks in
    // CreaResInfo, each of which refuses negative values.
    return ok ? n : -1;
}

// A section name that is a table id; false for any other name.
bool IdSezione(const QString& nome, int& id) {
    // Leading zeros and a sign are accepted: "03" gives 3 and "-2" gives -2. Callers must
    // therefore still check the range, and must compare ids rather than section names to find
    // duplicates.
    bool ok = false;
    id = nome.toInt(&ok, 10);
    return ok;
}

// The name without the folder part ("\" or "/").
QString SenzaCartella(const QString& nome) {
    // lastIndexOf gives -1 for a separator that is absent, so the maximum is the last separator of
    // either kind, or -1 when there is none. "a/b\c.res" gives "c.res".
    const qsizetype p = std::max(nome.lastIndexOf(u'/'), nome.lastIndexOf(u'\\'));
    return p < 0 ? nome : nome.mid(p + 1);
}

bool HaCartella(const QString& nome) {
    return nome.contains(u'/') || nome.contains(u'\\');
}

// The name without its extension (the last "." after the folder part).
QString SenzaEstensione(const QString& nome) {
    // Comparing the two positions keeps a dot in a folder name from being taken as the extension:
    // in "a.b/c" the dot is at 1 and the separator at 3, so the name stays whole. Without dot and
    // separator both are -1 and the name is unchanged too.
    const qsizetype cartella = std::max(nome.lastIndexOf(u'/'), nome.lastIndexOf(u'\\'));
    const qsizetype punto = nome.lastIndexOf(u'.');
    return punto > cartella ? nome.left(punto) : nome;
}

QString UnisciCartella(const QString& cartella, const QString& nome) {
    // An empty folder adds no separator, otherwise a relative name would turn into one that starts
    // at the root.
    if (cartella.isEmpty() || cartella.endsWith(u'/') || cartella.endsWith(u'\\')) return cartella + nome;
    return cartella + u'/' + nome;
}

// Why an id is not usable; empty when it is.
QStringList MotivoIdNonValido(const TResInfoList& lista, int idRes) {
    // The range is tested before the slot is read, so each kind of bad id gets its own reason. The
    // result is either empty or two rows, the reason and the id.
    QString motivo;
    if (idRes >= lista.Count())
        motivo = QStringLiteral("IdRes > ResInfoList.Count");
    else if (idRes < 0)
        motivo = QStringLiteral("IdRes < 0");
    else if (!lista.Get(idRes))
        motivo = QStringLiteral("IdRes non trovata");
    if (motivo.isEmpty()) return {};
    return {motivo, QStringLiteral("IdRes: ") + QString::number(idRes)};
}

// The quiet lookup: null both when no list is loaded and when the id has no definition, with no
// report in either case. GetResInfo is the one that reports.
TResInfo* ResSenzaSegnalazione(int idRes) {
    return ResInfoList ? ResInfoList->Get(idRes) : nullptr;
}

void Avanzamento(const QString& descrizione) {
    if (AvanzamentoResInfo.Descrizione) AvanzamentoResInfo.Descrizione(descrizione);
}

void Informazione(TMessaggiRes* messaggi, const QStringList& righe) {
    // With a message list the text is kept for MostraMessaggiRes; without one it is shown at once,
    // so a caller of CreaResInfo that passes null gets its messages during the check.
    if (messaggi)
        messaggi->push_back(TMessaggioRes{tmrInformazione, QString(), righe, QString(), nullptr});
    else
        ViewMessaggio(righe, QString(), tmInformazione);
}

} // namespace

// ---------------------------------------------------------------------------

bool IsTipoInputRes(int t) {
    // The accepted codes have gaps: 16 and 19 pass, 17, 18, 21 and 22 do not. The -1 that Intero
    // gives for unreadable text fails as well.
    return (t >= 0 && t <= 16) || t == 19 || t == 20 || (t >= 23 && t <= 26) || t == 50 || t == 60 ||
           t == 65 || t == 66 || (t >= 100 && t <= 122);
}

void TResInfoList::Set(int idRes, std::unique_ptr<TResInfo> resInfo) {
    // An id outside the list is ignored, and the definition passed in is destroyed on return
    // because the parameter owns it. A valid id destroys the definition held there before.
    if (idRes < 0 || idRes >= Count()) return;
    m_voci[size_t(idRes)] = std::move(resInfo);
}

// Rebuilds the name index from scratch. It does not follow later calls of Set or later changes of
// "FileDBF", so it must run after the last of them.
void TResInfoList::IndicizzaTabelle() {
    m_tabelle.clear();
    for (int id = 0; id < Count(); ++id) {
        const TResInfo* res = m_voci[size_t(id)].get();
        if (!res) continue;
        const QString nome = SenzaEstensione(SenzaCartella(res->GetNomeTabella())).toLower();
        // When several definitions share a table name, the lowest id keeps it, because ids are
        // visited in rising order and a name already entered is left alone.
        if (!m_tabelle.contains(nome)) m_tabelle.insert(nome, id);
    }
}

int TResInfoList::IdResDaNomeTabella(const QString& nome) const {
    // Folder and case are evened out here, but the extension is not removed. The index keys have
    // none, so the name must be passed without it.
    auto it = m_tabelle.constFind(SenzaCartella(nome).toLower());
    return it == m_tabelle.constEnd() ? -1 : *it;
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// The global section: the table's and the mask's names made regular, and
// the sections every quadro of the return needs.
void ControllaSezioneGlobale(TResInfo& res, int idRes, const QString& nomeFileRes, const QString& nomeFileInf,
                             TMessaggiRes* messaggi) {
    const QString funzione = QStringLiteral("CreaResInfo");
    const QString rigaRes = QStringLiteral("Nome file Res: ") + nomeFileRes;
    const QString rigares = QStringLiteral("Nome file res: ") + nomeFileRes;
    const QString rigaInf = QStringLiteral("Nome file Inf: ") + nomeFileInf;
    const QString rigaGlobale = QStringLiteral("Sezione: ") + kGlobale;

    TMemIniFile& ini = res.MemIniFile();

    // Table name: lower case, no leading digit, no "-", no ".dbf" extension.
    const QString dbfLetto = ini.ReadString(kGlobale, QStringLiteral("FileDBF"), QString());
    // Lower-casing comes first so that the ".dbf" test below also catches "CLIENTI.DBF". An empty
    // name passes these checks.
    QString dbf = dbfLetto.toLower();
    if ((!dbf.isEmpty() && dbf.front().isDigit()) || dbf.contains(u'-'))
        GeneraEccezioneRighe(
            {QStringLiteral("Nome tabella non valida: ") + dbf, rigaGlobale, rigares, rigaInf}, funzione);
    // An extension is corrected and only mentioned, while a bad first character or a "-" stops the
    // load: "clienti.dbf" goes on as "clienti".
    if (dbf.contains(QLatin1String(".dbf"))) {
        Informazione(messaggi,
                     {QStringLiteral("Nome tabella non valida: ") + dbf, rigaGlobale, rigares, rigaInf});
        dbf = SenzaEstensione(dbf);
    }
    // An absent key reads as empty and would look unchanged, so its presence is tested separately.
    // After this step "FileDBF" exists in the section, even if its value is empty.
    if (dbf != dbfLetto || !ini.ValueExists(kGlobale, QStringLiteral("FileDBF")))
        ini.WriteString(kGlobale, QStringLiteral("FileDBF"), dbf);

    // Mask layout: lower case, a stored file.
    const QString mskLetto = ini.ReadString(kGlobale, QStringLiteral("FileMSK"), QString());
    const QString msk = mskLetto.toLower();
    // A definition without a mask is accepted. A name that is given must belong to a stored file,
    // and with no source installed none counts as stored.
    if (!msk.isEmpty()) {
        if (msk.contains(u'$'))
            GeneraEccezioneRighe(
                {QStringLiteral("Trovato identificativo $(DatiComuni)"), rigaGlobale, rigares, rigaInf},
                funzione);
        const auto sorgente = GetSorgenteFileDefinizioni();
        if (!sorgente || !sorgente->EsisteFile(msk))
            GeneraEccezioneRighe({rigaRes, rigaInf, rigaGlobale, QStringLiteral("File non trovato: ") + msk},
                                 funzione);
        if (msk != mskLetto) ini.WriteString(kGlobale, QStringLiteral("FileMSK"), msk);
    }

    // Besides "globale" there must be at least one column.
    const int nSezioni = res.SectionCount();
    if (nSezioni < 2)
        GeneraEccezioneRighe({rigaRes, rigaInf, QStringLiteral("Numero sezioni < 2")}, funzione);

    // The quadri of the return carry the columns the masks write on save.
    if (idRes >= 1 && idRes <= 99) {
        // Only the presence of these columns is required here; their order is left to the
        // "Posizione" check in CreaResInfo.
        static const std::array<const char*, 4> obbligatorie = {"key1", "newstatus", "ultmoddate",
                                                                "username"};
        for (const char* nome : obbligatorie)
            if (res.IndexOfSection(QLatin1String(nome)) < 0)
                GeneraEccezioneRighe(
                    {QStringLiteral("Sezione non trovata: ") + QLatin1String(nome), rigares, rigaInf},
                    funzione);
    }
}

} // namespace

// Returns a definition that passed every check, or raises at the first serious fault; lesser ones
// are corrected in memory or reported. The corrections go only to sections that already exist, so
// the positions in Sections() keep matching those used to read the keys.
std::unique_ptr<TResInfo> CreaResInfo(const QString& nomeFileRes, int idRes, const QString& nomeFileInf,
                                      TMessaggiRes* messaggi) {
    const QString funzione = QStringLiteral("CreaResInfo");
    auto res = std::make_unique<TResInfo>(nomeFileRes);
    res->SetIdRes(idRes);

    const QString rigaRes = QStringLiteral("Nome file Res: ") + nomeFileRes;
    const QString rigares = QStringLiteral("Nome file res: ") + nomeFileRes;
    const QString rigaInf = QStringLiteral("Nome file Inf: ") + nomeFileInf;

    // A file that is not stored has already raised in the constructor; this catches one that is
    // stored but has no content.
    if (res->IsVuoto()) GeneraEccezioneRighe({QStringLiteral("Res non trovata: ") + nomeFileRes}, funzione);

    // "globale" must sit at position 0 because the rest of the code counts columns from position
    // 1, and "Posizione" is compared with that same number.
    const int posGlobale = res->IndexOfSection(kGlobale);
    if (posGlobale < 0)
        GeneraEccezioneRighe({QStringLiteral("Sezione non trovata: ") + kGlobale, rigares, rigaInf},
                             funzione);
    if (posGlobale > 0)
        GeneraEccezioneRighe(
            {QStringLiteral("La sezione [") + kGlobale + QStringLiteral("] deve essere sempre la prima"),
             rigares, rigaInf},
            funzione);

    ControllaSezioneGlobale(*res, idRes, nomeFileRes, nomeFileInf, messaggi);
    TMemIniFile& ini = res->MemIniFile();
    const int nSezioni = res->SectionCount();

    // IdMask -> how many earlier columns carry it.
    QHash<int, int> idMaskVisti;
    idMaskVisti.reserve(nSezioni);
    // The value last read, its buffer used again for every key of every column.
    QString valore;
    const QStringList& sezioni = res->Sections();
    for (int pos = 1; pos < nSezioni; ++pos) {
        const QString& nome = sezioni.at(pos);
        // Made only for a report: most columns pass every check.
        auto rigaSezione = [&] { return QStringLiteral("Sezione: ") + nome; };

        // IndexOfSection gives the first section of that name without regard to case, so a repeat
        // finds a smaller number: with "key1" at 1 and 4, position 4 gets 1 back. A second
        // "globale" is caught the same way, with 0.
        if (res->IndexOfSection(nome) < pos)
            GeneraEccezioneRighe({rigaRes, rigaInf, rigaSezione(), QStringLiteral("Sezione duplicata")},
                                 funzione);

        // An empty name would make a column without a name.
        if (nome.isEmpty())
            GeneraEccezioneRighe({rigaRes, rigaInf, rigaSezione(), QStringLiteral("Nome campo vuoto")},
                                 funzione);
        // All offending characters are collected before the report, so one message shows them
        // together: "Cod-Fisc" gives "C-F", since upper-case letters are refused too.
        QString nonValidi;
        for (QChar c : nome)
            if (!((c >= u'0' && c <= u'9') || c == u'_' || (c >= u'a' && c <= u'z'))) nonValidi += c;
        if (!nonValidi.isEmpty())
            GeneraEccezioneRighe(
                {rigaRes, rigaInf, rigaSezione(), QStringLiteral("Carattere non valido = ") + nonValidi},
                funzione);
        // The name holds only lower-case letters, digits and "_" by now.
        if (nome == QLatin1String("at") || nome == QLatin1String("is") || nome == QLatin1String("check"))
            GeneraEccezioneRighe(
                {rigaRes, rigaInf, rigaSezione(), QStringLiteral("Nome campo = comando SQL")}, funzione);

        // Raises and so ends the check of the whole definition. The lines after a call rely on
        // this: they use the value as present and valid.
        auto erroreChiave = [&](const QString& chiave, const QString& motivo) {
            GeneraEccezioneRighe(
                {rigaRes, rigaInf, rigaSezione(), QStringLiteral("Identificativo: ") + chiave, motivo},
                funzione);
        };
        const QString nonTrovato = QStringLiteral("Identificativo non trovato");
        const QString nonValido = QStringLiteral("Valore non valido");

        // Every call fills the same buffer, so a value must be used or copied before the next key
        // is read. The key is looked up by section position, not by name.
        auto leggi = [&](const QString& chiave) { return ini.LeggiValore(pos, chiave, valore); };

        // The mere presence of this key is refused, whatever its value.
        if (leggi(QStringLiteral("Indicizzato")))
            erroreChiave(QStringLiteral("Indicizzato"),
                         QStringLiteral("Togliere l'identificato Indicizzato"));

        if (!leggi(QStringLiteral("Posizione"))) erroreChiave(QStringLiteral("Posizione"), nonTrovato);
        // The first column must carry 1, the second 2, and so on. Text that is not a number gives
        // -1, which never equals a position.
        if (Intero(valore) != pos) erroreChiave(QStringLiteral("Posizione"), nonValido);

        if (!leggi(QStringLiteral("TipoCampo"))) erroreChiave(QStringLiteral("TipoCampo"), nonTrovato);
        // Only the first letter decides: "a" and "Abc" both count as "A" and are rewritten below.
        // An empty value gives a null character, which the next test refuses.
        const QChar tipo = valore.isEmpty() ? QChar() : valore.front().toUpper();
        if ((valore.size() == 1 && (valore.front() == u'x' || valore.front() == u'X')) || tipo.isNull() ||
            !kLettereTipo.contains(tipo))
            erroreChiave(QStringLiteral("TipoCampo"), nonValido);
        // Table creation reads the letter case-sensitively: keep only the upper-case letter.
        if (valore.size() != 1 || valore.front() != tipo)
            ini.WriteString(nome, QStringLiteral("TipoCampo"), QString(tipo));

        // Read once for both branches. Where the key is absent the buffer is not relied on: the
        // first branch raises, the second tests conLunghezza before it compares.
        const bool conLunghezza = leggi(QStringLiteral("LenCampo"));
        if (tipo == u'A' || tipo == u'M') {
            if (!conLunghezza) erroreChiave(QStringLiteral("LenCampo"), nonTrovato);
            // A text column needs a length of at least 1, while a memo may have 0. An unreadable
            // length is -1 and fails for both.
            if (Intero(valore) < (tipo == u'A' ? 1 : 0)) erroreChiave(QStringLiteral("LenCampo"), nonValido);
        } else {
            // For the other types the letter settles the length and the stored value is overruled:
            // an "N" column with "LenCampo=8" is set to 15.
            const int fissa = LunghezzaFissaTipoCampo(tipo);
            // Twelve characters hold any 32-bit int, sign included. The comparison is between
            // texts, so "015" differs from "15" and is rewritten in the plain form.
            char cifre[12];
            const auto fine = std::to_chars(cifre, cifre + sizeof cifre, fissa).ptr;
            if (!conLunghezza || valore != QLatin1StringView(cifre, fine - cifre))
                ini.WriteString(nome, QStringLiteral("LenCampo"), QString::number(fissa));
        }

        // The key is optional; it is refused only when present with a code outside the accepted
        // ones.
        if (leggi(QStringLiteral("TipoInput")) && !IsTipoInputRes(Intero(valore)))
            erroreChiave(QStringLiteral("TipoInput"), nonValido);

        // An absent "IdMask" counts as 0, and 0 is left out of the duplicate check below, so many
        // columns may go without a mask position.
        int idMask = 0;
        if (leggi(QStringLiteral("IdMask"))) {
            idMask = Intero(valore);
            if (idMask < 0) erroreChiave(QStringLiteral("IdMask"), nonValido);
        }

        // A repeated IdMask is reported once for every earlier column that has it.
        if (idMask > 0) {
            // A new id starts at 0 in the hash. The third column with "IdMask=12" finds 2 here,
            // adds two messages and leaves 3 for the next one. Duplicates do not stop the load.
            int& precedenti = idMaskVisti[idMask];
            for (int k = 0; k < precedenti; ++k)
                Informazione(messaggi, {rigaRes, rigaInf, rigaSezione(),
                                        QStringLiteral("IdMask: ") + QString::number(idMask),
                                        QStringLiteral("IdMask duplicata")});
            ++precedenti;
        }
    }
    return res;
}

// Returns true only when the new list has been installed. The old list is freed at the start, so a
// failed load leaves nothing loaded, and pointers taken from the old list are invalid from then
// on. Messages are added for the caller and not shown here.
bool CaricaResInfoList(const QString& nomeFileInf, TMessaggiRes& messaggi) {
    const QString funzione = QStringLiteral("CreaResInfoList");
    const QString rigaInf = QStringLiteral("Nome file Inf: ") + nomeFileInf;
    // A new load replaces the previous list.
    LiberaResInfoList();

    // The destructor runs on every way out, early returns and caught exceptions included, so the
    // progress display is cleared and brought to 100 even when the load fails. It stands outside
    // the try block and therefore acts after the catch.
    struct Fine {
        ~Fine() {
            Avanzamento(QString());
            if (AvanzamentoResInfo.Progresso)
                AvanzamentoResInfo.Progresso(QStringLiteral("Lettura file inf completata"), 100, 100);
        }
    } fine;

    try {
        const auto sorgente = GetSorgenteFileDefinizioni();
        QByteArray contenuto;
        // A missing inf file ends the load with a plain message instead of an exception. The
        // message names the table that should hold the file, worked out from the extension alone
        // when no source is installed.
        if (!sorgente || !sorgente->LeggiFile(nomeFileInf, contenuto)) {
            messaggi.push_back(TMessaggioRes{
                tmrInformazione,
                QString(),
                {QStringLiteral("Funzione: CreaResInfoList"),
                 QStringLiteral("Nome file Inf ") + nomeFileInf + QStringLiteral(" non trovato"),
                 QStringLiteral("Nome tabella:: ") + (sorgente ? sorgente->NomeTabella(nomeFileInf)
                                                               : NomeFileTabellaDefinizioni(nomeFileInf))},
                QString(),
                nullptr});
            return false;
        }

        TMemIniFile inf;
        inf.SetBytes(contenuto);
        // The system definitions are added as ordinary sections before the ids are examined, so
        // they pass through the same checks and loading as the others. An inf file that already
        // has a section of that name is refused rather than overwritten.
        for (const TResDiSistema& sistema : ResDiSistema) {
            const QString sezione = QString::number(sistema.IdRes);
            if (inf.SectionExists(sezione))
                GeneraEccezioneRighe(
                    {QStringLiteral("Res duplicata"), QStringLiteral("Id: ") + sezione, rigaInf}, funzione);
            inf.WriteString(sezione, kFileRes, QString::fromLatin1(sistema.NomeFile));
        }

        const QStringList sezioni = inf.ReadSections();
        const int count = int(sezioni.size());
        // Stays at -1 when no section name is a number, which makes the sizes computed below 0.
        int massimo = -1;
        for (const QString& s : sezioni) {
            int id = 0;
            if (IdSezione(s, id)) massimo = std::max(massimo, id);
        }
        // Checked before anything is sized by it, since the largest id sets the length of both the
        // marks and the list.
        if (massimo > MAX_ID_RES)
            GeneraEccezioneRighe({QStringLiteral("Max Section > 1000"), rigaInf}, funzione);

        // One mark for each id from 0 to the largest. This pass ends before the first res file is
        // read, so a faulty inf file is refused without loading any definition.
        std::vector<bool> usati(size_t(massimo + 1), false);
        for (const QString& s : sezioni) {
            int id = 0;
            if (!IdSezione(s, id)) continue;
            // A negative id has no place in the list.
            if (id < 0)
                GeneraEccezioneRighe({QStringLiteral("Sezione: ") + s, QStringLiteral("IdRes < 0"), rigaInf},
                                     funzione);
            // "3" and "03" (or a section written twice) name the same id.
            if (usati[size_t(id)])
                GeneraEccezioneRighe(
                    {QStringLiteral("Res duplicata"), QStringLiteral("Id: ") + QString::number(id), rigaInf},
                    funzione);
            usati[size_t(id)] = true;
        }

        // The list is indexed by id and may have holes: with 3 and 7 as the only ids it has 8
        // places, and the other six stay without a definition.
        auto lista = std::make_unique<TResInfoList>(massimo + 1);
        for (int i = 0; i < count; ++i) {
            const QString& sezione = sezioni.at(i);
            int id = 0;
            if (!IdSezione(sezione, id)) continue;
            const QString fileRes = inf.ReadString(sezione, kFileRes, QString());
            if (fileRes.isEmpty())
                GeneraEccezioneRighe({QStringLiteral("Sezione: ") + sezione,
                                      QStringLiteral("Valore non trovato: ") + kFileRes, rigaInf},
                                     funzione);
            // The total covers all sections of the inf file, also those skipped because their name
            // is not a number, so the number shown can jump.
            Avanzamento(QStringLiteral("Caricamento file res: ") + fileRes + u' ' + QString::number(i + 1) +
                        QStringLiteral(" di ") + QString::number(count));
            // If CreaResInfo raises, the local list is destroyed with everything loaded so far and
            // ResInfoList stays null.
            lista->Set(id, CreaResInfo(fileRes, id, nomeFileInf, &messaggi));
        }

        // The front page keeps the compilation states of the return.
        constexpr int idFrontespizio = 3;
        // Without a front page the error is recorded, and then the first field in the loop below
        // counts as missing and ends the load.
        const TResInfo* frontespizio = lista->Get(idFrontespizio);
        if (!frontespizio)
            messaggi.push_back(TMessaggioRes{tmrErrore, QStringLiteral("GetResInfo"),
                                             MotivoIdNonValido(*lista, idFrontespizio), QString(), nullptr});
        // "TipoCampo" serves as the sign that the column exists, because CreaResInfo accepts no
        // column without it. The loop returns at the first field that is missing, so at most one
        // is named.
        for (const char* campo : {"statosq", "relazsq"}) {
            if (frontespizio && !frontespizio->MemIniFile()
                                     .ReadString(QLatin1String(campo), QStringLiteral("TipoCampo"), QString())
                                     .isEmpty())
                continue;
            messaggi.push_back(TMessaggioRes{tmrInformazione,
                                             QString(),
                                             {QStringLiteral("Manca il campo: ") + QLatin1String(campo) +
                                              QStringLiteral(" nel quadro frontespizio")},
                                             QString(),
                                             nullptr});
            return false;
        }

        // Must follow the loop above: the index takes the table names as the checks have corrected
        // them. The list becomes visible to the lookups only with the move after it.
        lista->IndicizzaTabelle();
        ResInfoList = std::move(lista);
        return true;
    } catch (...) {
        // The exception itself is stored along with its text, so that it can be reported after
        // this function has returned. Messages gathered before the failure are kept in front of
        // it.
        messaggi.push_back(TMessaggioRes{
            tmrEccezione, funzione, {rigaInf}, GetMessaggioEccezione(), std::current_exception()});
        return false;
    }
}

void MostraMessaggiRes(const TMessaggiRes& messaggi) {
    for (const TMessaggioRes& m : messaggi) {
        switch (m.Tipo) {
        case tmrInformazione:
            ViewMessaggio(m.Righe, QString(), tmInformazione);
            break;
        case tmrErrore:
            SegnalaErrore(1, m.Righe, m.Funzione);
            break;
        case tmrEccezione:
            // Rethrowing a null exception pointer is undefined, so such a message is passed over.
            if (!m.Eccezione) break;
            try {
                // Thrown again only to make it the current exception while SegnalaEccezioneRighe
                // runs, the same situation as in the other catch blocks here. It does not leave
                // this function.
                std::rethrow_exception(m.Eccezione);
            } catch (...) {
                SegnalaEccezioneRighe(m.Funzione, m.Righe);
            }
            break;
        }
    }
}

bool CreaResInfoList(const QString& nomeFileInf) {
    TMessaggiRes messaggi;
    const bool esito = CaricaResInfoList(nomeFileInf, messaggi);
    // Shown after a successful load too, since corrections and repeated mask ids leave messages
    // without stopping it.
    MostraMessaggiRes(messaggi);
    return esito;
}

void LiberaResInfoList() {
    ResInfoList.reset();
}

// ---------------------------------------------------------------------------
// Lookups

bool EsisteIdRes(int idRes) {
    return ResSenzaSegnalazione(idRes) != nullptr;
}

TResInfo* GetResInfo(int idRes, uint8_t modo) {
    // With no list loaded the answer is null without a report. Only an id that a loaded list
    // cannot serve is reported, with modo passed on to SegnalaErrore.
    if (!ResInfoList) return nullptr;
    if (TResInfo* res = ResInfoList->Get(idRes)) return res;
    SegnalaErrore(modo, MotivoIdNonValido(*ResInfoList, idRes), QStringLiteral("GetResInfo"));
    return nullptr;
}

QString GetNomeTabellaRes(int idRes, uint8_t modo, const QString& nomeFileInfEsterno) {
    // A given inf name turns the question to the outside installation, whose answer may be a file
    // path instead of a table name.
    if (!nomeFileInfEsterno.isEmpty()) return GetNomeTabellaResEsterna(idRes, modo, nomeFileInfEsterno);
    const TResInfo* res = GetResInfo(idRes, modo);
    return res ? res->GetNomeTabella() : QString();
}

QString GetNomeFileRes(int idRes, uint8_t modo) {
    const TResInfo* res = GetResInfo(idRes, modo);
    return res ? res->NomeFileRes().toLower() : QString();
}

bool IsResAdElementi(int idRes) {
    const TResInfo* res = ResSenzaSegnalazione(idRes);
    // Position 0 is "globale", so position 2 is the second column. A table with a single column
    // has two sections and gives false.
    return res && res->SectionCount() >= 3 && res->GetSection(2) == QLatin1String("key2");
}

int GetIdResDaNomeTabella(const QString& nomeTabella) {
    return ResInfoList ? ResInfoList->IdResDaNomeTabella(nomeTabella) : -1;
}

QString ReadStringRes(int idRes, const QString& section, const QString& ident, const QString& def) {
    // An id that is not loaded and a key that is absent both give def, and the caller cannot tell
    // them apart. The integer and boolean readers below work the same way.
    const TResInfo* res = ResSenzaSegnalazione(idRes);
    return res ? res->MemIniFile().ReadString(section, ident, def) : def;
}

int ReadIntegerRes(int idRes, const QString& section, const QString& ident, int def) {
    const TResInfo* res = ResSenzaSegnalazione(idRes);
    return res ? res->MemIniFile().ReadInteger(section, ident, def) : def;
}

bool ReadBoolRes(int idRes, const QString& section, const QString& ident, bool def) {
    const TResInfo* res = ResSenzaSegnalazione(idRes);
    return res ? res->MemIniFile().ReadBool(section, ident, def) : def;
}

TResInfoData LeggiResInfoData(const TMemIniFile& ini, const QString& s) {
    // Absent keys take the defaults given here. IdRes is not known at this point and is filled in
    // by GetResInfoData.
    TResInfoData d;
    d.Section = s;
    d.NomeCampo = s;
    d.Posizione = ini.ReadInteger(s, QStringLiteral("Posizione"), 0);
    const QString tipo = ini.ReadString(s, QStringLiteral("TipoCampo"), QStringLiteral("X"));
    // An absent type becomes "X", a letter the load checks refuse, so it cannot be mistaken for a
    // real type. An empty one becomes a null character.
    d.TipoCampo = tipo.isEmpty() ? QChar() : tipo.front();
    d.LenCampo = ini.ReadInteger(s, QStringLiteral("LenCampo"), 0);
    d.TipoInput = ini.ReadInteger(s, QStringLiteral("TipoInput"), 0);
    d.IdMask = ini.ReadInteger(s, QStringLiteral("IdMask"), 0);
    d.Descrizione = ini.ReadString(s, QStringLiteral("Descrizione"), QString());
    d.Obbligatorio = ini.ReadBool(s, QStringLiteral("Obbligatorio"), false);
    d.Contabilita = ini.ReadString(s, QStringLiteral("Contabilita"), QString());
    d.SolaLettura = ini.ReadBool(s, QStringLiteral("SolaLettura"), false);
    d.Disabilitato = ini.ReadBool(s, QStringLiteral("Disabilitato"), false);
    d.DisabilitaDopoIlPrimo = ini.ReadBool(s, QStringLiteral("DisabilitaDopoIlPrimo"), false);
    d.Caption = ini.ReadString(s, QStringLiteral("Caption"), QString());
    d.Hint = ini.ReadString(s, QStringLiteral("Hint"), QString());
    d.ImageIndex = ini.ReadInteger(s, QStringLiteral("ImageIndex"), -1);
    d.ImageSize = ini.ReadInteger(s, QStringLiteral("ImageSize"), 0);
    d.NumRighe = ini.ReadInteger(s, QStringLiteral("NumRighe"), 1);
    d.NumCol = ini.ReadInteger(s, QStringLiteral("NumCol"), 5);
    d.TextInfo = ini.ReadString(s, QStringLiteral("Info"), QString());
    d.MaxViewChar = ini.ReadInteger(s, QStringLiteral("MaxViewChar"), 0);
    d.ShortView = ini.ReadInteger(s, QStringLiteral("ShortView"), 0);
    return d;
}

TResInfoData GetResInfoData(int idRes, int indiceSezione) {
    const TResInfo* res = ResSenzaSegnalazione(idRes);
    // Valid positions run from 1 to SectionCount() - 1; 0 is "globale" and not a column. Anything
    // else gives a record with only IdRes set.
    if (!res || indiceSezione < 1 || indiceSezione >= res->SectionCount()) {
        TResInfoData d;
        d.IdRes = idRes;
        return d;
    }
    TResInfoData d = LeggiResInfoData(res->MemIniFile(), res->GetSection(indiceSezione));
    d.IdRes = idRes;
    return d;
}

// Keeps the list-view settings in the loaded definition only. They last until the list is loaded
// again or freed, and an id that is not loaded is ignored.
void SetViewListaRes(int idRes, const QString& listaCampi, uint8_t sortOrder, const QString& groupField,
                     const QString& detail) {
    TResInfo* res = ResSenzaSegnalazione(idRes);
    if (!res) return;
    TMemIniFile& ini = res->MemIniFile();
    ini.WriteString(kGlobale, QStringLiteral("ViewListaNomeCampi"),
                    listaCampi.isEmpty() ? QStringLiteral("*") : listaCampi);
    ini.WriteInteger(kGlobale, QStringLiteral("ViewListaSortOrder"), sortOrder);
    ini.WriteString(kGlobale, QStringLiteral("ViewListaGroupField"), groupField);
    ini.WriteString(kGlobale, QStringLiteral("ViewListaDetail"), detail);
}

QString GetListaCampiRes(int idRes, int count) {
    const TResInfo* res = ResSenzaSegnalazione(idRes);
    if (!res) return {};
    // "globale" is not counted. With five sections there are four columns: a count of 2 gives the
    // first two, while 0 or 9 gives all four. A definition with no column gives an empty text.
    const int colonne = res->SectionCount() - 1;
    if (count <= 0 || count > colonne) count = colonne;
    if (count <= 0) return {};
    return res->Sections().mid(1, count).join(u',');
}

QString GetNomeTabellaDaFileRes(const QString& nomeFileRes) {
    try {
        // Reads the file directly and needs no loaded list. The checks of CreaResInfo are not run,
        // so the name is as written apart from its case and may still carry an extension.
        const TResInfo res(nomeFileRes);
        return res.GetNomeTabella();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetNomeTabellaDaFileRes"),
                              {QStringLiteral("Nome file res: ") + nomeFileRes});
        return {};
    }
}

// Null means that nothing is loaded or that building the list failed; an empty list means that no
// definition names a table. Unsorted, the names come in id order and may repeat.
std::unique_ptr<QStringList> GetListaTabelleRes(bool sorted) {
    if (!ResInfoList) return nullptr;
    try {
        auto lista = std::make_unique<QStringList>();
        for (int id = 0; id < ResInfoList->Count(); ++id) {
            const TResInfo* res = ResInfoList->Get(id);
            if (!res) continue;
            const QString nome = res->GetNomeTabella();
            if (!nome.isEmpty()) lista->append(nome);
        }
        if (sorted) {
            // A sorted list holds each name once, ordered without regard to case.
            lista->sort(Qt::CaseInsensitive);
            // GetNomeTabella gives lower-case names, so this exact comparison finds the same
            // repeats as one without regard to case.
            lista->removeDuplicates();
        }
        return lista;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetListaTabelleRes"));
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Outside installation

QString ReadStringResEsterna(const QString& nomeFileInf, uint8_t modo, int idRes, const QString& section,
                             const QString& ident, const QString& def) {
    // Follows the same path as a load, from the inf file to the res file to the key, but for one
    // id and without the load checks. Failures are reported and give def back, except a "$" in the
    // res file name, which gives an empty text.
    const QString funzione = QStringLiteral("ReadStringResEsterna");
    const QString rigaInf = QStringLiteral("Nome file inf: ") + nomeFileInf;
    // A folder part in the inf name decides where both files are read: from disk if there is one,
    // otherwise from the installed source.
    const bool daDisco = HaCartella(nomeFileInf);
    const auto sorgente = GetSorgenteFileDefinizioni();

    auto leggi = [&](const QString& nome, QByteArray& contenuto) -> bool {
        if (daDisco) {
            QFile f(nome);
            if (!f.open(QIODevice::ReadOnly)) return false;
            contenuto = f.readAll();
            return true;
        }
        return sorgente && sorgente->LeggiFile(nome, contenuto);
    };

    QByteArray testoInf;
    if (!leggi(nomeFileInf, testoInf)) {
        SegnalaErrore(modo, {QStringLiteral("File non trovato: ") + nomeFileInf}, funzione);
        return def;
    }
    TMemIniFile inf;
    inf.SetBytes(testoInf);
    const QString sezione = QString::number(idRes);
    const QString fileRes = inf.ReadString(sezione, kFileRes, QString());
    if (fileRes.isEmpty()) {
        SegnalaErrore(modo,
                      {QStringLiteral("Identificativo non assegnato: ") + kFileRes,
                       QStringLiteral("Sezione: ") + sezione, rigaInf},
                      funzione);
        return def;
    }
    if (fileRes.contains(u'$')) {
        SegnalaErrore(modo,
                      {QStringLiteral("Trovato identificativo $(DatiComuni"),
                       QStringLiteral("Sezione: ") + kGlobale, rigaInf},
                      funzione);
        return {};
    }
    // On disk the res file is taken from the old Info folder and always with the extension ".res",
    // whatever the inf file says: "abc.xyz" becomes "abc.res" there. From the source the name is
    // used as written.
    const QString nomeRes =
        daDisco ? UnisciCartella(PrgConf.OldDirs.Info, SenzaEstensione(fileRes) + QStringLiteral(".res"))
                : fileRes;
    QByteArray testoRes;
    if (!leggi(nomeRes, testoRes)) {
        SegnalaErrore(modo, {QStringLiteral("File non trovato: ") + nomeRes, rigaInf}, funzione);
        return def;
    }
    TMemIniFile res;
    res.SetBytes(testoRes);
    return res.ReadString(section, ident, def);
}

QString GetNomeTabellaResEsterna(int idRes, uint8_t modo, const QString& nomeFileInf) {
    // The result is of two kinds: the full path of an old table file, or the bare name of a table.
    // Empty means failure, already reported.
    const QString funzione = QStringLiteral("GetNomeTabellaResEsterna");
    const QString rigaInf = QStringLiteral("Nome file inf: ") + nomeFileInf;
    const QString rigaId = QStringLiteral("IdRes : ") + QString::number(idRes);
    QString nome =
        ReadStringResEsterna(nomeFileInf, modo, idRes, kGlobale, QStringLiteral("FileDBF"), QString())
            .toLower();
    if (nome.isEmpty()) {
        SegnalaErrore(modo, {QStringLiteral("Identificativo non assegnato: FileDBF"), rigaId, rigaInf},
                      funzione);
        return {};
    }
    // "dbf" anywhere in the name is enough to treat it as a file in the old data folder, and the
    // file must exist.
    if (nome.contains(QLatin1String("dbf"), Qt::CaseInsensitive)) {
        // An old table file of the previous installation.
        const QString percorso = UnisciCartella(PrgConf.OldDirs.Dati, nome);
        if (!QFile::exists(percorso)) {
            SegnalaErrore(modo, {QStringLiteral("File non trovato: ") + percorso, rigaInf, rigaId}, funzione);
            return {};
        }
        return percorso;
    }
    // From here on it is a table name, so the extension goes before the hook is asked. Without a
    // hook the table counts as not found.
    nome = SenzaEstensione(nome);
    if (!EsisteTabellaRes || !EsisteTabellaRes(nome)) {
        SegnalaErrore(modo, {QStringLiteral("Tabella non trovata: ") + nome, rigaInf, rigaId}, funzione);
        return {};
    }
    return nome;
}

// Length that goes with a type letter, which must be upper case as CreaResInfo passes it. "A" and
// "M" fall to the default 0 because their length comes from "LenCampo".
int LunghezzaFissaTipoCampo(QChar tipo) {
    switch (tipo.unicode()) {
    case u'N':
        return 15;
    case u'S':
        return 6;
    case u'$':
        return 6;
    case u'D':
        return 10;
    case u'E':
        return 20;
    default:
        return 0;
    }
}
