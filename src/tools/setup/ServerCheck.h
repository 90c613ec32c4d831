#pragma once

#include <QString>
#include <QVector>

namespace db {
class Connection;
}

namespace setup {

// `--check` of a personnel database on a server (the settings name its data
// source): that it opens as Perlona opens it, holds the five tables with
// their columns in order, and that its data source keeps photos as bytea.
class ServerCheck {
public:
    struct Line {
        bool passed;
        QString what, detail, remedy;
        bool warning = false; // passed, but the operator should see to it
    };
    // `setupCommand` is the tool's command line for the program folder.
    // `serverBackup`: a pg_dump file of the database, or a folder of them,
    // whose history the server's must still hold; empty: none is compared.
    explicit ServerCheck(QString setupCommand, QString serverBackup = {});
    QVector<Line> run() const;
    // Whether the database opened, so that the checks that need it ran.
    bool opened() const { return m_opened; }

private:
    QString rerun() const;
    // The layout version on the server beside this program's.
    static Line versionLine(db::Connection &connection);
    // The change history's chain, and the chain of the newest backup given
    // (the server's backups are its administrator's, made with pg_dump).
    Line historyLine(db::Connection &connection) const;
    // Whether the connection is encrypted and the server proven, as its host requires.
    Line encryptionLine(db::Connection &connection, const QString &dsn) const;

    QString m_setupCommand;
    QString m_serverBackup;
    mutable bool m_opened = false;
};

} // namespace setup
