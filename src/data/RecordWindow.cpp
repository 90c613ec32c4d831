/*
 * Gives a record window its frame, its own database connection and the links from its widgets to
 * their handlers. Widgets are found by object name, so they must exist before onClick or grid
 * runs. A failed lookup throws, while a failed connection shows a message and returns null.
 */
#include "RecordWindow.h"

#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "MsgBox.h"
#include "ShowWindow.h"
#include <QEvent>

namespace recordwindow {

namespace {

// Centres its window on the first show only: the operator may move it later.
class CentreOnFirstShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            forms::centreOnScreen(static_cast<QWidget *>(watched));
            watched->removeEventFilter(this);
            // Deferred, because the filter is still running its own eventFilter here.
            deleteLater();
        }
        return false;
    }
};

} // namespace

std::unique_ptr<db::Connection> openConnection()
{
    try {
        auto connection = std::make_unique<db::Connection>();
        connection->open(config::personnelConnectionString());
        return connection;
    } catch (const db::DbError &e) {
        forms::MsgBox(QStringLiteral("数据库连接出错!"), {forms::Buttons::OK, forms::Icon::None},
                      QStringLiteral("Error Message"), e.description());
        return nullptr;
    }
}

void prepare(QWidget *window, Border border)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (border == Border::Fixed) {
        flags |= Qt::MSWindowsFixedSizeDialogHint;
        // Pins the present size, so the window must be laid out before this call.
        window->setFixedSize(window->size());
    }
    // Replaces all earlier flags and hides a window already visible, so prepare belongs before
    // show.
    window->setWindowFlags(flags);
    window->installEventFilter(new CentreOnFirstShow(window));
}

void onClick(QWidget *window, const QString &name, std::function<void()> action)
{
    auto *b = window->findChild<QAbstractButton *>(name);
    // A null name makes findChild accept any button, so an empty name is refused even when one was
    // found.
    if (name.isEmpty() || !b)
        throw WiringError(QStringLiteral("%1 has no button %2").arg(window->objectName(), name));
    QObject::connect(b, &QAbstractButton::clicked, window, std::move(action));
}

forms::FlexGrid *grid(QWidget *window)
{
    auto *g = window->findChild<forms::FlexGrid *>(QStringLiteral("MSHF"));
    if (!g)
        throw WiringError(QStringLiteral("%1 has no grid MSHF").arg(window->objectName()));
    return g;
}

} // namespace recordwindow
