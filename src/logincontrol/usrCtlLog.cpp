#include "usrCtlLog.h"

#include "Blanks.h"
#include "ui_usrCtlLog.h"

#include "DbError.h"
#include "DeploymentSettings.h"
#include "FileAccess.h"
#include "Dialect.h"
#include "LoginConnection.h"
#include "MsgBox.h"
#include "PasswordHash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include <optional>

namespace {

const QString DefaultIsOk = QStringLiteral("确定(&O)");
const QString DefaultYhm = QStringLiteral("0");
const QString VerifiedCaption = QStringLiteral("OK");
const QString LoginTitle = QStringLiteral("登录信息");

int &instances()
{
    static int count = 0;
    return count;
}

// What the stock text leaves out: the driver's word and, on the file, what
// the database file's modes tell (the data source reaches the program
// folder's file, as perlona-setup --check makes sure).
QString connectionFailure(const std::exception &e)
{
    const auto *error = dynamic_cast<const db::DbError *>(&e);
    QStringList lines{QStringLiteral("登录数据源“%1”连不上：%2")
                          .arg(config::DeploymentSettings::loginDsn(),
                               error ? error->description() : QString::fromLocal8Bit(e.what()))};
    if (config::DeploymentSettings::personnelDsn().isEmpty()) {
        const QString problem = db::databaseFileProblem(config::personnelDatabasePath());
        if (!problem.isEmpty())
            lines << problem;
    }
    return lines.join(QLatin1Char('\n'));
}

void loginMessage(const QString &text)
{
    forms::MsgBox(text, {forms::Buttons::OK, forms::Icon::None}, LoginTitle);
}

} // namespace

usrCtlLog::usrCtlLog(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::usrCtlLog>())
{
    ui->setupUi(this);
    // The surface keeps the system's window colour whatever colour the host window has.
    QPalette surface = palette();
    surface.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    setPalette(surface);
    // Designer keeps whole points only.
    QFont nameFont = ui->txtUserName->font();
    nameFont.setPointSizeF(15.75);
    ui->txtUserName->setFont(nameFont);
    for (QLabel *label : {ui->Label1, ui->Label2, ui->Label3})
        label->adjustSize();

    connect(ui->cmdOK, &QPushButton::clicked, this, &usrCtlLog::onOkClicked);
    connect(ui->cmdCanel, &QPushButton::clicked, this, &usrCtlLog::Cancel);
    ui->txtPwd->installEventFilter(this);
    ++instances();
    openConnection();
}

usrCtlLog::~usrCtlLog()
{
    if (m_connection.isOpen()) {
        try {
            m_connection.close();
        } catch (...) {
            // Ending quietly: the connection goes with the instance anyway.
        }
    }
    --instances();
}

int usrCtlLog::instanceCount()
{
    return instances();
}

void usrCtlLog::openConnection()
{
    try {
        login::openLoginConnection(m_connection, m_rs);
    } catch (const std::exception &e) {
        forms::MsgBox(QStringLiteral("Cannot connecting with database!Please open the SQL Server manager."),
                      {forms::Buttons::OK, forms::Icon::Critical},
                      QStringLiteral("Connecting Error:请按取消键"), connectionFailure(e));
    }
}

QString usrCtlLog::IsOk() const
{
    return ui->cmdOK->text();
}

void usrCtlLog::setIsOk(const QString &value)
{
    ui->cmdOK->setText(value);
    emit IsOkChanged();
}

void usrCtlLog::setYhm(const QString &value)
{
    m_yhm = value;
    emit YhmChanged();
}

void usrCtlLog::ReadProperties(const QVariantMap &bag)
{
    setIsOk(bag.value(QStringLiteral("IsOk"), DefaultIsOk).toString());
    setYhm(bag.value(QStringLiteral("Yhm"), DefaultYhm).toString());
}

QVariantMap usrCtlLog::WriteProperties() const
{
    QVariantMap bag;
    if (IsOk() != DefaultIsOk)
        bag.insert(QStringLiteral("IsOk"), IsOk());
    if (m_yhm != DefaultYhm)
        bag.insert(QStringLiteral("Yhm"), m_yhm);
    return bag;
}

void usrCtlLog::onOkClicked()
{
    const bool wasVisible = isVisible();
    QPointer<usrCtlLog> self(this);
    emit OK();
    if (self)
        verifyAfterEvent(wasVisible);
}

void usrCtlLog::verifyAfterEvent(bool wasVisible)
{
    // The host may close its window in the handler (a confirmed sign-in): the
    // verification then has nothing to verify for and must show nothing.
    if (m_closed || (wasVisible && !isVisible()))
        return;
    Definity();
}

bool usrCtlLog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->txtPwd || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    short keyAscii = 0;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        keyAscii = 13;
    else if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        keyAscii = static_cast<short>(key->text().at(0).unicode());
    else
        return false;

    const bool wasVisible = isVisible();
    QPointer<usrCtlLog> self(this);
    emit KeyPress(keyAscii);
    if (!self)
        return true; // the box went with the control: nothing may receive the key
    if (keyAscii == 13)
        verifyAfterEvent(wasVisible);
    return false;
}

void usrCtlLog::closeEvent(QCloseEvent *event)
{
    m_closed = true;
    QWidget::closeEvent(event);
}

void usrCtlLog::refuseIdentity()
{
    loginMessage(QStringLiteral("身份不合法!"));
}

void usrCtlLog::Definity()
{
    const QString typedName = ui->txtUserName->text();
    const QString typedPwd = ui->txtPwd->text();

    QString storedName;
    try {
        m_command = std::make_unique<db::Command>(m_connection);
        // The name is looked up regardless of letter case, so an account typed in
        // another case is found and then refused by the exact comparison below;
        // an exact match comes first when two accounts differ only in case.
        m_command->setText(QStringLiteral("select * from tbdlxx where %1 order by vcyhm=? desc")
                               .arg(m_connection.dialect().equalsIgnoringCase(QStringLiteral("vcyhm"))));
        const QString lookedUp = forms::trimBlanks(typedName);
        m_command->addParameter(lookedUp);
        m_command->addParameter(lookedUp);
        m_rs = m_command->executeQuery();
        const QVariant name = m_rs.value(QStringLiteral("vcyhm"));
        if (name.isNull())
            throw db::DbError(db::Err::NoCurrentRow, QString());
        storedName = name.toString();
    } catch (const std::exception &) {
        refuseIdentity();
        return;
    }
    if (storedName != typedName) {
        refuseIdentity();
        ui->txtUserName->clear();
        ui->txtPwd->clear();
        return;
    }

    bool passwordMatches = false;
    try {
        const QVariant stored = m_rs.value(QStringLiteral("vcmm"));
        passwordMatches = !stored.isNull() && config::PasswordHash::verify(stored.toString(), typedPwd);
    } catch (const std::exception &) {
        refuseIdentity();
        return;
    }
    if (!passwordMatches) {
        loginMessage(QStringLiteral("密码错误!"));
        return;
    }

    setIsOk(VerifiedCaption);
    setYhm(storedName);
    QFont font = ui->cmdOK->font();
    font.setItalic(true);
    ui->cmdOK->setFont(font);
    font.setPointSize(16);
    ui->cmdOK->setFont(font);
    font.setBold(true);
    ui->cmdOK->setFont(font);
}
