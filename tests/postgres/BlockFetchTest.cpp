#include "EngineFixture.h"

#include <QDate>
#include <QDateTime>

// The server's rows come in blocks into bound buffers: every value must come
// back as stored whatever its place in a block, its length against its
// buffer, or its being Null; through the whole table (written back by row
// identity) and through a query of its own.
class BlockFetchTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        exec("create table bf (n bigint, x double precision, d date, t timestamp(0), s text, v varchar(3),"
             " rowid bigint generated always as identity primary key)");
    }
    void add(const QVariantList &row)
    {
        exec("insert into bf (n, x, d, t, s, v) values (?, ?, ?, ?, ?, ?)",
             {row[0], row[1], row[2], row[3], row[4], row[5]});
    }
    // Every row of the table both ways, as the recordset hands them out.
    std::vector<std::vector<QVariant>> readBothWays()
    {
        std::vector<std::vector<QVariant>> whole, queried;
        for (const char *sql : {"select * from bf", "select n, x, d, t, s, v from bf order by rowid"}) {
            db::Recordset rs;
            rs.open(sql, conn);
            auto &out = std::string(sql) == "select * from bf" ? whole : queried;
            EXPECT_EQ(rs.fieldCount(), 6) << sql;
            for (int r = 0; r < rs.recordCount(); ++r) {
                out.emplace_back();
                for (int c = 0; c < 6; ++c)
                    out.back().push_back(rs.valueAt(r, c));
            }
        }
        // Both reads agree cell for cell (told by place, not as a dump of every row).
        EXPECT_EQ(whole.size(), queried.size());
        for (size_t r = 0; r < std::min(whole.size(), queried.size()); ++r)
            for (size_t c = 0; c < 6; ++c)
                if (whole[r][c] != queried[r][c]) {
                    ADD_FAILURE() << "row " << r << " column " << c << ": " << whole[r][c].toString().toStdString()
                                  << " / " << queried[r][c].toString().toStdString();
                    return whole;
                }
        return whole;
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, BlockFetchTest, ::testing::Values(Engine::Postgres),
                         [](const auto &info) { return engineName(info.param); });

// Null in each column in turn, between rows that hold values in all of them.
TEST_P(BlockFetchTest, NullInEveryTypeStaysNullAndLeavesItsNeighbours)
{
    const QVariantList full{qlonglong(7), 2.5, QDate(2004, 5, 6), QDateTime(QDate(2004, 5, 6), QTime(7, 8, 9)),
                            QStringLiteral("张三"), QStringLiteral("人事部")};
    for (int column = 0; column < 6; ++column) {
        add(full);
        QVariantList holed = full;
        holed[column] = QVariant();
        add(holed);
    }
    add(full);
    const auto rows = readBothWays();
    ASSERT_EQ(rows.size(), 13u);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            const bool hole = r % 2 == 1 && int(r / 2) == c;
            if (hole)
                EXPECT_FALSE(rows[r][size_t(c)].isValid());
            else
                EXPECT_EQ(rows[r][size_t(c)], full[c]);
        }
    }
}

// Tables of every size around the block: the last block short, exactly
// full, or a single row.
TEST_P(BlockFetchTest, EveryRowComesWhateverTheLastBlockHolds)
{
    for (const int count : {0, 1, 255, 256, 257, 600}) {
        SCOPED_TRACE(count);
        exec("delete from bf");
        exec(QStringLiteral("insert into bf (n, x, d, t, s, v) select i, i + 0.25, date '2000-01-01' + i,"
                            " timestamp '2000-01-01 08:00:00' + i * interval '1 minute', '员工' || i, i % 1000"
                            " from generate_series(1, %1) as i")
                 .arg(count));
        const auto rows = readBothWays();
        ASSERT_EQ(rows.size(), size_t(count));
        for (int i = 1; i <= count; ++i) {
            const auto &row = rows[size_t(i - 1)];
            ASSERT_EQ(row[0].toLongLong(), i);
            ASSERT_EQ(row[1].toDouble(), i + 0.25);
            ASSERT_EQ(row[2].toDate(), QDate(2000, 1, 1).addDays(i));
            ASSERT_EQ(row[3].toDateTime(), QDateTime(QDate(2000, 1, 1), QTime(8, 0)).addSecs(i * 60));
            ASSERT_EQ(row[4].toString(), QStringLiteral("员工%1").arg(i));
            ASSERT_EQ(row[5].toString(), QString::number(i % 1000));
        }
    }
}

// Texts of every length against their buffer: Chinese filling it exactly,
// one character over, a character outside the basic plane (two UTF-16 units)
// across its edge, far longer than any buffer, and a varchar(3) whose three
// characters take six units; short texts after long ones in later blocks.
TEST_P(BlockFetchTest, TextsLongerThanTheirBufferComeWholeAndUncut)
{
    const QString wide = QString::fromUtf8("𠀀"); // U+20000
    std::vector<std::pair<QString, QString>> texts;
    for (const int length : {1, 62, 63, 64, 65, 127, 128, 129})
        texts.emplace_back(QString(length, QChar(u'职')), QStringLiteral("部"));
    texts.emplace_back(QString(62, QChar(u'a')) + wide + QStringLiteral("尾"), wide + wide + wide);
    texts.emplace_back(QString(63, QChar(u'b')) + wide, wide);
    texts.emplace_back(QString(5000, QChar(u'长')) + wide, QStringLiteral("长文本"));
    texts.emplace_back(QString(), QString());
    for (int i = 0; i < 600; ++i) // later blocks: short again, then long again
        texts.emplace_back(i % 97 == 0 ? QString(3000 + i, QChar(u'薪')) : QStringLiteral("短%1").arg(i),
                           QString(i % 4, QChar(u'人')));
    for (const auto &[s, v] : texts)
        add({qlonglong(1), 1.0, QDate(2001, 1, 1), QDateTime(QDate(2001, 1, 1), QTime(0, 0)), s, v});
    const auto rows = readBothWays();
    ASSERT_EQ(rows.size(), texts.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(rows[r][4].toString(), texts[r].first);
        ASSERT_EQ(rows[r][5].toString(), texts[r].second);
    }
}
