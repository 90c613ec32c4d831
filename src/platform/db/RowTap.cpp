/*
 * Registers the SQL function perlona_tap on a connection and, on each call the engine makes to it,
 * turns the arguments after the first into TapValue entries and hands them to the RowTap bound as
 * the first. Text and blobs are passed as pointers into the engine's own values, which is why a
 * tap may use them only during the call. A refusal or an exception from the tap becomes an SQL
 * error that ends the statement.
 */
#include "RowTap.h"

#include "Sqlite.h"
#include "SqliteError.h"
#include <sqlite3.h>
#include <array>

namespace db {

// Binding and function must use the same tag: the engine yields a null pointer when the two
// differ.
const char *const RowTapPointerType = "perlona.RowTap";

namespace {

// The engine allows at most 127 arguments to a function.
constexpr int MostValues = 127;

void tapFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // The function is registered for any number of arguments, so a call with none gets here too;
    // an ordinary SQL value as first argument gives null.
    auto *tap = argc > 0 ? static_cast<RowTap *>(sqlite3_value_pointer(argv[0], RowTapPointerType)) : nullptr;
    if (!tap) {
        sqlite3_result_error(context, "perlona_tap needs its tap bound as the first argument", -1);
        return;
    }
    std::array<TapValue, MostValues> values;
    const int count = argc - 1;
    if (count > MostValues) {
        sqlite3_result_error(context, "perlona_tap takes at most 127 values", -1);
        return;
    }
    for (int i = 0; i < count; ++i) {
        sqlite3_value *v = argv[i + 1];
        TapValue &out = values[size_t(i)];
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            out.kind = TapValue::Integer;
            out.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            out.kind = TapValue::Real;
            out.real = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT:
            out.kind = TapValue::Text;
            // The text is fetched before its size because fetching may convert the value to UTF-8,
            // and the byte count must be that of the converted form.
            out.data = reinterpret_cast<const char *>(sqlite3_value_text(v));
            out.size = sqlite3_value_bytes(v);
            break;
        case SQLITE_BLOB:
            out.kind = TapValue::Bytes;
            out.data = static_cast<const char *>(sqlite3_value_blob(v));
            out.size = sqlite3_value_bytes(v);
            break;
        default: out.kind = TapValue::Null; break;
        }
    }
    bool ok = false;
    QString error;
    try {
        ok = tap->row(values.data(), count);
        if (!ok)
            error = tap->error();
    } catch (...) {
        // Nothing may unwind through the engine.
        error = QStringLiteral("内存不足");
    }
    if (!ok) {
        const QByteArray text = error.toUtf8();
        sqlite3_result_error(context, text.constData(), int(text.size()));
        return;
    }
    // The last value passes through: perlona_tap(?, a, b) has argc 3 and count 2 and returns
    // argv[2], which is b.
    if (count > 0)
        sqlite3_result_value(context, argv[argc - 1]);
    else
        sqlite3_result_null(context);
}

} // namespace

void installRowTap(sqlite3 *db)
{
    // Direct only: no trigger or view of a file can call it.
    SqliteError::check(db, sqlite3_create_function_v2(db, "perlona_tap", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                                      nullptr, tapFunction, nullptr, nullptr, nullptr));
}

} // namespace db
