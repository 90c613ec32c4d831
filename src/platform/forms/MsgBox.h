#pragma once

#include <QString>
#include <functional>

namespace forms {

enum class Buttons { OK, YesNo };
enum class Icon { None, Information, Warning, Critical };
enum class Answer { OK, Yes, No };

struct MsgStyle {
    Buttons buttons = Buttons::OK;
    Icon icon = Icon::None;
};

// What one message box showed; the title is the one shown ("Perlona" when none was given).
struct MsgCall {
    QString text;
    QString title;
    Buttons buttons;
    Icon icon;
    QString details; // shown under "显示详细信息", empty for none
};

// Every message of the system goes through here. Modal; returns the button
// pressed. `details` are shown on request below the text.
Answer MsgBox(const QString &text, MsgStyle style = {}, const QString &title = {}, const QString &details = {});

// Tests replace the dialog: the handler sees each call and answers it.
// An empty handler puts the real dialog back.
using MsgBoxHandler = std::function<Answer(const MsgCall &)>;
void setMsgBoxHandler(MsgBoxHandler handler);

inline constexpr const char *ProgramTitle = "Perlona";

} // namespace forms
