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
    explicit ServerCheck(QString setupCommand);
    QVector<Line> run() const;
    // Whether the database opened, so that the checks that need it ran.
    bool opened() const { return m_opened; }

private:
    QString rerun() const;
    // The layout version on the server beside this program's.
    static Line versionLine(db::Connection &connection);
    // The change history's chain (the server's backups are its own, so no
    // copy is held against it here).
    static Line historyLine(db::Connection &connection);
    // Whether the connection is encrypted and the server proven, as its host requires.
    Line encryptionLine(db::Connection &connection, const QString &dsn) const;

    QString m_setupCommand;
    mutable bool m_opened = false;
};

} // namespace setup
