#include "EngineFixture.h"

#include "Field.h"
#include "PhotoChunks.h"

namespace Err = db::Err;
using db::Recordset;

// Photos written and read in pieces of 100 bytes through the recordset of the
// whole table, which finds its row again by the row's identity.
class RowIdentityTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        exec("insert into tbygjbxx (cbh, vcxm) values ('001', '张三')");
        exec("insert into tbygjbxx (cbh, vcxm) values ('002', '李四')");
        exec("insert into tbygjbxx (cbh, vcxm) values ('003', '王五')");
        rs.open("select * from tbygjbxx", conn);
    }
    static QByteArray bytes(int n, char seed) { return testsupport::patternBytes(n, seed); }
    void store(const QByteArray &b) { testsupport::storePhoto(rs, b); }
    QByteArray readAll() { return testsupport::readPhoto(rs); }
    QVariant storedPhoto(const QString &cbh)
    {
        const QVariantList v = column("select izp from tbygjbxx where cbh=?", {cbh});
        return v.value(0);
    }
    Recordset rs;
};
PERLONA_ON_BOTH_ENGINES(RowIdentityTest);

TEST_P(RowIdentityTest, APhotoGoesToTheRowShownAndComesBackByteForByte)
{
    rs.moveNext();
    const QByteArray photo = bytes(100 * 1000 + 37, 'a');
    store(photo);
    EXPECT_EQ(rs.field("izp").actualSize(), photo.size());
    EXPECT_EQ(storedPhoto("002").toByteArray(), photo);
    EXPECT_TRUE(storedPhoto("001").isNull());
    EXPECT_TRUE(storedPhoto("003").isNull());

    rs.requery();
    rs.moveFromFirst(1);
    EXPECT_EQ(rs.value("cbh").toString(), QStringLiteral("002"));
    EXPECT_EQ(readAll(), photo);
    // The grid sees the size; the snapshot holds no photo bytes.
    EXPECT_EQ(rs.valueAt(1, 18).toLongLong(), photo.size());
}

// On the server an update moves a row physically; the rows still come in the
// order they were added, and each keeps its identity.
TEST_P(RowIdentityTest, RowsKeepTheirOrderAndIdentityAcrossUpdates)
{
    exec("update tbygjbxx set vcxm=? where cbh=?", {QStringLiteral("张三丰"), QStringLiteral("001")});
    exec("update tbygjbxx set vcbz=? where cbh=?", {QStringLiteral("备注"), QStringLiteral("002")});
    rs.requery();
    QStringList order;
    for (int r = 0; r < rs.recordCount(); ++r)
        order << rs.valueAt(r, 0).toString();
    EXPECT_EQ(order, (QStringList{"001", "002", "003"}));
    rs.moveFirst();
    store(bytes(250, 'x'));
    EXPECT_EQ(storedPhoto("001").toByteArray(), bytes(250, 'x'));
    EXPECT_EQ(rs.value("vcxm").toString(), QStringLiteral("张三丰"));
}

TEST_P(RowIdentityTest, AQueryWithParametersShowsNoRowIdentityAndCannotBeWrittenBack)
{
    db::Command cmd(conn);
    cmd.setText("select * from tbygjbxx where cbh=?");
    cmd.addParameter(QStringLiteral("002"));
    Recordset one = cmd.executeQuery();
    EXPECT_EQ(one.fieldCount(), 20);
    EXPECT_EQ(one.value("vcxm").toString(), QStringLiteral("李四"));
    one.field("vcbz").setValue(QStringLiteral("x"));
    EXPECT_EQ(thrown([&] { one.update(); }).number(), Err::Fail);
}
