#pragma once

#include <QWidget>
#include <memory>

namespace Ui { class frmTlct; }

// The sign-in window: holds one login control, created by its registered name
// and reached only through its meta-object. Unloads itself when closed; closed
// other than by admitting the operator, it ends the program as Cancel does.
class frmTlct : public QWidget {
    Q_OBJECT
public:
    // Throws com::ComError when the control cannot be created or lacks its
    // interface; the message tells the operator how to register it.
    explicit frmTlct(QWidget *parent = nullptr);
    ~frmTlct() override;

    QWidget *control() const { return usrCtlLog1; }

    static constexpr const char *ControlName = "vemoTlct.usrCtlLog";

private slots:
    void usrCtlLog1_Cancel();
    void usrCtlLog1_OK();

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void connectEvent(const char *signal, const char *slot);

    std::unique_ptr<Ui::frmTlct> ui;
    QWidget *usrCtlLog1 = nullptr; // owned by this window (Qt parent)
    bool m_admitted = false;       // closing on a confirmed sign-in, not ending
};
