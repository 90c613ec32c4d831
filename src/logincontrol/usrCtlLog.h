#pragma once

#include "Command.h"
#include "Connection.h"
#include "Recordset.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace Ui { class usrCtlLog; }

// The sign-in box: user name, password, OK and Cancel under the product name.
// It checks the typed name and password against tbdlxx over its own data
// source connection and reports the outcome through IsOk and Yhm and the
// events KeyPress, Cancel and OK. Hosts reach it only through its meta-object.
class usrCtlLog : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString IsOk READ IsOk WRITE setIsOk NOTIFY IsOkChanged)
    Q_PROPERTY(QString Yhm READ Yhm WRITE setYhm NOTIFY YhmChanged)

public:
    // Opens the connection; when it fails the operator is told and the control
    // stays usable (every verification then fails).
    explicit usrCtlLog(QWidget *parent = nullptr);
    ~usrCtlLog() override;

    QString IsOk() const;            // the caption of cmdOK
    void setIsOk(const QString &value);
    QString Yhm() const { return m_yhm; }
    void setYhm(const QString &value);

    // The verification of the typed name and password.
    Q_INVOKABLE void Definity();
    // Stored properties kept by the host: "IsOk" and "Yhm"; absent keys take the defaults.
    Q_INVOKABLE void ReadProperties(const QVariantMap &bag);
    // Only the values that differ from the defaults.
    Q_INVOKABLE QVariantMap WriteProperties() const;

    // Instances alive in this library, for DllCanUnloadNow.
    static int instanceCount();

signals:
    void KeyPress(short &KeyAscii);
    void Cancel();
    void OK();
    void IsOkChanged();
    void YhmChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void openConnection();
    void onOkClicked();
    // Runs the verification unless the host closed the control in its handler.
    void verifyAfterEvent(bool wasVisible);
    bool verifyAccount();
    void refuseIdentity();

    std::unique_ptr<Ui::usrCtlLog> ui;
    db::Connection m_connection;
    db::Recordset m_rs;
    std::unique_ptr<db::Command> m_command;
    QString m_yhm = QStringLiteral("0");
    bool m_closed = false;
};
