#pragma once

#include "MessageRecorder.h"
#include "TestEnvironment.h"
#include <QString>
#include <QVariant>
#include <QVector>
#include <gtest/gtest.h>

// A fresh personnel database in a private program folder, the settings that
// reach it, and a message-box recorder that answers with `answer`.
class PersonnelFixture : public ::testing::Test {
public:
    static inline const QString DatabasePassword = QStringLiteral("Pw;='x");

    // A new personnel database (full schema, password gate) at the
    // environment's vemo.mdb whose DatabasePassword setting opens it. Returns
    // the connection string.
    static QString create(const testsupport::TestEnvironment &env,
                          const QString &databasePassword = DatabasePassword);
    // The connection string for any file and password.
    static QString connectionString(const QString &path, const QString &databasePassword);

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one statement on a connection of its own.
    void exec(const QString &sql, const QVector<QVariant> &parameters = {});
    // The first column of every row of a query.
    QVariantList column(const QString &sql, const QVector<QVariant> &parameters = {});
    QVariant scalar(const QString &sql, const QVector<QVariant> &parameters = {});

    // Replaces tbyggz by a table of the same columns without a unique key.
    void dropSalaryUniqueKey();

    testsupport::TestEnvironment env;
    testsupport::MessageRecorder messages;
    std::vector<forms::MsgCall> &calls = messages.calls;
    forms::Answer &answer = messages.answer;
};
