// The sign-in window with the real registered login control: Cancel ends the
// program, and so does closing the window by the window system; OK admits
// only when the control reads "OK".
#include "ProgramValues.h"
#include "ShellFixture.h"
#include "ShowWindow.h"
#include "frmMain.h"
#include "frmTlct.h"

#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace {

// Runs each test against a sign-in window whose control is loaded from the built library, with one
// known account. The window pointers are not owned here; the base fixture deletes the top-level
// windows.
class SignInTest : public ShellFixture {
protected:
    void SetUp() override
    {
        // A skip in SetUp also skips the test's body, so no test runs with a null control.
        if (!controlLibraryBuilt())
            GTEST_SKIP() << "the login control library is not built";
        // Comes before the window is shown, because the window's control can only be created once
        // it is registered. The quote and semicolon in the password check that such characters
        // pass through the sign-in unchanged.
        registerControlWithAccount(QStringLiteral("王小明"), QStringLiteral("p;w'1"));
        signIn = forms::showWindow<frmTlct>();
        control = signIn->control();
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(libraryMessages().isEmpty()) << libraryMessages().join(QLatin1Char('\n')).toStdString();
    }

    // Searches below the control, not the whole window, and gives null when no child has that name
    // and type.
    template <class T>
    T *child(const char *name) const
    {
        return control->findChild<T *>(QString::fromLatin1(name));
    }

    // Emits a signal of the control without a click. The text must be the full signature, such as
    // "OK()"; an unknown one gives index -1, and then nothing is emitted. Slots connected directly
    // have run when this returns.
    void raise(const char *signal) const
    {
        const QMetaObject *meta = control->metaObject();
        meta->method(meta->indexOfSignal(signal)).invoke(control, Qt::DirectConnection);
    }

    frmTlct *signIn = nullptr;
    QWidget *control = nullptr;
};

TEST_F(SignInTest, TheControlSitsInTheWindowWithItsDefaults)
{
    EXPECT_EQ(control->geometry(), QRect(24, 8, 257, 193));
    // This default is not "OK", so a control that has verified nobody does not admit; the
    // notVerified case below uses the same text.
    EXPECT_EQ(control->property("IsOk").toString(), QStringLiteral("确定(&O)"));
    EXPECT_EQ(control->property("Yhm").toString(), QStringLiteral("0"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SignInTest, CancelEndsTheProgram)
{
    QTest::mouseClick(child<QPushButton>("cmdCanel"), Qt::LeftButton);
    // The list must hold exactly one request with exit code 0, so a second request from the same
    // click would fail too.
    EXPECT_EQ(endRequests, QList<int>{0});
    EXPECT_FALSE(forms::isWindowOpen<frmMain>());
}

TEST_F(SignInTest, ClosedByTheWindowSystemItEndsTheProgramAsCancelDoes)
{
    // QWindow::close goes through the platform's window, as Alt+F4 or a window manager's close does.
    ASSERT_NE(signIn->windowHandle(), nullptr);
    signIn->windowHandle()->close();
    // Delivers events still queued by the close before the results are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(endRequests, QList<int>{0});
    EXPECT_FALSE(forms::isWindowOpen<frmMain>());
    EXPECT_TRUE(CurrentOperator.isEmpty());
}

TEST_F(SignInTest, TheFirstClickVerifiesAndTheSecondAdmits)
{
    child<QLineEdit>("txtUserName")->setText(QStringLiteral("王小明"));
    child<QLineEdit>("txtPwd")->setText(QStringLiteral("p;w'1"));
    auto *ok = child<QPushButton>("cmdOK");

    // The right password only verifies: the sign-in window stays, the main window is not open and
    // no operator is set yet.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(forms::isWindowOpen<frmMain>());
    EXPECT_TRUE(CurrentOperator.isEmpty());
    EXPECT_TRUE(forms::isWindowOpen<frmTlct>());

    // A password changed after the verification does not undo it; a verification
    // run after the window closed would now say "密码错误!".
    child<QLineEdit>("txtPwd")->setText(QStringLiteral("wrong"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(CurrentOperator, QStringLiteral("王小明"));
    EXPECT_FALSE(forms::isWindowOpen<frmTlct>());
    ASSERT_TRUE(forms::isWindowOpen<frmMain>());
    EXPECT_EQ(forms::openWindow<frmMain>()->panelText(2), QStringLiteral("当前操作员:王小明"));
    EXPECT_TRUE(messages.isEmpty());
    // The control's own boxes: nothing from a verification after the window closed.
    EXPECT_TRUE(libraryMessages().isEmpty()) << libraryMessages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(endRequests.isEmpty());
}

struct OkCase {
    const char *name;
    const char *isOk;
    bool admits;
    // GoogleTest finds this through the argument's type and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const OkCase &c, std::ostream *os) { *os << c.name; }
};

class SignInOk : public SignInTest, public ::testing::WithParamInterface<OkCase> {};

// Sets the properties by hand and raises the signal without the button, so the window's reading of
// IsOk is tested apart from the password. For "ok", admits is false: the main window stays shut,
// the sign-in window stays open and the operator stays empty, without a request to end the
// program.
TEST_P(SignInOk, AdmitsOnlyWhenIsOkReadsExactlyOK)
{
    control->setProperty("IsOk", QString::fromUtf8(GetParam().isOk));
    control->setProperty("Yhm", QStringLiteral("李四"));
    raise("OK()");

    EXPECT_EQ(forms::isWindowOpen<frmMain>(), GetParam().admits);
    EXPECT_EQ(forms::isWindowOpen<frmTlct>(), !GetParam().admits);
    EXPECT_EQ(CurrentOperator, GetParam().admits ? QStringLiteral("李四") : QString());
    EXPECT_TRUE(endRequests.isEmpty());
}

// Test names may hold only letters, digits and underscores, so they come from the name field, not
// from the IsOk text.
INSTANTIATE_TEST_SUITE_P(IsOk, SignInOk,
                         ::testing::Values(OkCase{"exactOK", "OK", true}, OkCase{"lowerCase", "ok", false},
                                           OkCase{"trailingBlank", "OK ", false},
                                           OkCase{"notVerified", "确定(&O)", false}, OkCase{"empty", "", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
