/*
 * Puts recorders in place of the message box, process start and program end hooks, so a shell test
 * can read afterwards what the program asked for. The recorders capture this fixture, so the
 * destructor takes them out while the lists they fill still exist. registerControlWithAccount
 * prepares what the real login control needs, in order: registration, data source, settings,
 * database, account.
 */
#include "ShellFixture.h"
#include "BackupAtStart.h"
#include "ShownWindow.h"

#include "DeploymentSettings.h"
#include "PasswordHash.h"
#include "ProcessStart.h"
#include "ProgramEnd.h"
#include "ProgramValues.h"
#include "ModalCatcher.h"

#include "Command.h"
#include "Connection.h"
#include "PersonnelFixture.h"
#include "PersonnelSchema.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QWidget>

namespace {

[[maybe_unused]] QString builtControlLibrary()
{
    return testsupport::TestEnvironment::buildProgramFolder() + QStringLiteral("/libvemoTlct.so");
}

} // namespace

ShellFixture::ShellFixture() : libraryBoxes(std::make_unique<ModalCatcher>())
{
    // The operator's name outlives a single test, so it is cleared both here and in the
    // destructor.
    CurrentOperator.clear();
    forms::setMsgBoxHandler([this](const forms::MsgCall &call) {
        messages.append(call);
        return forms::Answer::OK;
    });
    // Answering true lets the caller carry on as if the program had started, though no process
    // runs.
    forms::setProcessStarter([this](const QString &program, const QStringList &arguments) {
        started.append({program, arguments});
        return true;
    });
    shell::setProgramEnder([this](int exitCode) { endRequests.append(exitCode); });
}

ShellFixture::~ShellFixture()
{
    // A start-up's copy belongs to this test's folder and never reaches the next test.
    shell::waitForBackup();
    shell::dropBackupNotice();
    // The windows go while the recorders are still installed: a box or an end request raised by a
    // closing window is recorded, not carried out.
    testsupport::deleteTopLevelWindows();
    shell::setProgramEnder({});
    forms::setProcessStarter({});
    forms::setMsgBoxHandler({});
    CurrentOperator.clear();
}

QStringList ShellFixture::libraryMessages() const
{
    QStringList shown;
    for (const ModalCatcher::Shown &box : libraryBoxes->shown())
        shown << box.text + QStringLiteral(" / ") + box.title;
    return shown;
}

bool ShellFixture::controlLibraryBuilt()
{
    return QFileInfo::exists(builtControlLibrary());
}

void ShellFixture::registerControlWithAccount(const QString &name, const QString &password)
{
    QLibrary library(builtControlLibrary());
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    using Register = int (*)();
    auto registerServer = reinterpret_cast<Register>(library.resolve("DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    // A registration entry point of this kind returns 0 for success.
    ASSERT_EQ(registerServer(), 0);

    QFile ini(env.odbcIni());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The section name must match the data source name written to the settings below. The database
    // file it points at is created only after that.
    ini.write(QStringLiteral("[vemo]\nDriver=SQLite3\nDatabase=%1\nNoCreat=1\n").arg(env.databasePath()).toUtf8());
    ini.close();
    config::DeploymentSettings::write(QStringLiteral("gate"), QStringLiteral("vemo"), QString(), QString());

    testsupport::createPersonnelDatabase(env.databasePath(), QStringLiteral("gate"));
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    db::Command insert(connection);
    insert.setText(QStringLiteral("insert into tbdlxx(vcyhm, vcmm) values(?, ?)"));
    // Parameters fill the question marks in order: the name first, then the hash. The plain
    // password is not stored.
    insert.addParameter(name);
    insert.addParameter(config::PasswordHash::make(password));
    insert.execute();
}
