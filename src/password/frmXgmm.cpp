#include "frmXgmm.h"

frmXgmm::frmXgmm(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("修改密码"));
    resize(527, 407);
}
