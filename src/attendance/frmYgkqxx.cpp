#include "frmYgkqxx.h"

frmYgkqxx::frmYgkqxx(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("员工考勤信息"));
    resize(527, 407);
}
