#pragma once
// Restores among the office's workstations. The exclusive lock lets one
// restore at a time replace the database; around it each user is told what
// is true:
// - before a restore waits for the exclusive lock it looks for another one
//   ahead of it, running (it holds the exclusive lock) or waiting (announced
//   before it, by a workstation still alive), so that its user can wait or
//   give up knowing who is there;
// - while a restore of this workstation is under way, and whenever this
//   workstation holds the exclusive lock, the other workstations' notices are
//   kept for later: no message waits for a click while the lock is held, and
//   nobody is told that another restore's data are stored while this one is
//   about to replace them;
// - a notice of a restore replaced by a later one (of another workstation or
//   of this one) is not shown: only the newest restore is what is stored.

#include <QDateTime>
#include <QString>

#include <vector>

// A restore of another workstation found ahead of this one.
struct TRipristinoAltrui {
    QString Autore;       // "workstation (utente user)", as the notices name it
    bool InCorso = false; // it holds the exclusive lock; otherwise it waits for it
};

// The restores ahead of the one announced by the notice propria (0: every
// other one): running first, then those waiting, in the order they were
// announced. Empty without a lock manager or when the store cannot be read.
std::vector<TRipristinoAltrui> RipristiniAvantiLocks(qint64 propria);

// While one lives, the other workstations' notices are kept for later.
class TAvvisiRinviati {
public:
    TAvvisiRinviati();
    ~TAvvisiRinviati();
    TAvvisiRinviati(const TAvvisiRinviati&) = delete;
    TAvvisiRinviati& operator=(const TAvvisiRinviati&) = delete;
};
// True while the notices wait: a TAvvisiRinviati lives, or this workstation
// holds the exclusive lock.
bool AvvisiRinviati();

// The newest restore made by this workstation, as the notices number it
// (0: none in this run); notices before it are not news.
qint64 UltimoRipristinoProprio();
void RegistraRipristinoProprio(qint64 id);

// A notice's moment as the messages say it: "15/12/2026 alle 17:40", in this
// workstation's time zone; empty when unknown.
QString DescriviMomentoAvviso(const QDateTime& momento);
