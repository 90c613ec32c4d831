// The help viewer on the manual of the build: sections, links, find, back and
// forward, contents, print, and a manual that is missing.
#include "HelpViewer.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Takes the manual from the build's program folder, so the tests read the file that was built and
// not a copy of their own.
QString builtManual()
{
    return testsupport::TestEnvironment::buildProgramFolder() + QStringLiteral("/vemohelp.html");
}

// Every link of the document with the text it stands on, and every anchor.
struct Links {
    // One entry per run of equally formatted text, so a link with mixed formatting appears several
    // times with parts of its text.
    QList<QPair<QString, QString>> hrefs; // href, text
    QSet<QString> anchors;
};

// Qt keeps both link targets and link addresses in the character format, so every fragment of
// every block is looked at. A fragment that only names a target has no href and goes into the
// anchors alone; one with both goes into both.
Links linksOf(const QTextDocument &document)
{
    Links links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            for (const QString &name : format.anchorNames())
                links.anchors.insert(name);
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                links.hrefs.append({format.anchorHref(), it.fragment().text()});
        }
    }
    return links;
}

class HelpViewerTest : public ::testing::Test {
protected:
    // The window gets its size and is exposed before the manual opens, because where a section
    // lands depends on the layout. If an ASSERT fails here, GoogleTest skips the test body.
    void SetUp() override
    {
        viewer.resize(960, 720);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        ASSERT_TRUE(viewer.openManual(builtManual()));
    }

    QTextBrowser *browser() const { return viewer.browser(); }

    // Clicks the first link to `href` on screen as the operator does.
    void clickLink(const QString &href)
    {
        // Walks the document in order and passes over matching links outside the viewport, so a
        // later link to the same target can still be used. If none is visible the test is marked
        // as failed but goes on.
        QTextDocument *doc = browser()->document();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().anchorHref() != href)
                    continue;
                QTextCursor cursor(doc);
                // One character into the link, so that the point clicked lies on its text and not
                // at its left edge. cursorRect() answers in viewport coordinates, which is what
                // the click needs.
                cursor.setPosition(it.fragment().position() + 1);
                const QPoint at = browser()->cursorRect(cursor).center();
                if (!browser()->viewport()->rect().contains(at))
                    continue;
                QTest::mouseClick(browser()->viewport(), Qt::LeftButton, {}, at);
                return;
            }
        }
        ADD_FAILURE() << "no link to " << href.toStdString() << " on screen";
    }

    // Each test gets a new viewer, so history, scroll position and find text do not carry over.
    HelpViewer viewer;
};

TEST_F(HelpViewerTest, EveryLinkOfTheManualLeadsToOneOfItsSections)
{
    const Links links = linksOf(*browser()->document());
    // The manual links its sections from its contents and its text.
    ASSERT_GT(links.hrefs.size(), 40);
    for (const auto &[href, text] : links.hrefs) {
        // "#salary" has neither scheme nor path and the fragment "salary". An address such as
        // "other.html#salary" has a path and is reported as leaving the manual.
        const QUrl url(href);
        EXPECT_TRUE(url.scheme().isEmpty() && url.path().isEmpty()) << "link leaves the manual: " << href.toStdString();
        EXPECT_TRUE(links.anchors.contains(url.fragment()))
            << "link “" << text.toStdString() << "” to a missing section: " << href.toStdString();
    }
    // And every section is reached from the contents at the top.
    QSet<QString> linked;
    // The check in the other direction: sections with a hyphen in their name and "toc" itself need
    // no link.
    for (const auto &link : links.hrefs)
        linked.insert(QUrl(link.first).fragment());
    for (const QString &section : viewer.sections())
        EXPECT_TRUE(linked.contains(section) || section.contains(QLatin1Char('-')) || section == QLatin1String("toc"))
            << "section not in the contents: " << section.toStdString();
}

TEST_F(HelpViewerTest, OpensAtTheSectionAskedForWithItsHeadingOnTop)
{
    for (const char *section : {"salary", "backup", "server", "check", "employee", "start"}) {
        // A new window for every section, so that a place reached by the previous one cannot make
        // the check pass.
        HelpViewer other;
        other.resize(960, 720);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        ASSERT_TRUE(other.openManual(builtManual(), QString::fromLatin1(section)));
        EXPECT_EQ(other.currentSection(), QString::fromLatin1(section));
    }
    // A section the manual lacks shows its top.
    HelpViewer unknown;
    unknown.show();
    // An unknown section is not an error: the manual still opens and returns true.
    ASSERT_TRUE(unknown.openManual(builtManual(), QStringLiteral("nosuchwindow")));
    EXPECT_EQ(unknown.browser()->verticalScrollBar()->value(), 0);
}

TEST_F(HelpViewerTest, FollowsALinkAndGoesBackAndForward)
{
    // Starts at a section from which the salary link is visible, since clickLink() does not
    // scroll.
    viewer.openManual(builtManual(), QStringLiteral("main"));
    ASSERT_EQ(viewer.currentSection(), QStringLiteral("main"));
    clickLink(QStringLiteral("#salary"));
    EXPECT_EQ(viewer.currentSection(), QStringLiteral("salary"));

    // The actions are looked up by object name, so renaming them in the window makes these
    // pointers null.
    auto *back = viewer.findChild<QAction *>(QStringLiteral("actionBack"));
    auto *forward = viewer.findChild<QAction *>(QStringLiteral("actionForward"));
    ASSERT_TRUE(back && forward);
    // trigger() does nothing on a disabled action, so the state is checked first. Forward becomes
    // usable only after going back.
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    EXPECT_EQ(viewer.currentSection(), QStringLiteral("main"));
    ASSERT_TRUE(forward->isEnabled());
    forward->trigger();
    EXPECT_EQ(viewer.currentSection(), QStringLiteral("salary")) << browser()->source().toString().toStdString() << " " << browser()->verticalScrollBar()->value();
}

TEST_F(HelpViewerTest, ContentsListEverySectionAndTakeTheOperatorThere)
{
    auto *contents = viewer.findChild<QTreeWidget *>(QStringLiteral("contents"));
    ASSERT_NE(contents, nullptr);
    QStringList titles;
    // Reads the top level of the tree only; a title nested below another entry would not be found.
    for (int i = 0; i < contents->topLevelItemCount(); ++i)
        titles << contents->topLevelItem(i)->text(0);
    for (const char *title : {"启动与登录", "主窗体", "员工基本信息", "员工考勤信息", "员工销假", "员工工作评价信息",
                              "员工工资信息", "登录密码修改", "备份与恢复", "设置工具 perlona-setup",
                              "检查程序文件夹 (--check)", "迁到 PostgreSQL 服务器"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title;

    const auto found = contents->findItems(QStringLiteral("员工工资信息"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // tree widget.
    const QRect rect = contents->visualItemRect(found.first());
    QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(viewer.currentSection(), QStringLiteral("salary"));
}

TEST_F(HelpViewerTest, CtrlFFindsAWordOnwardsAndRoundAgain)
{
    auto *findText = viewer.findChild<QLineEdit *>(QStringLiteral("findText"));
    auto *status = viewer.findChild<QLabel *>(QStringLiteral("findStatus"));
    ASSERT_TRUE(findText && status);
    // Keyboard focus is only given in an active window; without this wait the focus check below
    // could fail by chance.
    viewer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    EXPECT_FALSE(findText->isVisible());
    QTest::keyClick(browser(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(findText->isVisible());
    EXPECT_TRUE(findText->hasFocus());

    findText->insert(QStringLiteral("实发工资")); // typed through the input method
    QTest::keyClick(findText, Qt::Key_Return);
    const QTextCursor first = browser()->textCursor();
    EXPECT_EQ(first.selectedText(), QStringLiteral("实发工资"));
    EXPECT_TRUE(status->text().isEmpty());

    // The next one lies further on; after the last, the first comes again.
    QList<int> positions{first.position()};
    // The limit stops a search that never comes round; the position check after the loop then
    // fails.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(findText, Qt::Key_Return);
        EXPECT_EQ(browser()->textCursor().selectedText(), QStringLiteral("实发工资"));
        if (browser()->textCursor().position() == first.position())
            break;
        EXPECT_GT(browser()->textCursor().position(), positions.last());
        positions << browser()->textCursor().position();
    }
    EXPECT_GE(positions.size(), 3);
    EXPECT_EQ(browser()->textCursor().position(), first.position());

    // insert() adds to what is there, so the old word has to go first.
    findText->clear();
    findText->insert(QStringLiteral("不在说明中的词"));
    QTest::keyClick(findText, Qt::Key_Return);
    // A failed search also drops the selection of the last match, and the status names the word
    // sought.
    EXPECT_FALSE(browser()->textCursor().hasSelection());
    EXPECT_EQ(status->text(), QStringLiteral("未找到“不在说明中的词”"));

    QTest::keyClick(findText, Qt::Key_Escape);
    EXPECT_FALSE(findText->isVisible());
}

TEST_F(HelpViewerTest, PrintsTheWholeManual)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("manual.pdf"));
    // Writing to a PDF file needs no printer on the machine, and the file goes away with the
    // temporary folder.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    viewer.printTo(printer);

    QProcess text;
    // The "-" sends the text to standard output. This needs pdftotext installed: if it cannot
    // start, waitForFinished() returns false and the test ends here.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    // The CJK font's character map gives some characters as their radicals
    // (⼈ for 人); NFKC reads them as the characters printed.
    const QString printed = QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    for (const char *words : {"Perlona 人事档案管理系统 使用说明", "实发工资", "perlona-setup --check", "恢复副本"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(words))) << words;
}

TEST(HelpViewerMissing, AManualThatIsNotThereIsSaidInTheWindow)
{
    HelpViewer viewer;
    // A missing file makes openManual() return false, even with a section given, and the browser
    // shows a message with the path that was tried.
    EXPECT_FALSE(viewer.openManual(QStringLiteral("/nonexistent/vemohelp.html"), QStringLiteral("salary")));
    EXPECT_TRUE(viewer.browser()->toPlainText().contains(QStringLiteral("找不到使用说明")));
    EXPECT_TRUE(viewer.browser()->toPlainText().contains(QStringLiteral("/nonexistent/vemohelp.html")));
}

} // namespace
