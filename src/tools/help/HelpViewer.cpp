/*
 * Loads one local HTML page into a text browser and reaches places in it by setting the page's URL
 * with a fragment, so jumps from the contents, F1 and Home enter the browser's own back and
 * forward history. openManual sets m_manual, which those jumps read later; while it is invalid
 * they do nothing. The contents tree and the section queries are read from the headings of the
 * loaded document, so the page has to be loaded before them. Find and print work on that same
 * document.
 */
#include "HelpViewer.h"
#include "ui_HelpViewer.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

// The id a heading carries (<h2 id="...">), empty when none.
QString anchorOf(const QTextBlock &block)
{
    // The first name on a text fragment wins. The block's own character format is the fallback,
    // which also serves a heading without text, and value(0) turns an empty list into an empty
    // string.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QStringList names = it.fragment().charFormat().anchorNames();
        if (!names.isEmpty())
            return names.first();
    }
    return block.charFormat().anchorNames().value(0);
}

} // namespace

HelpViewer::HelpViewer(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::HelpViewer>())
{
    ui->setupUi(this);
    ui->splitter->setStretchFactor(1, 1);
    ui->splitter->setSizes({220, 740});
    ui->findBar->hide();

    ui->actionBack->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    ui->actionForward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    ui->actionHome->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    ui->actionFind->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // The style has no printer; a desktop theme may.
    ui->actionPrint->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    // Both start disabled because nothing has been visited yet; the browser's signals connected
    // below switch them from then on.
    ui->actionBack->setEnabled(false);
    ui->actionForward->setEnabled(false);

    QTextBrowser *b = ui->browser;
    connect(ui->actionBack, &QAction::triggered, b, &QTextBrowser::backward);
    connect(ui->actionForward, &QAction::triggered, b, &QTextBrowser::forward);
    connect(b, &QTextBrowser::backwardAvailable, ui->actionBack, &QAction::setEnabled);
    connect(b, &QTextBrowser::forwardAvailable, ui->actionForward, &QAction::setEnabled);
    // A followed link leaves its focus mark behind, and the history would
    // bring the operator back to the link instead of the section it led to.
    connect(b, &QTextBrowser::sourceChanged, this, [b] {
        // The point is in viewport coordinates, so the cursor lands at the top of the visible text
        // without a selection. The next find starts from there.
        b->setTextCursor(b->cursorForPosition(QPoint(0, 0)));
    });
    connect(ui->actionHome, &QAction::triggered, this, [this] {
        // m_manual carries no fragment, so this leads to the top of the page.
        if (m_manual.isValid())
            ui->browser->setSource(m_manual);
    });
    connect(ui->actionZoomIn, &QAction::triggered, b, [b] { b->zoomIn(1); });
    connect(ui->actionZoomOut, &QAction::triggered, b, [b] { b->zoomOut(1); });
    connect(ui->actionFind, &QAction::triggered, this, &HelpViewer::showFindBar);
    connect(ui->actionPrint, &QAction::triggered, this, &HelpViewer::print);
    connect(ui->contents, &QTreeWidget::itemClicked, this, &HelpViewer::goToSection);
    connect(ui->contents, &QTreeWidget::itemActivated, this, &HelpViewer::goToSection);

    connect(ui->findText, &QLineEdit::returnPressed, this, [this] {
        // Enter searches forwards and Shift+Enter backwards. returnPressed carries no modifiers,
        // so the keyboard state is asked for.
        find(ui->findText->text(), QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    connect(ui->findNext, &QPushButton::clicked, this, [this] { find(ui->findText->text()); });
    connect(ui->findPrevious, &QPushButton::clicked, this, [this] { find(ui->findText->text(), true); });
    connect(ui->findClose, &QPushButton::clicked, this, &HelpViewer::hideFindBar);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), ui->findBar);
    // Escape acts only while the focus is in the find bar or one of its children.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &HelpViewer::hideFindBar);
    // F1 in the viewer opens its own section.
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] {
        if (m_manual.isValid()) {
            // The fragment goes on a copy, so that m_manual stays the plain address Home needs.
            QUrl url = m_manual;
            url.setFragment(QStringLiteral("viewer"));
            ui->browser->setSource(url);
        }
    });
}

HelpViewer::~HelpViewer() = default;

QTextBrowser *HelpViewer::browser() const
{
    return ui->browser;
}

bool HelpViewer::openManual(const QString &path, const QString &section)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        // An invalid URL switches off Home, F1 and the contents, which would otherwise lead back
        // to a manual opened earlier.
        m_manual = QUrl();
        ui->contents->clear();
        // The path is escaped because setHtml would read a < or & in it as markup.
        ui->browser->setHtml(QStringLiteral("<h2>找不到使用说明</h2><p>文件 %1 不存在或无法读取。</p>"
                                            "<p>请重新运行安装(./run.sh),使用说明会重新放入程序文件夹。</p>")
                                 .arg(path.toHtmlEscaped()));
        return false;
    }
    m_manual = QUrl::fromLocalFile(file.absoluteFilePath());
    QUrl url = m_manual;
    if (!section.isEmpty())
        url.setFragment(section);
    ui->browser->setSource(url);
    // Has to follow setSource, since the tree is built from the document just loaded.
    buildContents();
    // A section that the manual lacks leaves the view at the top.
    if (!section.isEmpty() && !sections().contains(section))
        ui->browser->verticalScrollBar()->setValue(0);
    return true;
}

// Headings h2 A, h3 B, h3 C, h2 D give A with B and C below it, then D. A heading without an id is
// left out, as there would be nothing to jump to; an h3 after such an h2 goes under the chapter
// before it.
void HelpViewer::buildContents()
{
    ui->contents->clear();
    QTreeWidgetItem *chapter = nullptr;
    for (QTextBlock block = ui->browser->document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        const QString id = anchorOf(block);
        if (level < 2 || level > 3 || id.isEmpty())
            continue;
        // An h3 that comes before any listed h2 has no chapter yet and stands at the top level.
        QTreeWidgetItem *item = level == 3 && chapter ? new QTreeWidgetItem(chapter) : new QTreeWidgetItem(ui->contents);
        if (level == 2)
            chapter = item;
        item->setText(0, block.text().trimmed());
        // goToSection reads the id back from this role.
        item->setData(0, Qt::UserRole, id);
    }
}

// Takes headings of every level, also those the contents tree leaves out, and keeps repeated ids.
QStringList HelpViewer::sections() const
{
    QStringList ids;
    for (QTextBlock block = ui->browser->document()->begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0)
            if (const QString id = anchorOf(block); !id.isEmpty())
                ids << id;
    return ids;
}

// Walks the headings downwards and remembers the last id until one lies below the top of the view.
// The extra pixel allows for rounding, as the scroll value is whole and block positions are not:
// scrolled to 300, a heading at 300.6 counts and one at 302 ends the walk.
QString HelpViewer::currentSection() const
{
    const int top = ui->browser->verticalScrollBar()->value();
    auto *layout = ui->browser->document()->documentLayout();
    QString current;
    for (QTextBlock block = ui->browser->document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        if (layout->blockBoundingRect(block).top() > top + 1)
            break;
        if (const QString id = anchorOf(block); !id.isEmpty())
            current = id;
    }
    return current;
}

void HelpViewer::goToSection(QTreeWidgetItem *item)
{
    if (!item || !m_manual.isValid())
        return;
    QUrl url = m_manual;
    url.setFragment(item->data(0, Qt::UserRole).toString());
    ui->browser->setSource(url);
}

// Matches ignore case and may lie inside longer words, since no flag asks otherwise.
bool HelpViewer::find(const QString &text, bool backwards)
{
    if (text.isEmpty()) {
        ui->findStatus->clear();
        return false;
    }
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextBrowser *b = ui->browser;
    bool found = b->find(text, flags);
    if (!found) {
        // Round from the other end once.
        QTextCursor cursor = b->textCursor();
        // A forward search starts again at the beginning, a backward one at the end. If that fails
        // too, the cursor stays there.
        cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        b->setTextCursor(cursor);
        found = b->find(text, flags);
    }
    ui->findStatus->setText(found ? QString() : QStringLiteral("未找到“%1”").arg(text));
    QPalette palette = ui->findText->palette();
    // The normal colour comes from a fresh application palette, because the field's own may still
    // hold the pink of a failed search.
    palette.setColor(QPalette::Base, found ? QPalette().color(QPalette::Base) : QColor(255, 220, 220));
    ui->findText->setPalette(palette);
    return found;
}

// With no selection, or one of 60 characters or more, the last search text stays; it is selected,
// so typing replaces it and Enter repeats it.
void HelpViewer::showFindBar()
{
    ui->findBar->show();
    // A selected word is what the operator most likely looks for.
    if (const QString selected = ui->browser->textCursor().selectedText(); !selected.isEmpty() && selected.size() < 60)
        ui->findText->setText(selected);
    ui->findText->setFocus();
    ui->findText->selectAll();
}

void HelpViewer::hideFindBar()
{
    ui->findBar->hide();
    ui->browser->setFocus();
}

void HelpViewer::printTo(QPrinter &printer) const
{
    ui->browser->document()->print(&printer);
}

void HelpViewer::print()
{
    // The dialog writes its choices into this printer, which printTo then uses.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印使用说明"));
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}
