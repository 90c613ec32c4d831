#pragma once

#include "SetupOptions.h"

#include <QString>
#include <functional>

namespace db { class Connection; }

namespace setup {

// The personnel database on a PostgreSQL server: writes the data source
// (psqlODBC's Unicode driver, photos as bytea, no driver log), creates the
// schema in the server's database unless it holds it (kept with --force), the
// operator account and the sample data, and the settings by which Perlona and
// the login control reach it. The server, its database and the role exist
// already; the role's password is the database password.
class ServerSetup {
public:
    using Say = std::function<void(const QString &)>;
    ServerSetup(const SetupOptions &options, QString operatorPassword, Say say);
    // Throws SetupError or DbError; writes the settings only when all else worked.
    void run();

private:
    QString rolePassword() const;
    void writeDataSource() const;
    void turnOffDriverLog() const;
    // Creates the schema, or keeps the one there (with --force).
    void prepareSchema(db::Connection &connection) const;

    const SetupOptions &m_options;
    QString m_operatorPassword;
    Say m_say;
    QString m_role;
};

} // namespace setup
