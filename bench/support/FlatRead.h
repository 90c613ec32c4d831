#pragma once

// The raw engine's read of a result, kept as a client-side snapshot keeps it:
// per column one array of 8-byte cells (the number, or the end of the text in
// one byte array), sized once for the rows expected; long binary values as
// their size. Nothing is built per value.
#include <sqlite3.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

struct FlatColumns {
    std::vector<std::vector<int64_t>> cells;
    std::vector<char> text;
    size_t rows = 0;
};

// Steps `st` to its end; `textBytesPerRow`: the text expected per row, to
// size the byte array once. Returns what the engine said at the end.
inline int readFlat(sqlite3_stmt *st, size_t expectedRows, size_t textBytesPerRow, FlatColumns &out)
{
    const int n = sqlite3_column_count(st);
    out.cells.assign(size_t(n), {});
    for (auto &column : out.cells)
        column.reserve(expectedRows);
    out.text.reserve(expectedRows * textBytesPerRow);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            int64_t slot = 0;
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: slot = sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(st, c);
                std::memcpy(&slot, &d, sizeof slot);
                break;
            }
            case SQLITE_TEXT: {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                out.text.insert(out.text.end(), t, t + sqlite3_column_bytes(st, c));
                slot = int64_t(out.text.size());
                break;
            }
            case SQLITE_BLOB: slot = sqlite3_column_bytes(st, c); break;
            default: break;
            }
            out.cells[size_t(c)].push_back(slot);
        }
        ++out.rows;
    }
    return rc;
}

} // namespace bench
