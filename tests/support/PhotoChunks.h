#pragma once

#include "Field.h"
#include "Recordset.h"
#include <QByteArray>
#include <gtest/gtest.h>

namespace testsupport {

// Photos as the photo routines move them: in pieces of 100 bytes.

// `n` bytes of a pattern that differs with `seed`.
inline QByteArray patternBytes(int n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

// Replaces the current row's izp by `bytes` and writes the row.
inline void storePhoto(db::Recordset &rs, const QByteArray &bytes)
{
    rs.field("izp").setValue(QVariant());
    for (qsizetype i = 0; i < bytes.size(); i += 100)
        rs.field("izp").appendChunk(bytes.mid(i, 100));
    rs.update();
}

// The current row's izp, read to its end.
inline QByteArray readPhoto(db::Recordset &rs)
{
    QByteArray all;
    for (QByteArray c = rs.field("izp").getChunk(100); !c.isEmpty(); c = rs.field("izp").getChunk(100)) {
        EXPECT_LE(c.size(), 100);
        all += c;
    }
    return all;
}

} // namespace testsupport
