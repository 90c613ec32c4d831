// The login control as its host and its operator see it: the verification
// against tbdlxx over a real data source, the order of its events, its
// messages, its stored properties and its first look.
#include "LoginFixture.h"

#include "AnotherUser.h"

#include "DeploymentSettings.h"
#include "PasswordHash.h"
#include "usrCtlLog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <map>
#include <memory>

namespace {

const QString Refused = QStringLiteral("身份不合法!");
const QString WrongPassword = QStringLiteral("密码错误!");
const QString Unverified = QStringLiteral("确定(&O)");
const QString LongName = QString(1000, QLatin1Char('n'));
// Each of these characters takes three bytes in UTF-8, so the password is 1,000 characters but
// 3,000 bytes long, and a limit counted in bytes would show.
const QString LongPassword = QString(1000, QChar(0x5BC6));
// This name and the password below would end a quoted SQL string and start a statement of their
// own if they were pasted into the query text. Verification must treat them as plain values.
const QString OddName = QStringLiteral("O'Brien\"; delete from tbdlxx;--");
const QString ChinesePassword = QStringLiteral("密码'; drop table tbdlxx;--é");

// argon2id is slow on purpose: hash each password once per run.
QString hashOf(const QString &password)
{
    // Static, because gtest builds a new fixture for each test and its constructor asks for the
    // same four hashes every time. Reuse also means that a test asking for the hash of "secret"
    // gets the very string stored for admin.
    static std::map<QString, QString> hashes;
    auto found = hashes.find(password);
    if (found == hashes.end())
        found = hashes.emplace(password, config::PasswordHash::make(password)).first;
    return found->second;
}

enum class How { Click, Enter };

// Adds accounts of each stored kind to the fixture's database: argon2id hashes, plain text and
// Null. They are written anew for each test, so no test sees what another did to them.
class UsrCtlLogTest : public LoginFixture {
protected:
    UsrCtlLogTest()
    {
        addAccount(QStringLiteral("admin"), hashOf(QStringLiteral("secret")));
        addAccount(QStringLiteral("张三"), hashOf(ChinesePassword));
        addAccount(OddName, hashOf(QStringLiteral("x")));
        addAccount(LongName, hashOf(LongPassword));
        addAccount(QStringLiteral("legacy"), QStringLiteral("plain"));
        addAccount(QStringLiteral("LEGACY"), QStringLiteral("upper")); // differs only in case
        addAccount(QStringLiteral("nullpw"), QVariant());
    }

    // The control tries its data source while it is being made and shown, and a failure is already
    // in messages on return. Clear messages before calling this, not after, or that message is
    // lost.
    std::unique_ptr<usrCtlLog> makeControl()
    {
        auto control = std::make_unique<usrCtlLog>();
        control->show();
        return control;
    }

    // setText replaces what a box holds, including the password box's initial text, and sends no
    // key events, so the host's KeyPress is not raised. Tests about keys must use QTest::keyClick
    // instead.
    static void type(QWidget *control, const QString &name, const QString &password)
    {
        userBox(control)->setText(name);
        passwordBox(control)->setText(password);
    }

    // The two ways differ for the host: a click raises OK before it verifies, while Enter in the
    // password box raises KeyPress and verifies without OK. Enter goes to the password box because
    // in the name box it starts no verification.
    static void submit(QWidget *control, How how)
    {
        if (how == How::Click)
            QTest::mouseClick(okButton(control), Qt::LeftButton);
        else
            QTest::keyClick(passwordBox(control), Qt::Key_Return);
    }

    void expectMessages(const QStringList &texts)
    {
        // The size is asserted before the texts are indexed. A failed ASSERT leaves this helper
        // only, and the calling test goes on. The failed connection's message has another title
        // and icon, so it cannot be checked here.
        ASSERT_EQ(messages.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(messages[i].text, texts[i]);
            EXPECT_EQ(messages[i].title, QStringLiteral("登录信息"));
            EXPECT_EQ(messages[i].icon, forms::Icon::None);
            EXPECT_EQ(messages[i].buttons, forms::Buttons::OK);
        }
    }
};

TEST_F(UsrCtlLogTest, VerificationAsTheOperatorSeesIt)
{
    struct Case {
        const char *name;
        QString user, password;
        How how;
        QString message; // empty: admitted, no message
        // Tells apart two refusals that carry the same message. A name that matches an account
        // except for letter case or an outer blank ("Admin", "admin ") empties both boxes; a name
        // that matches none ("nobody") leaves them as typed.
        bool boxesEmptied;
    };
    // Some rows guard against a comparison that is too generous. "Legacy" resembles two accounts
    // and equals neither, so it is refused. A Null password is not the same as an empty one, so
    // typing nothing is still wrong. The 999-character password would be admitted if only a
    // leading part of it were compared.
    const Case cases[] = {
        {"hash, click", "admin", "secret", How::Click, {}, false},
        {"hash, Enter", "admin", "secret", How::Enter, {}, false},
        {"trailing blank", "admin ", "secret", How::Click, Refused, true},
        {"leading blank", " admin", "secret", How::Enter, Refused, true},
        {"other letter case", "Admin", "secret", How::Click, Refused, true},
        {"other letter case than both twins", "Legacy", "plain", How::Enter, Refused, true},
        {"exact name beside its case twin", "LEGACY", "upper", How::Click, {}, false},
        {"unknown name", "nobody", "secret", How::Click, Refused, false},
        {"empty name", "", "", How::Click, Refused, false},
        {"SQL in the name", "' or '1'='1", "' or '1'='1", How::Click, Refused, false},
        {"wrong password", "admin", "Secret", How::Click, WrongPassword, false},
        {"hash typed as password", "admin", hashOf("secret"), How::Click, WrongPassword, false},
        {"legacy plain text", "legacy", "plain", How::Click, {}, false},
        {"legacy, other case", "legacy", "Plain", How::Enter, WrongPassword, false},
        {"Null password, empty typed", "nullpw", "", How::Click, WrongPassword, false},
        {"Null password, text typed", "nullpw", "text", How::Click, WrongPassword, false},
        {"non-ASCII and quotes", "张三", ChinesePassword, How::Enter, {}, false},
        {"quotes and SQL in a stored name", OddName, "x", How::Click, {}, false},
        {"1,000 characters", LongName, LongPassword, How::Click, {}, false},
        {"1,000 characters, one short", LongName, LongPassword.left(999), How::Click, WrongPassword, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // A new control for each case, since an admitted one keeps its state through later
        // failures and would spoil the next row.
        auto control = makeControl();
        type(control.get(), c.user, c.password);
        submit(control.get(), c.how);

        const bool admitted = c.message.isEmpty();
        expectMessages(admitted ? QStringList() : QStringList{c.message});
        EXPECT_EQ(property(control.get(), "IsOk"), admitted ? QStringLiteral("OK") : Unverified);
        EXPECT_EQ(property(control.get(), "Yhm"), admitted ? c.user : QStringLiteral("0"));
        // For "admin " this means a refusal, IsOk still at its default, Yhm still "0" and two
        // empty boxes; for "nobody" both boxes keep their text.
        EXPECT_EQ(userBox(control.get())->text(), c.boxesEmptied ? QString() : c.user);
        EXPECT_EQ(passwordBox(control.get())->text(), c.boxesEmptied ? QString() : c.password);
        // Admission also restyles the button to bold italic 16 point. The three traits are tested
        // as one condition, so for a refusal it is enough that one of them is absent.
        const QFont font = okButton(control.get())->font();
        EXPECT_EQ(font.italic() && font.bold() && font.pointSize() == 16, admitted);
    }
}

TEST_F(UsrCtlLogTest, TwoClicksAdmitAndTheHostSeesThePreviousIsOk)
{
    auto control = makeControl();
    QStringList seenByHost;
    // The property is read inside the signal, because the point is what the host finds at that
    // moment and not after the click is done.
    QObject::connect(control.get(), &usrCtlLog::OK, [&] { seenByHost << property(control.get(), "IsOk"); });
    QSignalSpy yhmChanged(control.get(), &usrCtlLog::YhmChanged);
    type(control.get(), "admin", "secret");

    // OK is raised first and verification follows, so the host still reads the default caption
    // although this click admits the user. The second click raises OK again, and now the host
    // reads "OK". A host that waits for that value therefore needs two clicks.
    submit(control.get(), How::Click);
    EXPECT_EQ(seenByHost, QStringList{Unverified});
    EXPECT_EQ(yhmChanged.count(), 1);
    submit(control.get(), How::Click);
    EXPECT_EQ(seenByHost, (QStringList{Unverified, "OK"}));
    EXPECT_EQ(property(control.get(), "Yhm"), QStringLiteral("admin"));
    expectMessages({});
}

TEST_F(UsrCtlLogTest, KeysInThePasswordBoxReachTheHostFirst)
{
    auto control = makeControl();
    QVector<short> codes;
    short replacement = -1; // what the host leaves in KeyAscii; -1 = unchanged
    // The key code arrives by reference, so what the host writes back decides what the control
    // does with it. The code is noted before it is replaced, which is why codes shows the key
    // pressed and not its substitute.
    QObject::connect(control.get(), &usrCtlLog::KeyPress, [&](short &keyAscii) {
        codes << keyAscii;
        if (replacement >= 0)
            keyAscii = replacement;
    });
    QSignalSpy okRaised(control.get(), &usrCtlLog::OK);
    // The password starts empty so that the text afterwards consists of nothing but the typed
    // keys.
    type(control.get(), "admin", "");

    QTest::keyClicks(passwordBox(control.get()), "secret");
    EXPECT_EQ(codes, (QVector<short>{'s', 'e', 'c', 'r', 'e', 't'}));
    EXPECT_EQ(passwordBox(control.get())->text(), QStringLiteral("secret")); // not consumed

    replacement = 0; // the host cancels the Enter: no verification
    QTest::keyClick(passwordBox(control.get()), Qt::Key_Return);
    EXPECT_EQ(codes.last(), 13);
    EXPECT_EQ(property(control.get(), "IsOk"), Unverified);

    replacement = 13; // the host turns a letter into Enter: verified before the letter lands
    QTest::keyClick(passwordBox(control.get()), Qt::Key_X);
    EXPECT_EQ(codes.last(), 'x');
    // This proves the order: the box held "secret" when it was verified. Had the x been inserted
    // first, "secretx" would have been compared and answered with the wrong-password message.
    EXPECT_EQ(property(control.get(), "IsOk"), QStringLiteral("OK"));
    EXPECT_EQ(passwordBox(control.get())->text(), QStringLiteral("secretx"));
    // Verification by Enter does not raise OK, neither for a real Enter nor for a letter turned
    // into one.
    EXPECT_EQ(okRaised.count(), 0);
    expectMessages({});
}

TEST_F(UsrCtlLogTest, EnterInTheNameBoxAndCancelDoNothingElse)
{
    auto control = makeControl();
    int keyPresses = 0;
    QObject::connect(control.get(), &usrCtlLog::KeyPress, [&](short &) { ++keyPresses; });
    QSignalSpy okRaised(control.get(), &usrCtlLog::OK);
    QSignalSpy cancel(control.get(), &usrCtlLog::Cancel);
    type(control.get(), "admin", "secret");

    QTest::keyClick(userBox(control.get()), Qt::Key_Return);
    QTest::keyClick(userBox(control.get()), Qt::Key_A);
    // KeyPress belongs to the password box alone, so neither key typed into the name box reaches
    // the host. The correct password is already in place, so an Enter that did verify would show
    // in IsOk below.
    EXPECT_EQ(keyPresses, 0);
    QTest::mouseClick(cancelButton(control.get()), Qt::LeftButton);
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_EQ(okRaised.count(), 0);
    EXPECT_EQ(property(control.get(), "IsOk"), Unverified);
    EXPECT_EQ(property(control.get(), "Yhm"), QStringLiteral("0"));
    expectMessages({});
}

TEST_F(UsrCtlLogTest, AFailedVerificationNeverLeavesTheVerifiedState)
{
    auto control = makeControl();
    QStringList admittedAs;
    // Plays a host that admits whoever Yhm names once IsOk reads "OK" at the time of the signal.
    QObject::connect(control.get(), &usrCtlLog::OK, [&] {
        if (property(control.get(), "IsOk") == QLatin1String("OK"))
            admittedAs << property(control.get(), "Yhm");
    });
    type(control.get(), "admin", "secret");
    // Enter verifies admin without raising OK, so the host has admitted nobody yet.
    submit(control.get(), How::Enter);

    type(control.get(), "legacy", "wrong");
    submit(control.get(), How::Enter);
    type(control.get(), "nobody", "x");
    submit(control.get(), How::Enter);
    type(control.get(), "admin ", "secret");
    // The click raises OK before "admin " is looked at. The host finds the state left by the
    // earlier success and admits admin, and the refusal comes afterwards. The two failures by
    // Enter before it raised no OK, so admittedAs has one entry.
    submit(control.get(), How::Click);
    expectMessages({WrongPassword, Refused, Refused});
    EXPECT_EQ(admittedAs, QStringList{"admin"});
    EXPECT_EQ(property(control.get(), "IsOk"), QStringLiteral("OK"));
    EXPECT_EQ(property(control.get(), "Yhm"), QStringLiteral("admin"));

    // A later success moves the name along; only the host resets the caption.
    type(control.get(), "legacy", "plain");
    submit(control.get(), How::Enter);
    EXPECT_EQ(property(control.get(), "Yhm"), QStringLiteral("legacy"));
    // IsOk and the button's caption are one value: writing the property changes the text on the
    // button.
    control->setProperty("IsOk", Unverified);
    EXPECT_EQ(okButton(control.get())->text(), Unverified);
}

TEST_F(UsrCtlLogTest, AHostThatClosesItsWindowInOkSeesNoVerification)
{
    auto window = std::make_unique<QWidget>();
    // Becomes null when the window is destroyed, which lets the test check the deletion without
    // touching a dead object.
    QPointer<QWidget> watched = window.get();
    auto *control = new usrCtlLog(window.get());
    // With this attribute close() schedules the deletion instead of carrying it out at once, so
    // the control, a child of the window, is still alive when the OK handler returns.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QObject::connect(control, &usrCtlLog::OK, [&] {
        if (property(control, "IsOk") == QLatin1String("OK"))
            watched->close();
    });
    type(control, "admin", "secret");
    // The host reads the default caption here and leaves the window open; verification then sets
    // IsOk to "OK". The next click finds that value and closes the window.
    submit(control, How::Click);
    // Had the verification run after the close, these would be refused.
    type(control, "nobody", "x");
    submit(control, How::Click);
    // The unique_ptr must let go, or it would delete the window a second time at the end of the
    // test.
    window.release(); // deleted on close
    // No event loop runs in the test, so the scheduled deletion is carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    expectMessages({});
}

TEST_F(UsrCtlLogTest, ANewInstanceShowsItsDefaultsAndFourMaskCharacters)
{
    auto control = makeControl();
    expectMessages({});
    EXPECT_EQ(passwordBox(control.get())->text(), QStringLiteral("text"));
    EXPECT_EQ(passwordBox(control.get())->echoMode(), QLineEdit::Password);
    // The initial password text is "text", and its four letters give the four mask characters.
    EXPECT_EQ(passwordBox(control.get())->displayText(), QStringLiteral("****"));
    EXPECT_EQ(userBox(control.get())->text(), QString());
    EXPECT_EQ(property(control.get(), "IsOk"), Unverified);
    EXPECT_EQ(property(control.get(), "Yhm"), QStringLiteral("0"));
    EXPECT_EQ(okButton(control.get())->text(), Unverified);
    EXPECT_EQ(cancelButton(control.get())->text(), QStringLiteral("取消(&E)"));
    const auto label = [&](const char *name) {
        return control->findChild<QLabel *>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(label("Label1"), QStringLiteral("P e r l o n a"));
    EXPECT_EQ(label("Label2"), QStringLiteral("用户名"));
    EXPECT_EQ(label("Label3"), QStringLiteral("密  码"));
}

TEST_F(UsrCtlLogTest, StoredPropertiesKeepOnlyWhatDiffersFromTheDefaults)
{
    auto control = makeControl();
    QSignalSpy isOkChanged(control.get(), &usrCtlLog::IsOkChanged);
    QSignalSpy yhmChanged(control.get(), &usrCtlLog::YhmChanged);
    // Values equal to their defaults are left out, so an untouched control stores nothing.
    EXPECT_TRUE(control->WriteProperties().isEmpty());

    const QVariantMap stored{{"IsOk", "OK"}, {"Yhm", "admin"}};
    // Called by name through the meta-object, so the method must stay invokable for a host that
    // does not know the class.
    QMetaObject::invokeMethod(control.get(), "ReadProperties", Q_ARG(QVariantMap, stored));
    EXPECT_EQ(okButton(control.get())->text(), QStringLiteral("OK"));
    EXPECT_EQ(property(control.get(), "Yhm"), QStringLiteral("admin"));
    EXPECT_EQ(control->WriteProperties(), stored);
    EXPECT_EQ(isOkChanged.count(), 1);
    EXPECT_EQ(yhmChanged.count(), 1);

    // A key missing from the map resets its property to the default instead of leaving it alone:
    // IsOk was "OK" and goes back to its default here. The empty map below resets Yhm too.
    control->ReadProperties({{"Yhm", "bob"}});
    EXPECT_EQ(property(control.get(), "IsOk"), Unverified);
    EXPECT_EQ(control->WriteProperties(), (QVariantMap{{"Yhm", "bob"}}));
    control->ReadProperties({});
    EXPECT_TRUE(control->WriteProperties().isEmpty());
}

TEST_F(UsrCtlLogTest, WithoutAUsableDataSourceEveryVerificationIsRefused)
{
    const QString other = env.root() + "/other.db";
    {
        // The block ends the life of the handle before removeDatabase is called; Qt warns that a
        // connection is still in use if a copy of it remains.
        auto sqlite = QSqlDatabase::addDatabase("QSQLITE", "other");
        sqlite.setDatabaseName(other);
        ASSERT_TRUE(sqlite.open());
        QSqlQuery(sqlite).exec("create table t(a text)");
        sqlite.close();
    }
    QSqlDatabase::removeDatabase("other");

    // An empty dsn marks the case where the settings name a data source that was never written. In
    // the other case the file is a valid database, yet lacking tbdlxx counts as a failed
    // connection just the same.
    const struct {
        const char *name;
        QString dsn;
        QString database;
    } cases[] = {
        {"data source that does not exist", {}, {}},
        {"database without tbdlxx", "vemo", other},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        if (c.dsn.isEmpty())
            config::DeploymentSettings::write("gate", "nosuchdsn", "", "");
        else
            useDataSource(c.dsn, c.database);
        auto control = makeControl();
        // The message is there before anything is typed, because the control connects when it is
        // made.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text,
                  QStringLiteral("Cannot connecting with database!Please open the SQL Server manager."));
        EXPECT_EQ(messages[0].title, QStringLiteral("Connecting Error:请按取消键"));
        EXPECT_EQ(messages[0].icon, forms::Icon::Critical);

        messages.clear();
        type(control.get(), "admin", "secret");
        submit(control.get(), How::Click);
        submit(control.get(), How::Enter);
        // Later attempts are refused without repeating the connection message, and both boxes keep
        // their text.
        expectMessages({Refused, Refused});
        EXPECT_EQ(userBox(control.get())->text(), QStringLiteral("admin"));
        EXPECT_EQ(passwordBox(control.get())->text(), QStringLiteral("secret"));
        EXPECT_EQ(property(control.get(), "IsOk"), Unverified);
    }
}


// The stock text says nothing of why the data source cannot be reached: the
// cause is beneath it, naming the file.
TEST_F(UsrCtlLogTest, AnUnreadableDatabaseOrAReadOnlyFolderIsSaidBeneathTheStockText)
{
    for (const testsupport::AccessCase &c : testsupport::databaseAccessCases()) {
        SCOPED_TRACE(c.name);
        messages.clear();
        testsupport::AnotherUser user(env.root());
        // The fault has to be in place before the control is made, since that is when it connects.
        // The control is declared after user and so is destroyed before it in each round.
        c.fault(user, env);
        auto control = makeControl();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text,
                  QStringLiteral("Cannot connecting with database!Please open the SQL Server manager."));
        EXPECT_EQ(messages[0].title, QStringLiteral("Connecting Error:请按取消键"));
        EXPECT_TRUE(messages[0].details.contains(QString::fromUtf8(c.cause))) << messages[0].details.toStdString();
        EXPECT_TRUE(messages[0].details.contains(env.programFolder())) << messages[0].details.toStdString();
    }
}

} // namespace
