/*
 * Builds the leave cancellation dialog and hands its work to a clsYgxj controller, which fills the
 * labels and saves on cdmExcute.
 */
#include "frmYgxj.h"

#include "HelpManual.h"
#include "RecordWindow.h"
#include "clsYgxj.h"
#include "ui_frmYgxj.h"

frmYgxj::frmYgxj(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::frmYgxj>())
{
    ui->setupUi(this);
    recordwindow::prepare(this);
    forms::setHelpSection(this, QStringLiteral("leave"));
    ui->Label1->adjustSize();
    // The value labels look like read-only text boxes.
    for (QLabel *value : {ui->lbVcxm, ui->lbDxjsj, ui->lbIqjts}) {
        value->setBackgroundRole(QPalette::Base);
        value->setForegroundRole(QPalette::Text);
    }

    m_controller = std::make_unique<clsYgxj>();
    m_controller->Form(this);
    recordwindow::onClick(this, QStringLiteral("cdmExcute"), [this] { m_controller->SaveRecord(); });
    recordwindow::onClick(this, QStringLiteral("cdmCancel"), [this] { close(); });
    // Must follow Form, which ties the controller to this window, and must precede the first
    // click, because it sets the flags SaveRecord tests.
    m_controller->DisplayContent();
    ui->cdmExcute->setFocus();
}

frmYgxj::~frmYgxj()
{
    // Released while the window's controls still exist.
    m_controller.reset();
}
