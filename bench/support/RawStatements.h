#pragma once

// What the raw sides of the window benchmarks do with the C API; `check` is
// the benchmark's own check of an engine call.
#include "FlatRead.h"
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace bench {

// A raw engine call that failed ends the run: its figures would mean nothing.
inline void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        std::abort();
    }
}

// One statement with text parameters, committed on its own.
template <class Check> void runWithTexts(sqlite3 *db, const char *sql, const std::vector<std::string> &texts,
                                         Check check)
{
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, "prepare");
    for (size_t i = 0; i < texts.size(); ++i)
        check(sqlite3_bind_text(st, int(i) + 1, texts[i].c_str(), -1, SQLITE_TRANSIENT), db, "bind");
    check(sqlite3_step(st), db, sql);
    sqlite3_finalize(st);
}

// Every salary row with its rowid into flat typed columns, as a client-side
// snapshot keeps them; returns the rows read.
template <class Check> size_t readSalaryTable(sqlite3 *db, size_t expectedRows, Check check)
{
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, "select rowid, * from tbyggz", -1, &st, nullptr), db, "prepare");
    FlatColumns columns;
    check(readFlat(st, expectedRows, 24, columns), db, "read");
    sqlite3_finalize(st);
    return columns.rows;
}

// Salary rows of three departments in one transaction: row i is named
// nameOf(i) and holds amountOf(i, c) in columns 3 to 13 (the net pay last).
template <class Check, class Name, class Amount>
void fillSalaryRows(sqlite3 *db, int rows, Check check, Name nameOf, Amount amountOf)
{
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, "insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr), db,
          "prepare");
    static const char *const departments[] = {"人事部", "销售部", "市场部"};
    for (int i = 0; i < rows; ++i) {
        const std::string name = nameOf(i);
        sqlite3_bind_text(st, 1, departments[i % 3], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        for (int c = 3; c <= 13; ++c)
            sqlite3_bind_double(st, c, amountOf(i, c));
        check(sqlite3_step(st), db, "fill");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "commit");
}

// The salary rows the window benchmarks fill their tables with: "员工<i>",
// every amount 100 × its column plus i mod 97.
template <class Check> void fillSalaryRows(sqlite3 *db, int rows, Check check)
{
    fillSalaryRows(
        db, rows, check, [](int i) { return "员工" + std::to_string(i); },
        [](int i, int c) { return 100.0 * c + i % 97; });
}

} // namespace bench
