#pragma once

#include "MsgBox.h"
#include "TestEnvironment.h"

#include <QString>
#include <QVector>

#include <gtest/gtest.h>

class QLineEdit;
class QPushButton;
class QWidget;

// A private personnel database reached through a real data source "vemo" on
// the SQLite ODBC driver, a few accounts in tbdlxx, and a message handler that
// records every message box.
class LoginFixture : public ::testing::Test {
protected:
    LoginFixture();
    ~LoginFixture() override;

    // Writes the data source `dsn` (pointing at `database`) as perlona-setup
    // does, and the settings that name it as the login data source.
    void useDataSource(const QString &dsn, const QString &database);
    void addAccount(const QString &name, const QVariant &password);

    static QLineEdit *userBox(QWidget *control);
    static QLineEdit *passwordBox(QWidget *control);
    static QPushButton *okButton(QWidget *control);
    static QPushButton *cancelButton(QWidget *control);
    static QString property(QObject *control, const char *name);

    testsupport::TestEnvironment env;
    QVector<forms::MsgCall> messages;
};
