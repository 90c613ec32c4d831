#pragma once

#include "MsgBox.h"
#include <QString>
#include <vector>

namespace testsupport {

// Records every message box while it lives and answers Yes/No boxes with
// `answer`; the real dialog is back once it is stopped or destroyed.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    void stop();

    std::vector<forms::MsgCall> calls;
    forms::Answer answer = forms::Answer::Yes;
};

// Expects one shown message with exactly this text, title, icon and buttons.
void expectMessage(const forms::MsgCall &call, const QString &text, const QString &title,
                   forms::Icon icon, forms::Buttons buttons = forms::Buttons::OK);
// Expects exactly one message box so far, as above.
void expectOnlyMessage(const std::vector<forms::MsgCall> &calls, const QString &text, const QString &title,
                       forms::Icon icon, forms::Buttons buttons = forms::Buttons::OK);

// Expects exactly one message so far: another operator changed the row on
// show since it was shown, and the save wrote nothing.
inline void expectChangedByAnotherOperator(const std::vector<forms::MsgCall> &calls)
{
    expectOnlyMessage(calls,
                      QStringLiteral("这条记录刚被另一位操作员修改过,您的修改没有保存。\n"
                                     "窗口中现在是它的最新内容,请核对后重新修改并保存。"),
                      QString::fromUtf8(forms::ProgramTitle), forms::Icon::Information);
}

} // namespace testsupport
