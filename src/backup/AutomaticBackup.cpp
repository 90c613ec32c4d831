#include "AutomaticBackup.h"

#include "Backup.h"
#include "BackupError.h"
#include "ProgramLog.h"
#include "SqliteFile.h"

#include "DbError.h"

#include "DeploymentSettings.h"
#include "ProgramFolder.h"

#include <QStringList>
#include <QThread>
#include <sqlite3.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace backup {

namespace {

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
    std::lock_guard lock(clock().mutex);
    return clock().now ? clock().now() : QDateTime::currentDateTime();
}

QString backupFolder()
{
    return Backup::folderFor(config::programFolder());
}

} // namespace

QString Outcome::operatorMessage() const
{
    switch (kind) {
    case Good:
        return {};
    case Damaged:
        return QStringLiteral("数据库文件已损坏：自动备份的副本没有通过完整性检查。\n"
                              "损坏的副本另存为 %1，以前完好的备份都保留着。\n"
                              "请尽快用 perlona-setup --list-backups 找出最近一份完好的备份，"
                              "再用 perlona-setup --restore 恢复。")
            .arg(path);
    case Unsound:
        return QStringLiteral("数据库文件已损坏：启动时的检查发现了问题（%1）。\n"
                              "以前完好的备份都保留着，损坏的文件不会覆盖它们。"
                              "请尽快用 perlona-setup --list-backups 找出最近一份完好的备份，"
                              "再用 perlona-setup --restore 恢复。")
            .arg(detail);
    case Failed:
        if (databaseDamaged)
            return QStringLiteral("数据库文件已损坏，无法备份：%1\n"
                                  "以前完好的备份都保留着。请尽快用 perlona-setup --restore 恢复一份完好的备份。")
                .arg(detail);
        return QStringLiteral("自动备份失败：%1\n数据库没有改动，但这次没有留下新的备份。"
                              "请检查备份文件夹 %2 所在的磁盘。")
            .arg(detail, backupFolder());
    }
    return {};
}

bool AutomaticBackup::isDue()
{
    return Backup::isDue(backupFolder(), config::DeploymentSettings::backupIntervalHours(), now());
}

AutomaticBackup::Plan AutomaticBackup::Plan::current()
{
    return {config::personnelDatabasePath(), backupFolder(), ProgramLog::path(),
            config::DeploymentSettings::backupKeep()};
}

Outcome AutomaticBackup::run(const Plan &plan)
{
    Outcome outcome;
    try {
        const CopyResult copy = Backup::takeInto(plan.database, plan.folder, plan.keep, now());
        outcome.path = copy.path;
        outcome.kind = copy.good ? Outcome::Good : Outcome::Damaged;
        outcome.detail = copy.problem;
        outcome.databaseDamaged = !copy.good;
    } catch (const BackupError &e) {
        outcome.detail = e.message();
        outcome.databaseDamaged = e.databaseDamaged();
    } catch (const std::exception &e) {
        outcome.detail = QString::fromLocal8Bit(e.what());
    }
    switch (outcome.kind) {
    case Outcome::Good:
        ProgramLog::writeTo(plan.log, QStringLiteral("自动备份完成：%1").arg(outcome.path));
        break;
    case Outcome::Damaged:
        ProgramLog::writeTo(plan.log, QStringLiteral("自动备份没有通过完整性检查，数据库已损坏：%1：%2")
                              .arg(outcome.path, outcome.detail));
        break;
    case Outcome::Failed:
        ProgramLog::writeTo(plan.log, QStringLiteral("自动备份失败：%1").arg(outcome.detail));
        break;
    case Outcome::Unsound: // the start-up check's finding, never a copy's
        break;
    }
    return outcome;
}

Outcome AutomaticBackup::check(const Plan &plan)
{
    Outcome outcome;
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
        if (findings != QStringList{QStringLiteral("ok")}) {
            outcome.kind = Outcome::Unsound;
            outcome.databaseDamaged = true;
            outcome.detail = findings.join(QStringLiteral("; "));
        }
    }
    if (outcome.kind == Outcome::Unsound)
        ProgramLog::writeTo(plan.log, QStringLiteral("启动检查发现数据库已损坏：%1").arg(outcome.detail));
    return outcome;
}

bool AutomaticBackup::startIfDue(QObject *context, std::function<void(const Outcome &)> done)
{
    const bool due = isDue();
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
