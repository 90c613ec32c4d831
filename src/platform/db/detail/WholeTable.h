#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace db::detail {

// The table of a "select * from <table>" without parameters, the statement
// whose snapshot can be written back; empty for any other statement.
QString wholeTableOf(const QString &sql, const QVector<QVariant> &parameters);

} // namespace db::detail
