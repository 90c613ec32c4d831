#include "clsXgmm.h"

#include "Transaction.h"

#include "Blanks.h"
#include "DrawnCursor.h"
#include "MsgBox.h"
#include "PasswordHash.h"
#include "ProgramValues.h"
#include "StatusLine.h"
#include <QAbstractButton>
#include <QCursor>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <stdexcept>

namespace {

const QString NewBox = QStringLiteral("txtSrxmm");
const QString ConfirmBox = QStringLiteral("txtQrxmm");
const QString OkButton = QStringLiteral("cmdOk");
const QString PasswordTitle = QStringLiteral("密码错误信息");

RecordController::Setup passwordSetup()
{
    RecordController::Setup s;
    s.table = QStringLiteral("tbdlxx");
    s.keyColumn = QStringLiteral("vcyhm");
    s.buttons = {OkButton};
    s.textControls = {NewBox, ConfirmBox};
    s.grid = false;
    return s;
}

void refuse(const QString &text)
{
    forms::MsgBox(text, {forms::Buttons::OK, forms::Icon::Warning}, PasswordTitle);
}

// The OK button's pointer once the password is changed: a closed padlock with
// a check mark, saying that the new password is in place.
QCursor changedCursor()
{
    return forms::drawnCursor(
        [](QPainter &p) {
            p.setPen(QPen(QColor(70, 70, 80), 3));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(8, 2, 14, 16), 0, 180 * 16);
            p.drawLine(QPointF(8, 10), QPointF(8, 14));
            p.drawLine(QPointF(22, 10), QPointF(22, 14));
            p.setPen(QPen(QColor(90, 60, 0), 1.5));
            p.setBrush(QColor(240, 190, 40));
            p.drawRoundedRect(QRectF(4, 13, 22, 17), 3, 3);
            p.setPen(QPen(QColor(0, 140, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(9, 21);
            tick.lineTo(13, 25);
            tick.lineTo(21, 16);
            p.drawPath(tick);
        },
        15, 21);
}

} // namespace

clsXgmm::clsXgmm() : RecordController(passwordSetup()) {}

QString clsXgmm::recordKey() const
{
    return CurrentOperator;
}

void clsXgmm::SaveRecord()
{
    try {
        db::Command &command = newCommand();
        const QString confirmation = controlText(ConfirmBox);
        if (confirmation != controlText(NewBox)) {
            refuse(QStringLiteral("密码不一致,请重新确认!"));
            return;
        }
        // With an empty password anyone could sign in under the operator's name.
        if (confirmation.isEmpty()) {
            refuse(QStringLiteral("新密码不能为空,请重新输入!"));
            return;
        }
        // Nobody could type such a password again at the sign-in.
        if (forms::breaksSingleLine(confirmation)) {
            refuse(QStringLiteral("密码中不能有换行或控制字符,请重新输入!"));
            return;
        }
        command.setText(QStringLiteral("update tbdlxx set vcmm=? where vcyhm=?"));
        command.addParameter(config::PasswordHash::make(confirmation));
        command.addParameter(recordKey());
        {
            db::Transaction transaction(connection(), {QStringLiteral("tbdlxx")});
            if (command.execute() == 0) {
                refuse(QStringLiteral("登录用户“%1”不存在,密码未修改!").arg(recordKey()));
                return;
            }
            // The history says that it changed, never what it is.
            recordChange(QStringLiteral("修改密码"), recordKey(),
                         {{QStringLiteral("vcmm"), QVariant(), QStringLiteral("已修改")}});
            transaction.commit();
        }
        flag = 0;
        forms::announce(QStringLiteral("已修改登录密码:%1").arg(recordKey()));
        auto *ok = control<QAbstractButton>(OkButton);
        ok->setCursor(changedCursor());
        ok->setToolTip(QStringLiteral("密码已修改,请牢记!"));
        try {
            rs.requery();
        } catch (const db::DbError &) {
            // The password is changed; rs is shown nowhere.
        }
    } catch (const db::DbError &e) {
        reportSaveFailure(e);
    } catch (const std::runtime_error &) {
        forms::MsgBox(QStringLiteral("无法生成密码摘要,密码未修改!"), {forms::Buttons::OK, forms::Icon::Critical},
                      PasswordTitle);
    }
}

void clsXgmm::reportSaveFailure(const db::DbError &error)
{
    // Every failure is told: a silent one would leave the operator believing
    // in a password that was never stored.
    if (error.number() == db::Err::ErrorsInCommand)
        RecordController::reportSaveFailure(error);
    else
        showError(error);
}
