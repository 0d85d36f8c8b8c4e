#include "imports/KRipresaTelematico.h"

#include "imports/KRipresaScrittura.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBSistema.h"
#include "database/LibNumerazioneVL.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileOrdinario.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ScritturaRipresa;

namespace {

// ---------------------------------------------------------------------------
// The supplies

// The codes record B carries besides the taxpayer's own (revisori, the
// signatory, the intermediary, the CAF and its officer, the professional):
// they become registry cards and keys, so each is checked as the masks
// check it. The return's own places come from the record's layout; the other
// programs' supplies carry only the signatory, at positions of their own.
struct TCodiceRecordB {
    int Inizio;
    int Lunghezza;
};
constexpr const char* CodiciRecordBIva[] = {"revcf1",    "revcf2",     "revcf3",    "revcf4",
                                            "revcf5",    "cfrapprleg", "cfsocdich", "key4",
                                            "cfrespcaf", "cfcaf",      "cfprofess"};
constexpr TCodiceRecordB CodiciRecordBAltre[] = {{1430, 16}};

TCodiceRecordB PostoCodiceIva(const char* nome) {
    const auto& f = TracciatoB::Frontespizio;
    const auto campo = std::find_if(
        f.begin(), f.end(), [nome](const TCampoRecordB& c) { return std::string_view(c.Nome) == nome; });
    Q_ASSERT(campo != f.end());
    return {campo->Inizio, campo->Lunghezza};
}

// A code as the user may read it in a message: what is not printable shown
// as "?", and not longer than a code.
QString CodiceLeggibile(const QString& codice) {
    QString r;
    for (const QChar c : codice.left(32))
        r += c.isPrint() ? c : QChar(u'?');
    return r;
}

// Why record B cannot be stored; empty when it can.
QString MotivoRecordB(const QString& sigla, const QByteArray& b) {
    const QString codice = CodiceFiscaleRecord(b);
    QString motivo = MotivoCodiceFiscaleDaFile(codice, true);
    if (!motivo.isEmpty()) return motivo;
    const bool iva = sigla == QStringLiteral("IVA");
    const QString partitaIva =
        LeggiCampoPosizionale(b, iva ? TracciatoB::PartitaIva.Inizio : 211, TracciatoB::PartitaIva.Lunghezza);
    motivo = MotivoPartitaIvaDaFile(partitaIva);
    if (!motivo.isEmpty())
        return motivo + QStringLiteral(" (partita IVA ") + CodiceLeggibile(partitaIva) + u')';
    const auto controlla = [&b](const TCodiceRecordB& c) {
        const QString altro = LeggiCampoPosizionale(b, c.Inizio, c.Lunghezza).toUpper();
        const QString m = MotivoCodiceFiscaleDaFile(altro, false);
        if (m.isEmpty()) return m;
        return m + QStringLiteral(" (codice ") + CodiceLeggibile(altro) +
               QStringLiteral(" alla posizione %1)").arg(c.Inizio);
    };
    QString m;
    if (iva) {
        for (const char* nome : CodiciRecordBIva)
            if (m = controlla(PostoCodiceIva(nome)); !m.isEmpty()) return m;
    } else {
        for (const TCodiceRecordB& c : CodiciRecordBAltre)
            if (m = controlla(c); !m.isEmpty()) return m;
    }
    return m;
}

// An exchange file holds the returns of a few taxpayers: a return of a
// hundred modules takes a few hundred records. Ten thousand records (19 MB)
// leave room for any honest file, and keep what a file can make the start
// read and hold to that; a larger file is refused before a byte is read.
constexpr qint64 MAX_RECORD_FILE_RIPRESA = 10000;

// The records of the file, read one by one. Only a regular file is read:
// a link, a FIFO or a device is refused before anything is read from it,
// and so is a file beyond MAX_RECORD_FILE_RIPRESA records. False when the
// size is not a multiple of a record; any other failure is raised, naming
// the file.
bool LeggiRecordFile(const QString& percorso, std::vector<QByteArray>& record) {
    record.clear();
    // The refusals are told to the user by whoever lists the files not
    // imported: the report only goes to the error log.
    const auto rifiuto = [](const QString& testo) {
        EInOutError e(testo);
        e.Comunicata = true;
        return e;
    };
    const auto nonRegolare = [&percorso, &rifiuto] { return rifiuto(TestoFileNonOrdinario(percorso)); };
    QFile f;
    qint64 dimensione = 0;
    QString motivo;
    switch (ApriFileOrdinario(percorso, f, dimensione, motivo)) {
    case TAperturaFile::NonOrdinario:
        throw nonRegolare();
    case TAperturaFile::Assente:
        motivo = QString::fromLocal8Bit(std::strerror(ENOENT));
        [[fallthrough]];
    case TAperturaFile::NonAperto:
        throw EInOutError(QStringLiteral("Impossibile aprire il file: ") + percorso + QStringLiteral(" (") +
                          motivo + u')');
    case TAperturaFile::Aperto:
        break;
    }
    if (dimensione > MAX_RECORD_FILE_RIPRESA * LUNGHEZZA_RECORD_TELEMATICO)
        throw rifiuto(
            QStringLiteral("Il file ") + percorso +
            QStringLiteral(" è troppo grande per un file di scambio (%1 byte; al massimo %2 record, "
                           "%3 byte): non è stato letto")
                .arg(dimensione)
                .arg(MAX_RECORD_FILE_RIPRESA)
                .arg(MAX_RECORD_FILE_RIPRESA * LUNGHEZZA_RECORD_TELEMATICO));
    if (dimensione % LUNGHEZZA_RECORD_TELEMATICO != 0) return false;
    record.reserve(static_cast<size_t>(dimensione / LUNGHEZZA_RECORD_TELEMATICO));
    for (;;) {
        QByteArray r = f.read(LUNGHEZZA_RECORD_TELEMATICO);
        if (f.error() != QFileDevice::NoError)
            throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + percorso);
        if (r.isEmpty()) break;
        // A file that grows or shrinks while read is not the file that was
        // measured.
        if (r.size() != LUNGHEZZA_RECORD_TELEMATICO ||
            static_cast<qint64>(record.size()) >= MAX_RECORD_FILE_RIPRESA) {
            record.clear();
            return false;
        }
        record.push_back(std::move(r));
    }
    return true;
}

struct TMappaTabella {
    const char* Mappa;
    int IdRes;
};

struct TFornitura {
    QString Sigla;
    // The detail records of the supply and their maps.
    char TipoDettaglio;
    std::vector<TMappaTabella> Mappe;
};

const std::vector<TFornitura>& Forniture() {
    static const std::vector<TFornitura> f{
        // The program's own supply: its maps are those of MappeIva.
        {QStringLiteral("IVA"), 'D', {}},
        {QStringLiteral("UPF"),
         'C',
         {{"upf-2025-rs.def", 34},
          {"upf-2025-rf.def", 27},
          {"upf-2025-rg.def", 32},
          {"upf-2025-re.def", 14}}},
        {QStringLiteral("USP"),
         'C',
         {{"usp-2025-rs.def", 20}, {"usp-2025-rf.def", 4}, {"usp-2025-re.def", 6}, {"usp-2025-rg.def", 5}}},
        {QStringLiteral("USC"), 'C', {{"usc-2025-rf.def", 6}, {"usc-2025-rs.def", 7}}},
    };
    return f;
}

// The front page and registry of a supply's record B.
void DatiFrontespizio(const QString& sigla, const QByteArray& b, const QStringList& elencoC,
                      TValoriRiga& colonne, TDatiAnagraficiRipresa& d) {
    const auto leggi = [&b](int inizio, int lunghezza) {
        return LeggiCampoPosizionale(b, inizio, lunghezza);
    };
    const auto data = [&b](int inizio) { return FormattaData(LeggiCampoPosizionale(b, inizio, 8)); };
    if (sigla == QStringLiteral("IVA")) {
        const auto campo = [&b](const TCampoRecordB& c) { return LeggiCampoRecordB(b, c); };
        d.Nome = campo(TracciatoB::Nome);
        if (!d.Nome.isEmpty()) {
            d.Cognome = campo(TracciatoB::Cognome);
            Imposta(colonne, QStringLiteral("cognome"), d.Cognome);
            Imposta(colonne, QStringLiteral("nome"), d.Nome);
        } else {
            d.Cognome = campo(TracciatoB::Denominazione);
            Imposta(colonne, QStringLiteral("cognome"), d.Cognome);
        }
        d.Sesso = campo(TracciatoB::Sesso);
        d.DataNascita = campo(TracciatoB::DataNascita);
        d.ComuneNascita = campo(TracciatoB::ComuneNascita);
        d.ProvinciaNascita = campo(TracciatoB::ProvinciaNascita);
        d.NaturaGiuridica = campo(TracciatoB::NaturaGiuridica);
        d.PartitaIva = campo(TracciatoB::PartitaIva);
        d.Rappresentante = campo(TracciatoB::CodiceFirmatario);
        QString intermediario;
        for (const TCampoRecordB& c : TracciatoB::Frontespizio) {
            const QString valore = campo(c);
            Imposta(colonne, QLatin1String(c.Nome), valore);
            if (std::string_view(c.Nome) == "key4") intermediario = valore;
        }
        // The two boxes the front page's mask works out, which record B has
        // no field of its own for: the intermediary's commitment stands when
        // the commitment block names an intermediary, as the mask sets it,
        // and the front page's data are carried in, here from the file.
        if (!intermediario.isEmpty()) Imposta(colonne, QStringLiteral("intermed"), QStringLiteral("X"));
        Imposta(colonne, QStringLiteral("ripreso"), QStringLiteral("X"));
        return;
    }
    if (sigla == QStringLiteral("UPF")) {
        d.Cognome = leggi(107, 24);
        d.Nome = leggi(131, 20);
        Imposta(colonne, QStringLiteral("cognome"), d.Cognome);
        Imposta(colonne, QStringLiteral("nome"), d.Nome);
        d.Sesso = leggi(346, 1);
        d.DataNascita = data(338);
        d.ComuneNascita = leggi(296, 40);
        d.ProvinciaNascita = leggi(336, 2);
        d.PartitaIva = leggi(211, 11);
    } else {
        d.Cognome = leggi(151, 60);
        Imposta(colonne, QStringLiteral("denominazi"), d.Cognome);
        d.PartitaIva = leggi(211, 11);
        d.NaturaGiuridica = leggi(726, 2);
        d.Rappresentante = leggi(1430, 16);
        const bool usp = sigla == QStringLiteral("USP");
        Imposta(colonne, usp ? QStringLiteral("daperiodoi") : QStringLiteral("daperiodo"), data(709));
        Imposta(colonne, usp ? QStringLiteral("aperiodoim") : QStringLiteral("aperiodo"), data(717));
        Imposta(colonne, usp ? QStringLiteral("codicefis2") : QStringLiteral("cfrappr"), leggi(1430, 16));
    }
    // The activity code: the last of these three codes that has a value.
    for (const char* c : {"RF001001", "RG001001", "RE001001"}) {
        const QString v = CercaCodiceInElenco(elencoC, QLatin1String(c)).trimmed();
        if (!v.isEmpty()) d.CodiceAttivita = v;
    }
}

// The signatory's registry card, from the name and birth data record B
// carries next to the signatory's code (the writer takes them from that
// card): made when the archive has no card of the code, so that the return
// can be written again as it was. A card already there is the archive's.
void ScriviSottoscrittore(TScritturaFile& file, const QString& contribuente, const QByteArray& b) {
    const auto campo = [&b](const TCampoRecordB& c) { return LeggiCampoRecordB(b, c); };
    const QString codice = campo(TracciatoB::CodiceFirmatario).toUpper();
    const QString cognome = campo(TracciatoB::CognomeFirmatario);
    if (codice.isEmpty() || codice == contribuente || cognome.isEmpty()) return;
    const TScritturaFile::TTabella t = file.Tabella(ID_ANAGRAFICA, QString());
    if (t.Nome.isEmpty() || EsisteRiga(t.Nome, codice, QVariant())) return;
    TValoriRiga riga;
    const std::pair<const char*, QString> campi[] = {
        {"cogn_rag_s", cognome},
        {"nome", campo(TracciatoB::NomeFirmatario)},
        {"sesso", campo(TracciatoB::SessoFirmatario)},
        {"datanascit", campo(TracciatoB::DataNascitaFirmatario)},
        {"luogonasci", campo(TracciatoB::ComuneNascitaFirmatario)},
        {"prov_nasci", campo(TracciatoB::ProvinciaNascitaFirmatario)}};
    for (const auto& [colonna, valore] : campi)
        if (!valore.isEmpty())
            Imposta(riga, QLatin1String(colonna), PerColonna(*t.Info, QLatin1String(colonna), valore));
    ScriviRiga(t.Nome, codice, QVariant(), riga);
}

// What became of a record B: the taxpayer's name as the file gives it, and
// whether its front page was made or was already there.
struct TFrontespizioRipreso {
    QString Nome;
    bool Nuovo = false;
};

TFrontespizioRipreso ImportaRecordB(TScritturaFile& file, const QString& sigla, const QByteArray& b,
                                    const QStringList& elencoC) {
    const QString codice = CodiceFiscaleRecord(b);
    if (codice.isEmpty()) GeneraEccezione(QStringLiteral("Record B senza codice fiscale"), {});
    TValoriRiga colonne;
    TDatiAnagraficiRipresa d;
    DatiFrontespizio(sigla, b, elencoC, colonne, d);
    TFrontespizioRipreso esito{(d.Cognome + u' ' + d.Nome).trimmed(), false};
    const TScritturaFile::TTabella t = file.Tabella(ID_FRONTESPIZIO, INFO_LOCK_RIPRESA_TELEMATICO);
    if (t.Nome.isEmpty()) return esito;
    if (!EsisteRiga(t.Nome, codice, QVariant())) {
        esito.Nuovo = true;
        TValoriRiga riga;
        Imposta(riga, QStringLiteral("key3"), file.ProssimoKey3(t.Nome));
        for (const auto& [c, v] : colonne)
            if (!v.toString().isEmpty()) Imposta(riga, c, PerColonna(*t.Info, c, v.toString()));
        ScriviAnagrafica(file, codice, d);
        if (sigla == QStringLiteral("IVA")) ScriviSottoscrittore(file, codice, b);
        ScriviRiga(t.Nome, codice, QVariant(), riga);
    }
    file.Stato(ID_FRONTESPIZIO, codice);
    return esito;
}

// The detail records of the file, gathered by taxpayer and module in the
// order they first appear, every slot in file order: a value continued
// into the next record of its module is joined whole.
struct TModuloFile {
    QString Codice;
    int Modulo = 0;
    std::vector<TVoceTelematico> Voci;
};

// The maps of the program's own detail items, as its writer applies them:
// the modules (table 90, one row a module), VD and VX (once a return, in
// module 1) and the group prospectus (table 10, its elements as modules).
const TMappaTabella MappeIva[] = {{"iva-2025-record-d.def", ID_INTERCALARE},
                                  {"iva-2025-record-d-VD.DEF", ID_VD},
                                  {"iva-2025-VX.DEF", ID_VX},
                                  {"iva-2025-record-d-VS.DEF", ID_PROSPETTO}};

// The quadri a module lists as compiled, in the order the module's
// calculation lists them.
const char* const QuadriCompilati[] = {"VA", "VB", "VC", "VD", "VE", "VN", "VG", "VF", "VJ",
                                       "VH", "VM", "VK", "VL", "VO", "VP", "VQ", "VT", "VX"};
const char* const QuadriProspetto[] = {"VS", "VV", "VW", "VY", "VZ"};

// The controlling company of quadro VK: the writer names it from the
// registry card of its partita IVA, which is made from the file when the
// archive has none.
void ScriviControllante(TScritturaFile& file, const QString& partitaIva, const QString& denominazione) {
    if (partitaIva.isEmpty() || denominazione.isEmpty()) return;
    const TScritturaFile::TTabella t = file.Tabella(ID_ANAGRAFICA, QString());
    if (t.Nome.isEmpty()) return;
    bool esiste = false;
    UniDB->LeggiRighePreparate(QStringLiteral("select key1 from ") + t.Nome +
                                   QStringLiteral(" where part_iva = ? or key1 = ?"),
                               {partitaIva, partitaIva}, [&esiste](const QVariantList&) {
                                   esiste = true;
                                   return false;
                               });
    if (esiste) return;
    TValoriRiga riga;
    Imposta(riga, QStringLiteral("cogn_rag_s"),
            PerColonna(*t.Info, QStringLiteral("cogn_rag_s"), denominazione));
    Imposta(riga, QStringLiteral("part_iva"), PerColonna(*t.Info, QStringLiteral("part_iva"), partitaIva));
    ScriviRiga(t.Nome, partitaIva, QVariant(), riga);
}

// Files written before VL12, VL25 and VL31 took the numbers of the model
// carry last year's credit left after F24 as VL12 (column 2 for a group
// member, whose credit is now VL10) and a group member's transferred debts
// as VL25, and never VL31. Such a file is told by its amounts: there VL12 is
// VL8 minus VL9 and not the credits of VQ, and VL25 is not VL8 minus VL9.
// The items are moved to the lines that now hold those amounts.
void RiportaNumerazioneVL(QHash<QString, QString>& valori) {
    if (valori.contains(QStringLiteral("VL031001"))) return;
    const auto importo = [&valori](const QString& codice) { return valori.value(codice).toLongLong(); };
    const qint64 residuo = importo(QStringLiteral("VL008001")) - importo(QStringLiteral("VL009001"));
    qint64 creditiVQ = 0;
    for (int rigo = 1; rigo <= 5; ++rigo)
        creditiVQ += importo(QStringLiteral("VQ%1008").arg(rigo, 3, 10, QLatin1Char('0')));
    const qint64 vl12 = importo(QStringLiteral("VL012001"));
    const qint64 vl12Gruppo = importo(QStringLiteral("VL012002"));
    const qint64 vl25 = importo(QStringLiteral("VL025001"));
    const bool vecchia = (vl25 > 0 && vl25 != residuo) ||
                         (vl12 > 0 && vl12 == residuo && vl12 != creditiVQ) ||
                         (vl12Gruppo > 0 && vl12Gruppo == residuo && vl12Gruppo != creditiVQ);
    if (!vecchia) return;
    // Moved all together, each from the items as the file gave them.
    const QHash<QString, QString> prima = valori;
    for (const TRigoRinumeratoVL& r : RighiRinumeratiVL())
        valori.remove(r.CodiceVecchio);
    for (const TRigoRinumeratoVL& r : RighiRinumeratiVL()) {
        const QString v = prima.value(r.CodiceVecchio);
        if (!v.isEmpty()) valori.insert(r.CodiceNuovo, v);
    }
}

// Files written while VL26 held the credits of VN carry them as VL026001
// and, as VL011001, a typed credit transferred: VL11 now takes the credits of
// VN, and the typed amount joins VL27, the credits transferred, as the
// stored rows of that layout were moved. VL11 column 2 stays a part of it.
void RiportaCreditiVN(QHash<QString, QString>& valori) {
    const QString vn = valori.take(QStringLiteral("VL026001"));
    if (vn.isEmpty()) return;
    const auto importo = [&valori](const QString& codice) { return valori.value(codice).toLongLong(); };
    const qint64 trasferiti = importo(QStringLiteral("VL027001")) + importo(QStringLiteral("VL011001"));
    valori.remove(QStringLiteral("VL027001"));
    if (trasferiti != 0) valori.insert(QStringLiteral("VL027001"), QString::number(trasferiti));
    valori.insert(QStringLiteral("VL011001"), vn);
    if (importo(QStringLiteral("VL011002")) > vn.toLongLong()) valori.insert(QStringLiteral("VL011002"), vn);
}

// What of a taxpayer's detail records was stored: the modules (the file's
// module numbers) and the quadri of their items.
struct TDettagliRipresi {
    std::set<int> Moduli;
    std::set<QString> Quadri;
};

// The detail items of the program's own file, module by module; then the
// columns of each module that its calculation keeps from the items (the
// quadri boxes, the lists of compiled quadri, the VH print box). The
// result: one line for each item of the file that has no place in the
// return; ripresi receives what was stored, by taxpayer.
QStringList ImportaDettagliIva(TScritturaFile& file, const std::vector<TModuloFile>& moduli,
                               std::map<QString, TDettagliRipresi>& ripresi) {
    QStringList tralasciate;
    // Per taxpayer and module: the quadri of the items stored, and whether
    // the module has its activity code.
    struct TQuadriModulo {
        QSet<QString> Quadri;
        bool Attivita = false;
    };
    std::map<QString, std::map<int, TQuadriModulo>> quadri;
    for (const TModuloFile& m : moduli) {
        QHash<QString, QString> valori = ValoriVoci(m.Voci);
        RiportaNumerazioneVL(valori);
        RiportaCreditiVN(valori);
        QSet<QString> usati;
        for (const TMappaTabella& mt : MappeIva)
            ImportaDaFileDef(file, QLatin1String(mt.Mappa), mt.IdRes, m.Codice, m.Modulo, valori, &usati);
        // The controlling company of quadro VK is written apart from the map.
        const QString controllante = valori.value(QStringLiteral("VK001001"));
        // The controlling company's code keys a registry card: one that fails
        // the masks' checks is left out, and listed with the items left out.
        if (!controllante.isEmpty() && MotivoCodiceFiscaleDaFile(controllante.toUpper(), false).isEmpty()) {
            const TScritturaFile::TTabella t = file.Tabella(ID_INTERCALARE, QString());
            TValoriRiga riga;
            Imposta(riga, QStringLiteral("vk001001"),
                    PerColonna(*t.Info, QStringLiteral("vk001001"), controllante));
            Imposta(riga, QStringLiteral("q_vk"), QStringLiteral("X"));
            ScriviRiga(t.Nome, m.Codice, m.Modulo, riga);
            file.Stato(ID_INTERCALARE, m.Codice);
            usati.insert(QStringLiteral("VK001001"));
            const QString denominazione = valori.value(QStringLiteral("VK001003"));
            if (!denominazione.isEmpty()) {
                ScriviControllante(file, controllante, denominazione);
                usati.insert(QStringLiteral("VK001003"));
            }
        }
        // The once-a-return quadri and the group prospectus are ticked in
        // the first module, whichever module of the file carried them.
        for (const QString& c : std::as_const(usati)) {
            const bool intercalare =
                !c.startsWith(QStringLiteral("VD")) && !c.startsWith(QStringLiteral("VX")) &&
                !std::any_of(std::begin(QuadriProspetto), std::end(QuadriProspetto),
                             [&c](const char* q) { return c.startsWith(QLatin1String(q)); });
            quadri[m.Codice][intercalare ? m.Modulo : 1].Quadri.insert(c.left(2));
        }
        if (usati.contains(QStringLiteral("VA002001"))) quadri[m.Codice][m.Modulo].Attivita = true;
        if (!usati.isEmpty()) {
            TDettagliRipresi& r = ripresi[m.Codice];
            r.Moduli.insert(m.Modulo);
            for (const QString& c : std::as_const(usati))
                r.Quadri.insert(c.left(2));
        }
        QStringList codici = valori.keys();
        codici.sort();
        for (const QString& c : std::as_const(codici))
            if (!usati.contains(c) && !valori.value(c).isEmpty())
                tralasciate << QStringLiteral("%1, modulo %2: %3 = %4")
                                   .arg(m.Codice)
                                   .arg(m.Modulo)
                                   .arg(c.trimmed(), valori.value(c));
    }

    const TScritturaFile::TTabella t = file.Tabella(ID_INTERCALARE, QString());
    if (t.Nome.isEmpty()) return tralasciate;
    const auto colonna = [&t](const QString& quadro) {
        return quadro == QStringLiteral("VX") ? QStringLiteral("vx")
                                              : QStringLiteral("q_") + quadro.toLower();
    };
    for (const auto& [codice, perModulo] : quadri)
        for (const auto& [modulo, q] : perModulo) {
            // A module the file has no item of is not made for a box alone.
            if (!EsisteRiga(t.Nome, codice, modulo)) continue;
            TValoriRiga riga;
            for (const QString& quadro : q.Quadri)
                if (t.Info->Contiene(colonna(quadro))) Imposta(riga, colonna(quadro), QStringLiteral("X"));
            if (q.Quadri.contains(QStringLiteral("VH")))
                Imposta(riga, QStringLiteral("vh_stampa"), QStringLiteral("X"));
            QString compilati;
            if (q.Attivita)
                for (const char* quadro : QuadriCompilati)
                    if (q.Quadri.contains(QLatin1String(quadro))) compilati += QLatin1String(quadro);
            QString prospetto;
            for (const char* quadro : QuadriProspetto)
                if (q.Quadri.contains(QLatin1String(quadro))) prospetto += QLatin1String(quadro);
            if (!compilati.isEmpty()) Imposta(riga, QStringLiteral("quadricomp"), compilati);
            if (!prospetto.isEmpty()) Imposta(riga, QStringLiteral("v1000002"), prospetto);
            ScriviRiga(t.Nome, codice, modulo, riga);
        }
    return tralasciate;
}

// One line per return stored: its code and name, its front page, its
// modules and quadri; in the order of the file's records B, then the
// taxpayers whose detail records came without one.
QStringList RigheImportate(const std::vector<std::pair<QString, TFrontespizioRipreso>>& frontespizi,
                           const std::map<QString, TDettagliRipresi>& dettagli) {
    const auto riga = [&dettagli](const QString& codice, const TFrontespizioRipreso* f) {
        QString testo = codice;
        if (f && !f->Nome.isEmpty()) testo += u' ' + f->Nome;
        QStringList parti;
        if (f)
            parti << (f->Nuovo ? QStringLiteral("frontespizio creato")
                               : QStringLiteral("frontespizio già presente, lasciato com'era"));
        const auto d = dettagli.find(codice);
        if (d != dettagli.end()) {
            QStringList moduli;
            for (const int m : d->second.Moduli)
                moduli << QString::number(m);
            parti << (moduli.size() == 1 ? QStringLiteral("modulo ") : QStringLiteral("moduli ")) +
                         moduli.join(QStringLiteral(", "));
            QStringList quadri(d->second.Quadri.begin(), d->second.Quadri.end());
            parti << (quadri.size() == 1 ? QStringLiteral("quadro ") : QStringLiteral("quadri ")) +
                         quadri.join(QStringLiteral(", "));
        } else if (f && !f->Nuovo) {
            parti << QStringLiteral("nessun altro dato importato");
        }
        return testo + QStringLiteral(": ") + parti.join(QStringLiteral("; "));
    };
    QStringList righe;
    QSet<QString> dette;
    for (const auto& [codice, f] : frontespizi) {
        righe << riga(codice, &f);
        dette.insert(codice);
    }
    for (const auto& [codice, d] : dettagli)
        if (!dette.contains(codice)) righe << riga(codice, nullptr);
    return righe;
}

// The name record B gives the taxpayer, as the user may read it in a
// message: what is not printable shown as "?", no longer than the record's
// own fields.
QString NomeRecordB(const QString& sigla, const QByteArray& b) {
    TValoriRiga colonne;
    TDatiAnagraficiRipresa d;
    DatiFrontespizio(sigla, b, {}, colonne, d);
    QString r;
    for (const QChar c : (d.Cognome + u' ' + d.Nome).trimmed().left(90))
        r += c.isPrint() ? c : QChar(u'?');
    return r;
}

// A file's records by taxpayer: the records B and the modules to store, and
// the taxpayers left out with their reason.
struct TContenutoFile {
    std::vector<const QByteArray*> RecordB;
    std::vector<TModuloFile> Moduli;
    // Code and name (from record B) of each taxpayer, as the file gives them.
    std::map<QString, QString> Nomi;
    QStringList Rifiutati;
    QStringList Doppi;
    QSet<QString> Esclusi;
};

// A record whose codes fail the masks' checks is refused, with its reason,
// and so is every detail record of its taxpayer; a taxpayer with more than
// one record B is in the file twice, and which of its records belong to
// which return cannot be told: it is left out whole, named. The rest of the
// file is stored. A code becomes a key, a registry card and a file name.
TContenutoFile DividiPerContribuente(const std::vector<QByteArray>& record, const QString& sigla,
                                     char tipoDettaglio) {
    TContenutoFile c;
    const auto rifiuta = [&c](const QString& codice, const QString& motivo) {
        if (c.Esclusi.contains(codice)) return;
        c.Esclusi.insert(codice);
        c.Rifiutati << QStringLiteral("codice fiscale \"") + CodiceLeggibile(codice) +
                           QStringLiteral("\": ") + motivo;
    };
    std::map<QString, int> volte;
    for (const QByteArray& r : record)
        if (r.at(0) == 'B') {
            const QString codice = CodiceFiscaleRecord(r);
            const QString motivo = MotivoRecordB(sigla, r);
            if (!motivo.isEmpty()) rifiuta(codice, motivo);
            ++volte[codice];
            c.Nomi.emplace(codice, NomeRecordB(sigla, r));
        }
    for (const auto& [codice, n] : volte)
        if (n > 1 && !c.Esclusi.contains(codice)) {
            c.Esclusi.insert(codice);
            const QString nome = c.Nomi[codice];
            c.Doppi << QStringLiteral("codice fiscale \"") + CodiceLeggibile(codice) + u'"' +
                           (nome.isEmpty() ? QString() : u' ' + nome) +
                           QStringLiteral(": %1 volte nel file").arg(n);
        }
    QHash<QString, size_t> posizioni;
    for (const QByteArray& r : record) {
        const char tipo = r.at(0);
        if (tipo == 'B') {
            if (!c.Esclusi.contains(CodiceFiscaleRecord(r))) c.RecordB.push_back(&r);
            continue;
        }
        if (tipo != tipoDettaglio) continue;
        const QString codice = CodiceFiscaleRecord(r);
        const int modulo = ModuloRecord(r);
        if (codice.isEmpty() || modulo < 1)
            GeneraEccezione(QStringLiteral("Record %1 senza codice fiscale o numero di modulo")
                                .arg(QChar::fromLatin1(tipo)),
                            {});
        if (c.Esclusi.contains(codice)) continue;
        const QString motivo = MotivoCodiceFiscaleDaFile(codice, true);
        if (!motivo.isEmpty()) {
            rifiuta(codice, motivo);
            continue;
        }
        const QString chiave = codice + u'|' + QString::number(modulo);
        auto it = posizioni.constFind(chiave);
        if (it == posizioni.constEnd()) {
            it = posizioni.insert(chiave, c.Moduli.size());
            c.Moduli.push_back({codice, modulo, {}});
        }
        AggiungiVociRecord(r, c.Moduli[*it].Voci);
    }
    return c;
}

// What the archive holds of the file's taxpayers, read under the front
// page's table lock, inside the file's transaction: a verified return is
// left out whole (the file never changes it), named with the reason; the
// codes whose front page is already there are returned, those of the
// returns the file may replace.
QSet<QString> EscludiVerificate(TScritturaFile& file, TContenutoFile& c, QStringList& verificate) {
    QSet<QString> presenti;
    const TScritturaFile::TTabella t = file.Tabella(ID_FRONTESPIZIO, INFO_LOCK_RIPRESA_TELEMATICO);
    if (t.Nome.isEmpty()) return presenti;
    const bool conVerifica = t.Info->Contiene(QStringLiteral("key20"));
    std::set<QString> codici;
    for (const QByteArray* b : c.RecordB)
        codici.insert(CodiceFiscaleRecord(*b));
    for (const TModuloFile& m : c.Moduli)
        codici.insert(m.Codice);
    const QString sql = QStringLiteral("select ") +
                        (conVerifica ? QStringLiteral("key20") : QStringLiteral("key1")) +
                        QStringLiteral(" from ") + t.Nome + QStringLiteral(" where key1 = ?");
    for (const QString& codice : codici) {
        bool verificata = false;
        UniDB->LeggiRighePreparate(sql, {codice}, [&](const QVariantList& r) {
            presenti.insert(codice);
            verificata = conVerifica && r.value(0).toString().trimmed() == QStringLiteral("X");
            return false;
        });
        if (!verificata) continue;
        c.Esclusi.insert(codice);
        const auto nome = c.Nomi.find(codice);
        verificate << CodiceLeggibile(codice) +
                          (nome == c.Nomi.end() || nome->second.isEmpty() ? QString() : u' ' + nome->second);
    }
    if (verificate.isEmpty()) return presenti;
    std::erase_if(c.RecordB,
                  [&c](const QByteArray* b) { return c.Esclusi.contains(CodiceFiscaleRecord(*b)); });
    std::erase_if(c.Moduli, [&c](const TModuloFile& m) { return c.Esclusi.contains(m.Codice); });
    return presenti;
}

bool RipresaFissa(const QString& percorso, const QString& sigla, TEsitoRipresa* esito) {
    const TFornitura* fornitura = nullptr;
    for (const TFornitura& f : Forniture())
        if (f.Sigla == sigla) fornitura = &f;
    if (!fornitura) return false;
    TEsitoRipresa proprio;
    TEsitoRipresa& e = esito ? *esito : proprio;

    std::vector<QByteArray> record;
    if (!LeggiRecordFile(percorso, record)) {
        // Whoever asked for the outcome tells it, naming the file as the
        // user knows it.
        e.Motivo = MSG_LUNGHEZZA_RECORD_ERRATA;
        if (!esito)
            ViewMessaggio({MSG_LUNGHEZZA_RECORD_ERRATA, QStringLiteral("File: ") + percorso}, QString(),
                          tmInformazione);
        return false;
    }
    if (record.empty()) return false;

    const QStringList elencoC = ElencoCampiRecordC(record);
    TContenutoFile contenuto = DividiPerContribuente(record, sigla, fornitura->TipoDettaglio);

    TScritturaFile file;
    file.Inizia();
    const QSet<QString> presenti = EscludiVerificate(file, contenuto, e.Verificate);
    std::vector<TModuloFile>& moduli = contenuto.Moduli;
    std::vector<std::pair<QString, TFrontespizioRipreso>> frontespizi;
    for (const QByteArray* b : contenuto.RecordB)
        frontespizi.emplace_back(CodiceFiscaleRecord(*b), ImportaRecordB(file, sigla, *b, elencoC));
    // The ids of a supply's detail tables are those of its own program: in
    // another program of the family they name other tables, so the details
    // are written only by the program the supply belongs to.
    if (sigla != PrgConf.AppInfo.Sigla.trimmed().toUpper()) moduli.clear();
    QStringList tralasciate;
    std::map<QString, TDettagliRipresi> dettagli;
    if (sigla == QStringLiteral("IVA")) {
        tralasciate = ImportaDettagliIva(file, moduli, dettagli);
    } else {
        for (const TModuloFile& m : moduli) {
            const QHash<QString, QString> valori = ValoriVoci(m.Voci);
            for (const TMappaTabella& mt : fornitura->Mappe)
                ImportaDaFileDef(file, QLatin1String(mt.Mappa), mt.IdRes, m.Codice, m.Modulo, valori);
        }
    }
    file.AggiornaStati();
    file.Consolida();
    // What was stored, replaced, refused and left out is told, never
    // dropped in silence.
    e.Importate = RigheImportate(frontespizi, dettagli);
    // A return the archive held whose details the file wrote is replaced.
    std::set<QString> scritti;
    for (const auto& [codice, d] : dettagli)
        scritti.insert(codice);
    if (sigla != QStringLiteral("IVA"))
        for (const TModuloFile& m : moduli)
            scritti.insert(m.Codice);
    for (const QString& codice : scritti)
        if (presenti.contains(codice)) {
            const auto nome = contenuto.Nomi.find(codice);
            e.Sostituite << codice + (nome == contenuto.Nomi.end() || nome->second.isEmpty()
                                          ? QString()
                                          : u' ' + nome->second);
        }
    e.Rifiutate = contenuto.Rifiutati;
    e.Doppie = contenuto.Doppi;
    e.Tralasciati = tralasciate;
    if (!esito) {
        const QStringList righe = e.Righe(QFileInfo(percorso).fileName());
        if (!righe.isEmpty()) ViewMessaggio(righe, QString(), e.Avvisi() ? tmAttenzione : tmInformazione);
    }
    return !contenuto.RecordB.empty() || !moduli.empty();
}

} // namespace

// ---------------------------------------------------------------------------
// The imports

QStringList TEsitoRipresa::Righe(const QString& nomeFile) const {
    if (Importate.isEmpty() && !Avvisi()) return {};
    QStringList righe{QStringLiteral("File: ") + nomeFile};
    if (Importate.isEmpty())
        righe << QStringLiteral("Nessuna dichiarazione importata.");
    else if (Importate.size() == 1)
        righe << QStringLiteral("Importata 1 dichiarazione:");
    else
        righe << QStringLiteral("Importate %1 dichiarazioni:").arg(Importate.size());
    righe += Importate;
    if (!Sostituite.isEmpty()) {
        righe << QStringLiteral("Dichiarazioni già presenti in archivio, i cui dati sono stati sostituiti "
                                "con quelli del file:");
        righe += Sostituite;
    }
    if (!Verificate.isEmpty()) {
        righe << QStringLiteral("Dichiarazioni non importate, perché in archivio sono segnate come "
                                "\"Dichiarazione verificata\" (sono rimaste come erano):");
        righe += Verificate;
    }
    if (!Doppie.isEmpty()) {
        righe << QStringLiteral("Dichiarazioni non importate, perché il contribuente compare più volte "
                                "nel file:");
        righe += Doppie;
    }
    if (!Rifiutate.isEmpty()) {
        righe << QStringLiteral("Dichiarazioni non importate, perché i loro codici non sono validi:");
        righe += Rifiutate;
    }
    if (!Tralasciati.isEmpty()) {
        righe << QStringLiteral("Dati del file non importati, perché la dichiarazione non li prevede:");
        righe += Tralasciati;
    }
    return righe;
}

bool RipresaDaVelmarino(const QString& NomefileZR, const QString& siglatel, const QString& /*cf*/,
                        TEsitoRipresa* esito) {
    if (esito) *esito = TEsitoRipresa();
    if (NomefileZR.isEmpty()) return false;
    if (siglatel.toLower() == QStringLiteral("irp")) return RipresaIrapXml(NomefileZR);
    if (!EsisteUniDB())
        GeneraEccezione(QStringLiteral("Nessun database aperto"), QStringLiteral("RipresaDaVelmarino"));
    return RipresaFissa(NomefileZR, siglatel.trimmed().toUpper(), esito);
}
