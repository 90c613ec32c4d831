#pragma once

#include "TableSource.h"
#include <QString>
#include <exception>
#include <functional>
#include <string>

namespace data {

// Why an export or a PDF did not get written, in Chinese for the operator
// ("磁盘空间不足……"). No file is left behind when it is thrown.
class ExportError : public std::exception {
public:
    explicit ExportError(QString text) : m_text(std::move(text)), m_what(m_text.toStdString()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    std::string m_what;
};

// Told the rows written so far, now and then; returns false to cancel.
using ExportProgress = std::function<bool(int rowsWritten)>;

enum class ExportResult { Written, Cancelled };

// Writes every row of `source` to `path`, the captions as the header row.
// The file is written beside `path` under a temporary name and renamed over
// it only when complete: a cancel (Cancelled) or a failure (ExportError)
// leaves `path` as it was and no temporary file.
//
// xlsx: numbers as numbers, dates as dates (yyyy-mm-dd, a date and time
// yyyy-mm-dd hh:mm:ss; one before 1900-03-01, such as the 1900-01-01
// placeholder, as its text), text as text (never a formula), Presence 有/无, Null
// blank; the header row bold and frozen, an autofilter, column widths fitted
// to the captions and values. Rows stream out (constant memory).
ExportResult writeXlsx(const TableSource &source, const QString &path, const ExportProgress &progress = {});

// csv: UTF-8 with a byte-order mark, RFC 4180 quoting, CRLF line ends.
// Numbers plain (up to 15 significant digits), dates yyyy-mm-dd; a text
// that a spreadsheet would run as a formula (starting with = + - @, a tab
// or a carriage return) gets a leading apostrophe, unless it is a plain
// number such as "-5", which runs nothing.
ExportResult writeCsv(const TableSource &source, const QString &path, const ExportProgress &progress = {});

// The reason in Chinese for a failed write of `path` with errno `error`.
QString writeFailureText(const QString &path, int error);

} // namespace data
