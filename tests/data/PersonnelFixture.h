#pragma once

#include "MsgBox.h"
#include "TestEnvironment.h"
#include <QString>
#include <QVariant>
#include <QVector>
#include <gtest/gtest.h>
#include <vector>

// A fresh personnel database in a private program folder, the settings that
// reach it, and a message-box handler that records every call and answers
// with `answer`.
class PersonnelFixture : public ::testing::Test {
protected:
    static inline const QString DatabasePassword = QStringLiteral("Pw;='x");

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
    std::vector<forms::MsgCall> calls;
    forms::Answer answer = forms::Answer::Yes;
};
