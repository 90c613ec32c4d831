#pragma once

#include <QString>
#include <functional>

namespace db { class Connection; }

namespace setup {

// The operator's account in tbdlxx (an existing name gets the new password)
// and, with `demo`, the sample data in tables that are still empty, on any
// engine; `say` reports each step. Throws DbError.
void writeAccountAndDemo(db::Connection &connection, const QString &user, const QString &password, bool demo,
                         const std::function<void(const QString &)> &say);

} // namespace setup
