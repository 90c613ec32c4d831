#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace backup {

// What the automatic backup came to.
struct Outcome {
    enum Kind { Good, Damaged, Failed, Unsound }; // Unsound: the start-up check found damage
    Kind kind = Failed;
    QString path;   // the copy (its damaged name when it failed the check)
    QString detail; // why it failed, or the check's findings
    bool databaseDamaged = false;

    // What the operator must be told; empty for a good copy.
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
        static Plan current();
    };

    static bool isDue();
    // Takes the copy now on connections of its own and writes the outcome to
    // the program's log. Never throws.
    static Outcome run(const Plan &plan = Plan::current());
    // PRAGMA quick_check of the database on a read-only connection of its own;
    // damage is written to the program's log. Never throws.
    static Outcome check(const Plan &plan = Plan::current());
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
