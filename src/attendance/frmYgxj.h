#pragma once

#include <QDialog>
#include <memory>

class clsYgxj;
namespace Ui { class frmYgxj; }

// The leave cancellation window, opened modally over the attendance window:
// "销假(&E)" stamps the row last clicked there, "取消(&C)" closes.
class frmYgxj : public QDialog {
    Q_OBJECT
public:
    explicit frmYgxj(QWidget *parent = nullptr);
    ~frmYgxj() override;

    clsYgxj *controller() const { return m_controller.get(); }

private:
    std::unique_ptr<Ui::frmYgxj> ui;
    std::unique_ptr<clsYgxj> m_controller;
};
