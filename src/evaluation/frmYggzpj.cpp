#include "frmYggzpj.h"

frmYggzpj::frmYggzpj(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("员工工作评价信息"));
    resize(527, 407);
}
