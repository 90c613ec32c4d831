// F1 in every window starts the help viewer at that window's section, and the
// viewer shows that section; the 帮助 node starts it as a process of its own.
#include "HelpManual.h"
#include "HelpViewer.h"
#include "PersonnelFixture.h"
#include "ProcessStart.h"
#include "ProgramValues.h"
#include "ShownWindow.h"
#include "frmGzff.h"
#include "frmImport.h"
#include "frmTjbb.h"
#include "frmMain.h"
#include "frmXgjl.h"
#include "frmXgmm.h"
#include "frmYggz.h"
#include "frmYggzpj.h"
#include "frmYgkqxx.h"
#include "frmYgxj.h"
#include "tbYgjbxx.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

// The parameterised test runs through a table that gives, for each window, a factory and the
// section and heading expected of it. It swaps the process starter for one that only records the
// call, presses F1 in the shown window and hands the recorded section to a HelpViewer, so both
// ends are checked against the same table row. The second test leaves the starter alone and puts a
// shell script where the viewer belongs; the script reports its process ids and arguments through
// a note file that the test waits for.
struct WindowCase {
    const char *name;
    std::function<std::unique_ptr<QWidget>()> make;
    const char *section;
    const char *heading; // the section's heading as the viewer shows it
    friend void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }
};

// One plain function per window type, so that its address fits the std::function field of the
// case; the returned unique_ptr converts to one that owns a QWidget.
template <class W> std::unique_ptr<QWidget> make() { return std::make_unique<W>(); }

class WindowHelp : public PersonnelFixture, public ::testing::WithParamInterface<WindowCase> {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        CurrentOperator = QStringLiteral("admin");
        // Reports success without starting anything, so a window behaves as if the viewer had come
        // up and the call can be examined afterwards.
        forms::setProcessStarter([this](const QString &program, const QStringList &arguments) {
            started.append({program, arguments});
            return true;
        });
    }
    void TearDown() override
    {
        // The recording lambda holds a pointer to this fixture, so it has to be taken out before
        // the object is destroyed.
        forms::setProcessStarter({});
        CurrentOperator.clear();
        PersonnelFixture::TearDown();
    }
    QList<QPair<QString, QStringList>> started;
};

TEST_P(WindowHelp, F1OpensTheManualAtTheWindowsSection)
{
    const WindowCase &c = GetParam();
    std::unique_ptr<QWidget> window = c.make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Keys go to the widget with the focus, as they do from a keyboard; where nothing has taken
    // the focus the window itself gets the key.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(target, Qt::Key_F1);

    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].first, forms::helpViewerPath());
    // An ASSERT, because the third argument is read by index further down and must exist.
    ASSERT_EQ(started[0].second,
              (QStringList{forms::manualPath(), QStringLiteral("--section"), QString::fromLatin1(c.section)}));

    // The viewer given these arguments shows the section with its heading on top.
    HelpViewer viewer;
    viewer.resize(960, 720);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    ASSERT_TRUE(viewer.openManual(testsupport::TestEnvironment::buildProgramFolder() + QStringLiteral("/vemohelp.html"),
                                  started[0].second[2]));
    EXPECT_EQ(viewer.currentSection(), QString::fromLatin1(c.section));
    // The text position 4 pixels in from the corner of the browser lies in the first block in
    // view, so this checks where the viewer scrolled to and not merely that the heading occurs in
    // the manual.
    const QTextCursor top = viewer.browser()->cursorForPosition(QPoint(4, 4));
    EXPECT_EQ(top.block().text().trimmed(), QString::fromUtf8(c.heading));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWindow, WindowHelp,
    ::testing::Values(WindowCase{"mainWindow", make<frmMain>, "main", "主窗体"},
                      WindowCase{"employees", make<tbYgjbxx>, "employee", "员工基本信息"},
                      WindowCase{"attendance", make<frmYgkqxx>, "attendance", "员工考勤信息"},
                      WindowCase{"leaveCancellation", make<frmYgxj>, "leave", "员工销假"},
                      WindowCase{"evaluation", make<frmYggzpj>, "evaluation", "员工工作评价信息"},
                      WindowCase{"salary", make<frmYggz>, "salary", "员工工资信息"},
                      WindowCase{"password", make<frmXgmm>, "password", "登录密码修改"},
                      WindowCase{"payroll", make<frmGzff>, "payroll", "工资发放"},
                      WindowCase{"import", make<frmImport>, "import", "数据导入"},
                      WindowCase{"reports", make<frmTjbb>, "reports", "统计报表"},
                      WindowCase{"history", make<frmXgjl>, "history", "修改记录"}),
    [](const auto &info) { return std::string(info.param.name); });

class HelpProcess : public PersonnelFixture {};

// The real start: a stand-in viewer in the program folder notes its process
// and its parent, then waits; the click has returned long before it ends.
TEST_F(HelpProcess, TheHelpNodeStartsTheViewerAsAProcessOfItsOwnAndDoesNotWait)
{
    const QString note = env.root() + QStringLiteral("/viewer-started");
    QFile script(forms::helpViewerPath());
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The note is written under a temporary name and then renamed, so the loop below cannot open
    // it half written. With exec, sleep takes over the shell's process id, so the id in the note
    // still belongs to a running process when it is probed.
    script.write(QStringLiteral("#!/bin/sh\necho $$ $PPID \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\nexec sleep 60\n")
                     .arg(note)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    frmMain main;
    main.show();
    auto *tree = main.findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem *help = tree->findItems(QStringLiteral("帮助"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(help, nullptr);
    // The node is looked for at any depth, and one below a closed parent has no rectangle to
    // click.
    tree->topLevelItem(0)->setExpanded(true);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(help).center());

    QDeadlineTimer deadline(10000);
    while (!QFile::exists(note) && !deadline.hasExpired())
        QTest::qWait(20);
    QFile started(note);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    const QStringList words = QString::fromUtf8(started.readAll()).trimmed().split(QLatin1Char(' '));
    ASSERT_GE(words.size(), 3);
    const pid_t pid = words[0].toInt();
    // toInt() gives 0 for text that is no number, and kill() with 0 would signal the test's own
    // process group, so the test must stop here.
    ASSERT_GT(pid, 0);
    // Still running after the click returned: Perlona did not wait for it;
    // and not our child: nothing of it is kept.
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_NE(words[1].toInt(), ::getpid());
    EXPECT_EQ(words.mid(2), QStringList{forms::manualPath()});
    ::kill(pid, SIGTERM);
}

} // namespace
