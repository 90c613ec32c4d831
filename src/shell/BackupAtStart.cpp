#include "BackupAtStart.h"

#include "AutomaticBackup.h"
#include "BackupError.h"
#include "DatabaseLock.h"
#include "ProgramLog.h"

#include "DeploymentSettings.h"
#include "MsgBox.h"
#include "ShowWindow.h"
#include "frmMain.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <optional>

namespace shell {

namespace {

std::atomic<int> &running()
{
    static std::atomic<int> n{0};
    return n;
}

// Waits for the main window and shows the message once when it is up.
class BackupNotice : public QObject {
public:
    BackupNotice(QString text, forms::Icon icon)
        : QObject(qApp), m_text(std::move(text)), m_icon(icon)
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, &BackupNotice::tellWhenSignedIn);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<frmMain *>(watched))
            QTimer::singleShot(0, this, &BackupNotice::tellWhenSignedIn);
        return false;
    }

private:
    void tellWhenSignedIn()
    {
        if (m_told || !forms::isWindowOpen<frmMain>())
            return;
        m_told = true;
        qApp->removeEventFilter(this);
        forms::MsgBox(m_text, {forms::Buttons::OK, m_icon});
        deleteLater();
    }

    QString m_text;
    forms::Icon m_icon;
    bool m_told = false;
};

QPointer<BackupNotice> &notice()
{
    static QPointer<BackupNotice> n;
    return n;
}

} // namespace

void holdDatabaseLock()
{
    static QString heldFor;
    static std::optional<backup::DatabaseLock> held;
    const QString database = config::personnelDatabasePath();
    if (held && heldFor == database)
        return;
    held.reset();
    try {
        held = backup::DatabaseLock::shared(database);
        heldFor = database;
    } catch (const backup::BackupError &e) {
        backup::ProgramLog::write(e.message());
    }
}

void startBackupAtStart()
{
    // On a server there is no file to copy: its backups are the administrator's (pg_dump).
    if (!config::DeploymentSettings::personnelDsn().isEmpty())
        return;
    holdDatabaseLock();
    // A copy when one is due, else a quick check of the file: either runs off
    // the window thread and reports back once.
    ++running();
    backup::AutomaticBackup::startIfDue(qApp, [](const backup::Outcome &outcome) {
        --running();
        const QString text = outcome.operatorMessage();
        if (text.isEmpty())
            return;
        delete notice();
        notice() = new BackupNotice(text, outcome.databaseDamaged ? forms::Icon::Critical : forms::Icon::Warning);
    });
}

bool backupRunning()
{
    return running() > 0;
}

void waitForBackup()
{
    while (backupRunning()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

void dropBackupNotice()
{
    delete notice();
}

} // namespace shell
