// The lists of the selection box (the codes of a table of codes, the
// elements of the taxpayer) and the question asked when the mask closes.

#include "masks/LibMaschera.h"

#include "database/LibDBSql.h"
#include "database/LibLockUtils.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "widgets/LibDBGridForm.h"

namespace {

// The order of a list: the first column ascending (1) or descending (2)
// when several columns are listed, the key otherwise.
QString Ordine(const QString& campi, int sortOrder, const QString& ordineChiave) {
    if (!campi.contains(u',')) return ordineChiave;
    const QString prima = campi.left(campi.indexOf(u',')).trimmed();
    if (sortOrder == 1) return QStringLiteral(" order by ") + prima + QStringLiteral(" asc");
    if (sortOrder == 2) return QStringLiteral(" order by ") + prima + QStringLiteral(" desc");
    return QString();
}

// Empties the code supplied by the program on message 96 when the list ends.
class TFineCodicePersonalizzato {
public:
    explicit TFineCodicePersonalizzato(bool attivo) : m_attivo(attivo) {}
    ~TFineCodicePersonalizzato() {
        if (m_attivo) PrgConf.CustomKey.Value.clear();
    }
    TFineCodicePersonalizzato(const TFineCodicePersonalizzato&) = delete;
    TFineCodicePersonalizzato& operator=(const TFineCodicePersonalizzato&) = delete;

private:
    bool m_attivo;
};

} // namespace

QVariant TMaschera::ScegliDaElenco(const QString& sql, const QString& titolo, const QString& campoChiave,
                                   const QString& posizione, const QString& gruppo) {
    QVariant scelto;
    if (!ViewDBGridFormBySQL(sql, {}, {}, titolo, campoChiave, posizione, CurrIdRes, campoChiave, scelto,
                             QString(), gruppo, false))
        return QVariant();
    return scelto;
}

void TMaschera::ElencoSelezione() {
    if (FTipoQuadro == tqSingolo) return;
    QString campi =
        ReadStringRes(CurrIdRes, QStringLiteral("globale"), QStringLiteral("ViewListaNomeCampi"), QString());
    const int ordine =
        ReadIntegerRes(CurrIdRes, QStringLiteral("globale"), QStringLiteral("ViewListaSortOrder"), 0);
    const QString gruppo =
        ReadStringRes(CurrIdRes, QStringLiteral("globale"), QStringLiteral("ViewListaGroupField"), QString());
    if (campi.trimmed().isEmpty()) {
        campi = GetListaCampiRes(CurrIdRes, 0);
        // The list of elements does not repeat the taxpayer's code.
        if (FTipoQuadro != tqFuoriSQ) {
            const qsizetype virgola = campi.indexOf(u',');
            campi = virgola >= 0 ? campi.mid(virgola + 1) : QString();
        }
    }
    if (campi.trimmed().isEmpty()) return;
    if (FTipoQuadro == tqFuoriSQ)
        ElencoCodici(campi, ordine, gruppo);
    else
        ElencoElementi(campi, ordine, gruppo);
}

void TMaschera::ElencoCodici(const QString& campi, int sortOrder, const QString& gruppo) {
    const bool personalizzato = InviaEvento(MSG_BEFORE_CONVALIDA_DICHIARANTE, 0, 0) == 1;
    TFineCodicePersonalizzato fine(personalizzato);
    QString codice;
    if (personalizzato) {
        codice = PrgConf.CustomKey.Value;
    } else {
        const QString sql = QStringLiteral("select ") + campi + QStringLiteral(" from ") + CurrNomeTabella +
                            u' ' + Ordine(campi, sortOrder, QStringLiteral("order by key1"));
        codice =
            ScegliDaElenco(sql, QStringLiteral("Elenco"), QStringLiteral("key1"), TestoSelezione(), gruppo)
                .toString()
                .trimmed();
    }
    if (codice.isEmpty()) return;
    if (codice != CurrKey1 && !ConfermaCambioElemento()) return;
    // The chosen code is locked before the shown one is let go: a refused
    // lock leaves the shown code shown and still locked, so that no other
    // workstation can change it under the window.
    if (codice != CurrKey1 && codice != m_codiceBloccato) {
        if (!StartLock(codice, ltKey, QStringLiteral("Lettura elemento: ") + codice, true)) return;
        RilasciaCodice();
        m_codiceBloccato = codice;
    }
    SetTestoSelezione(codice);
    CurrKey1 = codice;
    CaricaQuadro(true);
    SetFocusEditSelezione();
    InviaEvento(MSG_AFTER_CONVALIDA_DICHIARANTE, 0, 0);
    FocusDopoSelezione();
}

void TMaschera::ElencoElementi(const QString& campi, int sortOrder, const QString& gruppo) {
    const bool personalizzato = InviaEvento(MSG_BEFORE_CONVALIDA_DICHIARANTE, 0, 0) == 1;
    TFineCodicePersonalizzato fine(personalizzato);
    int elemento = 0;
    if (personalizzato) {
        elemento = PrgConf.CustomKey.Value.trimmed().toInt();
    } else {
        // The list window runs a statement without bound values: the
        // taxpayer's code is a text constant in the program's quoting, which
        // the window converts (an apostrophe or a double quote in it stays text).
        const QString sql = QStringLiteral("select ") + campi + QStringLiteral(" from ") + CurrNomeTabella +
                            QStringLiteral(" where key1 = ") + SQLTesto(CurrKey1) +
                            Ordine(campi, sortOrder, QStringLiteral(" order by key2"));
        const QVariant scelto = ScegliDaElenco(sql, QStringLiteral("Lista elementi"), QStringLiteral("key2"),
                                               TestoSelezione(), gruppo);
        elemento = scelto.isNull() ? 0 : int(qRound64(scelto.toDouble()));
    }
    if (elemento == 0) return;
    if (elemento != CurrKey2 && !ConfermaCambioElemento()) return;
    SetTestoSelezione(QString::number(elemento));
    CurrKey2 = elemento;
    CaricaQuadro(true);
    SetFocusEditSelezione();
    InviaEvento(MSG_AFTER_CONVALIDA_DICHIARANTE, 0, 0);
    FocusDopoSelezione();
}

bool TMaschera::ConsentiChiusura() {
    if (ExitInProgress) return true;
    // Whatever the road (the window's close button, Esc, Alt+F4, the main
    // window closing, the session ending), what was typed is never dropped
    // without the user saying so.
    if (FQuadroModificato && !FQuadroSolaConsultazione) {
        const int r = ViewQueryMessaggioRighe({QStringLiteral("Salvare il quadro prima di uscire?")},
                                              QString(), tmConferma, {tbSi, tbNo, tbAnnulla}, tbNo);
        if (r != mrYes && r != mrNo) return false;
        if (r == mrYes) {
            if (!Salva(false)) return false;
            // Saved and closed, as "Salva ed esci" does: the code just saved is the one the caller takes.
            ExitResult = 1;
        }
    }
    if (FTipoQuadro == tqFuoriSQ) RilasciaCodice();
    return true;
}
