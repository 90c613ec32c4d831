/*
 * The settings store is checked through its real file: where it lies, which modes it and its
 * folder get, and whether values come back unchanged. Each test makes a TestEnvironment first,
 * which gives it a configuration folder of its own. The last test covers the program folder, which
 * decides where the database is looked for.
 */
#include "DeploymentSettings.h"
#include "ProgramFolder.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/stat.h>

using config::DeploymentSettings;

namespace {

// Gives the permission bits without the file type, so 0100600 becomes 0600. A file that cannot be
// examined gives 0, which no caller expects.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

} // namespace

TEST(DeploymentSettings, DefaultsWhenNothingWasWritten)
{
    testsupport::TestEnvironment env;
    EXPECT_EQ(DeploymentSettings::databasePassword(), QString());
    EXPECT_EQ(DeploymentSettings::loginDsn(), QStringLiteral("vemo"));
    EXPECT_EQ(DeploymentSettings::loginUser(), QString());
    EXPECT_EQ(DeploymentSettings::loginPassword(), QString());
    EXPECT_EQ(DeploymentSettings::value(QStringLiteral("HelpViewer"), QStringLiteral("xdg-open")),
              QStringLiteral("xdg-open"));
    // Reading alone must not create the file.
    EXPECT_FALSE(QFile::exists(DeploymentSettings::filePath()));
}

TEST(DeploymentSettings, LivesInTheConfigurationFolderWithPrivateModes)
{
    testsupport::TestEnvironment env;
    DeploymentSettings::write(QStringLiteral("secret"), QStringLiteral("vemo"), QString(), QString());
    const QString path = env.configFolder() + QStringLiteral("/Perlona/Perlona.conf");
    EXPECT_EQ(DeploymentSettings::filePath(), path);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(env.configFolder() + QStringLiteral("/Perlona")), 0700u);
}

// The file exists before the first write and is set to 0644 explicitly, because the mode it was
// created with depends on the umask. Writing must tighten an existing file and not only a new one.
TEST(DeploymentSettings, AnOpenFileIsMadePrivateOnWrite)
{
    testsupport::TestEnvironment env;
    const QString path = DeploymentSettings::filePath();
    // The folder does not exist yet, and opening a file does not create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[General]\nHelpViewer=firefox\n");
    old.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);

    DeploymentSettings::write(QStringLiteral("pw"), QStringLiteral("vemo"), QString(), QString());
    EXPECT_EQ(modeOf(path), 0600u);
    // Other values of the store are kept.
    EXPECT_EQ(DeploymentSettings::value(QStringLiteral("HelpViewer")), QStringLiteral("firefox"));
}

// These characters have a meaning in an INI file: semicolon and hash start comments, a comma makes
// a list, a backslash escapes, brackets open a section and outer spaces are dropped. The suffixes
// make the four values differ, so swapped keys show.
TEST(DeploymentSettings, ValuesRoundTripExactly)
{
    const QString values[] = {
        QStringLiteral("plain"),
        QStringLiteral("a;b=c"),
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("'; drop table tbyggz; --"),
        QStringLiteral("  spaces kept  "),
        QStringLiteral("#not a comment"),
        QStringLiteral("人事部密码"),
        QStringLiteral("back\\slash,comma"),
        QStringLiteral("[section]"),
    };
    for (const QString &v : values) {
        SCOPED_TRACE(v.toStdString());
        testsupport::TestEnvironment env;
        DeploymentSettings::write(v, v + QStringLiteral("-dsn"), v + QStringLiteral("-uid"),
                                  v + QStringLiteral("-pwd"));
        EXPECT_EQ(DeploymentSettings::databasePassword(), v);
        EXPECT_EQ(DeploymentSettings::loginDsn(), v + QStringLiteral("-dsn"));
        EXPECT_EQ(DeploymentSettings::loginUser(), v + QStringLiteral("-uid"));
        EXPECT_EQ(DeploymentSettings::loginPassword(), v + QStringLiteral("-pwd"));
    }
}

TEST(DeploymentSettings, AChangeMadeElsewhereIsSeenAtOnce)
{
    testsupport::TestEnvironment env;
    DeploymentSettings::write(QStringLiteral("first"), QStringLiteral("vemo"), QString(), QString());
    // Read once before the change, so that a value kept in memory would be the old one and fail
    // the last check.
    ASSERT_EQ(DeploymentSettings::databasePassword(), QStringLiteral("first"));
    {
        // Another process rewrites the file.
        QSettings other(DeploymentSettings::filePath(), QSettings::IniFormat);
        // Reaches the file at the latest when the object is destroyed at the end of this block, so
        // the block has to close before the next read.
        other.setValue(QStringLiteral("DatabasePassword"), QStringLiteral("second"));
    }
    EXPECT_EQ(DeploymentSettings::databasePassword(), QStringLiteral("second"));
}

TEST(DeploymentSettings, AFolderThatCannotBeMadeIsReported)
{
    testsupport::TestEnvironment env;
    // A regular file stands where a folder is needed, so nothing can be created below it, whatever
    // rights the user has.
    const QString blocker = env.root() + QStringLiteral("/file");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    DeploymentSettings::setConfigFolder(blocker + QStringLiteral("/sub"));
    EXPECT_THROW(DeploymentSettings::write(QStringLiteral("pw"), QStringLiteral("vemo"), QString(),
                                           QString()),
                 std::runtime_error);
}

TEST(ProgramFolder, TheSeamChoosesTheFolderOfTheDatabase)
{
    testsupport::TestEnvironment env;
    EXPECT_EQ(config::programFolder(), env.programFolder());
    EXPECT_EQ(config::personnelDatabasePath(), env.databasePath());
    // An empty name ends the override, and the folder of the running executable counts again.
    config::setProgramFolder(QString());
    EXPECT_EQ(config::programFolder(), QCoreApplication::applicationDirPath());
}
