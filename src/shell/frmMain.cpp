/*
 * Builds the main window: a tree whose nodes open the other windows, and a status bar with the
 * operator's name. A click is matched by the node's visible text against the routes table, so a
 * text given to addNode and its twin in the table must change together; the key stored in the node
 * plays no part in this. CurrentOperator has to be set before construction, as the sign-in does,
 * because the panel reads it once. After the constructor returns, a timer opens a handle on the
 * personnel file, which the window then keeps until it is destroyed.
 */
#include "frmMain.h"
#include "ui_frmMain.h"

#include "AuthorCredit.h"
#include "ChineseFonts.h"
#include "HelpManual.h"
#include "ProgramEnd.h"
#include "ProgramValues.h"
#include "ShowWindow.h"
#include "StatusLine.h"
#include "Twips.h"
#include "frmGzff.h"
#include "frmImport.h"
#include "frmTjbb.h"
#include "frmXgjl.h"
#include "frmXgmm.h"
#include "frmYggz.h"
#include "frmYggzpj.h"
#include "frmYgkqxx.h"
#include "tbYgjbxx.h"

#include "Connection.h"
#include "ConnectionString.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include <QCloseEvent>
#include <QTimer>
#include <QLabel>

namespace {

// Which window a node's text opens; the first exact match wins.
struct Route {
    const char *text;
    void (*open)();
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// Route. The root's text has no entry, so a click on it opens nothing.
const Route routes[] = {
    {"员工基本信息", [] { forms::showWindow<tbYgjbxx>(); }},
    {"员工考勤信息", [] { forms::showWindow<frmYgkqxx>(); }},
    {"员工工作评价信息", [] { forms::showWindow<frmYggzpj>(); }},
    {"员工工资信息", [] { forms::showWindow<frmYggz>(); }},
    {"登录密码修改", [] { forms::showWindow<frmXgmm>(); }},
    {"工资发放", [] { forms::showWindow<frmGzff>(); }},
    {"数据导入", [] { forms::showWindow<frmImport>(); }},
    {"统计报表", [] { forms::showWindow<frmTjbb>(); }},
    {"修改记录", [] { forms::showWindow<frmXgjl>(); }},
};

const char *const HelpNode = "帮助";

} // namespace

frmMain::frmMain(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::frmMain>())
{
    ui->setupUi(this);
    // At 15 twips to the pixel this is 521 by 408 pixels.
    setFixedSize(forms::twipsToPixels(7815), forms::twipsToPixels(6120));
    ui->TreeView1->setFont(forms::windowFont(QStringLiteral("黑体"), 27.75, true, true));
    ui->StatusBar1->raise();
    // Appended in order, so picture n sits at index n - 1, which addNode relies on.
    for (int picture = 1; picture <= 7; ++picture)
        ImageList1.append(QIcon(QStringLiteral(":/art/node%1.png").arg(picture)));

    Panel1 = new QLabel(QStringLiteral("Perlona  ") + QString::fromUtf8(shell::AuthorCredit), ui->StatusBar1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel2 = new QLabel(ui->StatusBar1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    ui->StatusBar1->addWidget(Panel1, 1);
    ui->StatusBar1->addWidget(Panel2, 1);

    // Load: the root stays collapsed; the operator opens it.
    QTreeWidgetItem *root = addNode(nullptr, QStringLiteral("vemo"), QStringLiteral("Perlona"), 1);
    addNode(root, QStringLiteral("ygjbxx"), QStringLiteral("员工基本信息"), 2);
    addNode(root, QStringLiteral("ygkqxx"), QStringLiteral("员工考勤信息"), 3);
    addNode(root, QStringLiteral("yggzpj"), QStringLiteral("员工工作评价信息"), 4);
    addNode(root, QStringLiteral("yggzxx"), QStringLiteral("员工工资信息"), 5);
    addNode(root, QStringLiteral("mmxg"), QStringLiteral("登录密码修改"), 6);
    addNode(root, QStringLiteral("help"), QString::fromUtf8(HelpNode), 7);
    // Windows past the six nodes come after them.
    addNode(root, QStringLiteral("gzff"), QStringLiteral("工资发放"), 5);
    // Only seven pictures are loaded, so the nodes after the help node reuse earlier ones.
    addNode(root, QStringLiteral("import"), QStringLiteral("数据导入"), 2);
    addNode(root, QStringLiteral("tjbb"), QStringLiteral("统计报表"), 4);
    addNode(root, QStringLiteral("xgjl"), QStringLiteral("修改记录"), 6);
    Panel2->setText(QStringLiteral("当前操作员:") + CurrentOperator);

    connect(ui->TreeView1, &QTreeWidget::itemClicked, this, &frmMain::TreeView1_NodeClick);
    forms::setHelpSection(this, QStringLiteral("main"));
    // The callback captures this window, so it must not outlive it; the destructor replaces it.
    forms::setAnnouncer([this](const QString &text) {
        ui->StatusBar1->showMessage(text, forms::AnnouncementMilliseconds);
    });
    forms::centreOnScreen(this);
    // A zero timer fires only when control is back in the event loop, so a slow open does not hold
    // up the constructor.
    QTimer::singleShot(0, this, &frmMain::openProgramHandle);
}

frmMain::~frmMain()
{
    // Without this a later announcement would call into a destroyed window.
    forms::setAnnouncer({});
}

void frmMain::openProgramHandle()
{
    // Only the file is opened ahead: a server connection is the window's own.
    try {
        const QString cs = config::personnelConnectionString();
        // A string without a provider key stands for the server, which is not opened ahead.
        if (!db::ConnectionString::parse(cs).contains(QStringLiteral("provider")))
            return;
        auto handle = std::make_unique<db::Connection>();
        handle->open(cs);
        // Stored only after open has succeeded, so the member is either null or a handle that was
        // opened.
        m_programHandle = std::move(handle);
    } catch (const std::exception &) {
        // Each window opens it itself then, and says why it could not.
    }
}

QTreeWidgetItem *frmMain::addNode(QTreeWidgetItem *parent, const QString &key, const QString &text, int picture)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui->TreeView1);
    node->setText(0, text);
    node->setData(0, Qt::UserRole, key);
    // value() gives an empty icon for an index outside the list, where operator[] would not check
    // it.
    node->setIcon(0, ImageList1.value(picture - 1));
    return node;
}

QString frmMain::panelText(int panel) const
{
    // Every number other than 1 gives the second panel.
    return panel == 1 ? Panel1->text() : Panel2->text();
}

void frmMain::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const QString text = node->text(0);
    for (const Route &route : routes) {
        if (text == QString::fromUtf8(route.text)) {
            route.open();
            return;
        }
    }
    // Help is kept out of the table because it opens through showHelp and not as a window of its
    // own class.
    if (text == QString::fromUtf8(HelpNode))
        showHelp();
}

// A new viewer per click; the manual's path is one argument, so spaces in the
// program folder need no quoting.
void frmMain::showHelp()
{
    forms::openManual();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    // main turns off quitting on the last closed window, so closing this one has to end the
    // program explicitly.
    shell::endProgram(0);
}
