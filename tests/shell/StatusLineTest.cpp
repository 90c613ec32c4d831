// The main window's status bar says for a few seconds that a save, a delete
// or a password change worked, and says nothing when it did not.
#include "FormDriver.h"
#include "PasswordHash.h"
#include "PersonnelFixture.h"
#include "ProgramValues.h"
#include "ShownWindow.h"
#include "StatusLine.h"
#include "frmMain.h"
#include "frmXgmm.h"
#include "frmYggz.h"
#include "frmYgkqxx.h"
#include "tbYgjbxx.h"

#include <QLabel>
#include <QStatusBar>
#include <functional>

namespace {

// Keeps a main window open for its status bar while a second window does the work. The tests drive
// that second window through form and read the outcome from bar.
class StatusLine : public PersonnelFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, since the insert below needs its database.
        PersonnelFixture::SetUp();
        // Set before the main window is created, whose panel shows this name. The account row
        // gives the password test something to change.
        CurrentOperator = QStringLiteral("admin");
        exec(QStringLiteral("insert into tbdlxx (vcyhm, vcmm) values (?, ?)"),
             {QStringLiteral("admin"), config::PasswordHash::make(QStringLiteral("old"))});
        main = testsupport::showWindow<frmMain>();
        bar = main->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        // The working window goes before the main window whose status bar it reports to, and both
        // go before the base class takes its part down.
        window.reset();
        main.reset();
        CurrentOperator.clear();
        PersonnelFixture::TearDown();
    }
    // Points form at the new window as well; without that, the driver would go on looking for
    // controls in the previous one.
    template <class W> void open()
    {
        window = testsupport::showWindow<W>();
        form.setForm(window.get());
    }

    void addSalary(const QString &name)
    {
        form.click(QStringLiteral("cmdAdd"));
        form.type(QStringLiteral("txtVcxm"), name);
        // The amounts are the same on every call, so two calls with the same name enter the same
        // record twice.
        for (const char *amount : {"txtFdx", "txtFbt", "txtFjj", "txtFjb", "txtFzfbt", "txtFfz", "txtFylj",
                                   "txtFylbx", "txtFzfgjj", "txtFsds", "txtFsfgz"})
            form.type(QLatin1String(amount), QStringLiteral("100"));
        form.click(QStringLiteral("cmdSave"));
    }

    std::unique_ptr<frmMain> main;
    QStatusBar *bar = nullptr;
    std::unique_ptr<QWidget> window;
    testsupport::FormDriver form;
};

TEST_F(StatusLine, ASavedSalaryIsNamedWithItsWindowAndEmployee)
{
    open<frmYggz>();
    addSalary(QStringLiteral("王建国"));
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("已保存:员工工资信息 王建国"));
    // The operator's panel keeps its text under the line.
    EXPECT_EQ(main->panelText(2), QStringLiteral("当前操作员:admin"));
    // Without this the first save's message could still be showing, and the empty text expected
    // below would prove nothing about the second save.
    bar->clearMessage();

    // The same name again is refused: nothing claims a save.
    addSalary(QStringLiteral("王建国"));
    // The count runs over the whole test, so the two saves together made exactly one call.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(bar->currentMessage(), QString());
}

// Both a number and a name are typed, so the message shows which of them was chosen: 陈静, not 007.
TEST_F(StatusLine, AnEmployeeIsNamedByNameNotByNumber)
{
    open<tbYgjbxx>();
    form.click(QStringLiteral("cmdAdd"));
    form.type(QStringLiteral("txtCbh"), QStringLiteral("007"));
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("陈静"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("已保存:员工基本信息 陈静"));
}

TEST_F(StatusLine, ADeleteSaysWhatWasDeletedAndARefusedOneSaysNothing)
{
    // Inserted before the window opens, so that it has a record to delete.
    exec(QStringLiteral("insert into tbygkqxx (vcssbm, vcxm) values (?, ?)"), {QStringLiteral("人事部"), QStringLiteral("李明")});
    open<frmYgkqxx>();
    // The refusal comes first, while the row still exists; the same click with Yes then deletes
    // it. The other order would leave nothing to refuse.
    answer = forms::Answer::No;
    form.click(QStringLiteral("cmdDelete"));
    EXPECT_EQ(bar->currentMessage(), QString());
    answer = forms::Answer::Yes;
    form.click(QStringLiteral("cmdDelete"));
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("已删除:员工考勤信息 李明"));
    EXPECT_TRUE(column(QStringLiteral("select vcxm from tbygkqxx")).isEmpty());
}

TEST_F(StatusLine, APasswordChangeSaysForWhom)
{
    open<frmXgmm>();
    form.type(QStringLiteral("txtSrxmm"), QStringLiteral("neu"));
    // Differs from the new password above, so the change is refused and the bar must stay empty.
    form.type(QStringLiteral("txtQrxmm"), QStringLiteral("other"));
    form.click(QStringLiteral("cmdOk"));
    EXPECT_EQ(bar->currentMessage(), QString());
    // Only the repeated password is typed again, so the first field must have kept "neu" through
    // the refusal.
    form.type(QStringLiteral("txtQrxmm"), QStringLiteral("neu"));
    form.click(QStringLiteral("cmdOk"));
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("已修改登录密码:admin"));
}

} // namespace
