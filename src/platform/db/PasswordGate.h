#pragma once

#include <QString>

struct sqlite3;

namespace db {

// The database password: an argon2id hash string in the one-row table
// perlona_gate. A file password of a desktop database is an access gate, not
// encryption; the file's mode keeps it private.
class PasswordGate {
public:
    static const char *tableSql(); // creates the table

    // Throws DbError (Fail) when the file has no gate or the password is
    // wrong. Pairs already verified in this process are remembered only as a
    // keyed hash, so repeated opens stay fast without keeping the password.
    static void verify(sqlite3 *db, const QString &password);
    // Forgets the pairs verified so far: the next open checks the hash again,
    // as the first open of a process does.
    static void forgetVerified();
    // Replaces the gate with a hash of `password` (inside the caller's transaction).
    static void set(sqlite3 *db, const QString &password);
};

} // namespace db
