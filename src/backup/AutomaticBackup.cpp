/*
 * Takes the scheduled copy or checks the database, and turns either result into one Outcome for
 * the log and the operator. startIfDue decides on the caller's thread, then a worker calls run or
 * check with a Plan captured by value. The Outcome passes through a shared pointer to the done
 * callback once the worker has finished. Time comes from one replaceable clock, whose mutex lets
 * both threads read it.
 */
#include "AutomaticBackup.h"

#include "Backup.h"
#include "BackupError.h"
#include "ProgramLog.h"
#include "SqliteFile.h"

#include "DbError.h"

#include "DeploymentSettings.h"
#include "ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <sqlite3.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace backup {

namespace {

// An empty now stands for the system clock. The mutex is needed because setClock may run on one
// thread while a worker reads the time.
struct Clock {
    std::mutex mutex;
    std::function<QDateTime()> now;
};

Clock &clock()
{
    static Clock c;
    return c;
}

QDateTime now()
{
    // The lock is held during the call, so a clock function must not call setClock or isDue
    // itself, which would lock the same mutex twice.
    std::lock_guard lock(clock().mutex);
    return clock().now ? clock().now() : QDateTime::currentDateTime();
}

QString backupFolder()
{
    return Backup::folderFor(config::programFolder());
}

// The newest copy whose time lies after now, once: the folder keeps the name
// of the copy last told. Empty when there is nothing (new) to tell.
QString clockWarningFor(const AutomaticBackup::Plan &plan, const QDateTime &at)
{
    const QList<BackupCopy> ahead = Backup::copiesInTheFuture(plan.folder, at);
    if (ahead.isEmpty())
        return {};
    // The list runs from newest to oldest in copy order, so this is the last one made, not
    // necessarily the one furthest ahead.
    const BackupCopy &newest = ahead.first();
    const QString name = QFileInfo(newest.path).fileName();
    const QString told = plan.folder + QStringLiteral("/.clock-told");
    QFile last(told);
    if (last.open(QIODevice::ReadOnly) && QString::fromUtf8(last.readAll()).trimmed() == name)
        return {};
    last.close();
    QFile record(told);
    // If the name can't be recorded, the warning is still returned, and the next run tells it
    // again.
    if (record.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        record.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        record.write(name.toUtf8() + '\n');
    }
    const QString text =
        QStringLiteral("备份 %1 的时间 %2 晚于现在的时间 %3：电脑的时钟做这份备份时走快了，或者现在慢了。\n"
                       "备份按做成的先后保留，不会因此丢失；请检查电脑的日期和时间。")
            .arg(name, newest.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    ProgramLog::writeTo(plan.log, text);
    return text;
}

QString copyText(const Outcome &o)
{
    switch (o.kind) {
    case Outcome::Good:
    case Outcome::TakenElsewhere:
        return {};
    case Outcome::Damaged:
        return QStringLiteral("数据库文件已损坏：自动备份的副本没有通过完整性检查。\n"
                              "损坏的副本另存为 %1，以前完好的备份都保留着。\n"
                              "请尽快用 perlona-setup --list-backups 找出最近一份完好的备份，"
                              "再用 perlona-setup --restore 恢复。")
            .arg(o.path);
    case Outcome::Unsound:
        return QStringLiteral("数据库文件已损坏：启动时的检查发现了问题（%1）。\n"
                              "以前完好的备份都保留着，损坏的文件不会覆盖它们。"
                              "请尽快用 perlona-setup --list-backups 找出最近一份完好的备份，"
                              "再用 perlona-setup --restore 恢复。")
            .arg(o.detail);
    case Outcome::Failed:
        if (o.databaseDamaged)
            return QStringLiteral("数据库文件已损坏，无法备份：%1\n"
                                  "以前完好的备份都保留着。请尽快用 perlona-setup --restore 恢复一份完好的备份。")
                .arg(o.detail);
        return QStringLiteral("自动备份失败：%1\n数据库没有改动，但这次没有留下新的备份。"
                              "请检查备份文件夹 %2 所在的磁盘。")
            .arg(o.detail, backupFolder());
    }
    return {};
}

} // namespace

// Joins the copy's message and the clock warning with a blank line, so one doesn't hide the other;
// Good and TakenElsewhere contribute no text.
QString Outcome::operatorMessage() const
{
    const QString outcome = copyText(*this);
    if (clockWarning.isEmpty())
        return outcome;
    return outcome.isEmpty() ? clockWarning : outcome + QStringLiteral("\n\n") + clockWarning;
}

bool AutomaticBackup::isDue()
{
    return Backup::isDue(backupFolder(), config::DeploymentSettings::backupIntervalHours(), now());
}

AutomaticBackup::Plan AutomaticBackup::Plan::current()
{
    return {config::personnelDatabasePath(), backupFolder(), ProgramLog::path(),
            config::DeploymentSettings::backupKeep(), config::DeploymentSettings::backupIntervalHours()};
}

Outcome AutomaticBackup::run(const Plan &plan)
{
    Outcome outcome;
    // One reading serves the due test, the copy's name and the clock warning. A copy made here is
    // therefore zero seconds ahead and can't trigger the warning itself.
    const QDateTime at = now();
    try {
        const CopyResult copy = Backup::takeIfDue(plan.database, plan.folder, plan.keep, plan.intervalHours, at);
        outcome.path = copy.path;
        // takeIfDue returns an empty path when the test under the folder lock finds a fresh copy,
        // so the path is tested before good.
        outcome.kind = copy.path.isEmpty() ? Outcome::TakenElsewhere
                       : copy.good         ? Outcome::Good
                                           : Outcome::Damaged;
        outcome.detail = copy.problem;
        outcome.databaseDamaged = !copy.path.isEmpty() && !copy.good;
        // Only a copy that is there is a backup made.
        if (outcome.kind == Outcome::Good && !QFileInfo::exists(outcome.path)) {
            outcome.kind = Outcome::Failed;
            outcome.detail = QStringLiteral("备份 %1 做好后不见了").arg(outcome.path);
        }
    } catch (const BackupError &e) {
        // When takeIfDue throws, kind still has its initial Failed, so only the reason and the
        // damage flag are filled in.
        outcome.detail = e.message();
        outcome.databaseDamaged = e.databaseDamaged();
    } catch (const std::exception &e) {
        outcome.detail = QString::fromLocal8Bit(e.what());
    }
    outcome.clockWarning = clockWarningFor(plan, at);
    switch (outcome.kind) {
    case Outcome::Good:
        ProgramLog::writeTo(plan.log, QStringLiteral("自动备份完成：%1").arg(outcome.path));
        break;
    case Outcome::TakenElsewhere:
        ProgramLog::writeTo(plan.log, QStringLiteral("自动备份：另一个 Perlona 刚做了备份，这次不用再做"));
        break;
    case Outcome::Unsound:
        break;
    case Outcome::Damaged:
        ProgramLog::writeTo(plan.log, QStringLiteral("自动备份没有通过完整性检查，数据库已损坏：%1：%2")
                              .arg(outcome.path, outcome.detail));
        break;
    case Outcome::Failed:
        ProgramLog::writeTo(plan.log, QStringLiteral("自动备份失败：%1").arg(outcome.detail));
        break;
    }
    return outcome;
}

Outcome AutomaticBackup::check(const Plan &plan)
{
    Outcome outcome;
    // Good stays when the file can't be opened, so here it means that no damage was found, and
    // path stays empty.
    outcome.kind = Outcome::Good;
    // A file that cannot be opened at all is the windows' and the sign-in's to report.
    std::optional<Sqlite> db;
    try {
        db = openFile(plan.database, SQLITE_OPEN_READONLY);
    } catch (const BackupError &) {
    }
    if (db) {
        QStringList findings;
        try {
            findings = db::sqliteFirstColumn(db->get(), QStringLiteral("PRAGMA quick_check(10)"));
        } catch (const db::DbError &) {
            findings << QString::fromUtf8(sqlite3_errmsg(db->get()));
        }
        // A sound database gives exactly one row, ok. Up to ten findings may come instead, and
        // they are joined into one line for detail.
        if (findings != QStringList{QStringLiteral("ok")}) {
            outcome.kind = Outcome::Unsound;
            outcome.databaseDamaged = true;
            outcome.detail = findings.join(QStringLiteral("; "));
        }
    }
    if (outcome.kind == Outcome::Unsound)
        ProgramLog::writeTo(plan.log, QStringLiteral("启动检查发现数据库已损坏：%1").arg(outcome.detail));
    outcome.clockWarning = clockWarningFor(plan, now());
    return outcome;
}

bool AutomaticBackup::startIfDue(QObject *context, std::function<void(const Outcome &)> done)
{
    // Only chooses between run and check. Another program may finish its copy before the thread
    // gets there, so run tests again under the folder lock and may end as TakenElsewhere even
    // though true was returned here.
    const bool due = isDue();
    // Shared by both lambdas: the worker fills it before finished is emitted and the receiver
    // reads it afterwards, so no lock is needed. If context is destroyed first, done isn't called.
    auto outcome = std::make_shared<Outcome>();
    // Paths and settings are read here; the thread touches only its files.
    QThread *thread = QThread::create([outcome, due, plan = Plan::current()] {
        *outcome = due ? run(plan) : check(plan);
    });
    // finished is emitted on the copy's thread; the context receives it through its own loop.
    QObject::connect(thread, &QThread::finished, context,
                     [outcome, done = std::move(done)] { done(*outcome); }, Qt::QueuedConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
    return due;
}

void AutomaticBackup::setClock(std::function<QDateTime()> c)
{
    std::lock_guard lock(clock().mutex);
    clock().now = std::move(c);
}

} // namespace backup
