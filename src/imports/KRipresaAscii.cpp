#include "imports/KRipresaAscii.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBSerializza.h"
#include "database/LibDBTransazioni.h"
#include "database/LibStatoCompilazione.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString CODICE_NULLO = QStringLiteral("00000000000");
constexpr int PRIMO_ID_RIPRESA = 3;
constexpr int ULTIMO_ID_RIPRESA = 100;
constexpr int ID_FRONTESPIZIO = 3;

// The value of a "name=value" line: everything after the first "=".
QString ValoreRiga(const QString& riga) {
    const qsizetype uguale = riga.indexOf(u'=');
    return uguale < 0 ? QString() : riga.mid(uguale + 1);
}

// The code a "[3]" header at position i announces: the value of the next
// line, which must be "key1"; empty otherwise, so that a block whose code is
// missing is refused rather than filed under some other value of the file.
QString CodiceSezione(const QStringList& righe, qsizetype i) {
    if (i + 1 >= righe.size()) return QString();
    const QString& riga = righe.at(i + 1);
    const qsizetype uguale = riga.indexOf(u'=');
    if (uguale < 0 || QStringView(riga).left(uguale).trimmed().compare(u"key1", Qt::CaseInsensitive) != 0)
        return QString();
    return ValoreRiga(riga).trimmed().toUpper();
}

bool IsFrontespizio(const QString& riga) {
    return IdSezioneAscii(riga) == ID_FRONTESPIZIO;
}

// A line that opens a section, a valid header or not: it ends the one before.
bool IsIntestazione(const QString& riga) {
    return riga.trimmed().startsWith(u'[');
}

// One taxpayer's block: the first block of each code, in file order.
struct TBlocco {
    QString Codice;
    QStringList Righe;
};

std::vector<TBlocco> DividiBlocchi(const QStringList& righe) {
    std::vector<TBlocco> blocchi;
    QSet<QString> visti;
    TBlocco* corrente = nullptr;
    for (qsizetype i = 0; i < righe.size(); ++i) {
        const QString& riga = righe.at(i);
        if (IsFrontespizio(riga)) {
            const QString codice = CodiceSezione(righe, i);
            if (!corrente || codice != corrente->Codice) {
                // A later block of a code already seen is not read.
                if (visti.contains(codice)) {
                    corrente = nullptr;
                    // Skip to the next front page of another code.
                    while (i + 1 < righe.size() &&
                           !(IsFrontespizio(righe.at(i + 1)) && CodiceSezione(righe, i + 1) != codice))
                        ++i;
                    continue;
                }
                visti.insert(codice);
                blocchi.push_back({codice, {}});
                corrente = &blocchi.back();
            }
        }
        if (corrente) corrente->Righe << riga;
    }
    return blocchi;
}

// One section: its header's id (-1 for a line opening something else) and
// its value lines.
struct TSezione {
    int Id = -1;
    QStringList Righe;
};

// The first run of sections of every id of a block, in id order.
std::map<int, std::vector<TSezione>> SezioniBlocco(const QStringList& righe) {
    std::vector<TSezione> sezioni;
    for (const QString& riga : righe) {
        if (IsIntestazione(riga))
            sezioni.push_back({IdSezioneAscii(riga), {riga}});
        else if (!sezioni.empty())
            sezioni.back().Righe << riga;
    }
    std::map<int, std::vector<TSezione>> esito;
    for (size_t i = 0; i < sezioni.size();) {
        const int id = sezioni[i].Id;
        size_t j = i;
        const bool primo = id >= 0 && !esito.count(id);
        while (j < sezioni.size() && sezioni[j].Id == id) {
            if (primo) esito[id].push_back(std::move(sezioni[j]));
            ++j;
        }
        i = j;
    }
    return esito;
}

// The section's values by lower-case name; the first line of a name counts.
QHash<QString, QString> ValoriSezione(const QStringList& righe) {
    QHash<QString, QString> valori;
    for (qsizetype i = 1; i < righe.size(); ++i) {
        const qsizetype uguale = righe.at(i).indexOf(u'=');
        if (uguale <= 0) continue;
        const QString nome = righe.at(i).left(uguale).trimmed().toLower();
        if (!valori.contains(nome)) valori.insert(nome, righe.at(i).mid(uguale + 1));
    }
    return valori;
}

// The value of the file as the column stores it. A text longer than its
// column is refused, not cut: one engine would keep it whole, the other
// refuse it, and a cut code or name would be wrong data either way.
QVariant ValoreColonna(const TCampoDef& colonna, const QString& valore) {
    if (colonna.Tipo == tcText && colonna.Size > 0 && valore.size() > colonna.Size)
        GeneraEccezione(QStringLiteral("Il valore \"%1\" supera la lunghezza del campo %2 (%3 caratteri)")
                            .arg(valore, colonna.Nome)
                            .arg(colonna.Size),
                        QString());
    return ValorePerColonna(colonna.Tipo, valore);
}

bool IsVirgolaMobile(TTipoCampo tipo) {
    return tipo == tcFloat || tipo == tcExtended || tipo == tcPercent;
}

QString UtenteRipresa() {
    return PREFISSO_UTENTE_RIPRESA_ASCII + PrgConf.AppInfo.Sigla;
}

// The work of one file: the transaction and the table locks, held until the
// file is done so that nothing of another workstation slips in between
// (the highest key3 in particular).
class TLavoroRipresa {
public:
    TLavoroRipresa() = default;
    ~TLavoroRipresa() {
        m_transazione.reset();
        for (const QString& t : m_bloccate)
            UnlockNomeTabella(t);
    }
    TLavoroRipresa(const TLavoroRipresa&) = delete;
    TLavoroRipresa& operator=(const TLavoroRipresa&) = delete;

    bool Inizia() {
        m_transazione = std::make_unique<TTransazione>();
        return m_transazione->Aperta();
    }
    bool Consolida() {
        Invia();
        return m_transazione && m_transazione->Consolida();
    }

    // The statements of the taxpayers written so far, sent together when a
    // read needs them stored: the file is one transaction, so a number of
    // taxpayers travel in one message instead of one message each.
    void Accoda(QPair<QString, QVariantList> istruzione) { m_inAttesa << std::move(istruzione); }
    void Invia() {
        if (!m_inAttesa.isEmpty()) UniDB->EseguiInSequenza(std::exchange(m_inAttesa, {}));
    }

    // The columns of the table, locked for the rest of the file; nullptr
    // when it is missing (told to the user) or the lock was refused.
    const TInfoTabella* Tabella(const QString& nome) {
        auto it = m_info.constFind(nome);
        if (it != m_info.constEnd()) return it->get();
        if (!EsisteTabella(nome, true)) return nullptr;
        if (!LockNomeTabella(nome, INFO_LOCK_RIPRESA_ASCII, true)) return nullptr;
        m_bloccate << nome;
        std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(nome);
        if (!info) return nullptr;
        m_info.insert(nome, info);
        return info.get();
    }

    // The next key3 of the table: its highest plus one, counted on from
    // there while the file holds the lock.
    int ProssimoKey3(const QString& tabella) {
        auto it = m_key3.find(tabella);
        if (it == m_key3.end()) {
            // The server's turn on the numbering, as the import of the
            // exchange files takes it: the table lock alone lives on another
            // connection and may be lost by a workstation that stalls.
            if (!SerializzaTransazione(QStringLiteral("key3:") + tabella.toLower()))
                GeneraEccezione(
                    QStringLiteral("Impossibile riservare la numerazione della tabella %1").arg(tabella), {});
            // A key3 the file gives a row written before counts.
            Invia();
            int massimo = 0;
            UniDB->LeggiRighePreparate(QStringLiteral("select max(key3) from ") + tabella, {},
                                       [&](const QVariantList& r) {
                                           massimo = r.value(0).isNull() ? 0 : qRound(r.value(0).toDouble());
                                           return false;
                                       });
            it = m_key3.insert(tabella, massimo);
        }
        return ++*it;
    }

private:
    std::unique_ptr<TTransazione> m_transazione;
    QStringList m_bloccate;
    QHash<QString, std::shared_ptr<const TInfoTabella>> m_info;
    QHash<QString, int> m_key3;
    QList<QPair<QString, QVariantList>> m_inAttesa;
};

// The row of the key: found (with its key2, to tell it from the other rows of
// the code) or not, in one query.
struct TRigaTrovata {
    bool Trovata = false;
    QVariant Key2;
};

TRigaTrovata Localizza(const QString& tabella, const TInfoTabella& info, const QString& key1,
                       const QVariant& key2) {
    const bool conKey2 = info.Contiene(QStringLiteral("key2"));
    QString sql = QStringLiteral("select ") + (conKey2 ? QStringLiteral("key2") : QStringLiteral("key1")) +
                  QStringLiteral(" from ") + tabella + QStringLiteral(" where key1 = ?");
    QVariantList parametri{key1};
    if (conKey2 && key2.isValid()) {
        sql += QStringLiteral(" and key2 = ?");
        parametri << key2;
    }
    TRigaTrovata esito;
    UniDB->LeggiRighePreparate(sql, parametri, [&](const QVariantList& r) {
        esito.Trovata = true;
        if (conKey2) esito.Key2 = r.value(0);
        return false;
    });
    return esito;
}

using TIstruzione = QPair<QString, QVariantList>;

// The update of the located row with the columns given; no text when there
// is no column.
TIstruzione IstruzioneAggiorna(const QString& tabella, const TInfoTabella& info, const QString& key1,
                               const TRigaTrovata& riga, const QStringList& colonne, QVariantList valori) {
    if (colonne.isEmpty()) return {};
    QStringList assegnazioni;
    for (const QString& c : colonne)
        assegnazioni << c + QStringLiteral(" = ?");
    QString sql = QStringLiteral("update ") + tabella + QStringLiteral(" set ") +
                  assegnazioni.join(QStringLiteral(", ")) + QStringLiteral(" where key1 = ?");
    valori << key1;
    if (info.Contiene(QStringLiteral("key2"))) {
        if (riga.Key2.isNull()) {
            sql += QStringLiteral(" and key2 is null");
        } else {
            sql += QStringLiteral(" and key2 = ?");
            valori << riga.Key2;
        }
    }
    return {sql, valori};
}

TIstruzione IstruzioneInserisci(const QString& tabella, const QStringList& colonne,
                                const QVariantList& valori) {
    const QString segnaposto = QStringList(colonne.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    return {QStringLiteral("insert into ") + tabella + QStringLiteral(" (") +
                colonne.join(QStringLiteral(", ")) + QStringLiteral(") values (") + segnaposto +
                QStringLiteral(")"),
            valori};
}

// The key2 a section names, as its column holds it; none when the section
// names none or the table has no such column.
QVariant Key2Sezione(const TInfoTabella& info, const QString& testoKey2) {
    return testoKey2.isEmpty() || !info.Contiene(QStringLiteral("key2"))
               ? QVariant()
               : ValorePerColonna(info.Tipo(QStringLiteral("key2")), testoKey2);
}

// The statement that writes one section of the interchange file into its
// table, given the row its keys located.
TIstruzione IstruzioneSezione(TLavoroRipresa& lavoro, int idRes, const QString& tabella,
                              const TInfoTabella& info, const QString& key1, const QVariant& key2,
                              const TRigaTrovata& riga, const QHash<QString, QString>& valori) {
    QStringList colonne;
    QVariantList dati;
    const QString utente = UtenteRipresa();
    for (const TCampoDef& c : info.Colonne) {
        const QString nome = c.Nome.toLower();
        if (nome == QStringLiteral("username")) {
            colonne << c.Nome;
            dati << ValoreColonna(c, utente);
            continue;
        }
        if (riga.Trovata) {
            // The keys located the row; key3 numbers it for good.
            if (nome == QStringLiteral("key1") || nome == QStringLiteral("key2") ||
                nome == QStringLiteral("key3"))
                continue;
            const QString valore = valori.value(nome).trimmed().toUpper();
            if (valore.isEmpty()) continue;
            colonne << c.Nome;
            dati << ValoreColonna(c, valore);
            continue;
        }
        if (nome == QStringLiteral("key1")) {
            colonne << c.Nome;
            dati << key1;
        } else if (nome == QStringLiteral("key2")) {
            if (!key2.isValid()) continue;
            colonne << c.Nome;
            dati << key2;
        } else if (nome == QStringLiteral("key3") && idRes == ID_FRONTESPIZIO) {
            colonne << c.Nome;
            dati << ValorePerColonna(c.Tipo, lavoro.ProssimoKey3(tabella));
        } else {
            const QString valore = valori.value(nome).trimmed().toUpper();
            if (!valore.isEmpty()) {
                colonne << c.Nome;
                dati << ValoreColonna(c, valore);
            } else if (IsVirgolaMobile(c.Tipo)) {
                colonne << c.Nome;
                dati << QVariant(0.0);
            }
            // Any other empty column keeps what the table gives a new row.
        }
    }
    return riga.Trovata ? IstruzioneAggiorna(tabella, info, key1, riga, colonne, dati)
                        : IstruzioneInserisci(tabella, colonne, dati);
}

void Progresso(const TProgressCallBack& progresso, int totale, int posizione) {
    if (progresso) progresso(QString(), CalcolaPercentuale(totale, posizione), 100);
}

// The lines of a file about to be imported; throws when there is no
// database or the file cannot be read (an empty list would pass for a file
// with nothing to import).
QStringList LeggiFileDaImportare(const QString& nomeFile) {
    if (!EsisteUniDB()) GeneraEccezione(QStringLiteral("Nessun database aperto"), QString());
    QFile prova(nomeFile);
    if (!prova.open(QIODevice::ReadOnly))
        GeneraEccezione(QStringLiteral("Impossibile leggere il file: ") + prova.errorString(), QString());
    prova.close();
    return LeggiRigheAscii(nomeFile);
}

// Why a file ended without a word of its own (a missing table was told by
// the check, a refused lock by the wait window).
class EInterrotta : public std::exception {};

} // namespace

// ---------------------------------------------------------------------------
// List routines

QStringList LeggiRigheAscii(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString testo = Cp1252::AnsiToString(f.readAll());
    QStringList righe;
    for (QStringView riga : QStringView(testo).split(u'\n')) {
        if (riga.endsWith(u'\r')) riga.chop(1);
        if (!riga.trimmed().isEmpty()) righe << riga.toString();
    }
    return righe;
}

int IdSezioneAscii(const QString& riga) {
    const QStringView r = QStringView(riga).trimmed();
    if (r.size() < 3 || r.size() > 12 || r.front() != u'[' || r.back() != u']') return -1;
    const QStringView numero = r.mid(1, r.size() - 2);
    for (QChar c : numero)
        if (!c.isDigit() || c.unicode() > 127) return -1;
    bool ok = false;
    const int id = numero.toInt(&ok);
    return ok ? id : -1;
}

QStringList ListCFfromList(const QStringList& righe) {
    QStringList codici;
    for (qsizetype i = 0; i < righe.size(); ++i)
        if (IsFrontespizio(righe.at(i))) codici << CodiceSezione(righe, i);
    return codici;
}

QStringList ListCFfromFile(const QString& fileName) {
    return ListCFfromList(LeggiRigheAscii(fileName));
}

QStringList ListRESfromList(const QStringList& righe, const QString& cf) {
    const QString codice = cf.trimmed().toUpper();
    for (TBlocco& b : DividiBlocchi(righe))
        if (b.Codice == codice) return std::move(b.Righe);
    return {};
}

QStringList ListRESfromFile(const QString& fileName, const QString& cf) {
    return ListRESfromList(LeggiRigheAscii(fileName), cf);
}

QStringList ListExctractRes(TScansioneAscii& list, int numres, int& numOfEle) {
    numOfEle = 0;
    QStringList esito;
    const QStringList& r = list.Righe;
    qsizetype i = 0;
    while (i < r.size() && IdSezioneAscii(r.at(i)) != numres)
        ++i;
    while (i < r.size()) {
        if (IsIntestazione(r.at(i))) {
            if (IdSezioneAscii(r.at(i)) != numres) break;
            ++numOfEle;
        }
        esito << r.at(i);
        ++i;
    }
    list.Posizione = static_cast<int>(i);
    return esito;
}

QStringList ListExctractFinal(TScansioneAscii& list, int numres) {
    const QStringList& r = list.Righe;
    qsizetype i = list.Posizione;
    while (i < r.size() && IdSezioneAscii(r.at(i)) != numres)
        ++i;
    QStringList esito;
    if (i < r.size()) esito << r.at(i++);
    while (i < r.size() && !IsIntestazione(r.at(i)))
        esito << r.at(i++);
    list.Posizione = static_cast<int>(i);
    return esito;
}

QString GetCampoTxt(const QStringList& list, const QString& nomeCampo, const QString& defaultValue) {
    const QString valore = ValoriSezione(list).value(nomeCampo.trimmed().toLower());
    return valore.isEmpty() ? defaultValue : valore;
}

// A registry section ends at the next header of any kind: the lines of a
// section of another table never reach a registry row.
QStringList ListCFfromAU(const QString& fileName, int idRes, int xxx) {
    const QStringList righe = LeggiRigheAscii(fileName);
    int n = -1;
    for (qsizetype i = 0; i < righe.size(); ++i) {
        if (IdSezioneAscii(righe.at(i)) != idRes || ++n != xxx) continue;
        QStringList sezione{righe.at(i)};
        for (++i; i < righe.size() && !IsIntestazione(righe.at(i)); ++i)
            sezione << righe.at(i);
        return sezione;
    }
    return {};
}

// ---------------------------------------------------------------------------
// The imports

TOpzioniRipresaAscii& OpzioniRipresaAscii() {
    static TOpzioniRipresaAscii opzioni{
        [](const std::vector<std::pair<int, QString>>& stati) { return UpdateStatusSQInsieme(stati); }};
    return opzioni;
}

namespace {

// The line that tells why a taxpayer's data were left out: the code, the
// field and the value, shown printable.
QString RigaRifiuto(const QString& codice, int idRes, const QString& campo, const QString& valore,
                    const QString& motivo) {
    return QStringLiteral("Codice fiscale \"") + CodiceDaMostrare(codice) + QStringLiteral("\", sezione [") +
           QString::number(idRes) + QStringLiteral("], campo ") + CodiceDaMostrare(campo) +
           QStringLiteral(", valore \"") + CodiceDaMostrare(valore) + QStringLiteral("\": ") + motivo;
}

// Why a block of the file cannot be stored: a code of its sections (the
// taxpayer's own, or a subject's) fails the check the masks make. Empty
// when it can.
QString MotivoBlocco(const TBlocco& blocco) {
    if (const QString m = MotivoChiaveDaFile(blocco.Codice); !m.isEmpty())
        return RigaRifiuto(blocco.Codice, 3, QStringLiteral("key1"), blocco.Codice, m);
    for (const auto& [idRes, sezioni] : SezioniBlocco(blocco.Righe)) {
        if (idRes < PRIMO_ID_RIPRESA || idRes > ULTIMO_ID_RIPRESA) continue;
        for (const TSezione& s : sezioni) {
            const QHash<QString, QString> valori = ValoriSezione(s.Righe);
            for (auto it = valori.cbegin(); it != valori.cend(); ++it) {
                // The key is stored trimmed and in upper case; so it is checked.
                const bool chiave = it.key() == u"key1";
                const QString valore = chiave ? it.value().trimmed().toUpper() : it.value();
                if (chiave && valore.isEmpty()) continue;
                const QString m = MotivoColonnaDaFile(it.key(), valore);
                if (!m.isEmpty()) return RigaRifiuto(blocco.Codice, idRes, it.key(), valore, m);
            }
        }
    }
    return QString();
}

// Taxpayers whose rows are located together: one read of each table for
// them all, not one exchange with the server for each section.
constexpr size_t CONTRIBUENTI_PER_LETTURA = 50;
// The sections one read locates at most: a compound select of many more
// terms passes what an engine takes (SQLite: 500).
constexpr size_t SEZIONI_PER_LETTURA = 200;

// A section of a taxpayer to be written, and the row its keys located.
struct TSezioneDaScrivere {
    int IdRes = 0;
    QString Tabella;
    const TInfoTabella* Info = nullptr;
    QString Key1;
    QVariant Key2;
    QHash<QString, QString> Valori;
    TRigaTrovata Riga;
};

// A taxpayer's sections, and the quadri whose compile state follows them:
// the id and the code of its last section.
struct TContribuenteDaScrivere {
    std::vector<TSezioneDaScrivere> Sezioni;
    std::vector<std::pair<int, QString>> Stati;
};

// The values a section's statement takes from the file, checked as it
// checks them (the keys are the import's own): a value refused stops the
// file before anything of the taxpayers read together is sent.
void ControllaValori(const TInfoTabella& info, const QHash<QString, QString>& valori) {
    for (const TCampoDef& c : info.Colonne) {
        const QString nome = c.Nome.toLower();
        if (nome == QStringLiteral("username") || nome == QStringLiteral("key1") ||
            nome == QStringLiteral("key2") || nome == QStringLiteral("key3"))
            continue;
        const QString valore = valori.value(nome).trimmed().toUpper();
        if (!valore.isEmpty()) ValoreColonna(c, valore);
    }
}

// The sections of blocchi[da, a), in file order; each table locked and
// described as the file first names it. A taxpayer whose codes fail has
// none, and its reason is added to rifiuti.
std::vector<TContribuenteDaScrivere> PreparaContribuenti(TLavoroRipresa& lavoro,
                                                         const std::vector<TBlocco>& blocchi, size_t da,
                                                         size_t a, QStringList& rifiuti) {
    std::vector<TContribuenteDaScrivere> contribuenti(a - da);
    for (size_t b = da; b < a; ++b) {
        const TBlocco& blocco = blocchi[b];
        if (blocco.Codice.isEmpty())
            GeneraEccezione(QStringLiteral("Una sezione [3] non ha il codice fiscale come prima riga"),
                            QString());
        // A taxpayer whose codes fail is left out whole; the others are stored.
        if (const QString motivo = MotivoBlocco(blocco); !motivo.isEmpty()) {
            rifiuti << motivo;
            continue;
        }
        TContribuenteDaScrivere& c = contribuenti[b - da];
        for (const auto& [idRes, sezioni] : SezioniBlocco(blocco.Righe)) {
            if (idRes < PRIMO_ID_RIPRESA || idRes > ULTIMO_ID_RIPRESA) continue;
            const QString tabella = GetNomeTabellaRes(idRes, 2);
            if (tabella.isEmpty()) throw EInterrotta();
            const TInfoTabella* info = lavoro.Tabella(tabella);
            if (!info) throw EInterrotta();
            QString ultimoKey1;
            for (const TSezione& s : sezioni) {
                TSezioneDaScrivere d{idRes, tabella, info, QString(), QVariant(), ValoriSezione(s.Righe), {}};
                // A section without its own code belongs to the block's taxpayer.
                d.Key1 = d.Valori.value(QStringLiteral("key1")).trimmed().toUpper();
                if (d.Key1.isEmpty()) d.Key1 = blocco.Codice;
                d.Key2 = Key2Sezione(*info, d.Valori.value(QStringLiteral("key2")).trimmed().toUpper());
                ControllaValori(*info, d.Valori);
                ultimoKey1 = d.Key1;
                c.Sezioni.push_back(std::move(d));
            }
            c.Stati.emplace_back(idRes, ultimoKey1);
        }
    }
    return contribuenti;
}

// Locates the sections of one table as Localizza would, by compound
// selects of Localizza's reads, each term numbered: a term's first row
// answers its section.
void LocalizzaSezioni(const std::vector<TSezioneDaScrivere*>& sezioni) {
    if (sezioni.empty()) return;
    const QString& tabella = sezioni.front()->Tabella;
    const bool conKey2 = sezioni.front()->Info->Contiene(QStringLiteral("key2"));
    const QString colonna = conKey2 ? QStringLiteral("key2") : QStringLiteral("key1");
    for (size_t da = 0; da < sezioni.size(); da += SEZIONI_PER_LETTURA) {
        const size_t a = std::min(sezioni.size(), da + SEZIONI_PER_LETTURA);
        QStringList termini;
        QVariantList parametri;
        for (size_t i = da; i < a; ++i) {
            QString t =
                QStringLiteral("select %1, %2 from %3 where key1 = ?").arg(i - da).arg(colonna, tabella);
            parametri << sezioni[i]->Key1;
            if (conKey2 && sezioni[i]->Key2.isValid()) {
                t += QStringLiteral(" and key2 = ?");
                parametri << sezioni[i]->Key2;
            }
            termini << t;
        }
        UniDB->LeggiRighePreparate(termini.join(QStringLiteral(" union all ")), parametri,
                                   [&](const QVariantList& r) {
                                       const size_t n = da + static_cast<size_t>(r.value(0).toLongLong());
                                       if (n >= a) return true;
                                       TRigaTrovata& riga = sezioni[n]->Riga;
                                       if (!riga.Trovata) {
                                           riga.Trovata = true;
                                           if (conKey2) riga.Key2 = r.value(1);
                                       }
                                       return true;
                                   });
    }
}

// Locates every section of the taxpayers, each table's together.
void LocalizzaInsieme(std::vector<TContribuenteDaScrivere>& contribuenti) {
    QStringList tabelle;
    QHash<QString, std::vector<TSezioneDaScrivere*>> perTabella;
    for (TContribuenteDaScrivere& c : contribuenti)
        for (TSezioneDaScrivere& s : c.Sezioni) {
            if (!perTabella.contains(s.Tabella)) tabelle << s.Tabella;
            perTabella[s.Tabella].push_back(&s);
        }
    for (const QString& tabella : tabelle)
        LocalizzaSezioni(perTabella[tabella]);
}

// The rows added since the rows were located: by table and code, the key2
// of each (none when the section gave none).
using TRigheAggiunte = QHash<QString, QList<QVariant>>;

// Whether a section that was not found when its rows were located finds a
// row added since: by its key2 among those of its code, or, without one,
// the first of its code. False when only the engine can tell (a row added
// without key2, which may take the table's default), the caller asks it.
bool TrovataTraLeAggiunte(const TSezioneDaScrivere& s, const QList<QVariant>& aggiunte, TRigaTrovata& riga) {
    const bool conKey2 = s.Info->Contiene(QStringLiteral("key2"));
    if (!conKey2) {
        riga.Trovata = !aggiunte.isEmpty();
        return true;
    }
    for (const QVariant& k : aggiunte)
        if (!k.isValid()) return false;
    for (const QVariant& k : aggiunte)
        if (!s.Key2.isValid() || k == s.Key2) {
            riga.Trovata = true;
            riga.Key2 = k;
            return true;
        }
    return true;
}

// Queues a taxpayer's sections with the statements of the taxpayers before
// it (TLavoroRipresa::Accoda): they reach the engine in one message where it
// takes several statements in one. A section not found when the rows were
// located may find a row added since (aggiunte); where only the engine can
// tell, it is located again on its own, after what goes before it is written.
void ScriviContribuente(TLavoroRipresa& lavoro, TContribuenteDaScrivere& c, TRigheAggiunte& aggiunte) {
    for (TSezioneDaScrivere& s : c.Sezioni) {
        const QString chiave = s.Tabella + u'\n' + s.Key1;
        const auto a = aggiunte.constFind(chiave);
        if (!s.Riga.Trovata && a != aggiunte.cend() && !TrovataTraLeAggiunte(s, *a, s.Riga)) {
            lavoro.Invia();
            s.Riga = Localizza(s.Tabella, *s.Info, s.Key1, s.Key2);
        }
        TIstruzione i =
            IstruzioneSezione(lavoro, s.IdRes, s.Tabella, *s.Info, s.Key1, s.Key2, s.Riga, s.Valori);
        if (!s.Riga.Trovata) aggiunte[chiave] << s.Key2;
        if (!i.first.isEmpty()) lavoro.Accoda(std::move(i));
    }
}

void MostraRifiuti(const QString& file, const QStringList& rifiuti) {
    if (rifiuti.isEmpty()) return;
    ViewMessaggio(QStringList{QStringLiteral("File: ") + file,
                              QStringLiteral("Dati non importati, perché i loro codici non sono validi:")} +
                      rifiuti,
                  QString(), tmAttenzione);
}

} // namespace

void ModificaAscii(const QString& nomeAscii) {
    QFile f(nomeAscii);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(0) ||
        f.write(MARCA_ASCII_IMPORTATO) != MARCA_ASCII_IMPORTATO.size() || !f.flush())
        GeneraEccezione(QStringLiteral("Impossibile segnare il file come importato: ") + f.errorString(),
                        QStringLiteral("ModificaAscii"));
}

bool RipresaDaAscii(const QString& nomefileAscii, int tipo, const TProgressCallBack& progresso) {
    const auto segnala = [&] {
        SegnalaEccezioneRighe(QStringLiteral("RipresaDaAscii"),
                              {QStringLiteral("NomeFileAscii: ") + nomefileAscii,
                               QStringLiteral("Tipo: ") + QString::number(tipo)});
    };
    try {
        const std::vector<TBlocco> blocchi = DividiBlocchi(LeggiFileDaImportare(nomefileAscii));
        QStringList rifiuti;
        TLavoroRipresa lavoro;
        if (!lavoro.Inizia()) GeneraEccezione(QStringLiteral("Impossibile aprire la transazione"), QString());
        const int totale = static_cast<int>(blocchi.size());
        // The taxpayers a number at a time: their rows located together, then
        // each taxpayer's written.
        for (size_t da = 0; da < blocchi.size(); da += CONTRIBUENTI_PER_LETTURA) {
            const size_t a = std::min(blocchi.size(), da + CONTRIBUENTI_PER_LETTURA);
            std::vector<TContribuenteDaScrivere> contribuenti =
                PreparaContribuenti(lavoro, blocchi, da, a, rifiuti);
            LocalizzaInsieme(contribuenti);
            TRigheAggiunte aggiunte;
            std::vector<std::pair<int, QString>> stati;
            for (size_t b = da; b < a; ++b) {
                Progresso(progresso, totale, static_cast<int>(b));
                ScriviContribuente(lavoro, contribuenti[b - da], aggiunte);
                stati.insert(stati.end(), contribuenti[b - da].Stati.begin(),
                             contribuenti[b - da].Stati.end());
            }
            // The taxpayers' rows stored, then the compile states of their
            // quadri brought up to date, together.
            lavoro.Invia();
            if (OpzioniRipresaAscii().AggiornaStati) OpzioniRipresaAscii().AggiornaStati(stati);
        }
        if (!lavoro.Consolida()) throw EInterrotta();
        Progresso(progresso, 1, 1);
        MostraRifiuti(nomefileAscii, rifiuti);
    } catch (const EInterrotta&) {
        Progresso(progresso, 1, 0);
        return false;
    } catch (...) {
        Progresso(progresso, 1, 0);
        segnala();
        return false;
    }
    if (tipo != 2) return true;
    try {
        ModificaAscii(nomefileAscii);
        return true;
    } catch (...) {
        segnala();
        return false;
    }
}

namespace {

// A registry card's values by lower-case name, trimmed and in upper case:
// the last line of a name counts, as when the lines are set in turn.
QHash<QString, QString> ValoriScheda(const QStringList& sezione) {
    QHash<QString, QString> valori;
    for (qsizetype i = 1; i < sezione.size(); ++i) {
        const qsizetype uguale = sezione.at(i).indexOf(u'=');
        if (uguale <= 0) continue;
        valori.insert(sezione.at(i).left(uguale).trimmed().toLower(),
                      sezione.at(i).mid(uguale + 1).trimmed().toUpper());
    }
    return valori;
}

// Why a card cannot be stored: a code of it fails. Empty when it can; the
// card of no code already stored keeps being updated.
QString MotivoScheda(int idRes, const QString& key1, const QHash<QString, QString>& valori) {
    for (auto it = valori.cbegin(); it != valori.cend(); ++it)
        if (!(it.key() == u"key1" && key1 == CODICE_NULLO))
            if (const QString m = MotivoColonnaDaFile(it.key(), it.value()); !m.isEmpty())
                return RigaRifiuto(key1, idRes, it.key(), it.value(), m);
    return QString();
}

// The statement that writes a card, given the row its code located: the
// columns the file names, an empty value stored empty.
TIstruzione IstruzioneScheda(const TSezioneDaScrivere& s, const QString& utente) {
    QStringList colonne;
    QVariantList dati;
    for (const TCampoDef& c : s.Info->Colonne) {
        const QString nome = c.Nome.toLower();
        if (nome == QStringLiteral("username")) {
            colonne << c.Nome;
            dati << ValoreColonna(c, utente);
            continue;
        }
        auto it = s.Valori.constFind(nome);
        if (it == s.Valori.constEnd()) continue;
        if (s.Riga.Trovata && nome == QStringLiteral("key1")) continue;
        colonne << c.Nome;
        if (!it->isEmpty())
            dati << ValoreColonna(c, *it);
        else if (c.Tipo == tcText || c.Tipo == tcMemo)
            dati << QString(QLatin1String(""));
        else
            dati << QVariant(QMetaType(c.Tipo == tcDate ? QMetaType::QDate : QMetaType::Double));
    }
    return s.Riga.Trovata ? IstruzioneAggiorna(s.Tabella, *s.Info, s.Key1, s.Riga, colonne, dati)
                          : IstruzioneInserisci(s.Tabella, colonne, dati);
}

} // namespace

bool RipresaDaAsciiPerAU(const QString& fileName, int idRes, const TProgressCallBack& progresso) {
    try {
        const QStringList righe = LeggiFileDaImportare(fileName);
        std::vector<QStringList> sezioni;
        for (const QString& riga : righe) {
            if (IsIntestazione(riga))
                sezioni.push_back({riga});
            else if (!sezioni.empty())
                sezioni.back() << riga;
        }
        const QString tabella = GetNomeTabellaRes(idRes, 0);
        if (tabella.isEmpty()) throw EInterrotta();
        TLavoroRipresa lavoro;
        if (!lavoro.Inizia()) GeneraEccezione(QStringLiteral("Impossibile aprire la transazione"), QString());
        const TInfoTabella* info = lavoro.Tabella(tabella);
        if (!info) throw EInterrotta();
        const QString utente = UtenteRipresa();
        QStringList rifiuti;
        const int totale = static_cast<int>(sezioni.size());
        // The cards a number at a time: their rows located by one read, then
        // written in one message where the engine takes several statements.
        for (size_t da = 0; da < sezioni.size(); da += SEZIONI_PER_LETTURA) {
            const size_t a = std::min(sezioni.size(), da + SEZIONI_PER_LETTURA);
            std::vector<TSezioneDaScrivere> schede;
            std::vector<int> posti;
            for (size_t n = da; n < a; ++n) {
                if (IdSezioneAscii(sezioni[n].first()) != idRes) continue;
                TSezioneDaScrivere s{idRes, tabella, info, QString(), QVariant(), ValoriScheda(sezioni[n]),
                                     {}};
                s.Key1 = s.Valori.value(QStringLiteral("key1"));
                if (s.Key1.isEmpty()) continue;
                schede.push_back(std::move(s));
                posti.push_back(static_cast<int>(n));
            }
            std::vector<TSezioneDaScrivere*> daLocalizzare;
            for (TSezioneDaScrivere& s : schede)
                daLocalizzare.push_back(&s);
            LocalizzaSezioni(daLocalizzare);
            QList<TIstruzione> istruzioni;
            TRigheAggiunte aggiunte;
            for (size_t i = 0; i < schede.size(); ++i) {
                Progresso(progresso, totale, posti[i]);
                TSezioneDaScrivere& s = schede[i];
                // A card of a code added earlier in the file finds its row.
                const auto ag = aggiunte.constFind(s.Key1);
                if (!s.Riga.Trovata && ag != aggiunte.cend() && !TrovataTraLeAggiunte(s, *ag, s.Riga)) {
                    if (!istruzioni.isEmpty()) UniDB->EseguiInSequenza(std::exchange(istruzioni, {}));
                    s.Riga = Localizza(tabella, *info, s.Key1, QVariant());
                }
                if (!s.Riga.Trovata && s.Key1 == CODICE_NULLO) continue;
                // A card whose codes fail is left out; the others are stored.
                if (const QString motivo = MotivoScheda(idRes, s.Key1, s.Valori); !motivo.isEmpty()) {
                    rifiuti << motivo;
                    continue;
                }
                istruzioni << IstruzioneScheda(s, utente);
                if (!s.Riga.Trovata) aggiunte[s.Key1] << QVariant();
            }
            if (!istruzioni.isEmpty()) UniDB->EseguiInSequenza(istruzioni);
        }
        if (!lavoro.Consolida()) throw EInterrotta();
        Progresso(progresso, 1, 1);
        MostraRifiuti(fileName, rifiuti);
        return true;
    } catch (const EInterrotta&) {
        Progresso(progresso, 1, 0);
        return false;
    } catch (...) {
        Progresso(progresso, 1, 0);
        SegnalaEccezioneRighe(
            QStringLiteral("RipresaDaAsciiPerAU"),
            {QStringLiteral("NomeFile: ") + fileName, QStringLiteral("IdRes: ") + QString::number(idRes)});
        return false;
    }
}
