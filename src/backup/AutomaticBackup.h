#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace backup {

// What the automatic backup came to.
struct Outcome {
    // Unsound: the start-up check found damage. TakenElsewhere: another
    // program made the copy that was due while this one waited for the folder.
    enum Kind { Good, Damaged, Failed, Unsound, TakenElsewhere };
    Kind kind = Failed;
    QString path;   // the copy (its damaged name when it failed the check)
    QString detail; // why it failed, or the check's findings
    bool databaseDamaged = false;
    // A copy whose time lies after now, told once per such copy: the clock
    // was ahead when it was made, or is behind now.
    QString clockWarning;

    // What the operator must be told; empty for a good copy and a right clock.
    QString operatorMessage() const;
};

// The copy of <program folder>/vemo.mdb into <program folder>/backup that
// Perlona takes at start-up when BackupInterval has passed since the newest
// good copy, keeping BackupKeep good copies.
class AutomaticBackup {
public:
    // Where the copy goes and how many stay, read from the program folder and
    // the settings.
    struct Plan {
        QString database;
        QString folder;
        QString log;
        int keep = 14;
        double intervalHours = 24;
        static Plan current();
    };

    static bool isDue();
    // Takes the copy on connections of its own, unless another program made
    // the one that was due meanwhile, and writes the outcome to the program's
    // log. Never throws.
    static Outcome run(const Plan &plan = Plan::current());
    // PRAGMA quick_check of the database on a read-only connection of its own;
    // damage is written to the program's log. Never throws.
    static Outcome check(const Plan &plan = Plan::current());
    // Both look for copies whose time lies after now: the newest such copy is
    // told once (the folder remembers it in .clock-told) and logged.
    // On a thread of its own: run() when a copy is due (its integrity check
    // covers the database), else check(); then calls `done` with the outcome
    // on the thread of `context` (through its event loop). Returns whether a
    // copy was started.
    static bool startIfDue(QObject *context, std::function<void(const Outcome &)> done);

    // Test seam: the clock that names the copies and decides when one is due
    // (empty = the real one).
    static void setClock(std::function<QDateTime()> clock);
};

} // namespace backup
