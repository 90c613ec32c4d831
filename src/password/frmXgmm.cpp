#include "frmXgmm.h"

#include "HelpManual.h"
#include "RecordWindow.h"
#include "clsXgmm.h"
#include "ui_frmXgmm.h"

frmXgmm::frmXgmm(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::frmXgmm>())
{
    ui->setupUi(this);
    recordwindow::prepare(this, recordwindow::Border::Fixed);
    forms::setHelpSection(this, QStringLiteral("password"));
    for (QLabel *label : {ui->Label1, ui->Label2})
        label->adjustSize();
    // Each typed character shows as "*", whatever the desktop style draws.
    for (QLineEdit *box : {ui->txtSrxmm, ui->txtQrxmm})
        box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    connect(ui->cmdOk, &QPushButton::clicked, this, [this] { m_controller->SaveRecord(); });
    connect(ui->cmdExit, &QPushButton::clicked, this, &QWidget::close);

    // Load: the controller serves this window; nothing is shown.
    m_controller = std::make_unique<clsXgmm>();
    m_controller->Form(this);
    ui->txtSrxmm->setFocus();
}

frmXgmm::~frmXgmm()
{
    // Released while the window's controls still exist.
    m_controller.reset();
}
