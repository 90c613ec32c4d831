#include "frmYgkqxx.h"

#include "HelpManual.h"
#include "DrawnCursor.h"
#include "MaskEdBox.h"
#include "ProgramValues.h"
#include "RecordWindow.h"
#include "clsYgkqxx.h"
#include "clsYgxj.h"
#include "frmYgxj.h"
#include "ui_frmYgkqxx.h"
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QImage>
#include <iterator>

namespace {

// The grid's pointer: a hand pointing to the right, saying that the grid
// does more than select (a right click cancels leave). Cuff at the left, the
// back of the hand, the index finger out to the right, three folded fingers.
QCursor handCursor()
{
    static const QPointF outline[] = {{2, 11}, {8, 11}, {12, 9}, {28, 9}, {30, 10.5}, {28, 12}, {17, 12},
                                      {18, 15.5}, {17, 17}, {18, 18.5}, {17, 20}, {17.5, 21.5}, {16, 23},
                                      {9, 23}, {8, 22}, {2, 22}};
    static const QLineF creases[] = {{8, 11, 8, 22}, {12, 14, 17, 14}, {12, 17, 17, 17}, {12, 20, 17, 20}};
    // The hot spot is the fingertip.
    return forms::drawnCursor(
        [](QPainter &p) {
            p.setPen(QPen(Qt::black, 1.2));
            p.setBrush(Qt::white);
            p.drawPolygon(outline, int(std::size(outline)));
            p.drawLines(creases, int(std::size(creases)));
        },
        30, 10);
}

} // namespace

frmYgkqxx::frmYgkqxx(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::frmYgkqxx>())
{
    ui->setupUi(this);
    recordwindow::prepare(this);
    forms::setHelpSection(this, QStringLiteral("attendance"));
    ui->cboVcssbm->setEditText(QStringLiteral("Combo1"));
    ui->cbocjbgzbs->setCurrentIndex(-1);
    ui->cbocjbgzbs->setEditText(QString());
    // These labels fit their captions; the others keep their sizes.
    for (QLabel *label : {ui->Label1, ui->Label2, ui->Label6, ui->Label7, ui->Label8, ui->Label9})
        label->adjustSize();
    ui->MSHF->viewport()->setMouseTracking(true);
    ui->MSHF->viewport()->installEventFilter(this);

    // Load: a new controller serving this window shows the first row.
    m_controller = std::make_unique<clsYgkqxx>();
    m_controller->Form(this);
    // The right button cancels leave; the grid's menu comes with Shift.
    recordwindow::wire(this, m_controller.get(), {QStringLiteral("cmdSave")})->setMenuModifiers(Qt::ShiftModifier);
    recordwindow::onClick(this, QStringLiteral("cmdSave"), [this] { save(); });
    connect(ui->MSHF, &forms::FlexGrid::gridClicked, this, &frmYgkqxx::gridClicked);
    m_controller->DisplayContent();
    ui->cmdExit->setFocus();
}

frmYgkqxx::~frmYgkqxx()
{
    // Released while the window's controls still exist.
    m_controller.reset();
}

void frmYgkqxx::save()
{
    // An empty date box is stored as 1 January 1900, visibly.
    for (forms::MaskEdBox *box : findChildren<forms::MaskEdBox *>())
        if (box->text() == QLatin1String(forms::MaskEdBox::EmptyText))
            box->setText(QStringLiteral("01/01/1900"));
    m_controller->SaveRecord();
}

void frmYgkqxx::gridClicked()
{
    // The frame has shown the row; a click past the last row selects none and
    // leaves the row remembered for leave cancellation as it was.
    const int row = ui->MSHF->recordOf(ui->MSHF->Row());
    try {
        if (row >= 1 && row <= m_controller->rs.recordCount()) {
            SelectedAttendanceKey = m_controller->rs.value(QStringLiteral("vcxm")).toString();
            SelectedAttendanceRow = row;
        }
    } catch (const db::DbError &) {
        // No recordset: nothing was shown, nothing to remember.
    }
}

void frmYgkqxx::openLeaveCancellation()
{
    frmYgxj leave(this);
    leave.exec();
    // The grid showed rows that have changed since: it reads them again, so
    // that the next click finds the employee where the table now holds them.
    if (leave.controller()->rowChanged()) {
        try {
            m_controller->rs.requery();
            ui->MSHF->setDataSource(&m_controller->rs);
        } catch (const db::DbError &) {
        }
    }
}

bool frmYgkqxx::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->MSHF->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        if (!m_gridCursorSet) {
            m_gridCursorSet = true;
            ui->MSHF->viewport()->setCursor(handCursor());
        }
        ui->MSHF->setToolTip(QStringLiteral("点击右键,销假!"));
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        // Taken before the grid sees it: the highlighted row stays the one
        // that leave cancellation works on. With Shift it opens the grid's
        // menu instead (find, export, print).
        if (!(static_cast<QMouseEvent *>(event)->modifiers() & Qt::ShiftModifier))
            openLeaveCancellation();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
