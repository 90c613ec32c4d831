#include "tbYgjbxx.h"

tbYgjbxx::tbYgjbxx(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("员工基本信息"));
    resize(527, 407);
}
