// Writing the shown row back, deleting it and copying it: the steps that
// change stored rows from a mask. They run on the mask alone, so a quadro
// recalculated without a window is saved by the same code as on screen.
//
// Every change runs in one transaction with its side effects (registry
// write-back, compile status, renumbering of elements): a veto or a failure
// anywhere leaves the database as it was, and a row that was not written is
// never reported as saved.

#include "masks/LibMaschera.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBRecord.h"
#include "database/LibDBTransazioneDifferita.h"
#include "database/LibDBTransazioni.h"
#include "database/LibLockUtils.h"
#include "database/LibStatoCompilazione.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "masks/LibMaskObjList.h"
#include "masks/LibMaskRiga.h"
#include "widgets/LibDBGridForm.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

void Esegui(const QString& sql, const QVariantList& valori) {
    if (!UniDB || !UniDB->Connesso()) throw Exception(QStringLiteral("Connessione al database non attiva"));
    UniDB->EseguiPreparata(sql, valori);
}

QVariant PrimoValore(const QString& sql, const QVariantList& valori) {
    if (!UniDB || !UniDB->Connesso()) throw Exception(QStringLiteral("Connessione al database non attiva"));
    QVariant v;
    UniDB->EseguiPreparata(sql, valori, [&](QSqlQuery& q) {
        if (q.next()) v = q.value(0);
    });
    return v;
}

int MassimoElemento(const QString& tabella, const QString& key1) {
    const QVariant v = PrimoValore(
        QStringLiteral("select max(key2) from ") + tabella + QStringLiteral(" where key1 = ?"), {key1});
    return v.isNull() ? 0 : int(qRound64(v.toDouble()));
}

bool EsisteRigaFrontespizio(const QString& codice) {
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (tabella.isEmpty() || codice.isEmpty()) return false;
    try {
        return PrimoValore(QStringLiteral("select count(*) from ") + tabella +
                               QStringLiteral(" where key1 = ?"),
                           {codice})
                   .toInt() > 0;
    } catch (...) {
        // Not even the row can be read: the status was not written.
        return true;
    }
}

// Ends the transaction it opened on every path; Consolida commits it.
class TTransazioneSalvataggio {
public:
    TTransazioneSalvataggio() : m_aperta(InizioTransazione()) {}
    ~TTransazioneSalvataggio() {
        if (m_aperta) FineTransazione();
    }
    TTransazioneSalvataggio(const TTransazioneSalvataggio&) = delete;
    TTransazioneSalvataggio& operator=(const TTransazioneSalvataggio&) = delete;
    bool Aperta() const { return m_aperta; }
    bool Consolida() { return m_aperta && ConsolidaTransazione(); }
    // Rolls back now (before a report is shown).
    void Annulla() {
        if (m_aperta) FineTransazione();
        m_aperta = false;
    }

private:
    bool m_aperta;
};

// Resets a flag when the scope ends.
class TFlagSalvataggio {
public:
    explicit TFlagSalvataggio(bool& flag) : m_flag(flag) { m_flag = true; }
    ~TFlagSalvataggio() { m_flag = false; }
    TFlagSalvataggio(const TFlagSalvataggio&) = delete;
    TFlagSalvataggio& operator=(const TFlagSalvataggio&) = delete;

private:
    bool& m_flag;
};

} // namespace

// ---------------------------------------------------------------------------
// Save

bool TMaschera::Salva(bool esci) {
    if (InSalva) return true;
    TFlagSalvataggio inSalva(InSalva);
    if (m_caricamentoFallito) {
        ViewMessaggio(
            {QStringLiteral("Il quadro non è stato caricato correttamente:"),
             QStringLiteral("il salvataggio non è consentito per non sovrascrivere i dati registrati.")},
            QString(), tmAttenzione);
        return false;
    }
    if (FQuadroSolaConsultazione || !BottoneAbilitato(bmfSalva)) return true;
    if (!ControllaCampiObbligatori() || !SalvaQuadro()) return false;
    if (IsIdResConCodiceEsteso(CurrIdRes)) AggiornaTabellaLookupAnagraficaUnica();
    if (FTipoQuadro == tqFuoriSQ) RilasciaCodice();
    if (esci) {
        ChiudiMaskForm(1);
    } else {
        if (FTipoQuadro == tqFuoriSQ) SetTestoSelezione(CurrKey1);
        CaricaQuadro(true);
    }
    return true;
}

void TMaschera::ChiudiMaskForm(int risultato) {
    if (ExitInProgress) return;
    ExitInProgress = true;
    ExitResult = risultato;
}

bool TMaschera::ControllaCampiObbligatori() {
    if (FRicalcolo) return false;
    for (const auto& p : MaskObjList()) {
        TMaskObj& campo = *p;
        if (campo.TipoInput == TIPO_INPUT_NONE || !campo.Obbligatorio()) continue;
        const int t = campo.TipoInput;
        if (t == TIPO_INPUT_CHECKBOX || t == TIPO_INPUT_BUTTON) continue;
        const bool numerico =
            (t >= 2 && t <= 6) || t == 9 || t == 10 || t == 15 || t == 16 || t == 24 || t == 25 || t == 26;
        const QString testo = campo.TestoControllo().trimmed();
        if (!(numerico ? AzzeraSeZero(testo) : testo).isEmpty()) continue;
        CurrMaskObj = &campo;
        FocusControllo(campo);
        ViewMessaggioTesto(QStringLiteral("Campo obbligatorio non compilato"), QString(), tmInformazione);
        return false;
    }
    return true;
}

bool TMaschera::IsQuadroCompilato() const {
    for (const auto& p : MaskObjList())
        if (p->TipoInput != TIPO_INPUT_NONE && p->Visible() && !p->TestoControllo().trimmed().isEmpty())
            return true;
    return false;
}

void TMaschera::DopoConsolida(std::function<void()> azione) {
    if (azione) m_dopoConsolida.push_back(std::move(azione));
}

namespace {

// Runs what the save or delete left for after its commit, or drops it.
void EseguiDopoConsolida(std::vector<std::function<void()>>& azioni, bool consolidato) {
    std::vector<std::function<void()>> daEseguire;
    daEseguire.swap(azioni);
    if (!consolidato) return;
    for (const auto& a : daEseguire)
        a();
}

// A workstation that stood still past its lease: its holds are looked at
// (VerificaLeaseLocks); false, told, when that could not be done.
bool BloccoVerificato(const QString& key1) {
    if (VerificaLeaseLocks()) return true;
    ViewMessaggio({QStringLiteral("Il quadro non è stato salvato."), QString(),
                   QStringLiteral("Questa postazione non ha rinnovato da tempo il blocco di ") + key1 +
                       QStringLiteral(" sul server e non è stato possibile verificare che nessun'altra "
                                      "postazione l'abbia preso nel frattempo."),
                   QStringLiteral("Riprovare a salvare tra qualche istante.")},
                  QString(), tmAttenzione);
    return false;
}

// The taxpayer another workstation took while this one could not renew
// its hold: who holds it now, and that nothing was saved.
void SegnalaBloccoPerso(const QString& key1) {
    QString chi = Locks ? Locks->PresaDa(GetCodFiscDaKey1(key1)) : QString();
    if (chi.isEmpty() && Locks) chi = Locks->PresaDa(key1);
    ViewMessaggio(
        {QStringLiteral("Il quadro non è stato salvato: nulla di questo quadro viene registrato."), QString(),
         QStringLiteral("Mentre questa postazione non poteva rinnovare il suo blocco sul server "
                        "(connessione interrotta o programma fermo) un'altra postazione ha preso ") +
             key1 + (chi.isEmpty() ? QString() : QStringLiteral(" e lo tiene ora (") + chi + u')') +
             QStringLiteral(": le sue modifiche non vengono sovrascritte."),
         QStringLiteral("Chiudere il quadro e riaprirlo quando sarà libero.")},
        QString(), tmAttenzione);
}

// The same, once the restore was told and its quadri, this one too, closed.
void SegnalaQuadroChiusoDopoRipristino() {
    ViewMessaggio({QStringLiteral("Il quadro non è stato salvato."), QString(),
                   QStringLiteral("I dati sullo schermo erano precedenti al ripristino e non sostituiscono "
                                  "quelli ripristinati."),
                   QStringLiteral("Per lavorare sui dati ripristinati riaprire il quadro.")},
                  QString(), tmAttenzione);
}

// A save of a quadro read before another workstation's restore.
void SegnalaRipristinoDopoLettura() {
    ViewMessaggio({QStringLiteral("Il quadro non è stato salvato."), QString(),
                   QStringLiteral("Dopo la sua apertura il database è stato ripristinato da un backup: i "
                                  "dati sullo schermo sono precedenti al ripristino e non sostituiscono "
                                  "quelli ripristinati."),
                   QStringLiteral("Il quadro viene ricaricato con i dati registrati ora.")},
                  QString(), tmAttenzione);
}

// An amount of a recalculation too wide for the database and the filing file.
void SegnalaImportoRicalcolo(const QString& titolo, const QString& key1, const QString& modulo,
                             const QStringList& importo) {
    QStringList righe{
        QStringLiteral("Ricalcolo: il quadro \"%1\" della dichiarazione %2 non è stato salvato.")
            .arg(titolo.trimmed(), key1)};
    if (!modulo.isEmpty()) righe << modulo;
    righe << importo;
    ViewMessaggio(righe, QString(), tmErrore);
}

} // namespace

bool TMaschera::SalvaQuadro() {
    UltimoSalvataggioRiuscito = false;
    m_dopoConsolida.clear();
    if (FQuadroSolaConsultazione || m_caricamentoFallito) return false;
    if (FRicalcolo) {
        if (InviaEvento(MSG_ON_SAVE_DB_RICALCOLO, 0, 0) == 2) return false;
    } else {
        if (!PreparaSalvataggio()) return false;
        // An amount too wide for the database is named here, before the
        // quadro's own questions of the save show it to the user as
        // something to hand on.
        for (const auto& campo : MaskObjList()) {
            const QStringList troppo = campo->ImportoTroppoGrande();
            if (troppo.isEmpty()) continue;
            ViewMessaggio(troppo, QString(), tmErrore);
            if (CanFocusControllo(*campo)) FocusControllo(*campo);
            return false;
        }
        if (InviaEvento(MSG_ON_SAVE_DB, 0, 0) == 2) return false;
    }
    if (FTipoQuadro == tqFuoriSQ && TestoSelezione().trimmed().isEmpty()) {
        ViewMessaggio({QStringLiteral("Codice non inserito")}, QString(), tmInformazione);
        return false;
    }
    if (!IsQuadroCompilato()) {
        const int32_t r = InviaEvento(MSG_ON_QUADRO_VUOTO, 0, 0);
        if (r == 0) {
            ViewMessaggio(
                {QStringLiteral("Nessun campo compilato."), QStringLiteral("Il quadro non verrà salvato.")},
                QString(), tmInformazione);
            return false;
        }
        if (r == 2) return false;
    }
    // A workstation that stood still past its lease learns here, before
    // anything is written, whether another took its taxpayer meanwhile
    // (then the check below refuses the save).
    if (!BloccoVerificato(CurrKey1)) return false;
    // The program may ask for a transaction with message 71; the row, the
    // registry and the compile status are written in one anyway, so that a
    // failure half-way never leaves them disagreeing.
    if (!FRicalcolo) InviaEvento(MSG_ON_SAVE_DB_INIT_TRANSACTION, 0, 0);
    bool esito = false;
    m_rigaCambiata = false;
    m_lockPerso = false;
    m_ripristinato = false;
    m_rigaScritta.clear();
    m_pianoScritto.reset();
    m_valoriSalvati.clear();
    m_pianoSalvato.reset();
    // An amount of a recalculation too wide for the database and the
    // filing file: the quadro is not written, and the run is told which
    // return and which field, once the transaction is undone.
    QStringList importoRicalcolo;
    {
        TTransazioneSalvataggio transazione;
        if (!transazione.Aperta()) return false;
        const auto scrivi = [this, &importoRicalcolo] {
            // The taxpayer another workstation took while the server was away
            // (the transaction's start may have been what found it out).
            const QString codice = IsIdResConCodiceEsteso(CurrIdRes) || FTipoQuadro != tqFuoriSQ
                                       ? GetCodFiscDaKey1(CurrKey1)
                                       : CurrKey1;
            if (Locks && !CurrKey1.isEmpty() && (Locks->KeyPersa(codice) || Locks->KeyPersa(CurrKey1))) {
                m_lockPerso = true;
                return false;
            }
            // Another workstation restored the database after this quadro
            // was read: what the window shows is older than the restored rows.
            if (m_ripristinoLetto >= 0 && UltimoRipristinoLocks() > m_ripristinoLetto) {
                m_ripristinato = true;
                return false;
            }
            if (FRicalcolo)
                for (const auto& campo : MaskObjList()) {
                    importoRicalcolo = campo->ImportoTroppoGrande();
                    if (!importoRicalcolo.isEmpty()) return false;
                }
            if (!AggiornaRecord()) return false;
            if (FTipoQuadro != tqFuoriSQ) ScriviAnagrUnica();
            if (!FRicalcolo && FTipoQuadro != tqFuoriSQ) AggiornaAltreMaskForm();
            if (FTipoQuadro != tqFuoriSQ && !(m_statoRinviato && CurrKey1 == m_key1Ricalcolo) &&
                !AggiornaStatoQuadro(CurrKey1))
                return false;
            if (FRicalcolo) {
                InviaEvento(MSG_ON_AFTER_SAVE_DB_RICALCOLO, 0, 0);
                return true;
            }
            if (InviaEvento(MSG_ON_AFTER_SAVE_DB, 0, 0) == 2) return false;
            // The row as this save leaves it: the next save of this mask
            // compares with it.
            RicordaRigaScritta();
            return true;
        };
        try {
            esito = scrivi() && transazione.Consolida();
        } catch (...) {
            transazione.Annulla();
            m_dopoConsolida.clear();
            SegnalaEccezioneRighe(QStringLiteral("SalvaQuadro"),
                                  {QStringLiteral("Key1: ") + CurrKey1,
                                   QStringLiteral("Key2: ") + QString::number(CurrKey2),
                                   QStringLiteral("Nome tabella: ") + CurrNomeTabella});
            return false;
        }
    }
    if (SegnalaSalvataggioMancato(importoRicalcolo)) return false;
    // Only a committed row counts as saved: otherwise the fields keep the
    // user's typing and the quadro stays modified.
    if (esito) {
        SetQuadroModificato(false);
        // What this save wrote is what a later save compares with.
        if (m_pianoScritto) {
            m_rigaLetta = m_rigaScritta;
            m_pianoLetto = m_pianoScritto;
            m_key1Letta = CurrKey1;
            m_key2Letta = CurrKey2;
            m_lettaValida = true;
        }
    }
    m_rigaScritta.clear();
    m_pianoScritto.reset();
    UltimoSalvataggioRiuscito = esito;
    EseguiDopoConsolida(m_dopoConsolida, esito);
    return esito;
}

bool TMaschera::SegnalaSalvataggioMancato(const QStringList& importoRicalcolo) {
    if (!importoRicalcolo.isEmpty()) {
        SegnalaImportoRicalcolo(
            ReadStringRes(CurrIdRes, QStringLiteral("globale"), QStringLiteral("Titolo"), CurrNomeTabella),
            CurrKey1,
            FTipoQuadro == tqElementi ? QStringLiteral("Modulo: ") + QString::number(CurrKey2) : QString(),
            importoRicalcolo);
        return true;
    }
    if (m_lockPerso) {
        SegnalaBloccoPerso(CurrKey1);
        return true;
    }
    if (m_ripristinato) {
        // What happened comes first, as every workstation is told it: who
        // restored the database and when; its quadri, this one too, close
        // without saving. Then what became of this save, which nothing
        // told afterwards contradicts.
        if (AvvisaRipristinoAltrui()) {
            SegnalaQuadroChiusoDopoRipristino();
            return true;
        }
        SegnalaRipristinoDopoLettura();
        // The restored tables are new ones: what the session prepared on the old ones goes.
        TUniDB::SchemaCambiato();
        SetQuadroModificato(false);
        CaricaQuadro(true);
        return true;
    }
    if (m_rigaCambiata) {
        SegnalaRigaCambiata();
        return true;
    }
    return false;
}

bool TMaschera::ValoreSalvato(const QString& colonna, QVariant& valore) const {
    if (!m_pianoSalvato) return false;
    const qsizetype i = m_pianoSalvato->PosizioneColonna(colonna.toLower());
    if (i < 0 || i >= m_valoriSalvati.size()) return false;
    valore = m_valoriSalvati[i];
    return true;
}

void TMaschera::IniziaRicalcoloElementi(const QString& key1, int massimo) {
    m_statoRinviato = FRicalcolo && FTipoQuadro == tqElementi;
    m_key1Ricalcolo = key1;
    m_massimoRicalcolo = massimo;
    DimenticaElementiLetti();
}

bool TMaschera::ConcludiRicalcoloElementi(bool salvati) {
    const bool rinviato = m_statoRinviato;
    m_statoRinviato = false;
    DimenticaElementiLetti();
    const QString codice = m_key1Ricalcolo;
    m_key1Ricalcolo.clear();
    if (!rinviato || !salvati) return true;
    // A level of its own, as each save had: a failure dooms the transaction.
    TTransazioneSalvataggio transazione;
    if (!transazione.Aperta()) return false;
    try {
        const QChar lettera = LetteraElementiNota ? LetteraElementiNota(codice) : QChar();
        return AggiornaStatoQuadro(codice, lettera) && transazione.Consolida();
    } catch (...) {
        transazione.Annulla();
        SegnalaEccezioneRighe(
            QStringLiteral("SalvaQuadro"),
            {QStringLiteral("Key1: ") + codice, QStringLiteral("Nome tabella: ") + CurrNomeTabella});
        return false;
    }
}

bool TMaschera::AggiornaStatoQuadro(const QString& codice, QChar lettera) {
    if (codice.isEmpty()) return true;
    if (AggiornaRelazioniEStatoSQ(CurrIdRes, codice, RelazioniDipendenze, lettera)) return true;
    // Without a front-page row there is nothing to keep in step with.
    return !EsisteRigaFrontespizio(codice);
}

bool TMaschera::AggiornaRecord() {
    const QString chiave = IsIdResConCodiceEsteso(CurrIdRes) ? GetCodFiscDaKey1(CurrKey1) : CurrKey1;
    const QVariantList valoriChiave = ValoriChiave(chiave);
    // A recalculation rewrites the row it has just read, inside its own
    // transaction: the update's count of rows tells whether it was written,
    // without reading the row again.
    if (FRicalcolo && FEditMode == emModifica) return ScriviRecord(false, valoriChiave);
    const int righe = RigheChiave(valoriChiave);
    if (righe > 1) {
        ViewMessaggio({QStringLiteral("Impossibile salvare il quadro: RecordCount > 1!"),
                       QStringLiteral("Key1: ") + chiave,
                       QStringLiteral("Key2: ") + QString::number(CurrKey2)},
                      QString(), tmInformazione);
        return false;
    }
    // A recalculation rewrites stored rows only.
    if (righe == 0 && FRicalcolo) return false;
    if (RigaCambiataAltrove(valoriChiave, righe)) {
        m_rigaCambiata = true;
        return false;
    }
    return ScriviRecord(righe == 0, valoriChiave);
}

void TMaschera::RicordaRigaScritta() {
    const auto piano = PianoRiga();
    if (!piano || CurrKey1.isEmpty()) return;
    const QString chiave = IsIdResConCodiceEsteso(CurrIdRes) ? GetCodFiscDaKey1(CurrKey1) : CurrKey1;
    m_rigaScritta = RigaAttuale(*piano, ValoriChiave(chiave));
    m_pianoScritto = piano;
}

QVariantList TMaschera::RigaAttuale(const TPianoRiga& piano, const QVariantList& valoriChiave) const {
    // On the server the row stays locked until the save ends: nobody writes
    // it between this comparison and the update.
    const QString sql = UniDB->Dialetto().BloccaRigheLette(piano.Select);
    QVariantList riga;
    UniDB->LeggiRighePreparate(sql, valoriChiave, [&](const QVariantList& r) {
        riga = r;
        return false;
    });
    return riga;
}

bool TMaschera::RigaCambiataAltrove(const QVariantList& valoriChiave, int righe) {
    // A recalculation reads and writes inside one transaction; a row other
    // than the one read (a code typed anew) has nothing to compare with.
    if (FRicalcolo || !m_lettaValida || m_key1Letta != CurrKey1 || m_key2Letta != CurrKey2) return false;
    if (m_rigaLetta.isEmpty()) return righe != 0;
    if (righe == 0) return true;
    const auto piano = PianoRiga();
    // The columns changed under the mask: the values read cannot be matched.
    // A plan made anew for the same columns (the session was opened again)
    // reads the same row in the same shape.
    if (!piano || !m_pianoLetto || piano->Nomi != m_pianoLetto->Nomi) return false;
    return RigaAttuale(*piano, valoriChiave) != m_rigaLetta;
}

void TMaschera::SegnalaRigaCambiata() {
    const int risposta = ViewQueryMessaggioRigheCaption(
        {QStringLiteral("Il quadro è stato modificato da un'altra postazione"), QString(),
         QStringLiteral("dopo che questa lo ha letto: il salvataggio sovrascriverebbe le sue modifiche e non "
                        "è stato eseguito."),
         QString(),
         QStringLiteral("\"Ricarica\" mostra il quadro come è registrato ora (le modifiche fatte qui vanno "
                        "perse); \"Annulla\" lascia il quadro come è sullo schermo.")},
        QString(), tmAttenzione, {tbSi, tbNo}, tbNo, {QStringLiteral("Ricarica"), QStringLiteral("Annulla")});
    if (risposta != mrYes) return;
    SetQuadroModificato(false);
    CaricaQuadro(true);
}

int TMaschera::RigheChiave(const QVariantList& valoriChiave) const {
    QString where = QStringLiteral(" where key1 = ?");
    if (FTipoQuadro == tqElementi) where += QStringLiteral(" and key2 = ?");
    return PrimoValore(QStringLiteral("select count(*) from ") + CurrNomeTabella + where, valoriChiave)
        .toInt();
}

bool TMaschera::CodicePresente(const QString& codice) const {
    const QString chiave = IsIdResConCodiceEsteso(CurrIdRes) ? GetCodFiscDaKey1(codice) : codice;
    return RigheChiave(ValoriChiave(chiave)) > 0;
}

QVariantList TMaschera::ValoriChiave(const QString& chiave) const {
    QVariantList valori{chiave};
    // A table of codes may key its rows by a number: the code is bound as one.
    if (FTipoQuadro == tqFuoriSQ) {
        const QChar tipo = GetResInfoData(CurrIdRes, 1).TipoCampo.toUpper();
        if (tipo == u'S' || tipo == u'N') valori = {chiave.trimmed().toLongLong()};
    }
    if (FTipoQuadro == tqElementi) valori << CurrKey2;
    return valori;
}

bool TMaschera::ScriviRecord(bool nuovo, QVariantList valoriChiave) {
    if (CurrKey1.isEmpty()) {
        // A table of codes has its code typed in the key box already: it is
        // offered, and the user may still change it.
        QString codice = FTipoQuadro == tqFuoriSQ ? TestoSelezione().trimmed() : QString();
        if (ViewInputMessaggio(QStringLiteral("Nuovo codice"), QString(), codice, itEdit, {}, tmConferma,
                               {tbOk, tbAnnulla}, tbOk) != mrOk)
            return false;
        codice = codice.trimmed();
        if (codice.isEmpty()) {
            ViewMessaggioTesto(QStringLiteral("Codice non assegnato"), QString(), tmAttenzione);
            return false;
        }
        // A code already stored is told in plain words: its new row would
        // be refused by the table's key, or stored twice where it has none.
        if (nuovo && CodicePresente(codice)) {
            ViewMessaggio({QStringLiteral("Il codice %1 è già presente in archivio.").arg(codice),
                           QStringLiteral("Per modificarlo richiamarlo con \"Elenco\".")},
                          QString(), tmAttenzione);
            return false;
        }
        CurrKey1 = codice;
    }
    if (MaskObjList().Count() == 0) return false;
    const auto piano = PianoRiga();
    if (!piano) throw Exception(QStringLiteral("Tabella non trovata: ") + CurrNomeTabella);
    QVariantList valori = ValoriRiga(*piano, CurrKey1, CurrKey2);
    m_valoriSalvati = valori;
    m_pianoSalvato = piano;
    const QString* sql = nuovo ? &piano->Insert : &piano->Update;
    // A recalculation rewrites the row it has just read: only the columns
    // whose value changed (and the status) are written, the others already
    // hold the same values.
    if (!nuovo && FRicalcolo && m_pianoLetto == piano && m_key1Letta == CurrKey1 && m_key2Letta == CurrKey2 &&
        m_rigaLetta.size() == piano->Nomi.size()) {
        const std::vector<int> cambiate = ColonneCambiate(*piano, valori, m_rigaLetta);
        QVariantList scritti;
        scritti.reserve(qsizetype(cambiate.size()) + valoriChiave.size());
        for (int k : cambiate)
            scritti << valori[k];
        valori = std::move(scritti);
        sql = &piano->UpdateColonne(cambiate);
    }
    if (!nuovo) valori += std::move(valoriChiave);
    int scritte = 0;
    const quint64 generazione = TUniDB::GenerazioneDati();
    // In a transaction whose start waits, the rewrite of a recalculated row
    // goes with its commit; the server checks there that it found the one
    // row, and stores nothing of the transaction otherwise.
    if (!nuovo && FRicalcolo && AccodaScritturaDifferita(*sql, valori, true))
        scritte = 1;
    else
        UniDB->EseguiPreparata(*sql, valori, [&](QSqlQuery& q) { scritte = q.numRowsAffected(); });
    if (m_pianoElementi) {
        // The elements read stay what the table holds, but this one: only
        // this mask's own write has run since they were.
        m_elementiRiscritti.insert(CurrKey2);
        if (m_generazioneElementi == generazione) m_generazioneElementi = TUniDB::GenerazioneDati();
    }
    if (scritte == 1) return true;
    // The row read is gone, or the key no longer names one row: nothing of
    // this save may stay.
    GeneraEccezioneRighe({QStringLiteral("Righe scritte: ") + QString::number(scritte),
                          QStringLiteral("Key1: ") + CurrKey1,
                          QStringLiteral("Key2: ") + QString::number(CurrKey2)},
                         QStringLiteral("ScriviRecord"));
}

void TMaschera::ScriviAnagrUnica() {
    if (CurrKey1.isEmpty()) return;
    const QString codice = GetCodFiscDaKey1(CurrKey1);
    QString chiave = codice;
    try {
        const QString tabella = GetNomeTabellaRes(0, 0);
        // The texts of the destination fields, one per registry column.
        auto testi = [&](const QStringList& colonne, const std::vector<int>& ids) {
            QVariantList valori;
            for (int i = 0; i < colonne.size(); ++i) {
                const int id = i < int(ids.size()) ? ids[size_t(i)] : 0;
                TMaskObj* campo = CercaCampo(id, 1);
                if (!campo)
                    GeneraEccezione(QStringLiteral("IdMask: ") + QString::number(id),
                                    QStringLiteral("ScriviAnagrUnica"));
                valori << campo->AsString();
            }
            return valori;
        };
        // Every field linked to the registry writes into the row of the code it shows.
        for (const auto& p : MaskObjList()) {
            if (!p->LinkAnagrUnica || p->NomeCampiAU.isEmpty()) continue;
            chiave = p->AsString().trimmed();
            if (chiave.isEmpty()) continue;
            SetValoreCampo(tabella, {QStringLiteral("key1")}, {chiave}, p->NomeCampiAU,
                           testi(p->NomeCampiAU, p->IdMaskDestAU), smModifica);
        }
        chiave = codice;
        if (NomeCampiAUExt.isEmpty()) return;
        SetValoreCampo(tabella, {QStringLiteral("key1")}, {codice}, NomeCampiAUExt,
                       testi(NomeCampiAUExt, IdMaskDestAUExt), smModifica);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ScriviAnagrUnica"), {QStringLiteral("Key1: ") + chiave});
    }
}

// ---------------------------------------------------------------------------
// Delete

bool TMaschera::CancellaQuadro() {
    if (FQuadroSolaConsultazione || !BottoneAbilitato(bmfCancella)) return false;
    if (FEditMode == emInserimento) {
        ViewMessaggioTesto(QStringLiteral("Impossibile cancellare un quadro/elemento in fase di inserimento"),
                           QString(), tmInformazione);
        return false;
    }
    if (!ConfermaCancellazione()) return false;
    if (FTipoQuadro == tqSingolo) {
        ChiudiMaskForm(2);
    } else if (FTipoQuadro == tqElementi) {
        CurrKey2 = 0;
        CaricaQuadro(true);
    } else {
        RilasciaCodice();
        CurrKey1.clear();
        SetTestoSelezione(QString());
        CaricaQuadro(true);
    }
    return true;
}

bool TMaschera::ConfermaCancellazione() {
    if (CurrIdRes == PrgConf.SelDich.IdRes) {
        ViewMessaggio(
            {QStringLiteral("Per effettuare la cancellazione definitiva,"),
             QStringLiteral("andare nel menu Archivi alla voce: Elimina ") + PrgConf.SelDich.LabelCaption},
            QString(), tmInformazione);
        return false;
    }
    const QString domanda = FTipoQuadro == tqElementi
                                ? QStringLiteral("Si conferma la cancellazione dell'elemento n. ") +
                                      QString::number(CurrKey2) + u'?'
                                : QStringLiteral("Si conferma la cancellazione?");
    if (ViewQueryMessaggioTesto(domanda, QString(), tmAttenzione, {tbSi, tbNo}, tbNo) != mrYes) return false;
    if (InviaEvento(MSG_ON_DELETE_DB, 0, 0) == 3) return false;
    return CancellaRecord();
}

bool TMaschera::CancellaRecord() {
    m_dopoConsolida.clear();
    const bool esito = CancellaRecordInTransazione();
    EseguiDopoConsolida(m_dopoConsolida, esito);
    return esito;
}

bool TMaschera::CancellaRecordInTransazione() {
    // The delete, the renumbering, message 78 and the compile status are one
    // transaction: a failure in any of them leaves every row as it was.
    TTransazioneSalvataggio transazione;
    if (!transazione.Aperta()) return false;
    const QString tabella = CurrNomeTabella;
    try {
        if (FTipoQuadro != tqElementi) {
            Esegui(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key1 = ?"), {CurrKey1});
            InviaEvento(MSG_ON_AFTER_DELETE_DB, 0, 0);
        } else {
            Esegui(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key1 = ? and key2 = ?"),
                   {CurrKey1, CurrKey2});
            if (FCompattaElementi) {
                if (!RicompattaElementi(tabella, CurrKey1)) return false;
                InviaEvento(MSG_ON_AFTER_DELETE_DB, 0, 0);
            } else {
                const int ultimo = MassimoElemento(tabella, CurrKey1);
                // The last element moves into the gap; deleting the last one leaves no gap.
                if (ultimo != 0 && ultimo >= CurrKey2) {
                    Esegui(QStringLiteral("update ") + tabella +
                               QStringLiteral(" set key2 = ? where key1 = ? and key2 = ?"),
                           {CurrKey2, CurrKey1, ultimo});
                    InviaEvento(MSG_ON_AFTER_DELETE_DB, 0, 0);
                }
            }
        }
        if (FTipoQuadro != tqFuoriSQ && !AggiornaStatoQuadro(CurrKey1)) return false;
        return transazione.Consolida();
    } catch (...) {
        transazione.Annulla();
        SegnalaEccezioneRighe(QStringLiteral("CancellaRecord"),
                              {QStringLiteral("Key1: ") + CurrKey1,
                               QStringLiteral("Key2: ") + QString::number(CurrKey2),
                               QStringLiteral("Nome tabella: ") + tabella});
        return false;
    }
}

// ---------------------------------------------------------------------------
// Duplicate

QString TMaschera::ScegliDichiarante(const QString& sql, const QString& posizione) {
    QVariant scelto;
    if (!ViewDBGridFormBySQL(sql, {}, {}, QStringLiteral("Elenco"), QStringLiteral("key1"), posizione,
                             PrgConf.SelDich.IdRes, QStringLiteral("key1"), scelto, QString(), QString(),
                             false))
        return QString();
    return scelto.toString().trimmed();
}

void TMaschera::Duplica() {
    PrgConf.Key1Duplica.clear();
    if (FQuadroSolaConsultazione || !BottoneAbilitato(bmfDuplica) || FTipoQuadro == tqFuoriSQ) return;
    if (FTipoQuadro == tqElementi && !SetFocusEditSelezione()) return;
    if (InviaEvento(MSG_ON_SAVE_DB, 0, 0) == 2) return;
    QString target;
    if (FTipoQuadro == tqElementi &&
        ViewQueryMessaggioTesto(QStringLiteral("Effettuare la duplica sul dichiarante selezionato?"),
                                QString(), tmAttenzione, {tbSi, tbNo}, tbNo) == mrYes) {
        target = CurrKey1;
    } else {
        QString sql = QStringLiteral("select key1,") + PrgConf.CurrDich.NomeCampoCognome;
        if (!PrgConf.CurrDich.NomeCampoNome.isEmpty()) sql += u',' + PrgConf.CurrDich.NomeCampoNome;
        sql += QStringLiteral(" from ") + GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0) +
               QStringLiteral(" order by ") + PrgConf.CurrDich.NomeCampoCognome;
        target = ScegliDichiarante(sql, CurrKey1);
        if (target.isEmpty()) return;
    }
    const QString tabella = CurrNomeTabella;
    int elemento = 0;
    // Two workstations duplicating onto one taxpayer would read the same last
    // element and write the same number: the number is taken inside the
    // transaction, under a lock of the table's duplication, held until the
    // new row is committed.
    const QString lockDuplica = tabella + QStringLiteral("_duplica");
    bool lockPreso = false;
    struct TRilascio {
        const QString& Nome;
        bool& Preso;
        ~TRilascio() {
            if (Preso) UnlockNomeTabella(Nome);
        }
    } rilascio{lockDuplica, lockPreso};
    QString dichiarantePreso;
    struct TRilascioDichiarante {
        TMaschera& Maschera;
        const QString& Codice;
        ~TRilascioDichiarante() {
            if (Codice.isEmpty()) return;
            try {
                Maschera.LasciaDichiarante(Codice);
            } catch (...) {
                SegnalaEccezione(QStringLiteral("Duplica"));
            }
        }
    } rilascioDichiarante{*this, dichiarantePreso};
    try {
        if (FTipoQuadro == tqSingolo && target == CurrKey1) {
            ViewMessaggioTesto(QStringLiteral("Impossibile effettuare la duplica del record su se stesso"),
                               QString(), tmInformazione);
            return;
        }
        // Another taxpayer is written only while no other workstation holds
        // it (a quadro of it open there): refused, the holder shown, as the
        // opening of one of its quadri would be.
        const QString dichiarante = GetCodFiscDaKey1(target);
        if (dichiarante.compare(GetCodFiscDaKey1(CurrKey1), Qt::CaseInsensitive) != 0) {
            if (!PrendiDichiarante(dichiarante)) return;
            dichiarantePreso = dichiarante;
        }
        if (InviaEvento(MSG_BEFORE_DUPLICA_ELEMENTO, CurrKey2, 0) == 4) return;
        if (FTipoQuadro == tqElementi) {
            lockPreso = LockNomeTabella(lockDuplica, QStringLiteral("Duplica elemento"), true);
            if (!lockPreso) return;
        }
        {
            // The copy, the replaced row and the target's compile status together.
            TTransazioneSalvataggio transazione;
            if (!transazione.Aperta()) return;
            // On the window's own taxpayer the new element is never below the
            // number the window keeps for a new element.
            if (FTipoQuadro == tqElementi)
                elemento =
                    qMax(MassimoElemento(tabella, target) + 1, target == CurrKey1 ? MaxInputElemento : 1);
            if (FTipoQuadro == tqSingolo && PrimoValore(QStringLiteral("select count(*) from ") + tabella +
                                                            QStringLiteral(" where key1 = ?"),
                                                        {target})
                                                    .toInt() > 0) {
                if (ViewQueryMessaggioRighe({QStringLiteral("Identificativo già presente."),
                                             QStringLiteral("Si vuole sostituire?")},
                                            QString(), tmAttenzione, {tbSi, tbNo}, tbNo) != mrYes)
                    return;
                Esegui(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key1 = ?"),
                       {target});
            }
            if (MaskObjList().Count() == 0) return;
            const auto piano = PianoRiga();
            if (!piano) throw Exception(QStringLiteral("Tabella non trovata: ") + tabella);
            Esegui(piano->Insert, ValoriRiga(*piano, target, elemento));
            if (!AggiornaStatoQuadro(target) || !transazione.Consolida()) return;
        }
        if (lockPreso) {
            UnlockNomeTabella(lockDuplica);
            lockPreso = false;
        }
        if (FTipoQuadro == tqElementi && target == CurrKey1) {
            const int32_t vecchio = MaxInputElemento;
            MaxInputElemento = elemento + 1;
            if (CurrKey2 == vecchio) {
                CurrKey2 = MaxInputElemento;
                SetTestoSelezione(QString::number(MaxInputElemento));
            }
            TestoTotaleElementi = QStringLiteral("Totale elementi: ") + QString::number(MaxInputElemento - 1);
        }
        PrgConf.Key1Duplica = target;
        InviaEvento(MSG_AFTER_DUPLICA_ELEMENTO, elemento, 0);
        if (FTipoQuadro == tqElementi) {
            SetBottoneAbilitato(bmfPrecedente, CurrKey2 > 1);
            SetBottoneAbilitato(bmfSuccessivo, CurrKey2 < MaxInputElemento - 1);
        }
        ViewMessaggio({QStringLiteral("Duplica effettuata"), QStringLiteral("Codice fiscale: ") + target,
                       QStringLiteral("Elemento: ") + QString::number(elemento)},
                      QString(), tmInformazione);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("Duplica"), {QStringLiteral("Key1: ") + target});
    }
    PrgConf.Key1Duplica.clear();
}

// ---------------------------------------------------------------------------
// Selection box and elements

void TMaschera::RilasciaCodice() {
    if (m_codiceBloccato.isEmpty()) return;
    EndLock(m_codiceBloccato, ltKey);
    m_codiceBloccato.clear();
}

bool TMaschera::ControllaNumeroElemento() {
    bool ok = false;
    int n = TestoSelezione().trimmed().toInt(&ok);
    if (!ok) n = -1;
    // A read-only window cannot show the new element.
    const int massimo = FQuadroSolaConsultazione ? MaxInputElemento - 1 : MaxInputElemento;
    if (n >= 0 && n <= massimo && !(FQuadroSolaConsultazione && n < 1)) return true;
    ViewMessaggio({QStringLiteral("Valore fuori dai limiti."), QStringLiteral("Min: 1"),
                   QStringLiteral("Max: ") + QString::number(massimo)},
                  QString(), tmInformazione);
    SetTestoSelezione(QString::number(CurrKey2));
    SetFocusEditSelezione();
    return false;
}

bool TMaschera::CaricaSelezione() {
    if (FTipoQuadro != tqFuoriSQ) {
        bool ok = false;
        const int n = TestoSelezione().trimmed().toInt(&ok);
        SetTestoSelezione(QString::number(ok ? n : 0));
        if (!ControllaNumeroElemento()) return false;
        if (n == CurrKey2 && ok) {
            FocusDopoSelezione();
            return true;
        }
        if (!ConfermaCambioElemento()) {
            SetTestoSelezione(QString::number(CurrKey2));
            return false;
        }
        CurrKey2 = ok ? n : 0;
        return CaricaQuadro(true);
    }
    const QString testo = TestoSelezione();
    // No code typed and none shown: the new row being typed stays as it is.
    if (testo == CurrKey1) return true;
    if (!ConfermaCambioElemento()) {
        SetTestoSelezione(CurrKey1);
        return false;
    }
    if (!testo.isEmpty() && testo != m_codiceBloccato &&
        !StartLock(testo, ltKey, QStringLiteral("Lettura elemento: ") + testo, true))
        return false;
    if (m_codiceBloccato != testo) {
        RilasciaCodice();
        m_codiceBloccato = testo;
    }
    CurrKey1 = testo;
    const bool caricato = CaricaQuadro(true);
    if (!CurrKey1.isEmpty()) FocusDopoSelezione();
    return caricato;
}

bool TMaschera::ConfermaCambioElemento() {
    // Another element replaces the shown one: what was typed is never dropped
    // without the user saying so, as when the window closes.
    if (!FQuadroModificato || FQuadroSolaConsultazione) return true;
    const int r = ViewQueryMessaggioRighe({QStringLiteral("Salvare il quadro prima di uscire?")}, QString(),
                                          tmConferma, {tbSi, tbNo, tbAnnulla}, tbNo);
    if (r == mrNo) return true;
    return r == mrYes && Salva(false);
}

void TMaschera::NavigaElemento(bool avanti) {
    // The question is asked as the other element loads (CaricaSelezione).
    // The field the user is in (or left last): the same field of the new
    // element takes the focus, and leaving the box on the way loads it.
    TMaskObj* campo = CurrMaskObj ? CurrMaskObj : PrevMaskObj;
    if (campo && !CanFocusControllo(*campo)) campo = nullptr;
    if (!SetFocusEditSelezione()) return;
    if (FTipoQuadro == tqElementi) {
        const int n = TestoSelezione().trimmed().toInt();
        if (n != 0) {
            if (avanti && n + 1 < MaxInputElemento)
                SetTestoSelezione(QString::number(n + 1));
            else if (!avanti && n - 1 > 0)
                SetTestoSelezione(QString::number(n - 1));
        }
    }
    if (FQuadroSolaConsultazione)
        CaricaSelezione();
    else if (campo && campo->TipoInput != TIPO_INPUT_NONE && CanFocusControllo(*campo))
        FocusControllo(*campo);
    else
        EsciDaSelezione();
}

void TMaschera::NuovoElemento() {
    if (!BottoneAbilitato(bmfNuovo) || FTipoQuadro == tqSingolo || FQuadroSolaConsultazione ||
        !SetFocusEditSelezione())
        return;
    if (FQuadroModificato) {
        const int r = ViewQueryMessaggioRighe({QStringLiteral("Salvare il quadro prima di continuare?")},
                                              QString(), tmConferma, {tbSi, tbNo, tbAnnulla}, tbAnnulla);
        if (r != mrYes && r != mrNo) return;
        if (r == mrYes && !Salva(false)) return;
    }
    SetCalcoloManuale(false);
    if (FTipoQuadro == tqElementi) {
        SetTestoSelezione(QString::number(MaxInputElemento));
        CaricaSelezione();
        return;
    }
    // A code typed in the key box and not loaded yet is offered.
    QString codice = TestoSelezione().trimmed();
    if (codice.compare(CurrKey1, Qt::CaseInsensitive) == 0) codice.clear();
    if (ViewInputMessaggio(QStringLiteral("Nuovo codice"), QStringLiteral("Inserimento nuovo codice"), codice,
                           itEdit, {}, tmConferma, {tbOk, tbAnnulla}, tbOk) != mrOk)
        return;
    codice = codice.trimmed().toUpper();
    if (codice.isEmpty() || codice.compare(CurrKey1, Qt::CaseInsensitive) == 0) return;
    RilasciaCodice();
    SetTestoSelezione(codice);
    CurrKey1.clear();
    CaricaSelezione();
}
