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

} // namespace testsupport
