#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace db {

// One value that a statement hands a tap, read in place: valid during the
// call only.
struct TapValue {
    enum Kind : quint8 { Null, Integer, Real, Text, Bytes };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
    const char *data = nullptr; // Text (UTF-8 as stored), Bytes
    qsizetype size = 0;
};

// Hands the program, row by row, the values a statement of the embedded
// engine works on while it runs, so that what a change of many rows held and
// holds is seen in the one pass the engine makes over them. In the SQL the
// tap is called as Dialect::tapped() writes it, perlona_tap(?, v1, ..., vn),
// with the tap bound at "?" by Command::addTap: it passes v1..vn to row() and
// returns vn. Called on the thread that runs the statement.
class RowTap {
public:
    virtual ~RowTap() = default;
    // False stops the statement with error(); the failed statement is undone.
    virtual bool row(const TapValue *values, int count) = 0;
    virtual QString error() const = 0;
};

} // namespace db

Q_DECLARE_METATYPE(db::RowTap *)
