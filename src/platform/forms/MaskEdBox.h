#pragma once

#include <QLineEdit>
#include <QString>

namespace forms {

// The masked date box: mask "##/##/####", prompt character "_", at most ten
// characters. Its text is what the operator sees, prompt characters and both
// "/" included, so an empty box reads "__/__/____" (QLineEdit::text() would
// drop the prompts and read "//"). Callers holding it as a QLineEdit must
// use these two, not the base class's.
class MaskEdBox : public QLineEdit {
    Q_OBJECT
public:
    static constexpr const char *EmptyText = "__/__/____";

    explicit MaskEdBox(QWidget *parent = nullptr);

    QString text() const;
    // Prompt characters in `text` stand for empty places.
    void setText(const QString &text);
    void clear() { setText(QString()); }
};

} // namespace forms
