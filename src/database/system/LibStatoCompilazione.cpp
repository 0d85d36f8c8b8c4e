#include "database/LibStatoCompilazione.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioneDifferita.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <map>
#include <utility>

std::function<void()> AggiornaStatoQuadriMainForm;
std::function<void()> AggiornaLookupDichiarantiMainForm;

namespace {

// A change that another workstation keeps overtaking is tried this many times.
constexpr int MAX_TENTATIVI = 50;

bool Connesso() {
    return UniDB && UniDB->Connesso();
}

QString Vuota() {
    return QString(LUNGHEZZA_STATO_QUADRI, u'V');
}

QString NormalizzaStato(const QString& s) {
    return s.isEmpty() ? Vuota() : s;
}

QString NormalizzaRelazioni(const QString& s) {
    if (s.isEmpty()) return Vuota();
    for (QChar c : s)
        if (c != u'R' && c != u'V') return Vuota();
    return s;
}

void ImpostaCarattere(QString& s, int posizione, QChar c) {
    if (posizione >= 1 && posizione <= s.size()) s[posizione - 1] = c;
}

QChar Carattere(const QString& s, int posizione) {
    return posizione >= 1 && posizione <= s.size() ? s.at(posizione - 1) : QChar();
}

enum TEsitoScrittura { esScritto, esNessunaRiga, esInvariato };

QString TestoNonNullo(const QVariant& v) {
    const QString s = v.toString();
    return s.isNull() ? QStringLiteral("") : s;
}

TStatoLettoPrestato* g_prestito = nullptr;

// Reads both strings of the row, lets the change compute the new ones from
// them and writes them only if the row still holds what was read; a row
// changed meanwhile is read again and the change computed anew. The first
// attempt may start from the strings a run lent for the row instead.
TEsitoScrittura AggiornaStringhe(const QString& tabella, const QString& cf,
                                 const std::function<void(QString& stato, QString& relazioni)>& modifica) {
    TStatoLettoPrestato* prestito = g_prestito;
    if (prestito && (prestito->Usato || prestito->CodiceFiscale != cf ||
                     tabella != GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0)))
        prestito = nullptr;
    for (int tentativo = 0; tentativo < MAX_TENTATIVI; ++tentativo) {
        QVariant stato0, relaz0;
        if (prestito) {
            prestito->Usato = true;
            stato0 = prestito->Stato;
            relaz0 = prestito->Relazioni;
            prestito = nullptr;
        } else {
            const auto righe = SelezionaRighe(QStringLiteral("select statosq, relazsq from ") + tabella +
                                                  QStringLiteral(" where key1 = ?"),
                                              {cf});
            if (righe.isEmpty()) return esNessunaRiga;
            stato0 = righe.first().value(0);
            relaz0 = righe.first().value(1);
        }
        // A column never written reads as a null text, which would be bound
        // as NULL and never equal the coalesced column: compare with "".
        const QString statoLetto = TestoNonNullo(stato0);
        const QString relazLetto = TestoNonNullo(relaz0);
        QString stato = NormalizzaStato(statoLetto);
        QString relazioni = NormalizzaRelazioni(relazLetto);
        modifica(stato, relazioni);
        if (stato == statoLetto && relazioni == relazLetto) return esInvariato;
        const QString sql = QStringLiteral("update ") + tabella +
                            QStringLiteral(" set statosq = ?, relazsq = ?, ultmoddate = ") +
                            UniDB->Dialetto().MomentoModifica() +
                            QStringLiteral(", username = ? where key1 = ? and coalesce(statosq, '') = ? and "
                                           "coalesce(relazsq, '') = ?");
        const QVariantList valori{stato, relazioni, UtenteUltimaModifica(), cf, statoLetto, relazLetto};
        // In a transaction whose start waits, the write goes with its commit,
        // and the server checks there that the row still held what was read:
        // when it did not, nothing of the transaction is stored, and its
        // caller does the work again the ordinary way, reading the row anew.
        if (AccodaScritturaDifferita(sql, valori, false)) return esScritto;
        const int n = EseguiIstruzione(sql, valori);
        if (n > 0) return esScritto;
    }
    throw EDatabaseError(QStringLiteral("Stato dei quadri modificato di continuo da altre postazioni"));
}

QString LeggiColonna(const QString& tabella, const QString& colonna, const QString& cf) {
    const auto r = SelezionaRighe(QStringLiteral("select ") + colonna + QStringLiteral(" from ") + tabella +
                                      QStringLiteral(" where key1 = ?"),
                                  {cf});
    return r.isEmpty() ? QString() : r.first().value(0).toString();
}

int g_senzaNotifica = 0;

void Notifica() {
    if (g_senzaNotifica == 0 && AggiornaStatoQuadriMainForm) AggiornaStatoQuadriMainForm();
}

// The quadri that depend on a saved one (positive ids) are to be recalculated
// unless empty; the saved one itself (negative id) no longer is.
void ModificaRelazioni(const QString& stato, QString& relazioni, const std::vector<int>& idRes) {
    for (int n = 1; n <= relazioni.size() && n <= stato.size(); ++n)
        if (Carattere(stato, n) == u'V') ImpostaCarattere(relazioni, n, u'V');
    for (int id : idRes) {
        if (id == 0) continue;
        const int n = std::abs(id);
        if (stato.size() < n || relazioni.size() < n) continue;
        if (id < 0)
            ImpostaCarattere(relazioni, n, u'V');
        else if (Carattere(stato, n) != u'V')
            ImpostaCarattere(relazioni, n, u'R');
    }
}

void ModificaStato(QString& stato, QString& relazioni, const std::vector<std::pair<int, QChar>>& lettere,
                   bool singolo) {
    for (const auto& [id, s] : lettere) {
        // A carried-over quadro stays so while it is empty, except in the full recomputation.
        if (!(singolo && s == u'V' && Carattere(stato, id) == u'O')) ImpostaCarattere(stato, id, s);
        if (s == u'V') ImpostaCarattere(relazioni, id, u'V');
    }
}

} // namespace

QString UtenteUltimaModifica() {
    const QString nome = PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount.simplified();
    return (nome.isEmpty() ? PrgConf.AppInfo.UserName : nome).left(30);
}

TStatoLettoPrestato::TStatoLettoPrestato(const QString& codiceFiscale, const QVariant& stato,
                                         const QVariant& relazioni)
    : CodiceFiscale(codiceFiscale), Stato(stato), Relazioni(relazioni), m_precedente(g_prestito) {
    g_prestito = this;
}

TStatoLettoPrestato::~TStatoLettoPrestato() {
    if (g_prestito == this) g_prestito = m_precedente;
}

TStatoSenzaNotifica::TStatoSenzaNotifica() {
    ++g_senzaNotifica;
}

TStatoSenzaNotifica::~TStatoSenzaNotifica() {
    --g_senzaNotifica;
}

QString ReadStatusSQ(const QString& codiceFiscale, const QString& nomeFileInf) {
    if (codiceFiscale.isEmpty()) return QString();
    try {
        const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0, nomeFileInf);
        if (tabella.isEmpty() || !Connesso()) return QString();
        return NormalizzaStato(LeggiColonna(tabella, QStringLiteral("statosq"), codiceFiscale));
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("ReadStatusSQ"),
            {QStringLiteral("CodFisc: ") + codiceFiscale, QStringLiteral("NomeFileInf: ") + nomeFileInf});
        return QString();
    }
}

QString ReadRelazioniQuadri(const QString& codiceFiscale) {
    if (codiceFiscale.isEmpty()) return QString();
    try {
        const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
        if (tabella.isEmpty() || !Connesso()) return QString();
        return NormalizzaRelazioni(LeggiColonna(tabella, QStringLiteral("relazsq"), codiceFiscale));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ReadRelazioniQuadri"),
                              {QStringLiteral("CodFisc: ") + codiceFiscale});
        return QString();
    }
}

bool AggiornaRelazioniQuadri(const QString& codiceFiscale, const std::vector<int>& idRes) {
    if (codiceFiscale.isEmpty()) return true;
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (tabella.isEmpty() || !Connesso()) return false;
    try {
        const TEsitoScrittura esito =
            AggiornaStringhe(tabella, codiceFiscale, [&](QString& stato, QString& relazioni) {
                ModificaRelazioni(stato, relazioni, idRes);
            });
        return esito != esNessunaRiga;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AggiornaRelazioniQuadri"),
                              {QStringLiteral("CodFisc: ") + codiceFiscale});
        return false;
    }
}

bool EsistonoQuadriDaRicalcolare(const QString& codiceFiscale) {
    if (codiceFiscale.isEmpty()) return true;
    return ReadRelazioniQuadri(codiceFiscale).contains(u'R');
}

QString GetStatusCompilazione(int idRes, const QString& codiceFiscale) {
    const QString v = QStringLiteral("V");
    if (codiceFiscale.isEmpty()) return v;
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    if (tabella.isEmpty() || !Connesso()) return v;
    try {
        const auto r =
            SelezionaRighe(QStringLiteral("select count(*), sum(case when newstatus like ? then 1 else 0 "
                                          "end) from ") +
                               tabella + QStringLiteral(" where key1 = ?"),
                           {QStringLiteral("%R%"), codiceFiscale});
        if (r.isEmpty() || r.first().value(0).toInt() == 0) return v;
        return r.first().value(1).toInt() > 0 ? QStringLiteral("R") : QStringLiteral("C");
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetStatusCompilazione"),
                              {QStringLiteral("IdRes: ") + QString::number(idRes),
                               QStringLiteral("CodFisc: ") + codiceFiscale});
        return v;
    }
}

bool UpdateStatusSQ(int idRes, const QString& codiceFiscale) {
    if (codiceFiscale.isEmpty()) return true;
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (tabella.isEmpty() || !Connesso()) return false;
    try {
        if (idRes != 0 && !EsisteIdRes(idRes)) return false;
        // The letters are computed before the row is touched, so a retry of
        // the write does not query the quadri again.
        std::vector<std::pair<int, QChar>> lettere;
        if (idRes != 0) {
            if (idRes >= 1 && idRes <= 99)
                lettere.emplace_back(idRes, GetStatusCompilazione(idRes, codiceFiscale).at(0));
        } else {
            TProgressForm* progresso = CreateProgressForm(QStringLiteral("Aggiornamento stato compilazione"));
            for (int id = 3; id <= 99; ++id) {
                if (!EsisteIdRes(id)) continue;
                SetDescrProgressForm(
                    progresso,
                    QStringLiteral(" Quadro: ") +
                        ReadStringRes(id, QStringLiteral("globale"), QStringLiteral("Titolo"), QString()),
                    id);
                lettere.emplace_back(id, GetStatusCompilazione(id, codiceFiscale).at(0));
            }
            FreeProgressForm(progresso);
        }
        const bool singolo = idRes != 0;
        const TEsitoScrittura esito =
            AggiornaStringhe(tabella, codiceFiscale, [&](QString& stato, QString& relazioni) {
                ModificaStato(stato, relazioni, lettere, singolo);
            });
        if (esito == esNessunaRiga) return false;
        Notifica();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("UpdateStatusSQ"));
        return false;
    }
}

namespace {

// The taxpayers whose states one statement reads, and one writes.
constexpr int CONTRIBUENTI_PER_STATO = 50;

QString Segnaposti(qsizetype n) {
    QString s = QStringLiteral("?");
    for (qsizetype i = 1; i < n; ++i)
        s += QStringLiteral(", ?");
    return s;
}

QString ChiaveQuadro(int idRes, const QString& cf) {
    return QString::number(idRes) + u'\n' + cf;
}

// A taxpayer of a block: its quadri's letters in the order asked, and the
// strings its front-page row held and is to hold.
struct TStatoInBlocco {
    QString Cf;
    std::vector<int> Quadri;
    std::vector<std::pair<int, QChar>> Lettere;
    bool Riga = false;
    QString StatoLetto, RelazLetto, Stato, Relazioni;
};

// The letter of every quadro of the block, as GetStatusCompilazione tells
// it, by one select; false when a row cannot be told whose it is.
bool LettereDelBlocco(std::vector<TStatoInBlocco>& blocco) {
    std::map<int, QStringList> perQuadro;
    for (const TStatoInBlocco& t : blocco)
        for (int id : t.Quadri)
            if (!perQuadro[id].contains(t.Cf)) perQuadro[id] << t.Cf;
    QStringList parti;
    QVariantList valori;
    for (const auto& [id, chiavi] : perQuadro) {
        parti << QStringLiteral(
                     "select %1, key1, count(*), sum(case when newstatus like ? then 1 else 0 end) "
                     "from ")
                         .arg(id) +
                     GetNomeTabellaRes(id, 0) + QStringLiteral(" where key1 in (") +
                     Segnaposti(chiavi.size()) + QStringLiteral(") group by key1");
        valori << QStringLiteral("%R%");
        for (const QString& c : chiavi)
            valori << c;
    }
    QHash<QString, QChar> lettere;
    for (const QVariantList& r : SelezionaRighe(parti.join(QStringLiteral(" union all ")), valori)) {
        const int id = r.value(0).toInt();
        const QString cf = r.value(1).toString();
        if (!perQuadro[id].contains(cf)) return false;
        if (r.value(2).toInt() > 0)
            lettere.insert(ChiaveQuadro(id, cf), r.value(3).toInt() > 0 ? u'R' : u'C');
    }
    for (TStatoInBlocco& t : blocco)
        for (int id : t.Quadri)
            t.Lettere.emplace_back(id, lettere.value(ChiaveQuadro(id, t.Cf), u'V'));
    return true;
}

// The strings of the block's front-page rows, by one select, and what they
// become; false when a row cannot be told whose it is.
bool StringheDelBlocco(const QString& tabella, std::vector<TStatoInBlocco>& blocco) {
    QHash<QString, TStatoInBlocco*> perCodice;
    QVariantList valori;
    for (TStatoInBlocco& t : blocco) {
        perCodice.insert(t.Cf, &t);
        valori << t.Cf;
    }
    const auto righe =
        SelezionaRighe(QStringLiteral("select key1, statosq, relazsq from ") + tabella +
                           QStringLiteral(" where key1 in (") + Segnaposti(valori.size()) + u')',
                       valori);
    for (const QVariantList& r : righe) {
        TStatoInBlocco* t = perCodice.value(r.value(0).toString());
        if (!t || t->Riga) return false;
        t->Riga = true;
        t->StatoLetto = TestoNonNullo(r.value(1));
        t->RelazLetto = TestoNonNullo(r.value(2));
        t->Stato = NormalizzaStato(t->StatoLetto);
        t->Relazioni = NormalizzaRelazioni(t->RelazLetto);
        ModificaStato(t->Stato, t->Relazioni, t->Lettere, true);
    }
    return true;
}

// The rows that change, written by one statement while each still holds
// what was read; the codes written.
QSet<QString> ScriviBlocco(const QString& tabella, const std::vector<TStatoInBlocco>& blocco) {
    QString stato, relazioni, condizioni;
    QVariantList valoriStato, valoriRelazioni, valoriCondizioni;
    for (const TStatoInBlocco& t : blocco) {
        if (!t.Riga || (t.Stato == t.StatoLetto && t.Relazioni == t.RelazLetto)) continue;
        stato += QStringLiteral(" when ? then ?");
        relazioni += QStringLiteral(" when ? then ?");
        if (!condizioni.isEmpty()) condizioni += QStringLiteral(" or ");
        condizioni +=
            QStringLiteral("(key1 = ? and coalesce(statosq, '') = ? and coalesce(relazsq, '') = ?)");
        valoriStato << t.Cf << t.Stato;
        valoriRelazioni << t.Cf << t.Relazioni;
        valoriCondizioni << t.Cf << t.StatoLetto << t.RelazLetto;
    }
    QSet<QString> scritti;
    if (condizioni.isEmpty()) return scritti;
    const QString sql = QStringLiteral("update ") + tabella + QStringLiteral(" set statosq = case key1") +
                        stato + QStringLiteral(" end, relazsq = case key1") + relazioni +
                        QStringLiteral(" end, ultmoddate = ") + UniDB->Dialetto().MomentoModifica() +
                        QStringLiteral(", username = ? where ") + condizioni +
                        QStringLiteral(" returning key1");
    const QVariantList valori =
        valoriStato + valoriRelazioni + QVariantList{UtenteUltimaModifica()} + valoriCondizioni;
    for (const QVariantList& r : SelezionaRighe(sql, valori))
        scritti.insert(r.value(0).toString());
    return scritti;
}

// One block of taxpayers whose every quadro the block can tell: false when
// it could not be done this way (nothing written then). riuscite gets, for
// each taxpayer, whether its row was there and is as it must be.
bool StatiDelBlocco(const QString& tabella, std::vector<TStatoInBlocco>& blocco, bool& riuscite) {
    QSet<QString> scritti;
    try {
        if (!LettereDelBlocco(blocco) || !StringheDelBlocco(tabella, blocco)) return false;
        scritti = ScriviBlocco(tabella, blocco);
    } catch (...) {
        // Nothing written: quadro by quadro, which reports what fails.
        return false;
    }
    {
        for (const TStatoInBlocco& t : blocco) {
            if (g_prestito && g_prestito->CodiceFiscale == t.Cf) g_prestito->Usato = true;
            if (!t.Riga) {
                riuscite = false;
                continue;
            }
            if (scritti.contains(t.Cf) || (t.Stato == t.StatoLetto && t.Relazioni == t.RelazLetto)) continue;
            // Changed by another workstation since it was read: the letters
            // applied to the row as it is now.
            if (AggiornaStringhe(tabella, t.Cf, [&t](QString& s, QString& r) {
                    ModificaStato(s, r, t.Lettere, true);
                }) == esNessunaRiga)
                riuscite = false;
        }
    }
    return true;
}

} // namespace

bool UpdateStatusSQInsieme(const std::vector<std::pair<int, QString>>& stati) {
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    // In the order asked, each taxpayer with its quadri; a taxpayer with a
    // quadro the block cannot tell (the whole recomputation, an id without
    // definition or past 99) goes the ordinary way, quadro by quadro.
    std::vector<TStatoInBlocco> perBlocco;
    std::vector<std::pair<int, QString>> daSoli;
    QHash<QString, qsizetype> posto;
    QSet<QString> soli;
    for (const auto& [id, cf] : stati)
        if (cf.isEmpty() || id < 1 || id > 99 || !EsisteIdRes(id) || GetNomeTabellaRes(id, 0).isEmpty())
            soli.insert(cf);
    for (const auto& [id, cf] : stati) {
        if (soli.contains(cf) || tabella.isEmpty() || !Connesso()) {
            daSoli.emplace_back(id, cf);
            continue;
        }
        auto p = posto.constFind(cf);
        if (p == posto.cend()) {
            p = posto.insert(cf, qsizetype(perBlocco.size()));
            perBlocco.push_back({cf, {}, {}, false, {}, {}, {}, {}});
        }
        perBlocco[size_t(*p)].Quadri.push_back(id);
    }
    bool riuscite = true;
    bool scritti = false;
    try {
        for (size_t da = 0; da < perBlocco.size(); da += CONTRIBUENTI_PER_STATO) {
            std::vector<TStatoInBlocco> blocco(
                perBlocco.begin() + qsizetype(da),
                perBlocco.begin() + qsizetype(std::min(perBlocco.size(), da + CONTRIBUENTI_PER_STATO)));
            if (StatiDelBlocco(tabella, blocco, riuscite)) {
                scritti = true;
                continue;
            }
            for (const TStatoInBlocco& t : blocco)
                for (int id : t.Quadri)
                    daSoli.emplace_back(id, t.Cf);
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("UpdateStatusSQ"));
        return false;
    }
    {
        // The main window is told once, below.
        TStatoSenzaNotifica senzaNotifica;
        for (const auto& [id, cf] : daSoli)
            riuscite = UpdateStatusSQ(id, cf) && riuscite;
    }
    if (scritti || !daSoli.empty()) Notifica();
    return riuscite;
}

bool AggiornaRelazioniEStatoSQ(int idRes, const QString& codiceFiscale, const std::vector<int>& relazioni,
                               QChar lettera) {
    const bool quadro = idRes >= 1 && idRes <= 99;
    if (codiceFiscale.isEmpty()) return true;
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (!quadro || tabella.isEmpty() || !Connesso() || !EsisteIdRes(idRes)) {
        const bool scritte = AggiornaRelazioniQuadri(codiceFiscale, relazioni);
        return (!quadro || UpdateStatusSQ(idRes, codiceFiscale)) && scritte;
    }
    try {
        // The letter is computed before the row is touched, so a retry of
        // the write does not query the quadro again.
        const std::vector<std::pair<int, QChar>> lettere{
            {idRes, lettera.isNull() ? GetStatusCompilazione(idRes, codiceFiscale).at(0) : lettera}};
        const TEsitoScrittura esito =
            AggiornaStringhe(tabella, codiceFiscale, [&](QString& stato, QString& rel) {
                ModificaRelazioni(stato, rel, relazioni);
                ModificaStato(stato, rel, lettere, true);
            });
        if (esito == esNessunaRiga) return false;
        Notifica();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AggiornaRelazioniQuadri"),
                              {QStringLiteral("CodFisc: ") + codiceFiscale});
        return false;
    }
}

void RimuoviFlagDaRivedere(const QString& codiceFiscale) {
    if (codiceFiscale.isEmpty() || !Connesso()) return;
    TProgressForm* progresso = CreateProgressForm(QStringLiteral("Rimozione flag \"da rivedere\" in corso"));
    for (int id = 3; id <= 99; ++id) {
        if (!EsisteIdRes(id)) continue;
        const QString tabella = GetNomeTabellaRes(id, 0);
        if (tabella.isEmpty()) continue;
        const bool elementi = IsResAdElementi(id);
        const QString funzione = elementi ? QStringLiteral("RimuoviFlagDaRivedereQuadroAdElementi")
                                          : QStringLiteral("RimuoviFlagDaRivedereQuadroSingolo");
        const QString titolo =
            QStringLiteral("Quadro: ") +
            ReadStringRes(id, QStringLiteral("globale"), QStringLiteral("Titolo"), QString());
        TUniQuery* q = nullptr;
        bool ok = false;
        try {
            // The key is bound: written into the text, a double quote in it
            // would come out of the quote conversion as an apostrophe.
            q = EseguiQuery(QStringLiteral("select * from ") + tabella + QStringLiteral(" where key1 = ?"),
                            {codiceFiscale}, true, titolo, true);
            if (q) {
                TField* campo = q->FindField(QStringLiteral("newstatus"));
                const int n = q->RecordCount();
                int i = 0;
                for (q->First(); !q->Eof(); q->Next()) {
                    ++i;
                    if (campo) {
                        QString s = campo->AsString();
                        const qsizetype p = s.indexOf(u'R');
                        if (p >= 0) {
                            s.remove(p, 1);
                            q->Edit();
                            campo->SetValue(s);
                            q->Post();
                        }
                    }
                    SetDescrProgressForm(progresso, titolo, elementi ? CalcolaPercentuale(n, i) : 100);
                    if (!elementi) break;
                }
                ok = true;
            }
        } catch (...) {
            SegnalaEccezioneRighe(funzione, {QStringLiteral("NomeTabella: ") + tabella,
                                             QStringLiteral("CodFisc: ") + codiceFiscale,
                                             QStringLiteral("IdRes: ") + QString::number(id)});
            ok = false;
        }
        ChiudiQuery(q);
        if (ok) UpdateStatusSQ(id, codiceFiscale);
    }
    FreeProgressForm(progresso);
}

bool IsDichiarazioneVerificata(const QString& codiceFiscale) {
    const QString tabella = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
    if (tabella.isEmpty() || !Connesso()) return false;
    try {
        return LeggiColonna(tabella, QStringLiteral("key20"), codiceFiscale) == QStringLiteral("X");
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("IsDichiarazioneVerificata"),
                              {QStringLiteral("CodFisc: ") + codiceFiscale});
        return false;
    }
}

bool GetInfoDichiarazioneVerificata(const QString& codiceFiscale, bool& verificata, QString& data,
                                    QString& utente) {
    verificata = false;
    data.clear();
    utente.clear();
    const QString tabella = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
    if (tabella.isEmpty() || !Connesso()) return false;
    try {
        const auto r = SelezionaRighe(QStringLiteral("select key20, key21, key22 from ") + tabella +
                                          QStringLiteral(" where key1 = ?"),
                                      {codiceFiscale});
        if (r.isEmpty()) {
            SegnalaErrore(1,
                          {QStringLiteral("Record non trovato"), QStringLiteral("Nome tabella: ") + tabella,
                           QStringLiteral("Valore campo chiave: ") + codiceFiscale},
                          QStringLiteral("GetInfoDichiarazioneVerificata"));
            return false;
        }
        verificata = r.first().value(0).toString() == QStringLiteral("X");
        data = r.first().value(1).toString();
        utente = r.first().value(2).toString();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetInfoDichiarazioneVerificata"),
                              {QStringLiteral("CodFisc: ") + codiceFiscale});
        return false;
    }
}

bool SetDichiarazioneVerificata(const QString& codiceFiscale, bool verificata, bool dataEUtente) {
    const QString tabella = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
    if (tabella.isEmpty() || !Connesso()) return false;
    try {
        QString sql = QStringLiteral("update ") + tabella + QStringLiteral(" set key20 = ?");
        QVariantList valori{verificata ? QStringLiteral("X") : QString()};
        // As the last-change stamp: the server's clock, never the
        // workstation's, and the name the user is shown by.
        if (dataEUtente && verificata) {
            sql += QStringLiteral(", key21 = ") + UniDB->Dialetto().MomentoVerifica() +
                   QStringLiteral(", key22 = ?");
            valori << UtenteUltimaModifica();
        } else if (dataEUtente) {
            sql += QStringLiteral(", key21 = ?, key22 = ?");
            valori << QString() << QString();
        }
        valori << codiceFiscale;
        return EseguiIstruzione(sql + QStringLiteral(" where key1 = ?"), valori) > 0;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SetDichiarazioneVerificata"),
                              {QStringLiteral("Nome tabella: ") + tabella});
        return false;
    }
}

namespace {

// The returns a statement of the verification marks at most: every block
// goes by the same text, kept prepared, the last key standing again in the
// places a short block leaves.
constexpr int VERIFICHE_PER_BLOCCO = 200;

// The flag written, with date and user, on the rows of the keys bound after
// them (n of them) only while no quadro is to be recalculated (the
// relations, as read, made of R and V alone with an R among them) nor marked
// to be reviewed (an R anywhere in the state): whatever the reviewer would
// be asked, it is not. Compared by lengths after replacing, with the texts
// as stored: the same on both engines whatever the columns' collation. The
// keys written come back. Empty when the flag is not kept in the front page.
QString SqlVerificaSenzaDomande(int n) {
    const QString tabella = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
    if (tabella.isEmpty() || !Connesso() || tabella != GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0))
        return QString();
    QString chiavi = QStringLiteral("key1 = ?");
    if (n > 1) {
        chiavi = QStringLiteral("key1 in (?");
        for (int i = 1; i < n; ++i)
            chiavi += QStringLiteral(", ?");
        chiavi += u')';
    }
    const QString stato = QStringLiteral("coalesce(cast(statosq as text), '')");
    const QString relazioni = QStringLiteral("coalesce(cast(relazsq as text), '')");
    return QStringLiteral("update ") + tabella + QStringLiteral(" set key20 = ?, key21 = ") +
           UniDB->Dialetto().MomentoVerifica() + QStringLiteral(", key22 = ? where ") + chiavi +
           QStringLiteral(" and length(replace(%1, 'R', '')) = length(%1) and not (length(%2) > 0 "
                          "and length(replace(replace(%2, 'R', ''), 'V', '')) = 0 and "
                          "length(replace(%2, 'R', '')) < length(%2)) returning key1")
               .arg(stato, relazioni);
}

QVariantList ValoriVerifica() {
    return {QStringLiteral("X"), UtenteUltimaModifica()};
}

// Something to recalculate or to review, or no row: the steps the window
// has always taken, with their messages.
TEsitoVerifica VerificaPassoPasso(const QString& codiceFiscale,
                                  const std::function<bool(const QString& stato)>& rivedere) {
    if (EsistonoQuadriDaRicalcolare(codiceFiscale)) return evDaRicalcolare;
    if (rivedere && !rivedere(ReadStatusSQ(codiceFiscale))) return evNonConfermata;
    return SetDichiarazioneVerificata(codiceFiscale, true, true) ? evVerificata : evNonRiuscita;
}

// The keys of the block (none empty: an empty code is never written) whose
// rows the one statement marked; empty when it failed.
QSet<QString> VerificaBloccoSenzaDomande(const QString& sql, const QStringList& chiavi) {
    QSet<QString> scritte;
    if (sql.isEmpty() || chiavi.isEmpty()) return scritte;
    QVariantList valori = ValoriVerifica();
    for (int i = 0; i < VERIFICHE_PER_BLOCCO; ++i)
        valori << chiavi.at(std::min<qsizetype>(i, chiavi.size() - 1));
    try {
        for (const QVariantList& r : SelezionaRighe(sql, valori))
            scritte.insert(r.value(0).toString());
    } catch (...) {
        // The steps one by one report what fails.
        scritte.clear();
    }
    return scritte;
}

} // namespace

TEsitoVerifica VerificaDichiarazione(const QString& codiceFiscale,
                                     const std::function<bool(const QString& stato)>& rivedere) {
    // On a server a network away the usual case is one exchange.
    const QString sql = codiceFiscale.isEmpty() ? QString() : SqlVerificaSenzaDomande(1);
    if (!sql.isEmpty()) {
        try {
            if (!SelezionaRighe(sql, ValoriVerifica() << codiceFiscale).isEmpty()) return evVerificata;
        } catch (...) {
            // The steps one by one below report what fails.
        }
    }
    return VerificaPassoPasso(codiceFiscale, rivedere);
}

std::vector<TEsitoVerifica> VerificaDichiarazioni(const QStringList& codiciFiscali,
                                                  const std::function<bool(const QString& stato)>& rivedere) {
    std::vector<TEsitoVerifica> esiti;
    esiti.reserve(size_t(codiciFiscali.size()));
    const QString sql = SqlVerificaSenzaDomande(VERIFICHE_PER_BLOCCO);
    for (qsizetype inizio = 0; inizio < codiciFiscali.size(); inizio += VERIFICHE_PER_BLOCCO) {
        const QStringList blocco = codiciFiscali.mid(inizio, VERIFICHE_PER_BLOCCO);
        QStringList chiavi;
        for (const QString& c : blocco)
            if (!c.isEmpty()) chiavi << c;
        const QSet<QString> scritte = VerificaBloccoSenzaDomande(sql, chiavi);
        // A row the engine matched otherwise than by the key's very text,
        // like every row the statement left alone, goes by the steps.
        for (const QString& c : blocco)
            esiti.push_back(!c.isEmpty() && scritte.contains(c) ? evVerificata
                                                                : VerificaPassoPasso(c, rivedere));
    }
    return esiti;
}

namespace {
// The registry the lookup copy is due from; empty when it is made or none is due.
QString RegistroLookupDaCopiare;
} // namespace

void AggiornaTabellaLookupAnagraficaUnica() {
    const QString registro = GetNomeTabellaRes(0, 0);
    if (registro.isEmpty() || !Connesso()) return;
    PrgConf.LookupAU.NomeTabella =
        QStringLiteral("#") + (registro + QStringLiteral("_") + GetNomeDatabase()).toLower();
    RegistroLookupDaCopiare = registro;
    if (AggiornaLookupDichiarantiMainForm) AggiornaLookupDichiarantiMainForm();
}

bool PreparaTabellaLookupAnagraficaUnica() {
    const QString registro = std::exchange(RegistroLookupDaCopiare, QString());
    const QString nome = PrgConf.LookupAU.NomeTabella;
    if (registro.isEmpty()) return !nome.isEmpty();
    if (nome.isEmpty() || !Connesso()) return false;
    TUniQuery* q = nullptr;
    bool ok = false;
    try {
        EliminaTabella(nome);
        q = EseguiQuery(QStringLiteral("select key1,part_iva,cogn_rag_s,nome from ") + registro, false,
                        QString(), true);
        ok = q && CreaTabellaTemp(q, nome, batCopy, false);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AggiornaTabellaLookupAnagraficaUnica"),
                              {QStringLiteral("LookupAU: ") + nome});
        ok = false;
    }
    ChiudiQuery(q);
    if (!ok) PrgConf.LookupAU.NomeTabella.clear();
    return ok;
}
