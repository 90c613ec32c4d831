/*
 * Composes the what() text once, on construction, so that what() itself only returns a stored
 * string.
 */
#include "DbError.h"

namespace db {

// The text uses the member m_description, since the parameter has been moved from; m_description
// must stay declared before m_what. The unsigned cast makes Err::Fail print as 0x80004005, not as
// a negative number.
DbError::DbError(int32_t number, QString description, QString column, Constraint constraint)
    : m_number(number), m_description(std::move(description)), m_column(std::move(column)),
      m_constraint(constraint),
      m_what(QStringLiteral("0x%1 %2")
                 .arg(static_cast<uint32_t>(number), 8, 16, QLatin1Char('0'))
                 .arg(m_description)
                 .toStdString())
{
}

} // namespace db
