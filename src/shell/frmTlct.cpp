#include "frmTlct.h"
#include "ui_frmTlct.h"

#include "ComponentHost.h"
#include "HelpManual.h"
#include "ProgramEnd.h"
#include "ProgramValues.h"
#include "ShowWindow.h"
#include "Twips.h"
#include "frmMain.h"

#include <QCloseEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QVariantMap>

namespace {

QString missingMember(const char *member)
{
    const QString name = QString::fromLatin1(frmTlct::ControlName);
    return QStringLiteral("登录控件 %1 缺少接口成员 %2，请重新编译并注册控件库：\n%3")
        .arg(name, QString::fromLatin1(member), com::registerCommand(name));
}

} // namespace

frmTlct::frmTlct(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), ui(std::make_unique<Ui::frmTlct>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(forms::twipsToPixels(4680), forms::twipsToPixels(3360));
    forms::setHelpSection(this, QStringLiteral("start"));

    usrCtlLog1 = com::createControl(QString::fromLatin1(ControlName), this);
    usrCtlLog1->setObjectName(QStringLiteral("usrCtlLog1"));
    usrCtlLog1->setGeometry(forms::twipsRect(360, 120, 3855, 2895));

    // The window keeps no stored properties of its own: the control takes its defaults.
    if (!QMetaObject::invokeMethod(usrCtlLog1, "ReadProperties", Q_ARG(QVariantMap, QVariantMap())))
        throw com::ComError(missingMember("ReadProperties"));
    connectEvent("Cancel()", "usrCtlLog1_Cancel()");
    connectEvent("OK()", "usrCtlLog1_OK()");
    forms::centreOnScreen(this);
}

frmTlct::~frmTlct() = default;

// The control's header is not ours to include, so its events are joined by signature.
void frmTlct::connectEvent(const char *signal, const char *slot)
{
    const QMetaObject *control = usrCtlLog1->metaObject();
    const int signalIndex = control->indexOfSignal(signal);
    if (signalIndex < 0)
        throw com::ComError(missingMember(signal));
    const QMetaMethod handler = staticMetaObject.method(staticMetaObject.indexOfSlot(slot));
    connect(usrCtlLog1, control->method(signalIndex), this, handler);
}

void frmTlct::usrCtlLog1_Cancel()
{
    shell::endProgram(0);
}

void frmTlct::usrCtlLog1_OK()
{
    if (usrCtlLog1->property("IsOk").toString() != QLatin1String("OK"))
        return;
    CurrentOperator = usrCtlLog1->property("Yhm").toString();
    m_admitted = true;
    close();
    forms::showWindow<frmMain>();
}

void frmTlct::closeEvent(QCloseEvent *event)
{
    // Closed by the window system (Alt+F4, a window manager's close): without
    // this a sign-in window that is gone would leave Perlona running unseen.
    if (!m_admitted)
        usrCtlLog1_Cancel();
    QWidget::closeEvent(event);
}

void frmTlct::paintEvent(QPaintEvent *)
{
    // Painted rather than set in the palette, so the control keeps its own colours.
    QPainter(this).fillRect(rect(), QColor(0x00, 0xC0, 0xC0));
}
