/*
 * Packs each message into a MsgCall, with the default title already filled in, and gives it to the
 * installed handler or, without one, to a modal QMessageBox.
 */
#include "MsgBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace forms {
namespace {

// A function-local static is built at its first use, so a handler can be set even while other
// static objects are being initialised.
MsgBoxHandler &handler()
{
    static MsgBoxHandler h;
    return h;
}

Answer showDialog(const MsgCall &call)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(call.title);
    box.setText(call.text);
    if (!call.details.isEmpty())
        box.setDetailedText(call.details);
    switch (call.icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    if (call.buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        // The button objects exist only once setStandardButtons has run, so their captions are set
        // after it.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
        // Escape and closing the box both end as No, and only an explicit Yes returns Answer::Yes.
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
    return Answer::OK;
}

} // namespace

Answer MsgBox(const QString &text, MsgStyle style, const QString &title, const QString &details)
{
    const MsgCall call{text, title.isEmpty() ? QString::fromLatin1(ProgramTitle) : title,
                       style.buttons, style.icon, details};
    if (handler())
        return handler()(call);
    return showDialog(call);
}

void setMsgBoxHandler(MsgBoxHandler h)
{
    handler() = std::move(h);
}

} // namespace forms
