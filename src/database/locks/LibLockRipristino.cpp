#include "database/LibLockRipristino.h"

#include "database/LibLockUtils.h"

#include <algorithm>

namespace {

int Rinvii = 0;
qint64 RipristinoProprio = 0;

// The section of the exclusive lock, and the detail a restore writes in it
// (the backup's restore and the XML one).
const QString SEZIONE_COMPLETO = QStringLiteral("FULL_LOCK");
const QString INFO_RIPRISTINO = QStringLiteral("Restore database");

} // namespace

TAvvisiRinviati::TAvvisiRinviati() {
    ++Rinvii;
}

TAvvisiRinviati::~TAvvisiRinviati() {
    --Rinvii;
}

bool AvvisiRinviati() {
    if (Rinvii > 0) return true;
    if (!Locks) return false;
    const auto& tenute = Locks->Tenute();
    return std::any_of(tenute.begin(), tenute.end(),
                       [](const TSezioneLock& s) { return s.Sezione == SEZIONE_COMPLETO; });
}

qint64 UltimoRipristinoProprio() {
    return RipristinoProprio;
}

void RegistraRipristinoProprio(qint64 id) {
    RipristinoProprio = std::max(RipristinoProprio, id);
}

QString DescriviMomentoAvviso(const QDateTime& momento) {
    if (!momento.isValid()) return QString();
    return momento.toLocalTime().toString(QStringLiteral("dd/MM/yyyy 'alle' HH:mm"));
}

std::vector<TRipristinoAltrui> RipristiniAvantiLocks(qint64 propria) {
    std::vector<TRipristinoAltrui> avanti;
    if (!Locks || !Locks->Active()) return avanti;
    TArchivioLocks& archivio = Locks->Archivio();
    try {
        if (!archivio.Aperto()) archivio.Apri();
        // The notices before the lock table: a restore withdraws its notice
        // only once it holds the lock, so that one is found in either.
        std::vector<TAvvisoLocks> attese;
        QStringList titolari;
        for (TAvvisoLocks& a : archivio.LeggiAvvisi(0))
            if (a.Tipo == AVVISO_ATTESA_RIPRISTINO && a.Titolare != archivio.Titolare() &&
                (propria <= 0 || a.Id < propria)) {
                titolari << a.Titolare;
                attese.push_back(std::move(a));
            }
        const QStringList vivi = titolari.isEmpty() ? QStringList() : archivio.TitolariVivi(titolari);
        QStringList inCorso;
        if (Locks->AcquisisciSemaforoLocks(3000)) {
            if (Locks->LeggiTabellaLocks())
                for (const TSezioneLock& s : Locks->Sezioni())
                    if (s.Sezione == SEZIONE_COMPLETO && s.Titolare != archivio.Titolare() &&
                        s.Info.startsWith(INFO_RIPRISTINO)) {
                        const QString utente = UtenteLock(s);
                        avanti.push_back({utente.isEmpty()
                                              ? s.Computer
                                              : s.Computer + QStringLiteral(" (utente ") + utente + u')',
                                          true});
                        inCorso << s.Titolare;
                    }
            Locks->RilasciaSemaforoLocks(3000);
        }
        for (const TAvvisoLocks& a : attese)
            if (vivi.contains(a.Titolare) && !inCorso.contains(a.Titolare)) {
                avanti.push_back({DescriviAutoreAvviso(a), false});
                inCorso << a.Titolare;
            }
    } catch (...) {
        // Unknown: the wait for the exclusive lock still shows who holds it.
    }
    return avanti;
}
