// The operator account that perlona-setup makes signs in through the data
// source that it writes.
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

using SetupSignInTest = LoginFixture;

TEST_F(SetupSignInTest, ThePasswordSetBySetupVerifiesOverItsDataSource)
{
    // The fixture's own database and data source must not stand in for setup's.
    QFile::remove(env.databasePath());
    QFile::remove(env.odbcIni());
    QFile::remove(config::DeploymentSettings::filePath());

    const QString password = QStringLiteral("开门 'x;pwd=y'");
    QFile secret(env.root() + "/operator-password");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write(password.toUtf8() + "\n");
    secret.close();

    QProcess setup;
    setup.setProcessChannelMode(QProcess::MergedChannels);
    setup.start(testsupport::TestEnvironment::buildProgramFolder() + "/perlona-setup",
                {"--folder", env.programFolder(), "--user", "操作员", "--password-file", secret.fileName()});
    ASSERT_TRUE(setup.waitForFinished(-1));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAll().toStdString();

    for (const QString &typed : {password + "!", password}) {
        auto control = std::make_unique<usrCtlLog>();
        control->show();
        userBox(control.get())->setText(QStringLiteral("操作员"));
        passwordBox(control.get())->setText(typed);
        QTest::mouseClick(okButton(control.get()), Qt::LeftButton);
        const bool right = typed == password;
        ASSERT_EQ(messages.size(), right ? 0 : 1);
        if (!right)
            EXPECT_EQ(messages.takeFirst().text, QStringLiteral("密码错误!"));
        EXPECT_EQ(property(control.get(), "IsOk"), right ? QStringLiteral("OK") : QStringLiteral("确定(&O)"));
        EXPECT_EQ(property(control.get(), "Yhm"), right ? QStringLiteral("操作员") : QStringLiteral("0"));
    }
}

} // namespace
