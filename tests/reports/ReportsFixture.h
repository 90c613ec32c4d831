#pragma once

#include "PersonnelFixture.h"
#include "Reports.h"
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QVariantList>
#include <QVector>

// A fresh personnel database with helpers that fill the tables the reports
// read and read a report's rows as label -> values.
class ReportsFixture : public PersonnelFixture {
protected:
    struct Employee {
        Employee(QVariant d = {}, QVariant g = {}, QVariant e = {}, QVariant t = {}, QDate b = {}, QDate s = {})
            : department(d), gender(g), education(e), title(t), birth(b), started(s)
        {
        }
        QVariant department, gender, education, title;
        QDate birth, started; // invalid: Null
    };
    void addEmployee(const Employee &e);
    // One payroll history row; the components are base + i for component i.
    void addPayroll(const QString &month, const QVariant &department, const QString &name, double base);
    void addLeave(const QVariant &department, const QString &name, const QDate &leave, const QDateTime &cancelled,
                  const QVariant &days);

    // Every row of a query on a connection of its own.
    QVector<QVariantList> rows(const QString &sql, const QVector<QVariant> &parameters = {});
    // The report's rows: the first column (and the second where the report
    // has a series column, joined by "|") to the values.
    QMap<QString, QVector<double>> figures(reports::Report report, const reports::Options &options = {});

    int m_next = 0;
    // Off on a file of a layout before the month close's totals.
    bool m_keepTotals = true;
};
