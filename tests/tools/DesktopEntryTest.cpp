// The desktop entry that run.sh installs: valid for the desktop's tools, and a
// menu that starts it runs the Perlona of the program folder, whatever the
// folder is called.
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The code stays -1 when the command did not start, crashed or ran out of time.
struct Ran {
    int code = -1;
    QString out;
};

// Each test has its own temporary root. Because run sets XDG_DATA_HOME below it, install and the
// desktop tools work there and not in the user's menus.
class DesktopEntry : public ::testing::Test {
protected:
    testsupport::TestEnvironment env;
    QString dataHome() const { return env.root() + QStringLiteral("/data"); }
    QString entry() const { return dataHome() + QStringLiteral("/applications/perlona.desktop"); }

    Ran run(const QString &program, const QStringList &arguments) const
    {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        p.setProcessEnvironment(environment);
        // Error output joins normal output in one text, which the tests search and print on
        // failure.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        Ran r;
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
            r.code = p.exitCode();
        r.out = QString::fromLocal8Bit(p.readAll());
        return r;
    }

    // run.sh's own step, from the scripts it sources.
    Ran install(const QString &folder) const
    {
        // After bash -c the first argument becomes $0 and the next $1. The folder thus arrives as
        // one word, and the shell does not interpret the quotes, dollar signs or backticks in it.
        return run(QStringLiteral("bash"),
                   {QStringLiteral("-c"), QStringLiteral(". \"$0/scripts/prepare.sh\" && perlona_install_desktop_entry \"$1\""),
                    QStringLiteral(PERLONA_SOURCE_DIR), folder});
    }

    // A stand-in Perlona that notes the path it was started as.
    QString programFolder(const QString &name) const
    {
        const QString folder = env.root() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile program(folder + QStringLiteral("/Perlona"));
        EXPECT_TRUE(program.open(QIODevice::WriteOnly));
        // The script writes its own $0 without a newline, so the test can compare the whole file
        // with the expected path.
        program.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$0\" > '%1/started'\n").arg(env.root()).toUtf8());
        // Closing flushes the buffered script to disk before another process starts it.
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder;
    }

    // The value of the first line that begins with the name and an equals sign, so Name does not
    // match Name[zh_CN]=. Empty when the file or the key is missing.
    QString key(const QString &name) const
    {
        QFile f(entry());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(name + QLatin1Char('=')))
                return line.mid(name.size() + 1);
        }
        return {};
    }
};

TEST_F(DesktopEntry, IsValidAndStartsThePerlonaOfItsFolder)
{
    // The second name mixes spaces, non-ASCII text and characters that are special to the shell
    // and to the quoting of Exec.
    for (const char *name : {"Perlona", "人事 档案 $HOME \"引号\" `x` a\\b"}) {
        SCOPED_TRACE(name);
        const QString folder = programFolder(QString::fromUtf8(name));
        // Both rounds share one root: a marker left by the first would end the second round's wait
        // before its program had run.
        QFile::remove(env.root() + QStringLiteral("/started"));
        const Ran installed = install(folder);
        ASSERT_EQ(installed.code, 0) << installed.out.toStdString();

        const Ran validated = run(QStringLiteral("desktop-file-validate"), {entry()});
        EXPECT_EQ(validated.code, 0) << validated.out.toStdString();
        EXPECT_FALSE(validated.out.contains(QStringLiteral("error"))) << validated.out.toStdString();
        EXPECT_EQ(key(QStringLiteral("Name[zh_CN]")), QStringLiteral("Perlona 人事档案"));
        EXPECT_EQ(key(QStringLiteral("Categories")), QStringLiteral("Office;"));
        // Desktop files write a backslash in a value as two, so each pair is folded back into one
        // before the comparison.
        EXPECT_EQ(key(QStringLiteral("Icon")).replace(QStringLiteral("\\\\"), QStringLiteral("\\")),
                  folder + QStringLiteral("/perlona.png"));

        // GLib's launcher reads Exec as the desktop menus do.
        const Ran launched = run(QStringLiteral("gio"), {QStringLiteral("launch"), entry()});
        ASSERT_EQ(launched.code, 0) << launched.out.toStdString();
        const QString started = env.root() + QStringLiteral("/started");
        // The launcher may return before the program has run, and the shell creates the file
        // before printf fills it, so the size is checked too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started) && QFileInfo(started).size() > 0; }, 20000));
        QFile f(started);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), folder + QStringLiteral("/Perlona"));
    }
}

TEST_F(DesktopEntry, AFolderNameThatExecCannotHoldIsRefused)
{
    // A percent sign introduces a field code in Exec, and a line break would end the entry's line.
    for (const char *name : {"100%", "line\nbreak"}) {
        SCOPED_TRACE(name);
        const Ran installed = install(programFolder(QString::fromUtf8(name)));
        EXPECT_NE(installed.code, 0);
        EXPECT_FALSE(installed.out.trimmed().isEmpty());
        // No install succeeds in this test, so an entry found here would come from a refused one.
        EXPECT_FALSE(QFile::exists(entry()));
    }
}

} // namespace
