#include "PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace config {

namespace {

void ensureSodium()
{
    // sodium_init is safe to call again, but the first call must succeed.
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

QString PasswordHash::make(const QString &password)
{
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool PasswordHash::verify(const QString &stored, const QString &typed)
{
    if (!isHash(stored))
        return stored == typed; // an account kept before hashing: exact, case-sensitive
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    if (hash.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES))
        return false;
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

bool PasswordHash::isHash(const QString &stored)
{
    // Any argon2 hash string is only ever checked as a hash, so typing the
    // stored text itself never signs anyone in.
    return stored.startsWith(QLatin1String("$argon2id$"))
        || stored.startsWith(QLatin1String("$argon2i$"));
}

} // namespace config
