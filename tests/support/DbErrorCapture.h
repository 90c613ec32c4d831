#pragma once

#include "DbError.h"
#include <QString>
#include <ostream>

// The number and description of what `f` throws; number 0 when it does not throw.
template <typename F> db::DbError thrown(F &&f)
{
    try {
        f();
    } catch (const db::DbError &e) {
        return e;
    }
    return db::DbError(0, QString());
}

inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }
