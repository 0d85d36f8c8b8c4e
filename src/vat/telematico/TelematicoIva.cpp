#include "vat/telematico/TelematicoIva.h"

#include "vat/telematico/MakeIVA.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSql.h"
#include "database/LibTraceLog.h"
#include "filing/CreaTelematicoFornitura.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "widgets/LibBatchForm.h"

#include <QFile>

#include <functional>
#include <vector>

namespace {

constexpr int ID_RES_INTERCALARE = 90;
// What a return of the supply costs at most, with a server a network away
// and a slow computer: about ten times its usual cost, a return of the
// supply being a read of rows already fetched and a few records written.
// The batch window sizes its first block of keys by it: as many as a block
// may hold, which another workstation waits for no longer than the blocks
// sized by the pace the run keeps afterwards.
constexpr qint64 PASSO_PREVISTO_FORNITURA_MS = 15;

// The key2 of the return's modules, ascending. A gap in the numbering
// (modules 1 and 3) loses no module.
std::vector<int> ModuliDichiarazione(TMakeIVA& w) {
    std::vector<int> moduli;
    const QString tabella = GetNomeTabellaRes(ID_RES_INTERCALARE, 0);
    if (tabella.isEmpty()) return moduli;
    // The very rows the modules' items are then made from.
    try {
        for (const QVariantList& r : w.ColonneModuli(tabella, {QStringLiteral("key2")}))
            moduli.push_back(r.value(0).toInt());
    } catch (const EErroreDB&) {
        throw Exception(QStringLiteral("Lettura dei moduli non riuscita"));
    }
    return moduli;
}

// A filing file of the supply "IVA25" with record A, the returns that
// scrivi writes through the run's writer, and the sorted records with
// record Z; the returns left out are shown, and, once the file is complete,
// those written with data missing. True when the file is complete.
bool ScriviFileIva(const QString& file, const std::function<void()>& scrivi) {
    // The sender's code heads the supply: one that fails its check would
    // have every return in it refused, so nothing is written.
    const QString mittente = IntermediarioAttivoCF.trimmed();
    if (!mittente.isEmpty()) {
        const TEsitoControlloCF esito =
            mittente.size() == 11 ? VerificaPartitaIva(mittente) : VerificaCodiceFiscale(mittente, {}, {});
        if (!esito.Valido) {
            ViewMessaggio(
                {QStringLiteral("Codice fiscale dell'intermediario che invia la fornitura non valido: ") +
                     mittente,
                 QStringLiteral("Il file telematico non è stato creato.")},
                PrgConf.AppInfo.Titolo, tmErrore);
            return false;
        }
    }
    QStringList scartate;
    QStringList avvisi;
    bool completo = false;
    bool vuota = false;
    {
        TMakeIVA w(file, QString(), true, TELEMATICO);
        w.E_Unico = false;
        MakeIVA = &w;
        try {
            // The descriptions first: the intermediary's row comes with them.
            w.PreparaLettura();
            w.ScrivoRecordA(PrgConf.AppInfo.SiglaTel, LIGHT);
            // The check that follows a complete file reads its program's row
            // with the file's last read from the server.
            DimenticaProgrammaControlloAnticipato();
            if (PrgConf.Impostazioni.Globale.ControlloTelematico)
                w.LeggiConOrdinamento(LetturaProgrammaControlloAnticipata(PrgConf.AppInfo.SiglaTel));
            scrivi();
            // A supply with no return is no supply: the writer, left
            // incomplete, takes its head record away with it.
            vuota = w.Scritte == 0 && !w.Fallito();
            if (!vuota) completo = w.Dealloca(true);
        } catch (...) {
            MakeIVA = nullptr;
            throw;
        }
        MakeIVA = nullptr;
        scartate = w.Scartate;
        avvisi = w.Avvisi.Righe();
    }
    // Nothing to check: what was read ahead for it goes.
    if (!completo) DimenticaProgrammaControlloAnticipato();
    MostraDichiarazioniScartate(scartate);
    if (vuota)
        ViewMessaggio({QStringLiteral("Nessuna dichiarazione è stata scritta: il file telematico non è stato "
                                      "creato.")},
                      PrgConf.AppInfo.Titolo, tmAttenzione);
    if (completo) MostraAvvisiDichiarazioni(avvisi);
    return completo;
}

} // namespace

void MostraDichiarazioniScartate(const QStringList& scartate) {
    if (scartate.isEmpty()) return;
    QStringList righe{QStringLiteral("Dichiarazioni non inserite nel file telematico:")};
    righe += scartate;
    ViewMessaggio(righe, PrgConf.AppInfo.Titolo, tmAttenzione);
}

void MostraAvvisiDichiarazioni(const QStringList& avvisi) {
    if (avvisi.isEmpty()) return;
    QStringList righe{QStringLiteral("Dichiarazioni inserite nel file telematico con dati mancanti:")};
    righe += avvisi;
    ViewMessaggio(righe, PrgConf.AppInfo.Titolo, tmAttenzione);
}

int32_t GeneraTelematicoIVA(const QString& /*Key*/, bool Checked, bool /*DocuWare*/) {
    TMakeIVA* w = MakeIVA;
    if (!w) return 0;
    if (w->Fallito()) return -1;
    w->Forzatura = Checked ? QStringLiteral("X") : QString();
    // The writer names the work files after the return's key: those are the
    // files to empty, or a second print would find the first one's items.
    EliminaFilediComodo(PrgConf.CurrDich.CodFiscEsteso);
    MostraAttesa(QStringLiteral("elaborazione dati: ") + PrgConf.AppInfo.Titolo);
    try {
        QString motivo;
        if (!w->DichiarazioneScrivibile(motivo)) {
            w->Scartate << PrgConf.CurrDich.CodFiscEsteso + QStringLiteral(": ") + motivo;
        } else {
            const std::vector<int> moduli = ModuliDichiarazione(*w);
            // Every code the return files is checked before its first record
            // is written: a return the agency would refuse is left out whole,
            // listed with the others, and the batch goes on without a word.
            w->RaccogliDettaglioDichiarazione(moduli);
            w->ControllaCodiciRecordB();
            if (!w->CodiciNonValidi().isEmpty()) {
                w->Scartate << PrgConf.CurrDich.CodFiscEsteso + QStringLiteral(": ") +
                                   w->CodiciNonValidi().join(QStringLiteral("; "));
            } else {
                w->ScrivoRecordB();
                w->ScriviDettaglioRaccolto();
                ++w->Scritte;
            }
        }
    } catch (...) {
        ChiudiAttesa();
        SegnalaEccezione(QStringLiteral("GeneraTelematicoIVA"),
                         QStringLiteral("Codice fiscale: ") + PrgConf.CurrDich.CodFiscEsteso);
        return w->Fallito() ? -1 : 0;
    }
    ChiudiAttesa();
    return 0;
}

void BloccoDellaChiave(TMakeIVA& w, TBloccoChiavi& b, const QString& chiave) {
    if (b.Spento || b.Chiavi.contains(chiave)) return;
    const QStringList tenute = ChiaviTenuteDalBatch();
    b = TBloccoChiavi();
    // Taken alone: its rows are read on their own.
    if (tenute.size() < 2 || tenute.first() != chiave) {
        w.ChiaviFornitura({});
        return;
    }
    QStringList chiavi;
    b.Ultima = tenute.last();
    for (const QString& k : tenute) {
        if (b.Chiavi.contains(k)) continue;
        b.Chiavi.insert(k);
        chiavi << k;
        // The registry card is read by the code within the key.
        const QString cf = GetCodFiscDaKey1(k);
        if (cf != k) chiavi << cf;
    }
    w.ChiaviFornitura(chiavi);
}

void createlematicoiva() {
    try {
        if (!IntermediarioAttivoPronto()) return;
        // The register's number for the file's name comes with the selection.
        std::optional<TRegistroLetto> registro;
        if (CreaSelezioneDichiarazioni(QStringLiteral("key1,cognome,nome"), QStringLiteral("IVA"),
                                       &registro) <= 0) {
            // Each return of the archive with the rule that kept it out.
            QStringList righe{QStringLiteral("Nessuna dichiarazione trovata")};
            const QStringList escluse = DichiarazioniEscluse();
            if (!escluse.isEmpty() && escluse.first().startsWith(QStringLiteral(" - ")))
                righe << QString() << QStringLiteral("Dichiarazioni escluse:");
            righe << escluse;
            ViewMessaggio(righe, PrgConf.AppInfo.Titolo, tmAttenzione);
            return;
        }
        QString nomeFile;
        const QString file = CreaNomeFileTelematico(true, QStringLiteral("IVA"), false, nomeFile,
                                                    registro ? &*registro : nullptr);
        if (file.isEmpty()) return;
        const bool completo = ScriviFileIva(file, [] {
            // The rows of a block are read once the window holds its keys,
            // never ahead of them: no return goes into the file older than
            // it is stored.
            TBloccoChiavi blocco;
            const TPassoPrevistoBatch passo(PASSO_PREVISTO_FORNITURA_MS);
            const auto perRiga = [&blocco](TParamsEventBatchForm& p) -> int32_t {
                if (TMakeIVA* w = MakeIVA) try {
                        BloccoDellaChiave(*w, blocco, p.Key);
                    } catch (...) {
                        // The block is a saving, not a need: each return on its own.
                        blocco.Spento = true;
                        w->ChiaviFornitura({});
                    }
                return GeneraTelematicoIVA(p.Key, p.Checked, p.DocuWare);
            };
            ViewBatchFormParams(perRiga, {}, true, {}, TABELLA_SELEZIONE, QStringLiteral("key1"), false,
                                QStringLiteral("Selezione"), QStringLiteral("Flag forzatura"), false, true,
                                true);
        });
        // A failed run has left no file: there is nothing to register.
        if (!completo) return;
        RegistraEControllaFornitura(file, PrgConf.AppInfo.SiglaTel);
        DimenticaProgrammaControlloAnticipato();
    } catch (...) {
        DimenticaProgrammaControlloAnticipato();
        SegnalaEccezione(QStringLiteral("createlematicoiva"));
    }
}

void verificatramitetelematicoiva() {
    try {
        const QString file = PrgConf.Dirs.Temp + QStringLiteral("Test");
        QFile::remove(file);
        const bool completo =
            ScriviFileIva(file, [] { GeneraTelematicoIVA(PrgConf.CurrDich.CodFiscEsteso, false, false); });
        if (!completo) return;
        EseguiControlloTelematico(file, PrgConf.AppInfo.SiglaTel);
        DimenticaProgrammaControlloAnticipato();
    } catch (...) {
        DimenticaProgrammaControlloAnticipato();
        SegnalaEccezione(QStringLiteral("verificatramitetelematicoiva"));
    }
}
