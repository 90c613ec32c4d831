#include "frmYggzpj.h"

#include "HelpManual.h"
#include "RecordWindow.h"
#include "clsYggzpj.h"
#include "ui_frmYggzpj.h"

frmYggzpj::frmYggzpj(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::frmYggzpj>())
{
    ui->setupUi(this);
    recordwindow::prepare(this, recordwindow::Border::Fixed);
    forms::setHelpSection(this, QStringLiteral("evaluation"));
    // An editable combo box would show its first item; the window opens on its own text.
    ui->cboVcssbm->setCurrentIndex(-1);
    ui->cboVcssbm->setEditText(QStringLiteral("Combo1"));
    for (QLabel *label : {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label5})
        label->adjustSize();

    // Load: a new controller serving this window shows the first row.
    m_controller = std::make_unique<clsYggzpj>();
    m_controller->Form(this);
    recordwindow::wire(this, m_controller.get());
    m_controller->DisplayContent();
    ui->cmdAdd->setFocus();
}

frmYggzpj::~frmYggzpj()
{
    // Released while the window's controls still exist.
    m_controller.reset();
}
