/*
 * Passwords are hashed and verified, and the stored text may be of two kinds. Text that isHash
 * recognises is checked as an Argon2 hash; other text is an older plain password and is compared
 * character by character. The tests keep the two paths apart, since a hash compared as text would
 * let its stored form serve as the password.
 */
#include "PasswordHash.h"

#include <gtest/gtest.h>

using config::PasswordHash;

TEST(PasswordHash, AHashVerifiesOnlyItsOwnPassword)
{
    const QString passwords[] = {QStringLiteral("admin"), QString(), QStringLiteral("密码 123"),
                                 QStringLiteral("'; drop table tbdlxx; --")};
    for (const QString &pw : passwords) {
        SCOPED_TRACE(pw.toStdString());
        const QString hash = PasswordHash::make(pw);
        EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$")));
        EXPECT_TRUE(PasswordHash::isHash(hash));
        EXPECT_TRUE(PasswordHash::verify(hash, pw));
        EXPECT_FALSE(PasswordHash::verify(hash, pw + QStringLiteral("x")));
        // The added letter keeps the text wrong even where upper case changes nothing: the empty
        // password becomes "A".
        EXPECT_FALSE(PasswordHash::verify(hash, pw.toUpper() + QStringLiteral("A")));
        // The stored text itself is no password.
        EXPECT_FALSE(PasswordHash::verify(hash, hash));
    }
}

// Equal passwords must give different texts, so equal stored values reveal nothing.
TEST(PasswordHash, EachHashIsSalted)
{
    EXPECT_NE(PasswordHash::make(QStringLiteral("same")), PasswordHash::make(QStringLiteral("same")));
}

// No trimming and no case folding: a blank more or a capital is another password, and empty
// matches only empty.
TEST(PasswordHash, LegacyPlainTextIsComparedExactly)
{
    struct Case {
        const char *name;
        QString stored;
        QString typed;
        bool accepted;
    };
    const Case cases[] = {
        {"equal", QStringLiteral("abc"), QStringLiteral("abc"), true},
        {"case differs", QStringLiteral("abc"), QStringLiteral("ABC"), false},
        {"trailing blank", QStringLiteral("abc"), QStringLiteral("abc "), false},
        {"leading blank kept", QStringLiteral(" abc"), QStringLiteral(" abc"), true},
        {"both empty", QString(), QString(), true},
        {"empty stored, typed blank", QString(), QStringLiteral(" "), false},
        {"chinese", QStringLiteral("中文密码"), QStringLiteral("中文密码"), true},
        {"prefix only", QStringLiteral("abcd"), QStringLiteral("abc"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PasswordHash::isHash(c.stored));
        EXPECT_EQ(PasswordHash::verify(c.stored, c.typed), c.accepted);
    }
}

// The prefix alone makes these count as hashes, though their contents are malformed. Verification
// must then fail outright; falling back to the text comparison would accept each of them, as the
// same text is typed.
TEST(PasswordHash, AHashLookingValueIsNeverComparedAsText)
{
    const QString fakes[] = {QStringLiteral("$argon2id$garbage"),
                             QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$AAAA$BBBB"),
                             QStringLiteral("$argon2i$v=19$m=32768,t=4,p=1$AAAA$BBBB"),
                             QStringLiteral("$argon2id$") + QString(200, QLatin1Char('x'))};
    for (const QString &fake : fakes) {
        SCOPED_TRACE(fake.toStdString());
        EXPECT_TRUE(PasswordHash::isHash(fake));
        EXPECT_FALSE(PasswordHash::verify(fake, fake));
    }
}
