#include "frmYggz.h"

frmYggz::frmYggz(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("员工工资信息"));
    resize(527, 407);
}
