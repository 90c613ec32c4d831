#pragma once

#include <QString>

namespace config {

// A connection-string value in single quotes with each inner quote doubled, so
// that `;`, `=` or quotes inside it can never end the value or start a key.
QString quoteConnectionValue(const QString &value);

// The personnel connection string for a given file and gate password (the
// setup tool works on a folder of its choice).
QString personnelConnectionString(const QString &databasePath, const QString &databasePassword);

} // namespace config
