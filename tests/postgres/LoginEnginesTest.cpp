// The login control's verification on the file and on the server: the name is
// looked up whatever its letter case and then compared exactly, on both.
#include "Engines.h"
#include "LoginFixture.h"
#include "PasswordHash.h"
#include "PostgresServer.h"
#include "usrCtlLog.h"

#include <QLineEdit>
#include <QTest>
#include <memory>

class LoginEngineTest : public LoginFixture, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::Postgres) {
            database = std::make_unique<testsupport::PostgresDatabase>(testsupport::PostgresServer::shared());
            // Comes before the accounts are added, so that they land in the database the control
            // will look in.
            testsupport::usePersonnelDatabaseOnServer(testsupport::PostgresServer::shared(), *database);
        }
        // One password is stored hashed and the other two as plain text; the cases below expect
        // both forms to be accepted.
        addAccount(QStringLiteral("admin"), config::PasswordHash::make(QStringLiteral("secret")));
        addAccount(QStringLiteral("legacy"), QStringLiteral("plain"));
        // Differs from the account above only in letter case, so a lookup that ignores case meets
        // two rows and the exact comparison has to pick one.
        addAccount(QStringLiteral("LEGACY"), QStringLiteral("upper"));
    }
    std::unique_ptr<testsupport::PostgresDatabase> database;
};
PERLONA_ON_BOTH_ENGINES(LoginEngineTest);

TEST_P(LoginEngineTest, NamesAreFoundWhateverTheirCaseAndComparedExactly)
{
    // "Admin" gets the same message as an unknown name, although the lookup ignoring case can find
    // "admin"; only there is the name box emptied. "legacy" with the password of "LEGACY" is told
    // the password is wrong, so the password is checked against the exactly named account.
    const struct {
        const char *name;
        QString user, password, message;
        bool emptied;
    } cases[] = {
        {"admitted", "admin", "secret", {}, false},
        {"other letter case", "Admin", "secret", QStringLiteral("身份不合法!"), true},
        {"exact name beside its case twin", "LEGACY", "upper", {}, false},
        {"case twin's password", "legacy", "upper", QStringLiteral("密码错误!"), false},
        {"unknown name", "nobody", "secret", QStringLiteral("身份不合法!"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // A new control for each case, so that no property or text carries over from the one
        // before.
        auto control = std::make_unique<usrCtlLog>();
        control->show();
        userBox(control.get())->setText(c.user);
        passwordBox(control.get())->setText(c.password);
        // Return in the password box sets off the verification.
        QTest::keyClick(passwordBox(control.get()), Qt::Key_Return);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.value(0).text.toStdString();
            EXPECT_EQ(property(control.get(), "IsOk"), QStringLiteral("OK"));
            EXPECT_EQ(property(control.get(), "Yhm"), c.user);
        } else {
            // Stops here unless there is exactly one message, since the next line reads the first.
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0].text, c.message);
            // After a refusal the property holds "0" instead of the name typed.
            EXPECT_EQ(property(control.get(), "Yhm"), QStringLiteral("0"));
        }
        EXPECT_EQ(userBox(control.get())->text().isEmpty(), c.emptied);
    }
}
