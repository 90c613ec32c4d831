// The operator account that perlona-setup makes signs in through the data
// source that it writes; a sign-in without the database leaves no file behind
// that would stop set-up from making it again.
#include "LoginFixture.h"

#include "DeploymentSettings.h"
#include "usrCtlLog.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString Operator = QStringLiteral("操作员");
const QString CannotConnect = QStringLiteral("Cannot connecting with database!Please open the SQL Server manager.");

class SetupSignInTest : public LoginFixture {
protected:
    SetupSignInTest()
    {
        // The fixture's own database and data source must not stand in for setup's.
        QFile::remove(env.databasePath());
        QFile::remove(env.odbcIni());
        QFile::remove(config::DeploymentSettings::filePath());
    }

    // Runs perlona-setup on the test's folder as the operator `Operator` with `password`.
    void setUp(const QString &password)
    {
        QFile secret(env.root() + "/operator-password");
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly | QIODevice::Truncate));
        secret.write(password.toUtf8() + "\n");
        secret.close();
        QProcess setup;
        setup.setProcessChannelMode(QProcess::MergedChannels);
        setup.start(testsupport::TestEnvironment::buildProgramFolder() + "/perlona-setup",
                    {"--folder", env.programFolder(), "--user", Operator, "--password-file", secret.fileName()});
        ASSERT_TRUE(setup.waitForFinished(-1));
        ASSERT_EQ(setup.exitCode(), 0) << setup.readAll().toStdString();
    }

    // Types the name and `password` into a new control and clicks OK once.
    std::unique_ptr<usrCtlLog> signIn(const QString &password)
    {
        auto control = std::make_unique<usrCtlLog>();
        control->show();
        userBox(control.get())->setText(Operator);
        passwordBox(control.get())->setText(password);
        QTest::mouseClick(okButton(control.get()), Qt::LeftButton);
        return control;
    }
};

TEST_F(SetupSignInTest, ThePasswordSetBySetupVerifiesOverItsDataSource)
{
    const QString password = QStringLiteral("开门 'x;pwd=y'");
    setUp(password);
    for (const QString &typed : {password + "!", password}) {
        auto control = signIn(typed);
        const bool right = typed == password;
        ASSERT_EQ(messages.size(), right ? 0 : 1);
        if (!right) {
            EXPECT_EQ(messages.takeFirst().text, QStringLiteral("密码错误!"));
        }
        EXPECT_EQ(property(control.get(), "IsOk"), right ? QStringLiteral("OK") : QStringLiteral("确定(&O)"));
        EXPECT_EQ(property(control.get(), "Yhm"), right ? Operator : QStringLiteral("0"));
    }
}

TEST_F(SetupSignInTest, ASignInWithoutTheDatabaseCreatesNoneAndSetupMakesItAgain)
{
    setUp(QStringLiteral("first"));
    ASSERT_TRUE(QFile::rename(env.databasePath(), env.root() + "/moved-away.mdb"));

    auto control = signIn(QStringLiteral("first"));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].text, CannotConnect);
    EXPECT_EQ(messages[0].icon, forms::Icon::Critical);
    EXPECT_EQ(messages[1].text, QStringLiteral("身份不合法!"));
    EXPECT_FALSE(QFile::exists(env.databasePath()));
    control.reset();
    messages.clear();

    // No --force and no manual step: the folder has no database, so set-up makes one.
    setUp(QStringLiteral("second"));
    control = signIn(QStringLiteral("second"));
    EXPECT_TRUE(messages.isEmpty()) << messages.value(0).text.toStdString();
    EXPECT_EQ(property(control.get(), "IsOk"), QStringLiteral("OK"));
}

} // namespace
