#include "modStart.h"

#include "BackupAtStart.h"
#include "ComponentHost.h"
#include "MsgBox.h"
#include "ProcessStart.h"
#include "ProgramFolder.h"
#include "ShowWindow.h"
#include "UpgradeAtStart.h"
#include "frmStart.h"
#include "frmTlct.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace modStart {
namespace {

// A missing dog is no error: the mascot is only decoration.
void startMascot()
{
    const QFileInfo dog(config::programFolder() + QStringLiteral("/dog"));
    if (dog.isFile() && dog.isExecutable())
        forms::startDetached(dog.filePath(), {});
}

// Blocks on window events until the deadline (a monotonic timer) or a click on
// the splash; the splash's timer and clicks are delivered meanwhile.
void waitForSplash(frmStart *splash, std::chrono::milliseconds wait)
{
    if (splash->wasClicked())
        return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(splash, &frmStart::clicked, &loop, &QEventLoop::quit);
    QObject::connect(splash, &QObject::destroyed, &loop, &QEventLoop::quit);
    deadline.start(wait);
    loop.exec();
}

void unloadSplash()
{
    if (frmStart *splash = forms::openWindow<frmStart>())
        splash->close();
}

} // namespace

int startUp(std::chrono::milliseconds wait)
{
    frmStart *splash = forms::showWindow<frmStart>();
    splash->repaint();
    QCoreApplication::processEvents();

    startMascot();
    // The copy at start is of the database as this program keeps it.
    const QString refused = shell::upgradeDatabaseAtStart();
    if (!refused.isEmpty()) {
        unloadSplash();
        forms::MsgBox(refused, {forms::Buttons::OK, forms::Icon::Critical});
        return 1;
    }
    shell::startBackupAtStart();
    waitForSplash(splash, wait);

    try {
        forms::showWindow<frmTlct>();
    } catch (const com::ComError &error) {
        unloadSplash();
        forms::MsgBox(error.message(), {forms::Buttons::OK, forms::Icon::Critical});
        return 1;
    }
    unloadSplash();
    return 0;
}

} // namespace modStart
