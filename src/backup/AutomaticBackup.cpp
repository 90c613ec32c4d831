#include "AutomaticBackup.h"

#include "Backup.h"
#include "BackupError.h"
#include "ProgramLog.h"

#include "DeploymentSettings.h"
#include "ProgramFolder.h"

#include <QThread>

#include <exception>
#include <memory>
#include <mutex>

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
    }
    return outcome;
}

bool AutomaticBackup::startIfDue(QObject *context, std::function<void(const Outcome &)> done)
{
    if (!isDue())
        return false;
    auto outcome = std::make_shared<Outcome>();
    // Paths and settings are read here; the thread touches only its files.
    QThread *thread = QThread::create([outcome, plan = Plan::current()] { *outcome = run(plan); });
    // finished is emitted on the copy's thread; the context receives it through its own loop.
    QObject::connect(thread, &QThread::finished, context,
                     [outcome, done = std::move(done)] { done(*outcome); }, Qt::QueuedConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
    return true;
}

void AutomaticBackup::setClock(std::function<QDateTime()> c)
{
    std::lock_guard lock(clock().mutex);
    clock().now = std::move(c);
}

} // namespace backup
