#pragma once

#include <QWidget>
#include <memory>

class clsYggzpj;
namespace Ui { class frmYggzpj; }

// The work evaluation window: forwards its events to clsYggzpj.
class frmYggzpj : public QWidget {
    Q_OBJECT
public:
    explicit frmYggzpj(QWidget *parent = nullptr);
    ~frmYggzpj() override;

    clsYggzpj *controller() const { return m_controller.get(); }

private:
    std::unique_ptr<Ui::frmYggzpj> ui;
    std::unique_ptr<clsYggzpj> m_controller;
};
