/*
 * Checks a password against the hash stored in the database, and stores a new one. verify() reads
 * the hash, looks for a keyed digest of the pair in a process-wide cache and runs the slow hash
 * check only when none matches; a success adds the digest. The cache's mutex guards the list of
 * digests; the key is set once, at construction.
 */
#include "PasswordGate.h"

#include "DbError.h"
#include "SqliteStatement.h"
#include <QByteArray>
#include <array>
#include <mutex>
#include <sodium.h>
#include <sqlite3.h>
#include <vector>

namespace db {

namespace {

using Digest = std::array<unsigned char, crypto_generichash_BYTES>;

struct VerifiedCache {
    std::mutex mutex;
    unsigned char key[crypto_generichash_KEYBYTES];
    std::vector<Digest> digests;
    VerifiedCache() { crypto_generichash_keygen(key); }
};

VerifiedCache &cache()
{
    static VerifiedCache c;
    return c;
}

// A keyed digest of (hash string, password); the key lives only in this
// process, so the digest says nothing outside it.
Digest digestOf(const QByteArray &hash, const QByteArray &password)
{
    Digest d;
    crypto_generichash_state st;
    crypto_generichash_init(&st, cache().key, sizeof cache().key, d.size());
    // The length goes in first to fix the border between the two: without it "ab" with "c" and "a"
    // with "bc" would give the same digest.
    const quint64 n = quint64(hash.size());
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char *>(&n), sizeof n);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char *>(hash.constData()), n);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char *>(password.constData()),
                              quint64(password.size()));
    crypto_generichash_final(&st, d.data(), d.size());
    return d;
}

void ensureSodium()
{
    if (sodium_init() < 0)
        throw DbError(Err::Fail, QStringLiteral("密码校验组件无法初始化"));
}

// Wipes the clear password copy when the call ends.
struct Secret {
    QByteArray bytes;
    explicit Secret(const QString &s) : bytes(s.toUtf8()) {}
    // data() reaches the original buffer only while no other QByteArray shares it; a copy of
    // `bytes` would make it detach and leave the clear text behind.
    ~Secret() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
};

} // namespace

const char *PasswordGate::tableSql()
{
    return "CREATE TABLE perlona_gate (hash TEXT NOT NULL);";
}

void PasswordGate::verify(sqlite3 *db, const QString &password)
{
    ensureSodium();
    QByteArray hash;
    {
        // Looked for first, because preparing a SELECT on a missing table is an SQL error.
        const bool hasTable = [&] {
            SqliteStatement probe(db, QStringLiteral(
                "SELECT 1 FROM sqlite_master WHERE type='table' AND name='perlona_gate'"));
            return probe.step();
        }();
        if (hasTable) {
            SqliteStatement st(db, QStringLiteral("SELECT hash FROM perlona_gate LIMIT 1"));
            if (st.step())
                hash = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), 0)),
                                  sqlite3_column_bytes(st.handle(), 0));
        }
    }
    // A missing table, a missing row and an empty hash all end here.
    if (hash.isEmpty())
        throw DbError(Err::Fail, QStringLiteral("数据库没有设置密码，不能打开"));

    Secret secret(password);
    const Digest d = digestOf(hash, secret.bytes);
    VerifiedCache &c = cache();
    {
        // Released before the slow check, so that other opens do not wait for it.
        std::lock_guard lock(c.mutex);
        for (const Digest &known : c.digests)
            if (sodium_memcmp(known.data(), d.data(), d.size()) == 0)
                return;
    }
    if (crypto_pwhash_str_verify(hash.constData(), secret.bytes.constData(),
                                 quint64(secret.bytes.size())) != 0)
        throw DbError(Err::Fail, QStringLiteral("数据库密码错误"));
    std::lock_guard lock(c.mutex);
    c.digests.push_back(d);
}

void PasswordGate::forgetVerified()
{
    VerifiedCache &c = cache();
    std::lock_guard lock(c.mutex);
    c.digests.clear();
}

void PasswordGate::set(sqlite3 *db, const QString &password)
{
    ensureSodium();
    Secret secret(password);
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, secret.bytes.constData(), quint64(secret.bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw DbError(Err::Fail, QStringLiteral("内存不足，不能设置数据库密码"));
    // Delete and insert keep the table at one row. The new hash has a new salt, so digests
    // remembered for the old one no longer match.
    SqliteStatement clear(db, QStringLiteral("DELETE FROM perlona_gate"));
    clear.step();
    SqliteStatement insert(db, QStringLiteral("INSERT INTO perlona_gate (hash) VALUES (?)"));
    insert.bind(1, QString::fromLatin1(hash));
    insert.step();
}

} // namespace db
