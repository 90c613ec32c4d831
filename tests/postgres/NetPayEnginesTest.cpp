#include "EngineFixture.h"
#include "NetPay.h"
#include "PersonnelFixture.h"
#include "PersonnelSchema.h"
#include "PostgresSchema.h"
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

const QStringList Amounts{"fdx", "fbt", "fjj", "fjb", "fzfbt", "ffz", "fylj", "fylbx", "fzfgjj", "fsds"};

// Amounts as an operator may store them: none, zeros of both signs, negative,
// fractional, the smallest and the largest the table takes (ten of them still
// sum within its bound), and whole numbers past a double's exact range.
QVariant randomAmount(std::mt19937 &random)
{
    static const QVariant pool[] = {
        QVariant(), 0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3, -2.5e-7, 5e-324, 9e298, -9e298, 123456789.125,
        9007199254740993.0, -9007199254740992.0, 1e15 + 0.3, 3000.5, -4999.75,
    };
    return pool[std::uniform_int_distribution<size_t>(0, std::size(pool) - 1)(random)];
}

// A value as the engine returns it: its type and every bit of it.
std::string exactly(const QVariant &v)
{
    if (v.isNull())
        return "null";
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return "real:" + std::to_string(bits);
    }
    return std::string(v.metaType().name()) + ":" + v.toString().toStdString();
}

// Every row of tbyggz by name, each value exactly.
std::map<QString, std::vector<std::string>> rowsOf(db::Connection &c)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select * from tbyggz"), c);
    std::map<QString, std::vector<std::string>> rows;
    for (int r = 0; r < rs.recordCount(); ++r) {
        std::vector<std::string> values;
        for (int col = 0; col < rs.fieldCount(); ++col)
            values.push_back(exactly(rs.valueAt(r, col)));
        rows[rs.valueAt(r, 1).toString()] = values;
    }
    return rows;
}

std::vector<std::string> shownRow(const db::Recordset &rs, int row)
{
    std::vector<std::string> values;
    for (int col = 0; col < rs.fieldCount(); ++col)
        values.push_back(exactly(rs.valueAt(row, col)));
    return values;
}

} // namespace

// The recomputation writes only the rows whose net pay differs from the
// formula, and leaves every row bit for bit as a write of every row does; a
// recordset open on the table follows it to what a fresh read shows.
class NetPayOnBothEngines : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (onPostgres()) {
            fullDatabase = std::make_unique<testsupport::PostgresDatabase>(testsupport::PostgresServer::shared());
            full.open(fullDatabase->connectionString());
            db::createPostgresSchema(full);
        } else {
            const QString path = QFileInfo(env.databasePath()).absolutePath() + QStringLiteral("/full.mdb");
            db::createPersonnelDatabase(path, PersonnelFixture::DatabasePassword);
            full.open(PersonnelFixture::connectionString(path, PersonnelFixture::DatabasePassword));
        }
    }
    std::unique_ptr<testsupport::PostgresDatabase> fullDatabase;
    db::Connection full;
};
PERLONA_ON_BOTH_ENGINES(NetPayOnBothEngines);

TEST_P(NetPayOnBothEngines, WritesTheRowsThatDifferAndEndsAsAWriteOfEveryRow)
{
    const db::Dialect &dialect = db::Command(conn).dialect();
    const QString insert = QStringLiteral("insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        for (db::Connection *c : {&conn, &full})
            exec(*c, QStringLiteral("delete from tbyggz"));
        std::mt19937 random(seed);
        const int rows = 300;
        for (int i = 0; i < rows; ++i) {
            // Group 甲 gets the formula's net pay first; 乙 keeps what it was given.
            QVector<QVariant> values{i % 3 ? QStringLiteral("乙") : QStringLiteral("甲"),
                                     QStringLiteral("员工%1").arg(i)};
            for (int a = 0; a < Amounts.size() + 1; ++a)
                values << randomAmount(random);
            for (db::Connection *c : {&conn, &full})
                exec(*c, insert, values);
        }
        for (db::Connection *c : {&conn, &full})
            exec(*c, salary::netPayEveryRow() + QStringLiteral(" where vcssbm='甲'"));
        const auto before = rowsOf(conn);

        db::Recordset shown;
        shown.open(QStringLiteral("select * from tbyggz"), conn);
        const int written = exec(salary::netPayRecomputation(dialect));
        exec(full, salary::netPayEveryRow());
        const auto after = rowsOf(conn), expected = rowsOf(full);
        ASSERT_EQ(after.size(), size_t(rows));
        EXPECT_EQ(after, expected);

        int differing = 0;
        for (const auto &[name, values] : before)
            differing += values.back() != expected.at(name).back();
        EXPECT_EQ(written, differing) << "only the rows whose net pay differs are written";
        EXPECT_GT(differing, 0);
        EXPECT_LT(differing, rows);

        shown.requery();
        db::Recordset fresh;
        fresh.open(QStringLiteral("select * from tbyggz"), conn);
        ASSERT_EQ(shown.recordCount(), fresh.recordCount());
        for (int r = 0; r < fresh.recordCount(); ++r)
            ASSERT_EQ(shownRow(shown, r), shownRow(fresh, r)) << "row " << r;

        EXPECT_EQ(exec(salary::netPayRecomputation(dialect)), 0) << "a second recomputation writes nothing";
    }
}
