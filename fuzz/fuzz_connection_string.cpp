// The connection-string parser: any text either is refused with DbError or
// gives pairs that the builder writes back to the same pairs; the personnel
// string built from any path and password holds exactly those two values.
#include "DbError.h"
#include "DeploymentSettings.h"
#include "FuzzCheck.h"
#include "detail/ConnectionString.h"

using db::ConnectionString;

namespace {

void checkRoundTrip(const QString &text)
{
    ConnectionString cs;
    try {
        cs = ConnectionString::parse(text);
    } catch (const db::DbError &) {
        return;
    }
    const ConnectionString again = ConnectionString::parse(cs.toString());
    FUZZ_REQUIRE(again.keys() == cs.keys(), cs.toString());
    for (const QString &key : cs.keys())
        FUZZ_REQUIRE(again.value(key) == cs.value(key), key);
}

void checkPersonnelString(const QString &path, const QString &password)
{
    const ConnectionString cs =
        ConnectionString::parse(config::personnelConnectionString(path, password));
    FUZZ_REQUIRE((cs.keys() == QVector<QString>{QStringLiteral("provider"), QStringLiteral("database password"),
                                                QStringLiteral("data source")}),
                 config::personnelConnectionString(path, password));
    FUZZ_REQUIRE(cs.value(QStringLiteral("provider")) == QLatin1String("SQLite"), path);
    FUZZ_REQUIRE(cs.value(QStringLiteral("data source")) == path, path);
    FUZZ_REQUIRE(cs.value(QStringLiteral("database password")) == password, password);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QString text = fuzz::utf8(data, size);
    checkRoundTrip(text);
    // The first line is the folder, the rest the password.
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    if (cut == -1)
        checkPersonnelString(text, QString());
    else
        checkPersonnelString(text.left(cut), text.mid(cut + 1));
    return 0;
}
