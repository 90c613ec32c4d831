#pragma once

#include <QWidget>
#include <memory>

class clsYgkqxx;
namespace Ui { class frmYgkqxx; }

// The attendance window: forwards its buttons to clsYgkqxx, fills empty date
// boxes before a save, remembers the grid row for leave cancellation and opens
// it on a right click on the grid.
class frmYgkqxx : public QWidget {
    Q_OBJECT
public:
    explicit frmYgkqxx(QWidget *parent = nullptr);
    ~frmYgkqxx() override;

    clsYgkqxx *controller() const { return m_controller.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void save();
    void gridClicked();
    void openLeaveCancellation();

    std::unique_ptr<Ui::frmYgkqxx> ui;
    std::unique_ptr<clsYgkqxx> m_controller;
    bool m_gridCursorSet = false;
};
