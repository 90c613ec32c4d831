/*
 * Builds the salary window and turns mouse events on two of its controls into actions. The
 * constructor prepares the widgets, installs this window as their event filter, then creates the
 * controller, ties it to the window and has it fill the controls. From then on eventFilter handles
 * the net-pay label and box: a right click on the label runs the controller's recomputation, and
 * moving over the box raises a reminder to save first.
 */
#include "frmYggz.h"

#include "HelpManual.h"
#include "DrawnCursor.h"
#include "FlexGrid.h"
#include "MsgBox.h"
#include "RecordWindow.h"
#include "clsYggz.h"
#include "ui_frmYggz.h"
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The pointer over the net-pay label: an arrow with a coin, saying that a
// click here computes pay.
QCursor netPayCursor()
{
    // The closing 1, 1 matches the arrow's tip at (1, 1). The coin's centre is 14 + 16 / 2 = 22 on
    // both axes, where its upper strokes meet.
    return forms::drawnCursor(
        [](QPainter &p) {
            QPainterPath arrow;
            arrow.moveTo(1, 1);
            arrow.lineTo(1, 17);
            arrow.lineTo(5, 13);
            arrow.lineTo(8, 20);
            arrow.lineTo(11, 19);
            arrow.lineTo(8, 12);
            arrow.lineTo(13, 12);
            arrow.closeSubpath();
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(Qt::black);
            p.drawPath(arrow);
            p.setPen(QPen(QColor(120, 80, 0), 1.5));
            p.setBrush(QColor(250, 200, 40));
            p.drawEllipse(QRectF(14, 14, 16, 16));
            p.setPen(QPen(QColor(120, 80, 0), 1.8));
            p.drawLine(QPointF(18, 18), QPointF(22, 22));
            p.drawLine(QPointF(26, 18), QPointF(22, 22));
            p.drawLine(QPointF(22, 22), QPointF(22, 27));
            p.drawLine(QPointF(19, 23), QPointF(25, 23));
            p.drawLine(QPointF(19, 25.5), QPointF(25, 25.5));
        },
        1, 1);
}

} // namespace

frmYggz::frmYggz(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::frmYggz>())
{
    ui->setupUi(this);
    recordwindow::prepare(this, recordwindow::Border::Resizable);
    forms::setHelpSection(this, QStringLiteral("salary"));
    // Cleared before DisplayContent runs, so the department of the row shown is not wiped.
    ui->cboVcssbm->setCurrentIndex(-1);
    ui->cboVcssbm->setEditText(QString());
    // These labels fit their captions; Label1 and Label2 keep their sizes.
    for (QLabel *label : {ui->Label3, ui->Label4, ui->Label5, ui->Label6, ui->Label7, ui->Label8,
                          ui->Label9, ui->Label10, ui->Label11, ui->Label12, ui->Label13})
        label->adjustSize();
    // Without tracking, Qt sends moves only while a button is held, and plain hovering would never
    // reach eventFilter.
    ui->Label13->setMouseTracking(true);
    ui->Label13->installEventFilter(this);
    ui->txtFsfgz->setMouseTracking(true);
    ui->txtFsfgz->installEventFilter(this);

    // Load: a new controller serving this window shows the first row.
    m_controller = std::make_unique<clsYggz>();
    m_controller->Form(this);
    recordwindow::wire(this, m_controller.get());
    m_controller->DisplayContent();
    ui->txtVcxm->setFocus();
}

frmYggz::~frmYggz()
{
    // Released while the window's controls still exist.
    m_controller.reset();
}

bool frmYggz::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Label13) {
        if (event->type() == QEvent::MouseMove && !m_label13CursorSet) {
            m_label13CursorSet = true;
            ui->Label13->setCursor(netPayCursor());
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            // Works on the stored rows and then shows the first one again, so edits not yet saved
            // do not count. Database errors are reported inside the call.
            m_controller->CalculateSalary();
            return true;
        }
    } else if (watched == ui->txtFsfgz && event->type() == QEvent::MouseMove && !m_hintShowing) {
        // The box is modal; moves delivered while it is open raise no second one.
        m_hintShowing = true;
        forms::MsgBox(QStringLiteral("存盘后,右键点击<实发工资>处计算工资!!"),
                      {forms::Buttons::OK, forms::Icon::Information}, QStringLiteral("特别提示"));
        // Lowered once the box closes, so the next move shows the reminder again, whereas the
        // label's cursor is set just once.
        m_hintShowing = false;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
