#pragma once

#include "SetupError.h"

#include <QString>

namespace db {
class Connection;
}

namespace setup {

// `perlona-setup --check`: whether a program folder is ready for Perlona, one
// line per check on stdout, each failure with what to do about it.
class FolderCheck {
public:
    // `serverBackup`: a backup of the server's database (or a folder of
    // them) whose history the server's is held against; empty: none.
    explicit FolderCheck(QString folder, QString serverBackup = {});
    // Success when every check passed, else Failed.
    ExitCode run();

private:
    enum class Result { Passed, Failed, Skipped, Warned }; // Warned: works, but see to it
    // Returns true when the database could be opened.
    bool checkDatabase();
    // The layout version of the file beside this program's.
    // A line on whether the program folder may be written.
    void checkFolder();
    // A line on the change history: its chain, and the chain of the newest
    // good backup, which the database must still hold.
    void checkHistory(db::Connection &connection);
    void reportVersion();
    // A line on the schema objects foreign to the database's version.
    void reportForeignObjects();
    void checkLoginDataSource(bool databaseOpens);
    void checkControl();
    void checkPictures();
    void checkDog();
    void report(Result result, const QString &what, const QString &detail, const QString &remedy = {});
    // The setup command for this folder, with `more` options.
    QString setupCommand(const QString &more = {}) const;

    QString m_folder;
    QString m_databasePath;
    QString m_serverBackup;
    bool m_failed = false;
};

} // namespace setup
