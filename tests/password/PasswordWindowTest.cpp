// The password change as the operator sees it, and what the next sign-in
// makes of it: the login control verifies over its own data source.
#include "LoginFixture.h"

#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "Engines.h"
#include "FormDriver.h"
#include "MessageRecorder.h"
#include "PasswordHash.h"
#include "PostgresServer.h"
#include "ProgramValues.h"
#include "RecordController.h"
#include "Recordset.h"
#include "WriteLock.h"
#include "clsXgmm.h"
#include "frmXgmm.h"
#include "usrCtlLog.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

const QString Operator = QStringLiteral("王建国");
const QString OldPassword = QStringLiteral("旧密码1");
const QString PasswordTitle = QStringLiteral("密码错误信息");
const QString Changed = QStringLiteral("密码已修改,请牢记!");

// Opens the password window over two accounts and gives the tests ways to type, to read the stored
// value and to sign in. Derived fixtures only choose the engine and, where needed, a case.
class PasswordWindow : public LoginFixture {
protected:
    // The accounts on `engine`: the file, or a database of the test's own on
    // the run's server, which the login control's data source then names.
    // With `privateServer`, on a server of the test's own, which it may pause
    // and resume.
    explicit PasswordWindow(Engine engine, bool privateServer = false)
    {
        if (privateServer)
            ownServer = testsupport::PostgresServer::startPrivate();
        if (engine == Engine::Postgres) {
            // The private server is started above, so that it exists when the database is created
            // on it. Without one, the run's shared server is used.
            const testsupport::PostgresServer &server = ownServer ? *ownServer : testsupport::PostgresServer::shared();
            database = std::make_unique<testsupport::PostgresDatabase>(server);
            testsupport::usePersonnelDatabaseOnServer(server, *database);
        }
        // One account is stored as a hash and the other as plain text. The second is also the
        // bystander: its row must stay as it is whatever happens to the operator's.
        addAccount(Operator, config::PasswordHash::make(OldPassword));
        addAccount(QStringLiteral("other"), QStringLiteral("plain"));
        // The window changes the password of whoever is named here. It is a program-wide value, so
        // the destructor clears it again for the tests that follow.
        CurrentOperator = Operator;
    }
    ~PasswordWindow() override
    {
        // The window goes first, while CurrentOperator, the database and the server it may use are
        // still there.
        window.reset();
        CurrentOperator.clear();
    }
    void open()
    {
        window = std::make_unique<frmXgmm>();
        form.setForm(window.get());
        window->show();
        // A failure here ends only open(), not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Types both boxes and presses OK. The boxes keep their text afterwards, so a test can press
    // OK again without typing.
    void enter(const QString &password, const QString &confirmation)
    {
        form.type(QStringLiteral("txtSrxmm"), password);
        form.type(QStringLiteral("txtQrxmm"), confirmation);
        form.click(QStringLiteral("cmdOk"));
    }
    // vcmm of each account, by name.
    QString stored(const QString &name)
    {
        // Opens a connection of its own, so it sees what has really reached the database and not
        // what the window believes. It therefore needs a reachable server and correct settings.
        db::Connection connection;
        connection.open(config::personnelConnectionString());
        db::Command query(connection);
        query.setText(QStringLiteral("select vcmm from tbdlxx where vcyhm=?"));
        // The name is bound as a parameter, so quotes in it are plain data.
        query.addParameter(name);
        db::Recordset rs = query.executeQuery();
        // No row, or more than one, gives a marker text in place of a value.
        return rs.recordCount() == 1 ? rs.valueAt(0, 0).toString() : QStringLiteral("(no single row)");
    }
    // A new sign-in through the login control: does it admit the operator?
    bool admits(const QString &name, const QString &password)
    {
        const auto before = messages.size();
        // Each call uses a fresh control, so no earlier sign-in can influence the answer.
        usrCtlLog control;
        control.show();
        userBox(&control)->setText(name);
        passwordBox(&control)->setText(password);
        QTest::mouseClick(okButton(&control), Qt::LeftButton);
        const bool admitted = property(&control, "IsOk") == QLatin1String("OK");
        messages.resize(before); // the control's own "密码错误!" is not the window's
        return admitted;
    }
    QPushButton *ok() const { return form.get<QPushButton>(QStringLiteral("cmdOk")); }
    bool claimsChange() const
    {
        // Success is signalled by a tooltip and a cursor on the OK button. Either one alone
        // already counts as a claim; Qt sets WA_SetCursor when a widget is given a cursor of its
        // own.
        return !ok()->toolTip().isEmpty() || ok()->testAttribute(Qt::WA_SetCursor);
    }
    void expectOnlyMessage(const QString &text, const QString &title, forms::Icon icon)
    {
        // Copies the recorded calls into the vector type that the shared helper takes.
        testsupport::expectOnlyMessage(std::vector<forms::MsgCall>(messages.begin(), messages.end()), text, title,
                                       icon);
    }

    std::unique_ptr<testsupport::PostgresServer> ownServer; // outlives its database
    std::unique_ptr<testsupport::PostgresDatabase> database;
    std::unique_ptr<frmXgmm> window;
    testsupport::FormDriver form;
};

// On the file and on the server alike.
class PasswordWindowTest : public PasswordWindow, public ::testing::WithParamInterface<Engine> {
protected:
    PasswordWindowTest() : PasswordWindow(GetParam()) {}
};
PERLONA_ON_BOTH_ENGINES(PasswordWindowTest);

// With a case of the test's own, on both engines.
template <class Case>
class PasswordWindowWith : public PasswordWindow, public ::testing::WithParamInterface<std::tuple<Engine, Case>> {
protected:
    using Param = ::testing::WithParamInterface<std::tuple<Engine, Case>>;
    PasswordWindowWith() : PasswordWindow(std::get<0>(Param::GetParam())) {}
    static const Case &testCase() { return std::get<1>(Param::GetParam()); }
};

// A write lock is a thing of the file; the wiring check needs no database.
class PasswordWindowOnFile : public PasswordWindow {
protected:
    PasswordWindowOnFile() : PasswordWindow(Engine::Sqlite) {}
};

TEST_P(PasswordWindowTest, EqualEntriesChangeItAndTheNextSignInAdmitsOnlyTheNewOne)
{
    // Quotes of both kinds, a semicolon, a blank and a comment mark would break a statement put
    // together from text, and the Chinese characters would show an encoding fault.
    const QString typed = QStringLiteral("新'密码\" ;--x");
    open();
    EXPECT_FALSE(claimsChange());
    enter(typed, typed);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(ok()->toolTip(), Changed);
    EXPECT_EQ(ok()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(window->controller()->flag, 0);
    EXPECT_EQ(form.text(QStringLiteral("txtSrxmm")), typed) << "the boxes keep their text";

    const QString vcmm = stored(Operator);
    EXPECT_TRUE(config::PasswordHash::isHash(vcmm)) << "never stored in the clear";
    EXPECT_FALSE(vcmm.contains(typed));
    // The change must reach the operator's row only.
    EXPECT_EQ(stored(QStringLiteral("other")), QStringLiteral("plain"));

    EXPECT_FALSE(admits(Operator, OldPassword));
    EXPECT_TRUE(admits(Operator, typed));
    EXPECT_TRUE(admits(QStringLiteral("other"), QStringLiteral("plain")));
}

// A pair of entries that must be turned down, with the warning expected for it.
struct RefusedCase {
    const char *name;
    QString password, confirmation;
    QString message;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class PasswordRefused : public PasswordWindowWith<RefusedCase> {};

TEST_P(PasswordRefused, NothingIsWrittenAndTheBoxesKeepTheirText)
{
    const RefusedCase &c = testCase();
    open();
    // Taken before OK is pressed, to compare with afterwards.
    const QString before = stored(Operator);
    enter(c.password, c.confirmation);
    expectOnlyMessage(c.message, PasswordTitle, forms::Icon::Warning);
    // Each write makes a new salt, so an unchanged value shows that nothing was written, not even
    // the same password again.
    EXPECT_EQ(stored(Operator), before);
    EXPECT_FALSE(claimsChange());
    EXPECT_EQ(form.text(QStringLiteral("txtSrxmm")), c.password);
    EXPECT_EQ(form.text(QStringLiteral("txtQrxmm")), c.confirmation);
}

const QString Mismatch = QStringLiteral("密码不一致,请重新确认!");
const QString Empty = QStringLiteral("新密码不能为空,请重新输入!");

// The entries are compared exactly, with letter case and trailing blanks. An empty confirmation
// beside "secret" is a mismatch; two empty entries are equal and so get the other message.
PERLONA_CASES_ON_BOTH_ENGINES(Password, PasswordRefused, ::testing::Values(
    RefusedCase{"differ_only_in_case", "Secret", "secret", Mismatch},
    RefusedCase{"differ_by_a_trailing_blank", "secret", "secret ", Mismatch},
    RefusedCase{"confirmation_left_empty", "secret", "", Mismatch},
    RefusedCase{"both_empty", "", "", Empty}));

// A signed-in name for which there is no account.
struct MissingCase {
    const char *name;
    QString signedIn;
};

void PrintTo(const MissingCase &c, std::ostream *os) { *os << c.name; }

class PasswordMissingAccount : public PasswordWindowWith<MissingCase> {};

TEST_P(PasswordMissingAccount, IsReportedAndNothingClaimsSuccess)
{
    // Replaces the name set by the fixture, and does so before the window is opened.
    CurrentOperator = testCase().signedIn;
    open();
    enter(QStringLiteral("new"), QStringLiteral("new"));
    // The message repeats the name exactly as it stands, even when it is empty or ends in a blank.
    expectOnlyMessage(QStringLiteral("登录用户“%1”不存在,密码未修改!").arg(CurrentOperator), PasswordTitle,
                      forms::Icon::Warning);
    EXPECT_FALSE(claimsChange());
    EXPECT_TRUE(admits(Operator, OldPassword));
    EXPECT_EQ(stored(QStringLiteral("other")), QStringLiteral("plain"));
}

// Names must match exactly, so "OTHER" does not reach the account "other". Pasted between quotes,
// the last name would read vcyhm='other' or '1'='1' and match every row; as data it matches none.
PERLONA_CASES_ON_BOTH_ENGINES(Password, PasswordMissingAccount, ::testing::Values(
    MissingCase{"unknown_name", "nobody"},
    MissingCase{"name_with_a_trailing_blank", "王建国 "},
    MissingCase{"name_in_another_letter_case", "OTHER"},
    MissingCase{"nobody_signed_in", ""},
    MissingCase{"quotes_in_the_name", "other' or '1'='1"}));

TEST_P(PasswordWindowTest, OkTwiceWritesTwiceAndThePasswordStillVerifies)
{
    open();
    enter(QStringLiteral("twice"), QStringLiteral("twice"));
    const QString first = stored(Operator);
    // Presses OK again with "twice" still in both boxes.
    form.click(QStringLiteral("cmdOk"));
    const QString second = stored(Operator);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_NE(first, second) << "each write stores a hash with a salt of its own";
    // The first hash is no longer stored but still fits the password, so both writes hashed the
    // same text and differ only by salt.
    EXPECT_TRUE(config::PasswordHash::verify(first, QStringLiteral("twice")));
    EXPECT_EQ(ok()->toolTip(), Changed);
    EXPECT_TRUE(admits(Operator, QStringLiteral("twice")));
}

// A server of the test's own goes away while the window is open.
class PasswordServerLoss : public PasswordWindow {
protected:
    // Pausing the shared server would stall other tests, so this one gets its own.
    PasswordServerLoss() : PasswordWindow(Engine::Postgres, true) {}
};

TEST_F(PasswordServerLoss, AChangeWhileTheServerIsAwayIsToldAndTheNextOneAfterItIsBackVerifies)
{
    open();
    // Read while the server still answers, because stored() needs a connection.
    const QString before = stored(Operator);
    ownServer->pause();
    enter(QStringLiteral("away"), QStringLiteral("away"));
    // The title of a database failure is its error number, unlike the fixed title of the window's
    // own warnings.
    expectOnlyMessage(QStringLiteral("与数据库服务器的连接已断开，请稍后再试"), QString::number(db::Err::Fail),
                      forms::Icon::Critical);
    EXPECT_FALSE(claimsChange());
    // The server must be back before the stored value and the old sign-in can be checked.
    ownServer->resume();
    EXPECT_EQ(stored(Operator), before);
    EXPECT_TRUE(admits(Operator, OldPassword));

    // Drops the message of the failed attempt, so that the check below sees only what the second
    // click brings.
    messages.clear();
    // The same window is used with "away" still in its boxes: it has to recover its connection
    // without being opened again.
    form.click(QStringLiteral("cmdOk"));
    EXPECT_TRUE(messages.isEmpty()) << messages.value(0).text.toStdString();
    EXPECT_EQ(ok()->toolTip(), Changed);
    EXPECT_TRUE(admits(Operator, QStringLiteral("away")));
    EXPECT_FALSE(admits(Operator, OldPassword));
}

TEST_F(PasswordWindowOnFile, ADatabaseThatCannotBeWrittenIsToldAndNothingClaimsSuccess)
{
    open();
    const QString before = stored(Operator);
    {
        // The lock is held only inside this block, while OK is pressed; it is released before the
        // stored value is read.
        testsupport::WriteLock lock(env.databasePath());
        enter(QStringLiteral("locked"), QStringLiteral("locked"));
    }
    ASSERT_EQ(messages.size(), 1);
    // The wording is left open; only the title, the icon and the presence of a text are fixed.
    EXPECT_FALSE(messages[0].text.isEmpty());
    EXPECT_EQ(messages[0].title, QString::number(db::Err::Fail));
    EXPECT_EQ(messages[0].icon, forms::Icon::Critical);
    EXPECT_FALSE(claimsChange());
    EXPECT_EQ(stored(Operator), before);
}

TEST_P(PasswordWindowTest, ADatabaseThatCannotBeOpenedIsToldAtLoadAndAtOk)
{
    using config::DeploymentSettings;
    // Only the first setting is spoiled. The three login values are written back as they were, so
    // the login control can still verify over its own data source.
    DeploymentSettings::write(QStringLiteral("wrong gate"), DeploymentSettings::loginDsn(),
                              DeploymentSettings::loginUser(), DeploymentSettings::loginPassword());
    open();
    // The failed connection is told once when the window loads and, below, a second time when OK
    // is pressed.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("数据库连接出错! "));
    EXPECT_EQ(messages[0].title, QStringLiteral("Error Message"));
    EXPECT_EQ(messages[0].icon, forms::Icon::None);
    enter(QStringLiteral("new"), QStringLiteral("new"));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].icon, forms::Icon::Critical);
    EXPECT_FALSE(claimsChange());
    // Signing in shows that the old password still holds; stored() would depend on the setting
    // that was just spoiled.
    EXPECT_TRUE(admits(Operator, OldPassword));
}

TEST_P(PasswordWindowTest, LayoutMaskingAndExit)
{
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("修改密码"));
    EXPECT_EQ(window->size(), QSize(279, 148));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.text(QStringLiteral("Label1")), QStringLiteral("请输入新密码"));
    EXPECT_EQ(form.text(QStringLiteral("Label2")), QStringLiteral("请确认新密码"));
    EXPECT_EQ(form.get<QPushButton>(QStringLiteral("cmdOk"))->text(), QStringLiteral("确定(&O)"));
    EXPECT_EQ(form.get<QPushButton>(QStringLiteral("cmdExit"))->text(), QStringLiteral("退出(&E)"));
    EXPECT_EQ(form.get(QStringLiteral("txtSrxmm"))->geometry(), QRect(96, 16, 153, 25));
    // Geometry is relative to the parent, so the frames that hold the controls are checked along
    // with the positions.
    EXPECT_EQ(form.get(QStringLiteral("txtQrxmm"))->parentWidget(), form.get(QStringLiteral("Frame1")));
    EXPECT_EQ(form.get(QStringLiteral("cmdOk"))->parentWidget(), form.get(QStringLiteral("Frame2")));
    EXPECT_EQ(form.get(QStringLiteral("Frame2"))->geometry(), QRect(8, 88, 265, 49));
    EXPECT_EQ(window->focusWidget(), form.get(QStringLiteral("txtSrxmm")));

    for (const char *name : {"txtSrxmm", "txtQrxmm"}) {
        auto *box = form.get<QLineEdit>(QLatin1String(name));
        EXPECT_TRUE(box->text().isEmpty()) << name;
        box->setFocus();
        // Typing "aB3" must show three asterisks: displayText gives what is on the screen, while
        // text would give what was typed.
        QTest::keyClicks(box, QStringLiteral("aB3"));
        EXPECT_EQ(box->echoMode(), QLineEdit::Password) << name;
        EXPECT_EQ(box->displayText(), QStringLiteral("***")) << name;
    }
    EXPECT_TRUE(messages.isEmpty()) << "the window shows nothing when it opens";
    form.click(QStringLiteral("cmdExit"));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PasswordWindowOnFile, AWindowWithoutItsPasswordBoxIsRefusedWhenGiven)
{
    clsXgmm controller;
    QWidget form;
    form.setObjectName(QStringLiteral("frmXgmm"));
    auto *box = new QLineEdit(&form);
    box->setObjectName(QStringLiteral("txtSrxmm"));
    auto *ok = new QPushButton(&form);
    ok->setObjectName(QStringLiteral("cmdOk"));
    // Caught by hand rather than with EXPECT_THROW, because the message must also name the control
    // that was not found.
    try {
        controller.Form(&form);
        ADD_FAILURE() << "no WiringError";
    } catch (const WiringError &e) {
        EXPECT_NE(std::string(e.what()).find("txtQrxmm"), std::string::npos) << e.what();
    }
    // A refused form must not be kept, so the controller still has none after the error.
    EXPECT_EQ(controller.Form(), nullptr);
}

} // namespace
