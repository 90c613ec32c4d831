// The connection-string parser: any text either is refused with DbError or
// gives pairs that the builder writes back to the same pairs; the personnel
// and data-source strings built from any values hold exactly those values.
#include "DbError.h"
#include "DeploymentSettings.h"
#include "FuzzCheck.h"
#include "ConnectionString.h"
#include <QStringList>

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

// A built string holds exactly `pairs`, in their order.
void checkBuilt(const QString &built, const QVector<std::pair<QString, QString>> &pairs)
{
    const ConnectionString cs = ConnectionString::parse(built);
    FUZZ_REQUIRE(cs.keys().size() == pairs.size(), built);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        FUZZ_REQUIRE(cs.keys().at(i) == pairs.at(i).first, built);
        FUZZ_REQUIRE(cs.value(pairs.at(i).first) == pairs.at(i).second, pairs.at(i).first);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QString text = fuzz::utf8(data, size);
    checkRoundTrip(text);

    // Lines of the input are the values of the built strings; the last one
    // takes the rest, line breaks and all.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto line = [&](qsizetype i) { return i < lines.size() ? lines.at(i) : QString(); };
    const QString rest = lines.mid(2).join(QLatin1Char('\n'));
    const QString passwordRest = lines.mid(1).join(QLatin1Char('\n'));
    checkBuilt(config::personnelConnectionString(line(0), passwordRest),
               {{QStringLiteral("provider"), QStringLiteral("SQLite")},
                {QStringLiteral("database password"), passwordRest},
                {QStringLiteral("data source"), line(0)}});
    checkBuilt(config::dataSourceConnectionString(line(0), line(1), rest),
               {{QStringLiteral("dsn"), line(0)}, {QStringLiteral("uid"), line(1)}, {QStringLiteral("pwd"), rest}});
    return 0;
}
