/*
 * Loads the stored rows of the current taxpayer into a mask that has no window and saves them
 * again, so that their calculated fields are brought up to date. Both entry points resolve the
 * table name, clear the stop flag and build one TMascheraRicalcolo, whose mask then does the
 * loading and saving through Start. A single-row quadro takes one Start; a quadro of elements goes
 * through RicalcolaElementiMaschera, which runs one Start per element inside a single transaction.
 * The stop flag is shared by the whole program and is looked at between elements, not during one.
 */
#include "masks/LibMaskRicalcolo.h"

#include "database/LibDB.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace {

// Cleared by the two entry points only: RicalcolaElementiMaschera called directly finds the flag
// as the last run left it.
bool g_interrotto = false;

// First column of the first row. With no row the result is an invalid QVariant, which toInt turns
// into 0.
QVariant Valore(const QString& sql, const QVariantList& valori) {
    QVariant v;
    UniDB->EseguiPreparata(sql, valori, [&](QSqlQuery& q) {
        if (q.next()) v = q.value(0);
    });
    return v;
}

// The mask of a recalculation, set up as the window would be, current for
// its life, the previous current mask put back afterwards.
struct TMascheraRicalcolo {
    // Declared before Maschera, hence destroyed after it: the mask is already gone when Corrente's
    // destructor runs.
    TMascheraCorrente Corrente{nullptr};
    TMaschera Maschera;
    TProgressForm* Progress = nullptr;

    TMascheraRicalcolo(int idRes, TTipoQuadro tipo, const QString& tabella, const QString& versione,
                       const THandleEventCallBack& handleEvent, const std::vector<int>& relazioni,
                       bool compatta) {
        Maschera.SetTipoQuadro(tipo);
        // Progress stays null when the setting is off, so its users test it first.
        if (PrgConf.ShowProgressMaskForm) Progress = CreateProgressForm(QString());
        Maschera.VersioneQuadro = versione;
        Maschera.HandleEvent = handleEvent;
        Maschera.CurrNomeTabella = tabella;
        Maschera.CreaRelazioniDipendenze(relazioni, idRes);
        Maschera.CurrIdRes = idRes;
        Maschera.SetRicalcolo(true);
        Maschera.SetCompattaElementi(compatta);
    }
    // The body runs before the members are destroyed, so the pending events are handled while the
    // mask still exists.
    ~TMascheraRicalcolo() {
        FreeProgressForm(Progress);
        QCoreApplication::processEvents();
    }
    // Kept out of the constructor: if building the model throws, the object is already complete
    // and its destructor still frees the progress window.
    void Costruisci(int idRes) {
        Maschera.CostruisciModello(idRes);
        CurrMaskForm = &Maschera;
    }
};

bool TabellaValida(int idRes, const QString& tabella, const char* funzione) {
    if (!tabella.isEmpty()) return true;
    ViewMessaggio({QStringLiteral("Errore nella funzione: ") + QString::fromLatin1(funzione),
                   QStringLiteral("IdRes: ") + QString::number(idRes) + QStringLiteral(" non trovato")},
                  QString(), tmInformazione);
    return false;
}

} // namespace

void InterrompiRicalcolo() {
    g_interrotto = true;
}

bool RicalcoloInterrotto() {
    return g_interrotto;
}

bool RicalcoloMaskForm(int idRes, const QString& versioneQuadro, const THandleEventCallBack& handleEvent,
                       const std::vector<int>& relazioniDipendenze, bool compattaElementi,
                       const QString& valoreSelezione, bool quadroDiSolaConsultazione) {
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    if (!TabellaValida(idRes, tabella, "RicalcoloMaskForm")) return false;
    const QString key = PrgConf.CurrDich.CodFiscEsteso;
    g_interrotto = false;
    try {
        // Checked before the mask is built: with no stored row the run succeeds without showing a
        // progress window.
        if (Valore(QStringLiteral("select count(*) from ") + tabella + QStringLiteral(" where key1 = ?"),
                   {key})
                .toInt() == 0)
            return true;
        TMascheraRicalcolo r(idRes, tqSingolo, tabella, versioneQuadro, handleEvent, relazioniDipendenze,
                             compattaElementi);
        if (r.Progress) {
            SetDescrProgressForm(r.Progress, QStringLiteral("Ricalcolo in corso per: ") + key, 0);
            SetFooterProgressForm(r.Progress, QString(), -1);
        }
        r.Costruisci(idRes);
        r.Maschera.CurrKey1 = key;
        // A single-row quadro is keyed by key1 alone; ValoriChiave adds key2 only for elements.
        r.Maschera.CurrKey2 = 0;
        r.Maschera.Start(valoreSelezione, quadroDiSolaConsultazione);
        return true;
    } catch (...) {
        // Unwinding has already destroyed r, so the progress window is gone before the error is
        // reported.
        SegnalaEccezioneRighe(
            QStringLiteral("RicalcoloMaskForm"),
            {QStringLiteral("IdRes: ") + QString::number(idRes), QStringLiteral("Key1: ") + key});
        return false;
    }
}

int RicalcolaElementiMaschera(TMaschera& maschera, const QString& key, const std::vector<int>& elementi,
                              const QString& valoreSelezione, bool quadroDiSolaConsultazione,
                              TProgressForm* progress, int massimo) {
    int n = massimo;
    if (n < 0) {
        const QVariant letto = Valore(QStringLiteral("select max(key2) from ") + maschera.CurrNomeTabella +
                                          QStringLiteral(" where key1 = ?"),
                                      {key});
        // max over no rows is null and gives 0, so the loop has nothing to do. Otherwise the
        // number passes through double and is rounded.
        n = letto.isNull() ? 0 : int(qRound64(letto.toDouble()));
    }
    std::vector<int> numeri;
    if (elementi.empty()) {
        // Gaps in the numbering are tried too; an element that is not saved is just not counted.
        for (int i = 1; i <= n; ++i)
            numeri.push_back(i);
    } else {
        numeri = elementi;
    }
    const int totale = int(numeri.size());
    int salvati = 0;
    // The elements of one taxpayer's quadro are one unit of work: written in
    // one transaction, so that a failure leaves the quadro as it was (and a
    // commit per element does not cost a disk flush each). A callback's veto
    // comes before any write and skips only its element.
    TTransazione transazione;
    // Leaves before conclusione exists, so the mask is not asked to conclude a run it never began.
    if (!transazione.Aperta()) return -1;
    // The status is written after the last element even when a save throws.
    struct TConclusione {
        TMaschera& m;
        bool fatta = false;
        // With false the mask only drops its deferred state and the elements it had read; no
        // status is written. Declared after transazione, this runs while the transaction is still
        // open.
        ~TConclusione() {
            if (!fatta) m.ConcludiRicalcoloElementi(false);
        }
    } conclusione{maschera};
    // From here each save of this key skips the compile status, which ConcludiRicalcoloElementi
    // writes once at the end.
    maschera.IniziaRicalcoloElementi(key, n);
    for (int p = 0; p < totale; ++p) {
        const int e = numeri[size_t(p)];
        // With n = 3 and elementi {0, 2, 5} only element 2 is processed. A number listed twice is
        // processed twice.
        if (e <= 0 || e > n) continue;
        // Stopped: the elements done are kept.
        if (g_interrotto) break;
        maschera.CurrKey1 = key;
        maschera.CurrKey2 = e;
        if (progress) {
            // Progress follows the element number when all are done, the place in the list
            // otherwise: for {4, 7} with a highest element of 10, the second shows "Elemento 7 [ 2
            // di 2 ]".
            const bool tutti = elementi.empty();
            SetDescrProgressForm(progress, QStringLiteral("Ricalcolo in corso per: ") + key,
                                 CalcolaPercentuale(tutti ? n : totale, tutti ? e : p + 1));
            SetFooterProgressForm(
                progress,
                tutti ? QStringLiteral("Elemento %1 di %2").arg(e).arg(n)
                      : QStringLiteral("Elemento %1 [ %2 di %3 ]").arg(e).arg(p + 1).arg(totale),
                -1);
        }
        // Start may end without reaching the save; a true left by the previous element would then
        // be counted again.
        maschera.UltimoSalvataggioRiuscito = false;
        // Start loads the element and, when the load succeeded, saves it.
        maschera.Start(valoreSelezione, quadroDiSolaConsultazione);
        if (maschera.UltimoSalvataggioRiuscito) ++salvati;
    }
    // Set before concluding, so that the destructor does not conclude a second time, even if the
    // call below throws.
    conclusione.fatta = true;
    // Written before the commit, so that rows and status are stored together or not at all.
    if (!maschera.ConcludiRicalcoloElementi(salvati > 0)) return -1;
    if (!transazione.Consolida()) return -1;
    // Tested after the commit: a stopped run returns -1 although its finished elements are stored.
    return g_interrotto ? -1 : salvati;
}

bool RicalcoloQuadroAdElementi(int idRes, const std::vector<int>& elementi, const QString& versioneQuadro,
                               const THandleEventCallBack& handleEvent,
                               const std::vector<int>& relazioniDipendenze, bool compattaElementi,
                               const QString& valoreSelezione, bool quadroDiSolaConsultazione) {
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    if (!TabellaValida(idRes, tabella, "RicalcoloQuadroAdElementi")) return false;
    const QString key = PrgConf.CurrDich.CodFiscEsteso;
    g_interrotto = false;
    try {
        TMascheraRicalcolo r(idRes, tqElementi, tabella, versioneQuadro, handleEvent, relazioniDipendenze,
                             compattaElementi);
        r.Costruisci(idRes);
        if (r.Progress) {
            SetCaptionProgressForm(r.Progress, r.Maschera.Caption);
            SetTitoloProgressForm(r.Progress, r.Maschera.Caption);
        }
        // Zero elements saved still counts as success; only -1 gives false.
        return RicalcolaElementiMaschera(r.Maschera, key, elementi, valoreSelezione,
                                         quadroDiSolaConsultazione, r.Progress) >= 0;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("RicalcoloQuadroAdElementi"),
            {QStringLiteral("IdRes: ") + QString::number(idRes), QStringLiteral("Key1: ") + key});
        return false;
    }
}
