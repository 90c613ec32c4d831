#pragma once

#include <QString>

namespace config {

// Sign-in passwords are kept as argon2id hash strings (libsodium
// crypto_pwhash_str). One helper for setup, the login control and the
// password change.
class PasswordHash {
public:
    // Throws std::runtime_error when libsodium cannot work (out of memory).
    static QString make(const QString &password);
    // True when `stored` is a hash of `typed`, or, for accounts kept before
    // hashing, when `stored` is not a hash string and equals `typed` exactly.
    static bool verify(const QString &stored, const QString &typed);
    static bool isHash(const QString &stored);
};

} // namespace config
