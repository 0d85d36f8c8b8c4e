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

TEsitoVerifica VerificaDichiarazione(const QString& codiceFiscale,
                                     const std::function<bool(const QString& stato)>& rivedere) {
    const QString tabella = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
    if (!codiceFiscale.isEmpty() && !tabella.isEmpty() && Connesso() &&
        tabella == GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0)) {
        // The flag written only while no quadro is to be recalculated (the
        // relations, as read, made of R and V alone with an R among them)
        // nor marked to be reviewed (an R anywhere in the state): whatever
        // the reviewer would be asked, it is not. Compared by lengths after
        // replacing, with the texts as stored: the same on both engines
        // whatever the columns' collation.
        const QString stato = QStringLiteral("coalesce(cast(statosq as text), '')");
        const QString relazioni = QStringLiteral("coalesce(cast(relazsq as text), '')");
        const QString sql =
            QStringLiteral("update ") + tabella +
            QStringLiteral(" set key20 = ?, key21 = %3, key22 = ? where key1 = ? and "
                           "length(replace(%1, 'R', '')) = length(%1) and not (length(%2) > 0 "
                           "and length(replace(replace(%2, 'R', ''), 'V', '')) = 0 and "
                           "length(replace(%2, 'R', '')) < length(%2)) returning key1")
                .arg(stato, relazioni, UniDB->Dialetto().MomentoVerifica());
        try {
            if (!SelezionaRighe(sql, {QStringLiteral("X"), UtenteUltimaModifica(), codiceFiscale}).isEmpty())
                return evVerificata;
        } catch (...) {
            // The steps one by one below report what fails.
        }
    }
    // Something to recalculate or to review, or no row: the steps the
    // window has always taken, with their messages.
    if (EsistonoQuadriDaRicalcolare(codiceFiscale)) return evDaRicalcolare;
    if (rivedere && !rivedere(ReadStatusSQ(codiceFiscale))) return evNonConfermata;
    return SetDichiarazioneVerificata(codiceFiscale, true, true) ? evVerificata : evNonRiuscita;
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
