#pragma once

#include <QString>
#include <QVariant>
#include <QVector>
#include <exception>
#include <string>

namespace import {

// A file that cannot be read as a table: the text says why, for the operator.
class ReadError : public std::exception {
public:
    explicit ReadError(QString text) : m_text(std::move(text)), m_what(m_text.toStdString()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    std::string m_what;
};

// One row of a sheet. A cell is a QString (text), a double (number), a bool,
// a QDate or QDateTime (a date cell of a workbook), or an invalid QVariant
// (empty).
struct SheetRow {
    qint64 number = 0; // the row as the spreadsheet numbers it, from 1
    QVector<QVariant> cells;
    bool isEmpty() const;
};

// The rows of a CSV file or of a workbook's sheet, read one at a time, so a
// file of any size costs the memory of one row.
class SheetReader {
public:
    virtual ~SheetReader() = default;
    // The next row into `row`; false at the end. Throws ReadError.
    virtual bool next(SheetRow &row) = 0;
    // How far the reading has come, in bytes of the file, and how far it goes.
    virtual qint64 position() const = 0;
    virtual qint64 size() const = 0;
};

// Largest number of columns a row may have (as many as a spreadsheet has).
inline constexpr int MaxColumns = 16384;

} // namespace import
