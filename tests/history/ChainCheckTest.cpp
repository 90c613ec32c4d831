// perlona-setup --check on the change history: an entry edited, deleted or
// slipped in behind the program's back is named, and so is a history
// rewritten whole after the newest backup.
#include "BackupFixture.h"
#include "PersonnelFixture.h"

#include "Backup.h"
#include "ChangeHistory.h"
#include "HistoryRows.h"
#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "Recordset.h"
#include "Transaction.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace backuptest;

namespace {

class ChainCheckTest : public PersonnelFixture {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        history::setTool(QStringLiteral("测试"));
        for (const char *amount : {"3000", "3100", "3200"})
            write(QStringLiteral("修改"), {{QStringLiteral("fdx"), QStringLiteral("2900"), QString::fromLatin1(amount)}});
    }
    void TearDown() override
    {
        history::setTool(QString());
        PersonnelFixture::TearDown();
    }
    void write(const QString &action, const QVector<history::ColumnChange> &columns)
    {
        db::Connection c;
        c.open(config::personnelConnectionString());
        db::Transaction t(c, {QStringLiteral("tbyggz")});
        history::record(c, {QStringLiteral("员工工资信息"), action, QStringLiteral("tbyggz"), QStringLiteral("张三"), columns, 1, QString()});
        t.commit();
    }
    // The line --check gives the change history, and the exit code.
    std::pair<QString, int> checkLine() const
    {
        const ToolRun r = setupTool({QStringLiteral("--folder"), env.programFolder(), QStringLiteral("--check")});
        for (const QString &line : r.out.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("修改记录:")))
                return {line, r.code};
        ADD_FAILURE() << "no line on the history in\n" << r.out.toStdString();
        return {};
    }
    void takeBackup() const
    {
        const backup::CopyResult copy = backup::Backup::takeInto(
            env.databasePath(), backup::Backup::folderFor(env.programFolder()), 14, QDateTime::currentDateTime());
        ASSERT_TRUE(copy.good) << copy.problem.toStdString();
    }
    // Every entry written again from the first with `edit` applied and its
    // hashes made anew: what someone who knows how the chain is made can do.
    void rewriteChain(const std::function<void(history::Entry &)> &edit)
    {
        db::Connection c;
        c.open(config::personnelConnectionString());
        testsupport::rewriteChain(c, edit);
    }
};

struct Tampering {
    const char *name;
    const char *sql; // as typed into the sqlite3 shell
    const char *named;
};

class TamperedEntry : public ChainCheckTest, public ::testing::WithParamInterface<Tampering> {};

TEST_P(TamperedEntry, IsNamedByCheck)
{
    const auto [line, code] = checkLine();
    EXPECT_TRUE(line.startsWith(QStringLiteral("[正常]"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("3 条"))) << line.toStdString();

    execOn(env.databasePath(), GetParam().sql);
    const auto [after, failed] = checkLine();
    EXPECT_TRUE(after.startsWith(QStringLiteral("[失败]"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QString::fromUtf8(GetParam().named))) << after.toStdString();
    EXPECT_NE(failed, 0);
}

// The window checks a block at a time: the verdict is the same whatever
// the block, where a block ends next to the entry too.
TEST_P(TamperedEntry, IsNamedAlikeBlockByBlock)
{
    execOn(env.databasePath(), GetParam().sql);
    db::Connection c;
    c.open(config::personnelConnectionString());
    const history::ChainCheck whole = history::checkChain(c);
    EXPECT_TRUE(whole.problem.contains(QString::fromUtf8(GetParam().named))) << whole.problem.toStdString();
    for (const int block : {1, 2, 3, 4, 100}) {
        history::ChainChecker checker;
        while (checker.step(c, block)) {
        }
        EXPECT_EQ(checker.verdict().firstBad, whole.firstBad) << block;
        EXPECT_EQ(checker.verdict().problem, whole.problem) << block;
        EXPECT_FALSE(checker.step(c, block)) << "a verdict stands";
    }
}

TEST_F(ChainCheckTest, AWholeChainIsReadToItsLastEntryBlockByBlock)
{
    db::Connection c;
    c.open(config::personnelConnectionString());
    for (const int block : {1, 2, 3, 4}) {
        history::ChainChecker checker;
        while (checker.step(c, block)) {
        }
        EXPECT_EQ(checker.verdict().firstBad, 0) << block;
        EXPECT_EQ(checker.verdict().entries, 3) << block;
        EXPECT_EQ(checker.verdict().lastHash, history::chainHashes(c).last().second) << block;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shell, TamperedEntry,
    ::testing::Values(
        Tampering{"EditedValue", "update tbxgjl set vcnr=replace(vcnr, '3100', '9100') where ixh=2", "第 2 条 ("},
        Tampering{"EditedOperator", "update tbxgjl set vcczy='别人' where ixh=1", "第 1 条 ("},
        // An entry without a key is named by the fields it has, no blank left for the key.
        Tampering{"KeyRemoved", "update tbxgjl set vcjl='' where ixh=2", "员工工资信息) 的内容与它的摘要不符"},
        Tampering{"Deleted", "delete from tbxgjl where ixh=2", "第 3 条之前缺少第 2 条"},
        Tampering{"Inserted", "insert into tbxgjl select 4, vcsj, vcczy, vcck, vccz, vcbm, vcjl, ihs, vcnr, vczy, "
                              "vchash from tbxgjl where ixh=3",
                  "第 4 条 ("},
        Tampering{"Renumbered", "update tbxgjl set ixh=ixh+10", "第 11 条之前缺少第 1 条"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChainCheckTest, AHistoryRewrittenAfterTheNewestBackupIsFoundAndOneThatOnlyGrewIsNot)
{
    takeBackup();
    write(QStringLiteral("删除"), {{QStringLiteral("fdx"), QStringLiteral("3200"), QVariant()}});
    auto [line, code] = checkLine();
    EXPECT_TRUE(line.startsWith(QStringLiteral("[正常]"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("中的 3 条都在"))) << line.toStdString();

    // The chain itself holds; only the backup tells.
    rewriteChain([](history::Entry &e) {
        if (e.number == 2)
            e.content.replace(QStringLiteral("3100"), QStringLiteral("9100"));
    });
    db::Connection c;
    c.open(config::personnelConnectionString());
    EXPECT_EQ(history::checkChain(c).firstBad, 0);
    std::tie(line, code) = checkLine();
    EXPECT_TRUE(line.startsWith(QStringLiteral("[失败]"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("中的第 2 条在数据库中已不同"))) << line.toStdString();
    EXPECT_NE(code, 0);
}

TEST_F(ChainCheckTest, TheLastEntriesDeletedAreFoundByTheBackupThatHoldsThem)
{
    takeBackup();
    execOn(env.databasePath(), "delete from tbxgjl where ixh=3");
    const auto [line, code] = checkLine();
    EXPECT_TRUE(line.startsWith(QStringLiteral("[失败]"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("中的第 3 条在数据库中已不同或不在"))) << line.toStdString();
}

// A restore takes the history back to the backup's on purpose: its entry
// says which history it replaced, which the copy taken before it holds.
TEST_F(ChainCheckTest, ARestoreIsNoTampering)
{
    const QString copy = env.root() + QStringLiteral("/earlier.mdb");
    ASSERT_EQ(setupTool({QStringLiteral("--backup"), copy, QStringLiteral("--folder"), env.programFolder()}).code, 0);
    write(QStringLiteral("删除"), {{QStringLiteral("fdx"), QStringLiteral("3200"), QVariant()}});
    const ToolRun restored =
        setupTool({QStringLiteral("--restore"), copy, QStringLiteral("--folder"), env.programFolder()});
    ASSERT_EQ(restored.code, 0) << restored.err.toStdString();

    db::Connection c;
    c.open(config::personnelConnectionString());
    QVector<history::Entry> all = history::page(c, {}, 0, 10);
    ASSERT_EQ(all.size(), 4); // the copy's three and the restore
    EXPECT_EQ(all[0].action, QStringLiteral("恢复"));
    EXPECT_EQ(all[0].operatorName, QStringLiteral("perlona-setup"));
    EXPECT_EQ(all[0].key, QStringLiteral("earlier.mdb"));
    const auto [line, code] = checkLine();
    EXPECT_TRUE(line.startsWith(QStringLiteral("[正常]"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("从备份恢复过"))) << line.toStdString();
}

} // namespace
