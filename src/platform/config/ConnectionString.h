#pragma once

#include <QString>

namespace config {

// A connection-string value in single quotes with each inner quote doubled, so
// that `;`, `=` or quotes inside it can never end the value or start a key.
QString quoteConnectionValue(const QString &value);

} // namespace config
