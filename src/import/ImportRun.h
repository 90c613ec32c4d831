#pragma once

#include "RowJudge.h"
#include <functional>
#include <memory>

namespace db { class Connection; }

namespace import {

// The rows that an import refused, with the reason of each, to be saved in
// the format of the file they came from and mended.
struct RefusedRows {
    SheetRow header;
    QVector<std::pair<SheetRow, QString>> rows;
    // Writes the header and the rows, each with its reason in a last column
    // "拒绝原因": CSV (UTF-8 with a byte-order mark, which spreadsheets read
    // as such) or, for a path ending in .xlsx, a workbook. Throws ReadError
    // when the file cannot be written.
    void save(const QString &path) const;
};

// The first data rows of a file as they would be stored, each with its verdict.
struct Preview {
    SheetRow header;
    QVector<int> mapping; // per file column: the target's column, -1 ignored
    struct Row {
        SheetRow row;
        Verdict verdict;
    };
    QVector<Row> rows;
};

// The header of a file is its first row that is not empty.
// Throws ReadError; an empty file has no header.
SheetRow readHeader(SheetReader &reader);

// Reads the header (the mapping matched from it unless `mapping` is given)
// and judges up to `limit` data rows. Throws ReadError, DbError.
Preview preview(SheetReader &reader, const ImportTarget &target, RowJudge::Existing existing,
                db::Connection &connection, int limit, const QVector<int> *mapping = nullptr);

struct ImportOptions {
    RowJudge::Existing existing = RowJudge::Existing::Skip;
    bool onlyIfAllReady = false; // else the ready rows go in and the rest are refused
    QVector<int> mapping;        // per file column; empty: matched from the header
    // Called now and then with how far the file has been read; false cancels.
    std::function<bool(qint64 position, qint64 size)> progress;
};

struct ImportSummary {
    int added = 0, updated = 0, skipped = 0, refused = 0;
    bool written = false;   // the transaction was committed
    bool cancelled = false;
    QString failure;        // why nothing was written (besides a cancel)
    RefusedRows refusedRows;
    QString text() const;   // the summary for the operator
};

// Imports every data row of the reader in one transaction on `connection`:
// new names inserted, existing ones skipped or updated (the photo kept),
// refused rows collected. Nothing is written when the operator cancels, when
// `onlyIfAllReady` and a row is refused, or when the database refuses a row.
// Throws ReadError (then nothing is written either) and DbError for a
// connection that fails outside the rows.
ImportSummary importRows(SheetReader &reader, const ImportTarget &target, const ImportOptions &options,
                         db::Connection &connection);

} // namespace import
