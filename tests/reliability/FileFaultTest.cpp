// What the operator sees when the database file fails under the window: each
// fault gives its own clear message, and nothing is reported done that the
// file does not hold.
#include "AnotherUser.h"
#include "DeploymentSettings.h"
#include "FormDriver.h"
#include "PersonnelFixture.h"
#include "TestFiles.h"
#include "WriteLock.h"
#include "clsYggz.h"
#include "frmYggz.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>
#include <memory>

namespace {

using testsupport::FormDriver;

// typeRow puts the same amount in each of these boxes, so a box missing from this list keeps
// whatever the form gave it.
const char *const Amounts[] = {"txtFdx", "txtFbt", "txtFjj", "txtFjb", "txtFzfbt", "txtFfz",
                               "txtFylj", "txtFylbx", "txtFzfgjj", "txtFsds", "txtFsfgz"};

// Raises the soft limit on file sizes to just above what the files hold, as a
// full disk would, and puts it back when it goes.
class FullDisk {
public:
    // The limit holds for the whole process and for each file it writes, not only the database, so
    // keep the object's scope as small as the step under test.
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit fails with an error the program can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit low = m_old;
        // 16 * 1024 is 16384 bytes. Only the soft limit changes: the hard limit stays as read, so
        // the destructor may raise the soft one again without privileges.
        low.rlim_cur = 16 * 1024;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FullDisk()
    {
        // The limit goes back before the handler, so there is no moment when a write could pass
        // the low limit with the old signal action in force.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

// Another program's write lock, held until the test ends.
std::unique_ptr<testsupport::WriteLock> heldLock;

struct FaultCase {
    // Also the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits and underscores, as in "one_byte_short".
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. What a fault
    // must keep alive after it returns goes into heldLock.
    void (*fault)(const QString &database); // after the window has opened
    const char *said;                       // part of the message shown
    const char *detail = "";                // part of its details
};

// Returns void because ASSERT_TRUE needs that. A failed resize leaves only this helper: the
// failure is recorded, but the calling test runs on.
void cutTo(const QString &database, qint64 size)
{
    ASSERT_TRUE(QFile(database).resize(size));
}

// The database file's length.
qint64 sizeOf(const QString &database)
{
    return QFileInfo(database).size();
}

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

class FileFaults : public PersonnelFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Runs after a failed ASSERT as well, so a test that stops early still closes its window and
    // gives up the lock. Both go before the base fixture takes down its own things.
    void TearDown() override
    {
        window.reset();
        heldLock.reset();
        PersonnelFixture::TearDown();
    }
    void open()
    {
        // The new window is built before the assignment destroys an old one. A test that opens
        // several in turn must call window.reset() first, or two would be open on the same
        // database for a while.
        window = std::make_unique<frmYggz>();
        // The driver gets a raw pointer, so it has to be set again for each new window and must
        // not be used between window.reset() and the next open().
        form.setForm(window.get());
    }
    void typeRow(const QString &name, const QString &amount = QStringLiteral("1"))
    {
        form.type(QStringLiteral("txtVcxm"), name);
        for (const char *box : Amounts)
            form.type(QLatin1String(box), amount);
    }
    // Tells what the window claims, not what the file holds: no message was shown and the
    // controller's current record bears this name. The count is checked first so that no value is
    // read from an empty record set.
    bool reportedDone(const QString &name) const
    {
        return calls.empty() && window->controller()->rs.recordCount() > 0 &&
               window->controller()->rs.value(QStringLiteral("vcxm")).toString() == name;
    }

    std::unique_ptr<frmYggz> window;
    FormDriver form;
};

// The row is typed before the fault strikes, so the click on cmdSave is the first action on the
// form to meet it, with the window already open.
TEST_P(FileFaults, ASaveAfterTheFaultIsRefusedAndSaysWhy)
{
    const FaultCase &c = GetParam();
    exec(QStringLiteral("insert into tbyggz (vcxm, fdx) values ('王建国', 1)"));
    open();
    form.click(QStringLiteral("cmdAdd"));
    typeRow(QStringLiteral("李明"));
    c.fault(env.databasePath());
    form.click(QStringLiteral("cmdSave"));
    // Has to be an ASSERT: the lines below read calls[0], which does not exist if the fault went
    // unreported.
    ASSERT_EQ(calls.size(), 1u) << "the fault is said";
    EXPECT_TRUE(calls[0].text.contains(QString::fromUtf8(c.said))) << calls[0].text.toStdString();
    EXPECT_TRUE(calls[0].details.contains(QString::fromUtf8(c.detail))) << calls[0].details.toStdString();
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_EQ(window->controller()->flag, -1) << "still in add mode: nothing claims the save";
    // What was typed must survive the refusal, so the operator does not have to enter it again.
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("李明"));
}

// Shared by the cases where a file is gone, cut or replaced. The detail text is what tells them
// apart.
const char *const Gone = "已被删除、移走或截短";

// The cuts run from an empty file through 100 bytes, the length of SQLite's file header, up to a
// single missing byte, so a check of the header alone would not notice them all.
INSTANTIATE_TEST_SUITE_P(Salary, FileFaults, ::testing::Values(
    FaultCase{"deleted_while_open", [](const QString &db) { QFile::remove(db); }, Gone, "已被删除或移走"},
    FaultCase{"moved_while_open", [](const QString &db) { QFile::rename(db, db + ".moved"); }, Gone, "已被删除或移走"},
    FaultCase{"truncated_while_open", [](const QString &db) { cutTo(db, 0); }, Gone, "文件头"},
    FaultCase{"cut_to_the_header", [](const QString &db) { cutTo(db, 100); }, Gone, "截短"},
    FaultCase{"cut_to_one_page", [](const QString &db) { cutTo(db, 4096); }, Gone, "截短"},
    FaultCase{"cut_to_half", [](const QString &db) { cutTo(db, sizeOf(db) / 2); }, Gone, "截短"},
    FaultCase{"one_byte_short", [](const QString &db) { cutTo(db, sizeOf(db) - 1); }, Gone, "截短"},
    FaultCase{"log_removed", [](const QString &db) { QFile::remove(db + "-wal"); }, Gone, "预写日志文件"},
    FaultCase{"shared_memory_removed", [](const QString &db) { QFile::remove(db + "-shm"); }, Gone, "共享内存文件"},
    FaultCase{"log_replaced_by_another_programs",
              [](const QString &db) {
                  // Removing first makes the new log a different file under the same name, while
                  // an open connection still holds the old one. A check that the name exists would
                  // pass here.
                  QFile::remove(db + "-wal");
                  testsupport::writeFile(db + "-wal", {});
              },
              Gone, "换成另一个文件"},
    FaultCase{"locked_by_another_program", [](const QString &db) { heldLock = std::make_unique<testsupport::WriteLock>(db); }, "锁定"}),
    [](const auto &info) { return std::string(info.param.name); });

struct Removal {
    const char *name;
    QStringList sides;
};

// The names in tbyggz of the database file alone, as a program that ends
// without closing its connections leaves it once its log is gone.
QVariantList namesInTheFileAlone(const QString &database)
{
    QTemporaryDir dir;
    const QString alone = dir.filePath(QStringLiteral("alone.mdb"));
    // The copy goes into a folder of its own, with no -wal or -shm beside it, so SQLite can read
    // only what has reached the main file.
    testsupport::writeFile(alone, testsupport::contents(database));
    sqlite3 *db = nullptr;
    QVariantList names;
    if (sqlite3_open_v2(alone.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "select vcxm from tbyggz order by rowid", -1, &st, nullptr);
        // If the prepare failed, st is null and the loop is skipped. The list then stays empty, as
        // after a failed open, and the caller's comparison with the expected name fails.
        while (st && sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return names;
}

// Takes over the helpers of FileFaults, but its test is a TEST_F and has no parameter, so
// GetParam() must not be called in it.
class SideFilesRemoved : public FileFaults {};

TEST_F(SideFilesRemoved, SavesBeforeAreKeptInTheFileAndTheNextIsRefused)
{
    const Removal removals[] = {{"log", {QStringLiteral("-wal")}},
                                {"shared_memory", {QStringLiteral("-shm")}},
                                {"both", {QStringLiteral("-wal"), QStringLiteral("-shm")}}};
    for (const Removal &r : removals) {
        SCOPED_TRACE(r.name);
        // The rounds share one database. Without this, the 李明 saved in the last round would still
        // be there and the file would hold two rows instead of one.
        exec(QStringLiteral("delete from tbyggz"));
        // Drops the refusal left by the round before, since reportedDone needs an empty list.
        calls.clear();
        open();
        form.click(QStringLiteral("cmdAdd"));
        typeRow(QStringLiteral("李明"));
        form.click(QStringLiteral("cmdSave"));
        ASSERT_TRUE(reportedDone(QStringLiteral("李明")));
        for (const QString &side : r.sides)
            ASSERT_TRUE(QFile::remove(env.databasePath() + side));
        form.click(QStringLiteral("cmdAdd"));
        typeRow(QStringLiteral("张伟"));
        form.click(QStringLiteral("cmdSave"));
        ASSERT_EQ(calls.size(), 1u) << "the save after the removal is refused";
        EXPECT_TRUE(calls[0].text.contains(QString::fromUtf8(Gone))) << calls[0].text.toStdString();
        EXPECT_TRUE(calls[0].details.contains(QStringLiteral("没有丢失"))) << calls[0].details.toStdString();
        EXPECT_EQ(window->controller()->flag, -1);
        // Perlona ends without closing its connections: the file alone must
        // hold what was reported done, and nothing that was refused.
        EXPECT_EQ(namesInTheFileAlone(env.databasePath()), QVariantList{QStringLiteral("李明")});
        // Closes this round's window before the next open() builds another.
        window.reset();
    }
}

TEST_F(FileFaults, ADamagedTablePageIsSaidWhenTheWindowOpensNotShownAsBlankRows)
{
    for (int i = 0; i < 200; ++i)
        exec(QStringLiteral("insert into tbyggz (vcxm, fdx) values (?, 1)"), {QStringLiteral("员工%1").arg(i)});
    // The damage is done before open(), so the window meets it while loading.
    testsupport::corruptRootPage(env.databasePath(), "tbyggz");
    open();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("数据库连接出错! "));
    EXPECT_TRUE(calls[0].details.contains(QStringLiteral("损坏"))) << calls[0].details.toStdString();
    // Starts the count again, so the next check sees only what the save says. The reason given at
    // opening must be repeated there.
    calls.clear();
    form.click(QStringLiteral("cmdAdd"));
    typeRow(QStringLiteral("李明"));
    form.click(QStringLiteral("cmdSave"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].text.contains(QStringLiteral("没有数据库连接"))) << calls[0].text.toStdString();
    EXPECT_TRUE(calls[0].text.contains(QStringLiteral("损坏"))) << calls[0].text.toStdString();
}


TEST_F(FileFaults, AnUnreadableFileOrAReadOnlyFolderIsSaidBelowTheConnectionMessage)
{
    for (const testsupport::AccessCase &c : testsupport::databaseAccessCases()) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Made anew for each case and destroyed at the end of the round, after the window has been
        // reset.
        testsupport::AnotherUser user(env.root());
        c.fault(user, env);
        open();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].text, QStringLiteral("数据库连接出错! "));
        EXPECT_TRUE(calls[0].details.contains(QString::fromUtf8(c.cause))) << calls[0].details.toStdString();
        EXPECT_TRUE(calls[0].details.contains(env.programFolder())) << calls[0].details.toStdString();
        window.reset();
    }
}

TEST_F(FileFaults, AWrongDatabasePasswordIsSaidBelowTheConnectionMessage)
{
    // Written before open(), so that the window connects with the wrong password.
    config::DeploymentSettings::write(QStringLiteral("不对的密码"), QStringLiteral("vemo"), {}, {});
    open();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("数据库连接出错! "));
    EXPECT_FALSE(calls[0].details.isEmpty());
    EXPECT_FALSE(calls[0].details.contains(QStringLiteral("不对的密码"))) << "the password is never shown";
}

TEST_F(FileFaults, AFullDiskFailsTheSaveWholeAndARetryWorks)
{
    open();
    form.click(QStringLiteral("cmdAdd"));
    typeRow(QStringLiteral("李明"));
    // 30000 characters take at least 30000 bytes, well over the 16384 that FullDisk allows, so the
    // row cannot fit in any file written under the limit.
    form.type(QStringLiteral("cboVcssbm"), QString(30000, QLatin1Char('x')));
    {
        // The inner block keeps the limit to this one click. The checks and the retry below run
        // with the old limit back.
        FullDisk full;
        form.click(QStringLiteral("cmdSave"));
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].text.contains(QStringLiteral("磁盘")) || calls[0].text.contains(QStringLiteral("写")))
        << calls[0].text.toStdString();
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_EQ(window->controller()->flag, -1);
    EXPECT_TRUE(column(QStringLiteral("select vcxm from tbyggz")).isEmpty()) << "nothing partial";
    calls.clear();
    // The retry does not click cmdAdd again: the form is still in add mode with the name and
    // amounts in place, and only the oversized text is replaced.
    form.type(QStringLiteral("cboVcssbm"), QStringLiteral("人事部"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(reportedDone(QStringLiteral("李明")));
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbyggz")), QVariantList{QStringLiteral("李明")});
}

} // namespace
