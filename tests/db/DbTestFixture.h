#pragma once

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DbErrorCapture.h"
#include "Recordset.h"
#include "TestEnvironment.h"
#include <QVariant>
#include <gtest/gtest.h>
#include <initializer_list>

// A fresh personnel database and an open connection to it.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Runs one statement with its parameters; returns the rows changed.
    int exec(const QString &sql, std::initializer_list<QVariant> parameters = {});
    int exec(db::Connection &c, const QString &sql, std::initializer_list<QVariant> parameters = {});
    // A salary row with the given name and base pay (other amounts 0).
    void addSalary(const QString &name, const QVariant &baseLabel = QStringLiteral("1000"));

    testsupport::TestEnvironment env;
    QString connectionString;
    db::Connection conn;
};


