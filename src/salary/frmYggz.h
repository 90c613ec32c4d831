#pragma once

#include <QWidget>
#include <memory>

class clsYggz;
namespace Ui { class frmYggz; }

// The salary window: forwards its events to clsYggz and computes nothing.
class frmYggz : public QWidget {
    Q_OBJECT
public:
    explicit frmYggz(QWidget *parent = nullptr);
    ~frmYggz() override;

    clsYggz *controller() const { return m_controller.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::frmYggz> ui;
    std::unique_ptr<clsYggz> m_controller;
    bool m_hintShowing = false;
    bool m_label13CursorSet = false;
};
