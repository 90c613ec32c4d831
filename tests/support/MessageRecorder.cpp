/*
 * Puts a handler in place of the real message box that stores each call, and compares stored calls
 * with what a test expects.
 */
#include "MessageRecorder.h"

#include <gtest/gtest.h>

namespace testsupport {

MessageRecorder::MessageRecorder()
{
    // The handler holds `this` and reads `answer` at each call, so a test may change its answer
    // between two boxes.
    forms::setMsgBoxHandler([this](const forms::MsgCall &call) {
        calls.push_back(call);
        return call.buttons == forms::Buttons::YesNo ? answer : forms::Answer::OK;
    });
}

MessageRecorder::~MessageRecorder()
{
    stop();
}

void MessageRecorder::stop()
{
    forms::setMsgBoxHandler({});
}

void expectMessage(const forms::MsgCall &call, const QString &text, const QString &title, forms::Icon icon,
                   forms::Buttons buttons)
{
    EXPECT_EQ(call.text, text);
    EXPECT_EQ(call.title, title);
    EXPECT_EQ(call.icon, icon) << call.text.toStdString();
    EXPECT_EQ(call.buttons, buttons) << call.text.toStdString();
}

void expectOnlyMessage(const std::vector<forms::MsgCall> &calls, const QString &text, const QString &title,
                       forms::Icon icon, forms::Buttons buttons)
{
    // A wrong count leaves this function here, so front() is not reached on an empty list.
    ASSERT_EQ(calls.size(), 1u) << (calls.empty() ? std::string("no message") : calls.back().text.toStdString());
    expectMessage(calls.front(), text, title, icon, buttons);
}

} // namespace testsupport
