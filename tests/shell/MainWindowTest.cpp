// The main window: its tree, the routing of node clicks by exact text, the
// status bar, the help viewer's command line and the end on close.
#include "DeploymentSettings.h"
#include "ProgramFolder.h"
#include "ProgramValues.h"
#include "ShellFixture.h"
#include "ShowWindow.h"
#include "frmMain.h"
#include "frmImport.h"
#include "frmTjbb.h"
#include "frmXgjl.h"
#include "frmXgmm.h"
#include "frmYggz.h"
#include "frmYggzpj.h"
#include "frmYgkqxx.h"
#include "tbYgjbxx.h"

#include <QDir>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

namespace {

// Runs frmMain as an operator would: SetUp shows it, node finds a tree item by its text, click
// sends a real mouse click to that item, and the tests then read what happened. Results are seen
// in three places: the record windows that are open, the process starts in started and the exit
// codes in endRequests. The two parameterized suites below derive from this class and share its
// helpers, so each of their cases also begins with a freshly shown main window.
class MainWindowTest : public ShellFixture {
protected:
    void SetUp() override
    {
        // Must be set before the window is shown, because the status bar takes the name at load
        // and does not follow later changes.
        CurrentOperator = QStringLiteral("王小明");
        main = forms::showWindow<frmMain>();
        tree = main->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        // A fatal failure in SetUp keeps the test body from running, so the tests may use tree
        // without a check.
        ASSERT_NE(tree, nullptr);
    }

    QTreeWidgetItem *node(const QString &text) const
    {
        // Without MatchRecursive only the root would be searched, since the other nodes are its
        // children.
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        // An empty result gives nullptr rather than an out-of-range access; with several matches
        // the first is taken.
        return found.value(0);
    }

    // Clicks a node as the operator does; the root is opened first when needed.
    void click(QTreeWidgetItem *item) const
    {
        // An item under a collapsed parent has no visible rectangle to click. The root has no
        // parent and needs no opening.
        if (item->parent())
            item->parent()->setExpanded(true);
        // The later nodes lie below the tree's lower edge.
        tree->scrollToItem(item);
        // Taken after scrolling, which moves the items. The rectangle is in viewport coordinates,
        // so the click goes to the viewport and not to the tree itself.
        const QRect rect = tree->visualItemRect(item);
        // A failure here leaves only this helper; the calling test is marked failed but runs on.
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Which record windows are open, by class.
    QStringList openWindows() const
    {
        // The list follows the order of these checks, not the order of opening. Comparing it with
        // a one-element list shows both that the window is open and that none of the other seven
        // is.
        QStringList open;
        if (forms::isWindowOpen<tbYgjbxx>()) open << QStringLiteral("tbYgjbxx");
        if (forms::isWindowOpen<frmYgkqxx>()) open << QStringLiteral("frmYgkqxx");
        if (forms::isWindowOpen<frmYggzpj>()) open << QStringLiteral("frmYggzpj");
        if (forms::isWindowOpen<frmYggz>()) open << QStringLiteral("frmYggz");
        if (forms::isWindowOpen<frmXgmm>()) open << QStringLiteral("frmXgmm");
        if (forms::isWindowOpen<frmImport>()) open << QStringLiteral("frmImport");
        if (forms::isWindowOpen<frmTjbb>()) open << QStringLiteral("frmTjbb");
        if (forms::isWindowOpen<frmXgjl>()) open << QStringLiteral("frmXgjl");
        return open;
    }

    // A name that matches none of the seven comparisons ends at frmXgmm, so a new route case needs
    // its own branch here as well as in openWindows.
    QWidget *openWindow(const QString &name) const
    {
        if (name == QLatin1String("tbYgjbxx")) return forms::openWindow<tbYgjbxx>();
        if (name == QLatin1String("frmYgkqxx")) return forms::openWindow<frmYgkqxx>();
        if (name == QLatin1String("frmYggzpj")) return forms::openWindow<frmYggzpj>();
        if (name == QLatin1String("frmYggz")) return forms::openWindow<frmYggz>();
        if (name == QLatin1String("frmImport")) return forms::openWindow<frmImport>();
        if (name == QLatin1String("frmTjbb")) return forms::openWindow<frmTjbb>();
        if (name == QLatin1String("frmXgjl")) return forms::openWindow<frmXgjl>();
        return forms::openWindow<frmXgmm>();
    }

    frmMain *main = nullptr;
    QTreeWidget *tree = nullptr;
};

TEST_F(MainWindowTest, TreeHasTheCollapsedRootAndTheSixChildrenInOrder)
{
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Perlona"));
    EXPECT_EQ(root->data(0, Qt::UserRole).toString(), QStringLiteral("vemo"));
    EXPECT_FALSE(root->isExpanded());

    const QStringList texts{QStringLiteral("员工基本信息"), QStringLiteral("员工考勤信息"),
                            QStringLiteral("员工工作评价信息"), QStringLiteral("员工工资信息"),
                            QStringLiteral("登录密码修改"), QStringLiteral("帮助")};
    const QStringList keys{QStringLiteral("ygjbxx"), QStringLiteral("ygkqxx"), QStringLiteral("yggzpj"),
                           QStringLiteral("yggzxx"), QStringLiteral("mmxg"), QStringLiteral("help")};
    // The six keep their places; windows added later come after them.
    ASSERT_GE(root->childCount(), texts.size());
    // Starts with the root's picture and gains one key per child, so the size reaches 1 + 6 = 7
    // only when no two nodes share an icon.
    QSet<qint64> pictures{root->icon(0).cacheKey()};
    EXPECT_FALSE(root->icon(0).isNull());
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(root->child(i)->text(0), texts[i]);
        EXPECT_EQ(root->child(i)->data(0, Qt::UserRole).toString(), keys[i]);
        EXPECT_FALSE(root->child(i)->icon(0).isNull()) << i;
        pictures.insert(root->child(i)->icon(0).cacheKey());
    }
    EXPECT_EQ(pictures.size(), 7); // pictures 1 to 7, each node its own
    const QFont nodeFont = tree->font();
    EXPECT_EQ(nodeFont.family(), QStringLiteral("黑体"));
    EXPECT_DOUBLE_EQ(nodeFont.pointSizeF(), 27.75);
    EXPECT_TRUE(nodeFont.bold() && nodeFont.italic());
    EXPECT_FALSE(main->windowIcon().isNull());
}

TEST_F(MainWindowTest, TheWindowsPastTheSixFollowThemInTheOrderTheyCame)
{
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QStringList later;
    // Index 6 is the first child after the fixed six.
    for (int i = 6; i < root->childCount(); ++i)
        later << root->child(i)->text(0);
    // Only the first four are compared, so windows appended after them do not break the test,
    // while a missing or reordered one does.
    EXPECT_EQ(later.mid(0, 4), (QStringList{QStringLiteral("工资发放"), QStringLiteral("数据导入"), QStringLiteral("统计报表"),
                                            QStringLiteral("修改记录")}));
}

TEST_F(MainWindowTest, StatusBarNamesTheOperatorAsAtLoad)
{
    EXPECT_TRUE(main->panelText(1).startsWith(QStringLiteral("Perlona  ")));
    // Something must follow the prefix; what it is stays unchecked.
    EXPECT_GT(main->panelText(1).size(), QStringLiteral("Perlona  ").size());
    EXPECT_EQ(main->panelText(2), QStringLiteral("当前操作员:王小明"));
    CurrentOperator = QStringLiteral("李四");
    EXPECT_EQ(main->panelText(2), QStringLiteral("当前操作员:王小明"));
}

// text is UTF-8 and window is plain ASCII, which is why the test decodes them differently. PrintTo
// makes a failing case show its window name instead of raw pointers.
struct RouteCase {
    const char *text;
    const char *window;
    friend void PrintTo(const RouteCase &c, std::ostream *os) { *os << c.window; }
};

class MainWindowRoute : public MainWindowTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(MainWindowRoute, NodeOpensItsWindowOnceAndASecondClickBringsItForward)
{
    QTreeWidgetItem *item = node(QString::fromUtf8(GetParam().text));
    ASSERT_NE(item, nullptr);
    const QString window = QString::fromLatin1(GetParam().window);

    click(item);
    EXPECT_EQ(openWindows(), QStringList{window});
    QWidget *first = openWindow(window);
    // Minimizing gives the second click a visible effect to undo; the pointer comparison below
    // then shows that the same window came back and no new one was built.
    first->showMinimized();

    click(item);
    EXPECT_EQ(openWindows(), QStringList{window});
    EXPECT_EQ(openWindow(window), first);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(endRequests.isEmpty());
}

// The window name serves as the test name because it is unique and plain ASCII, unlike the node
// text.
INSTANTIATE_TEST_SUITE_P(Nodes, MainWindowRoute,
                         ::testing::Values(RouteCase{"员工基本信息", "tbYgjbxx"}, RouteCase{"员工考勤信息", "frmYgkqxx"},
                                           RouteCase{"员工工作评价信息", "frmYggzpj"},
                                           RouteCase{"员工工资信息", "frmYggz"}, RouteCase{"登录密码修改", "frmXgmm"},
                                           RouteCase{"数据导入", "frmImport"}, RouteCase{"统计报表", "frmTjbb"},
                                           RouteCase{"修改记录", "frmXgjl"}),
                         [](const auto &info) { return std::string(info.param.window); });

// The root, and a node whose text is not exactly one of the six, open nothing.
TEST_F(MainWindowTest, NodesWithoutAnExactTextDoNothing)
{
    click(tree->topLevelItem(0));
    // Each pair differs only in whitespace: a trailing space, an inner space and a trailing line
    // break. A route that trimmed or simplified the text before comparing would open something and
    // fail here.
    for (const auto &[text, changed] : {std::pair{"员工工资信息", "员工工资信息 "}, std::pair{"帮助", "帮 助"},
                                        std::pair{"登录密码修改", "登录密码修改\n"}}) {
        // Looked up by the old text, since the exact search would no longer find it under that
        // text after the change.
        QTreeWidgetItem *item = node(QString::fromUtf8(text));
        item->setText(0, QString::fromUtf8(changed));
        click(item);
    }
    EXPECT_TRUE(openWindows().isEmpty());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(endRequests.isEmpty());
}

struct HelpCase {
    const char *name;
    const char *viewerSetting; // nullptr: not set
    const char *expectedViewer; // nullptr: the program folder's perlona-help
    const char *folder;        // the program folder below the test's root
    friend void PrintTo(const HelpCase &c, std::ostream *os) { *os << c.name; }
};

class MainWindowHelp : public MainWindowTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(MainWindowHelp, EachClickStartsAViewerWithTheManualAsOneArgument)
{
    const QString folder = env.root() + QLatin1Char('/') + QString::fromUtf8(GetParam().folder);
    QDir().mkpath(folder);
    // The main window is already up from SetUp, so the expected command line comes out only if
    // folder and setting are read after this point.
    config::setProgramFolder(folder);
    if (GetParam().viewerSetting) {
        // The inner block matters: QSettings writes pending changes when it is destroyed, so the
        // value is in the file before the first click.
        QSettings settings(config::DeploymentSettings::filePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("HelpViewer"), QString::fromUtf8(GetParam().viewerSetting));
    }

    click(node(QStringLiteral("帮助")));
    click(node(QStringLiteral("帮助")));

    // Unlike the record windows, help is not reused: two clicks give two starts.
    ASSERT_EQ(started.size(), 2);
    for (const Started &start : started) {
        EXPECT_EQ(start.program, GetParam().expectedViewer ? QString::fromUtf8(GetParam().expectedViewer)
                                                           : folder + QStringLiteral("/perlona-help"));
        // A one-element list means the path was not split. With the folder "Program Files/人事 档案"
        // both spaces must stay inside the single argument, and "a;b'c $HOME" must arrive
        // literally, with no shell expansion.
        EXPECT_EQ(start.arguments, QStringList{folder + QStringLiteral("/vemohelp.html")});
    }
    EXPECT_TRUE(openWindows().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Viewers, MainWindowHelp,
    ::testing::Values(HelpCase{"defaultViewer", nullptr, nullptr, "bin"},
                      HelpCase{"settingNamesTheViewer", "firefox", "firefox", "bin"},
                      HelpCase{"folderWithSpaces", nullptr, nullptr, "Program Files/人事 档案"},
                      HelpCase{"folderWithSemicolonAndQuote", "my viewer", "my viewer", "a;b'c $HOME"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheProgram)
{
    // With a second window open, closing the main one is not closing the last one, so the end must
    // come from the main window itself. The exact list demands a single request with code 0.
    forms::showWindow<frmYggz>();
    main->close();
    EXPECT_EQ(endRequests, QList<int>{0});
}

} // namespace
