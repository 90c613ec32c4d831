#pragma once

#include <QWidget>
#include <memory>

class clsXgmm;
namespace Ui { class frmXgmm; }

// The password change window: the new password typed twice, masked.
class frmXgmm : public QWidget {
    Q_OBJECT
public:
    explicit frmXgmm(QWidget *parent = nullptr);
    ~frmXgmm() override;

    clsXgmm *controller() const { return m_controller.get(); }

private:
    std::unique_ptr<Ui::frmXgmm> ui;
    std::unique_ptr<clsXgmm> m_controller;
};
