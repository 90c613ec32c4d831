#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

// Drives a window as the operator does: finds its controls by name, types
// into them, clicks them. A missing control fails the test with its name.
class FormDriver {
public:
    explicit FormDriver(QWidget *form = nullptr) : m_form(form) {}
    void setForm(QWidget *form) { m_form = form; }

    template <class T = QWidget> T *get(const QString &name) const
    {
        T *w = m_form ? m_form->findChild<T *>(name) : nullptr;
        EXPECT_NE(w, nullptr) << "no control " << name.toStdString();
        return w;
    }
    // What the control shows: text box, masked box, combo box, text edit,
    // label, or a date picker's date as yyyy-MM-dd.
    QString text(const QString &name) const;
    // Puts `text` into the control as the operator would leave it.
    void type(const QString &name, const QString &text) const;
    void click(const QString &name, Qt::MouseButton button = Qt::LeftButton) const;
    // Types `text` into the control and presses "cmdSave".
    void typeAndSave(const QString &name, const QString &text) const
    {
        type(name, text);
        click(QStringLiteral("cmdSave"));
    }
    bool enabled(const QString &name) const { return get(name)->isEnabled(); }

private:
    QWidget *m_form;
};

} // namespace testsupport
