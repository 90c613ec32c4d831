// The component registry round trip with the real control library: register it
// with regsvr, create the control by name, unregister it, and the failures the
// host must report with the command that registers the library.
#include "ComExports.h"
#include "ComponentHost.h"
#include "ModalCatcher.h"
#include "Registry.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMetaProperty>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString ProgId = QStringLiteral("vemoTlct.usrCtlLog");

QString builtLibrary()
{
    return QFileInfo(testsupport::TestEnvironment::buildProgramFolder() + "/libvemoTlct.so")
        .absoluteFilePath();
}

struct ToolRun {
    int exitCode;
    QString output;
};

// Blocks without a time limit until the program ends, and merges its error stream into the output
// so that a failed check can print whatever it said. An exit code of -1 stands for a crash.
ToolRun regsvr(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(testsupport::TestEnvironment::buildProgramFolder() + "/regsvr", arguments);
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// Goes through the meta object because the control is known here by name only. An unknown property
// gives index -1, an invalid value and so an empty string, which differs from the texts expected
// of the control.
QString readProperty(QObject *object, const char *name)
{
    const QMetaObject *meta = object->metaObject();
    return meta->property(meta->indexOfProperty(name)).read(object).toString();
}

// Asks the library itself whether it is still in use. Destroying the local QLibrary does not
// unload it, so asking leaves the library in memory. -1 tells that the entry point was not found.
int canUnloadNow()
{
    QLibrary library(builtLibrary()); // shares the handle the host loaded
    EXPECT_TRUE(library.load()) << library.errorString().toStdString();
    auto entry = reinterpret_cast<DllCanUnloadNowFn>(library.resolve("DllCanUnloadNow"));
    return entry ? entry() : -1;
}

// Gives the message of the failure, or an empty string when the control was created, which then
// fails the callers' checks for a reason. Exceptions of another type pass through to the test.
QString creationError(QWidget *parent)
{
    try {
        com::createControl(ProgId, parent);
    } catch (const com::ComError &error) {
        return error.message();
    }
    return {};
}

class ComponentHostTest : public ::testing::Test {
protected:
    testsupport::TestEnvironment env;
    // Declared after the environment and so destroyed before it: a control still parented here
    // goes while the environment is in place.
    QWidget host;
};

TEST_F(ComponentHostTest, RegisterCreateByNameUnregister)
{
    const ToolRun registered = regsvr({builtLibrary()});
    ASSERT_EQ(registered.exitCode, 0) << registered.output.toStdString();
    const auto entry = com::Registry::lookup(ProgId);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->libraryPath, builtLibrary());
    EXPECT_TRUE(entry->classId.startsWith('{') && entry->classId.endsWith('}'));
    EXPECT_TRUE(com::Registry::filePath().startsWith(env.configFolder()));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The mask holds the six bits for group and others: mode 0600 leaves nothing, 0640 would leave
    // the group's read bit and fail.
    EXPECT_EQ(QFile::permissions(com::Registry::filePath()) & others, QFile::Permissions());

    // No data source is set up here: the control tells the operator, with its own
    // message box, and is created all the same.
    ModalCatcher catcher;
    // The message box blocks this call until the catcher's timer closes it, so the catcher has to
    // exist before. The host widget becomes the parent and thereby the owner.
    QWidget *control = com::createControl(ProgId, &host);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parent(), &host);
    EXPECT_STREQ(control->metaObject()->className(), "usrCtlLog");
    EXPECT_EQ(readProperty(control, "IsOk"), QStringLiteral("确定(&O)"));
    EXPECT_EQ(readProperty(control, "Yhm"), QStringLiteral("0"));
    ASSERT_EQ(catcher.shown().size(), 1);
    EXPECT_EQ(catcher.shown()[0].text,
              QStringLiteral("Cannot connecting with database!Please open the SQL Server manager."));
    EXPECT_EQ(catcher.shown()[0].title, QStringLiteral("Connecting Error:请按取消键"));
    EXPECT_EQ(catcher.shown()[0].icon, static_cast<int>(QMessageBox::Critical));

    // A living control keeps the library in use; deleting it must end that use before the idle
    // library can be freed.
    EXPECT_EQ(canUnloadNow(), ComFalse);
    delete control;
    EXPECT_EQ(canUnloadNow(), ComOk);
    com::freeUnusedLibraries();

    // Loaded again after the idle library went.
    std::unique_ptr<QWidget> again(com::createControl(ProgId, nullptr));
    EXPECT_STREQ(again->metaObject()->className(), "usrCtlLog");
    again.reset();

    const ToolRun unregistered = regsvr({"-u", builtLibrary()});
    ASSERT_EQ(unregistered.exitCode, 0) << unregistered.output.toStdString();
    EXPECT_FALSE(com::Registry::lookup(ProgId).has_value());
    const QString message = creationError(&host);
    EXPECT_TRUE(message.contains(QStringLiteral("尚未注册"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("regsvr "))) << message.toStdString();
    EXPECT_TRUE(host.findChildren<QWidget *>().isEmpty());
}

// The cases let creation fail at successive steps: no entry, no file, a file the loader rejects, a
// library without the entry points, a class the library does not have. Each must name its reason
// and leave no half-made child in the host.
TEST_F(ComponentHostTest, CreationFailsCleanlyWithTheRegisterCommand)
{
    QFile garbage(env.root() + "/libgarbage.so");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a library");
    garbage.close();
    const QString qtCore = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6";

    struct Case {
        const char *name;
        QString library;  // empty: nothing registered
        QString classId;
        QString reason;   // part of the message
        QString command;  // the command the message names; empty: only that it names regsvr
    };
    const QString ourClass = QStringLiteral("{1E4EA0F4-C6C3-4AB5-AC1C-D4193C8328A9}");
    const QString builtRegsvr = testsupport::TestEnvironment::buildProgramFolder() + "/regsvr";
    const QString blankFolder = env.root() + "/人事 档案/libvemoTlct.so";
    // A missing library has no regsvr beside it, so the expected command starts with the bare
    // name; the built library has one, so its full path is expected. The path with a blank comes
    // in single quotes to stay one argument in a shell.
    const Case cases[] = {
        {"not registered", {}, {}, QStringLiteral("尚未注册"), {}},
        {"library gone", env.root() + "/gone/libvemoTlct.so", ourClass, QStringLiteral("找不到控件库"),
         "regsvr " + env.root() + "/gone/libvemoTlct.so"},
        {"library gone from a folder with a blank", blankFolder, ourClass, QStringLiteral("找不到控件库"),
         "regsvr '" + blankFolder + "'"},
        {"not loadable", garbage.fileName(), ourClass, QStringLiteral("无法载入"), {}},
        {"no entry points", qtCore, ourClass, QStringLiteral("缺少入口"), {}},
        {"unknown class, regsvr beside the library", builtLibrary(),
         QStringLiteral("{00000000-0000-0000-0000-000000000000}"), QStringLiteral("没有类"),
         QFileInfo(builtRegsvr).absoluteFilePath() + " " + builtLibrary()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the entry of the case before, so that a case without a library really finds
        // nothing registered.
        com::Registry::remove(ProgId);
        if (!c.library.isEmpty()) {
            // Written straight to the registry, since regsvr refuses a missing file or a library
            // that is no control library.
            ASSERT_TRUE(com::Registry::add({ProgId, c.classId, c.library}));
        }
        const QString message = creationError(&host);
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("regsvr"))) << message.toStdString();
        if (!c.command.isEmpty()) {
            // The command must be the whole last line: text after it would fail.
            EXPECT_TRUE(message.endsWith("\n" + c.command)) << message.toStdString();
        }
        EXPECT_TRUE(host.findChildren<QWidget *>().isEmpty());
    }
}

// One file or folder at a time is opened to the group or to others, on a copy of the library, and
// creation must refuse and name that path.
TEST_F(ComponentHostTest, ARegistryOrLibraryOthersCanWriteIsNeverHonoured)
{
    const QString folder = env.root() + "/lib";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString copy = folder + "/libvemoTlct.so";
    ASSERT_TRUE(QFile::copy(builtLibrary(), copy));
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    struct Case {
        const char *name;
        QString file;
        QFile::Permissions permissions;
    };
    const Case cases[] = {
        {"registry writable by everyone", com::Registry::filePath(), owner | QFile::ReadOther | QFile::WriteOther},
        {"registry writable by the group", com::Registry::filePath(), owner | QFile::WriteGroup},
        {"library writable by everyone", copy, owner | QFile::WriteOther},
        {"library folder writable by the group", folder, owner | QFile::WriteGroup | QFile::ExeGroup},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the change because the registry file, whose permissions are read and set
        // next, must exist by then.
        ASSERT_TRUE(com::Registry::add({ProgId, QStringLiteral("{1E4EA0F4-C6C3-4AB5-AC1C-D4193C8328A9}"), copy}));
        const QFile::Permissions before = QFile::permissions(c.file);
        ASSERT_TRUE(QFile::setPermissions(c.file, c.permissions));
        const QString message = creationError(&host);
        EXPECT_TRUE(message.contains(QStringLiteral("权限不安全"))) << message.toStdString();
        EXPECT_TRUE(message.contains(c.file)) << message.toStdString();
        EXPECT_TRUE(host.findChildren<QWidget *>().isEmpty());
        // Put back, so that the next case has a single open path.
        QFile::setPermissions(c.file, before);
    }
}

// Whatever the reason for refusing, the program must end with a nonzero code, say something and
// leave no entry behind.
TEST_F(ComponentHostTest, RegsvrRefusesWhatItCannotRegister)
{
    const QString qtCore = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6";
    const struct {
        const char *name;
        QStringList arguments;
    } cases[] = {
        {"no library", {}},
        {"unknown option", {"-x", builtLibrary()}},
        {"missing file", {env.root() + "/nothing.so"}},
        {"not a control library", {qtCore}},
        {"unregister something else", {"-u", qtCore}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = regsvr(c.arguments);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(run.output.trimmed().isEmpty());
        EXPECT_FALSE(com::Registry::lookup(ProgId).has_value());
    }
}

} // namespace
