/*
 * Drives the import of CSV and xlsx sheets into the personnel tables, from the bytes of a file to
 * the stored values. A test seeds tables, writes a file, and sends it through a sheet reader into
 * preview() or importRows(); it then checks both the returned verdicts or summary and what the
 * tables hold. Several tests also follow the results further: into the saved refused rows, the
 * change history, the employee window and the photo column. The tests on ImportOnEngine use a
 * database, while RefusedRows and DateText need none.
 */
#include "ChangeHistory.h"
#include "Command.h"
#include "CsvReader.h"
#include "FlexGrid.h"
#include "FormDriver.h"
#include "ImportRun.h"
#include "Recordset.h"
#include "PersonnelFixture.h"
#include "TestFiles.h"
#include "WrittenFiles.h"
#include "PhotoFolder.h"
#include "XlsxReader.h"
#include "MaskedDate.h"
#include "ShownWindow.h"
#include "tbYgjbxx.h"

#include "Connection.h"
#include "DeploymentSettings.h"
#include <QBuffer>
#include <QDate>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace import;

namespace {

// Holds the connection the imports run on. It is open just between SetUp and TearDown, so a test
// body may use it freely but a constructor may not.
class Import : public PersonnelFixture {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        connection.open(config::personnelConnectionString());
    }
    void TearDown() override
    {
        // Closed before the fixture is torn down, the reverse of the order in SetUp, so that the
        // base class does not clean up under an open connection.
        connection.close();
        PersonnelFixture::TearDown();
    }
    // Takes raw bytes, so that a test can write what no well-behaved program would, such as an
    // unclosed quote or a zero byte.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = env.root() + QLatin1Char('/') + name;
        testsupport::writeFile(path, bytes);
        return path;
    }
    // Imports a file in one call. The reader is chosen by the ending alone and the comparison is
    // case-sensitive: "pay.xlsx" goes to XlsxReader, any other name to CsvReader. Each call makes
    // a new reader, so the same path can be imported twice from its start. A ReadError passes
    // through to the test.
    ImportSummary run(const QString &path, ImportTarget::Table table, ImportOptions options = {})
    {
        std::unique_ptr<SheetReader> reader;
        if (path.endsWith(QLatin1String(".xlsx")))
            reader = std::make_unique<XlsxReader>(path);
        else
            reader = std::make_unique<CsvReader>(path);
        return importRows(*reader, ImportTarget::of(table), options, connection);
    }
    // The table name is pasted into the statement, as a name cannot be bound as a parameter; pass
    // literals only.
    int count(const char *table) { return scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt(); }
    db::Connection connection;
};

using ImportOnEngine = OnEngine<Import>;
PERLONA_ON_BOTH_ENGINES(ImportOnEngine);

// The verdict wanted for one row of a file. Rows are counted as records with the header as 1, not
// as lines of text: in the salary case the name broken over two lines is row 4, and the record
// after it is row 5.
struct Expected {
    qint64 row;
    Verdict::Kind kind;
    // UTF-8, compared in full; a ready row has an empty reason.
    const char *reason;
};

// Every verdict of the preview, in the windows' words.
TEST_P(ImportOnEngine, PreviewJudgesEveryRowAsTheWindowsWould)
{
    // These two rows are what the cases below meet as already stored: 王建国 under number 0001 among
    // the employees, and 赵六 among the salaries.
    exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm) values ('0001', '王建国')"));
    exec(QStringLiteral("insert into tbyggz (vcxm, fdx) values ('赵六', 1)"));
    struct Case {
        ImportTarget::Table table;
        RowJudge::Existing existing;
        QByteArray csv;
        std::vector<Expected> verdicts;
    };
    // Some rows show rules that are easy to lose. Spaces around a name are dropped before the
    // lookup, so "  赵六  " is skipped as stored. A cell that is present but empty is no number (row
    // 8), while several faults of a row are joined in one reason. A refused row still claims its
    // name and number: employee row 5 would match the stored 王建国, but is refused because rows 4
    // and 3, both refused themselves, used its name and number first.
    const Case cases[] = {
        {ImportTarget::Salaries, RowJudge::Existing::Skip,
         "员工姓名,底薪,补贴,住房\n"
         "张三,abc,1,x\n"
         "李四,1,2\n"
         "\"王\n五\",1,2\n"
         "李四,3,4\n"
         "  赵六  ,1,1\n"
         ",1,1\n"
         "钱七,\"1,234\",\n"
         "孙八, 12.5 ,0x10\n",
         {{2, Verdict::Refused, "底薪的值不是有效的数字"},
          {3, Verdict::Ready, ""},
          {4, Verdict::Refused, "员工姓名 中不能有换行或控制字符,请重新输入!"},
          {5, Verdict::Refused, "员工姓名“李四”在文件中重复(第 3 行已有)"},
          {6, Verdict::Skip, "员工姓名已存在"},
          {7, Verdict::Refused, "员工姓名不能为空"},
          {8, Verdict::Refused, "底薪的值不是有效的数字;补贴的值不是有效的数字"},
          {9, Verdict::Refused, "补贴的值不是有效的数字"}}},
        {ImportTarget::Employees, RowJudge::Existing::Update,
         "员工编号,员工姓名,出生日期,备注\n"
         "0002,张三,1985-13-01,\n"
         "0001,李四,1985-1-1,\n"
         "0003,王建国,1980-1-1,\n"
         "0001,王建国,1980-1-1,\"两行\r\n备注\"\n"
         "0004,周八,1980/2/3,\n"
         "0004,吴九,,\n",
         {{2, Verdict::Refused, "出生日期的值不是有效的日期"},
          {3, Verdict::Refused, "员工编号已存在"},
          {4, Verdict::Refused, "员工编号与表中同名员工的不同"},
          {5, Verdict::Refused, "员工姓名“王建国”在文件中重复(第 4 行已有);员工编号“0001”在文件中重复(第 3 行已有)"},
          {6, Verdict::Ready, ""},
          {7, Verdict::Refused, "员工编号“0004”在文件中重复(第 6 行已有)"}}},
        {ImportTarget::Attendance, RowJudge::Existing::Skip,
         "员工姓名,出勤时间,请假时间\n"
         "张三,05/03/2004,\n"
         "李四,02/30/2004,2004-2-1\n",
         {{2, Verdict::Ready, ""}, {3, Verdict::Refused, "出勤时间的值不是有效的日期"}}},
    };
    for (const Case &c : cases) {
        QBuffer buffer;
        buffer.setData(c.csv);
        buffer.open(QIODevice::ReadOnly);
        // The reader works on the buffer, which must therefore be open before this line and
        // outlive the preview.
        CsvReader reader(buffer);
        const Preview p = preview(reader, ImportTarget::of(c.table), c.existing, connection, 100);
        // Fatal, because the loop below indexes the expected verdicts by the preview's rows and
        // would run past their end if there were more rows.
        ASSERT_EQ(p.rows.size(), qsizetype(c.verdicts.size())) << c.csv.toStdString();
        for (qsizetype i = 0; i < p.rows.size(); ++i) {
            SCOPED_TRACE(c.csv.toStdString() + " row " + std::to_string(c.verdicts[i].row));
            EXPECT_EQ(p.rows[i].row.number, c.verdicts[i].row);
            EXPECT_EQ(p.rows[i].verdict.kind, c.verdicts[i].kind);
            EXPECT_EQ(p.rows[i].verdict.reason.toStdString(), c.verdicts[i].reason);
        }
    }
}

// The mapping has an entry for each column of the file, giving its index in the target or -1 for a
// column the target does not know. The header may use the shown name (底薪) or the table's own in
// another case (FBT for fbt).
TEST_P(ImportOnEngine, PreviewShowsValuesAsStoredAndExtraColumnsIgnored)
{
    QBuffer buffer;
    buffer.setData("多余,底薪,员工姓名,FBT\n x ,  1.5 ,  张三  ,2\n");
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(buffer);
    const ImportTarget target = ImportTarget::of(ImportTarget::Salaries);
    const Preview p = preview(reader, target, RowJudge::Existing::Skip, connection, 100);
    ASSERT_EQ(p.mapping.size(), 4);
    EXPECT_EQ(p.mapping[0], -1);
    EXPECT_EQ(target.column(p.mapping[1]).column, QStringLiteral("fdx"));
    EXPECT_EQ(target.column(p.mapping[2]).column, QStringLiteral("vcxm"));
    EXPECT_EQ(target.column(p.mapping[3]).column, QStringLiteral("fbt"));
    ASSERT_EQ(p.rows.size(), 1);
    // A verdict's values are in the target's order, not the file's, so they are reached through
    // the mapping: the name is the file's column 2 and its value is at mapping[2]. Both values
    // come back without the spaces around them.
    EXPECT_EQ(p.rows[0].verdict.values[p.mapping[2]].toString(), QStringLiteral("张三"));
    EXPECT_EQ(p.rows[0].verdict.values[p.mapping[1]].toDouble(), 1.5);
}

TEST_P(ImportOnEngine, ExistingNamesAreSkippedOrUpdatedKeepingThePhoto)
{
    exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm, vcjg) values ('0001', '王建国', '河北')"));
    // The photo is bound as a parameter. No file column can carry it, so an update that rewrote
    // the whole row would lose it.
    exec(QStringLiteral("update tbygjbxx set izp=? where cbh='0001'"), {QByteArray("photo bytes")});
    const QString path = file(QStringLiteral("staff.csv"), "员工编号,员工姓名,籍贯,出生日期\n0001,王建国,江苏,1972-3-15\n0002,李秀英,苏州,1980-11-2\n");

    // Without options an existing name is skipped: 0001 keeps 河北 although the file says 江苏, and
    // 0002 alone is added.
    ImportSummary skipped = run(path, ImportTarget::Employees);
    EXPECT_TRUE(skipped.written);
    EXPECT_EQ(skipped.added, 1);
    EXPECT_EQ(skipped.skipped, 1);
    EXPECT_EQ(scalar(QStringLiteral("select vcjg from tbygjbxx where cbh='0001'")).toString(), QStringLiteral("河北"));
    EXPECT_EQ(scalar(QStringLiteral("select dcsrq from tbygjbxx where cbh='0002'")).toDate(), QDate(1980, 11, 2));

    ImportOptions update;
    update.existing = RowJudge::Existing::Update;
    const QString again = file(QStringLiteral("again.csv"), "员工编号,员工姓名,籍贯\n0001,王建国,江苏\n");
    ImportSummary updated = run(again, ImportTarget::Employees, update);
    EXPECT_TRUE(updated.written);
    EXPECT_EQ(updated.updated, 1);
    EXPECT_EQ(scalar(QStringLiteral("select vcjg from tbygjbxx where cbh='0001'")).toString(), QStringLiteral("江苏"));
    EXPECT_EQ(scalar(QStringLiteral("select izp from tbygjbxx where cbh='0001'")).toByteArray(), QByteArray("photo bytes"));
    // The first file did give this employee a birth date, 1972-3-15, but that row was skipped. So
    // the Null of the first insert must have survived both imports.
    EXPECT_EQ(scalar(QStringLiteral("select dcsrq from tbygjbxx where cbh='0001'")), QVariant()) << "a column the file lacks is kept";
    EXPECT_EQ(count("tbygjbxx"), 2);
}

// One bad number among three rows, imported twice: with onlyIfAllReady it holds back the two good
// rows as well, without it they go in and the bad one is kept in refusedRows.
TEST_P(ImportOnEngine, AllOrReadyAndTheRefusedRowsSavedToMend)
{
    const QString path = file(QStringLiteral("pay.csv"), "员工姓名,底薪,备注列\n张三,100,a\n李四,很多,b\n王五,300,c\n");
    ImportOptions all;
    all.onlyIfAllReady = true;
    ImportSummary none = run(path, ImportTarget::Salaries, all);
    EXPECT_FALSE(none.written);
    EXPECT_EQ(none.refused, 1);
    EXPECT_EQ(none.failure, QStringLiteral("有 1 行不能导入,按所选“只在每一行都可以导入时导入”,什么也没有写入。"));
    EXPECT_EQ(count("tbyggz"), 0);

    // The same file again. It adds two rows because the attempt before it wrote nothing; had it
    // left 张三 behind, he would now count as skipped.
    ImportSummary ready = run(path, ImportTarget::Salaries);
    EXPECT_TRUE(ready.written);
    EXPECT_EQ(ready.added, 2);
    EXPECT_EQ(ready.refused, 1);
    EXPECT_EQ(ready.text(), QStringLiteral("新增 2 行,更新 0 行,跳过 0 行,拒绝 1 行。"));
    EXPECT_EQ(count("tbyggz"), 2);

    // Both written forms must be readable by the import's own readers, since the user is meant to
    // correct the file and import it again.
    for (const QString &name : {QStringLiteral("refused.csv"), QStringLiteral("refused.xlsx")}) {
        const QString saved = env.root() + QLatin1Char('/') + name;
        ready.refusedRows.save(saved);
        std::unique_ptr<SheetReader> back;
        if (name.endsWith(QLatin1String(".xlsx")))
            back = std::make_unique<XlsxReader>(saved);
        else
            back = std::make_unique<CsvReader>(saved);
        SheetRow row;
        ASSERT_TRUE(back->next(row));
        // The reason stands after the file's own three columns, at index 3. The column 备注列, which
        // the import has no use for, is kept, so the user gets back the row as it was.
        EXPECT_EQ(row.cells.value(3).toString(), QStringLiteral("拒绝原因"));
        ASSERT_TRUE(back->next(row));
        EXPECT_EQ(row.cells.value(0).toString(), QStringLiteral("李四"));
        EXPECT_EQ(row.cells.value(1).toString(), QStringLiteral("很多"));
        EXPECT_EQ(row.cells.value(3).toString(), QStringLiteral("底薪的值不是有效的数字"));
        EXPECT_FALSE(back->next(row));
    }
    // Mended and imported again: the row goes in, the others are skipped.
    const QString mended = file(QStringLiteral("mended.csv"), "员工姓名,底薪,备注列,拒绝原因\n李四,200,b,底薪的值不是有效的数字\n");
    // The file still has the column 拒绝原因. It matches no column of the target, so it need not be
    // removed before the second import.
    ImportSummary again = run(mended, ImportTarget::Salaries);
    EXPECT_EQ(again.added, 1);
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm='李四'")).toDouble(), 200.0);
}

TEST_P(ImportOnEngine, ACancelHalfWayWritesNothing)
{
    QByteArray csv = "员工姓名,工作业绩\n";
    // Enough rows for progress to be reported at least four times; with a shorter file the import
    // could end before the cancel.
    for (int i = 0; i < 3000; ++i)
        csv += "员工" + QByteArray::number(i) + ",好\n";
    const QString path = file(QStringLiteral("many.csv"), csv);
    ImportOptions options;
    int calls = 0;
    // Returning false cancels. The first three calls give 1, 2 and 3, all below 4, and go on; the
    // fourth gives 4 < 4, which is false.
    options.progress = [&calls](qint64 position, qint64 size) {
        EXPECT_LE(position, size);
        return ++calls < 4;
    };
    ImportSummary s = run(path, ImportTarget::Evaluations, options);
    EXPECT_TRUE(s.cancelled);
    EXPECT_FALSE(s.written);
    EXPECT_EQ(s.text(), QStringLiteral("导入已取消,数据库没有任何改变。"));
    EXPECT_EQ(count("tbyggzpj"), 0);
    // Exactly four: once cancelled, the import does not report progress again.
    EXPECT_EQ(calls, 4);
}

// A file that cannot be read to its end is thrown as a ReadError, not returned as a summary with a
// failure. The good rows before the break must not stay in the table.
TEST_P(ImportOnEngine, AFileThatBreaksAfterGoodRowsWritesNothing)
{
    // The quote before 3 is never closed, so the last record runs into the end of the file.
    const QString path = file(QStringLiteral("broken.csv"), "员工姓名,底薪\n张三,1\n李四,2\n王五,\"3\n");
    EXPECT_THROW(run(path, ImportTarget::Salaries), ReadError);
    EXPECT_EQ(count("tbyggz"), 0);
    // The zero byte comes after 300000 others, where a look at the start of the file would not
    // find it. It is added as QByteArray(1, '\0') because a string literal would be cut off at it.
    const QString nul = file(QStringLiteral("nul.csv"), QByteArray("员工姓名,底薪\n张三,1\n") + QByteArray(300000, 'x') + QByteArray(1, '\0'));
    EXPECT_THROW(run(nul, ImportTarget::Salaries), ReadError);
    EXPECT_EQ(count("tbyggz"), 0);
}

TEST_P(ImportOnEngine, ARowTheDatabaseRefusesIsNamedAndNothingIsWritten)
{
    // Rows go in many to a statement; one that the database refuses (here a
    // trigger the judge knows nothing of), deep in the second statement, is
    // named by its line, with the counts up to it, and nothing is written.
    if (onServer()) {
        // PostgreSQL runs a trigger through a function, which must exist before the trigger that
        // names it; SQLite takes the body in the trigger itself.
        exec(QStringLiteral("create function refuse_4444() returns trigger language plpgsql as "
                            "$$ begin if new.fdx = 4444 then raise exception 'refused'; end if; return new; end $$"));
        exec(QStringLiteral("create trigger refuse_4444 before insert on tbyggz for each row execute function refuse_4444()"));
    } else {
        exec(QStringLiteral("create trigger refuse_4444 before insert on tbyggz when new.fdx = 4444 "
                            "begin select raise(abort, 'refused'); end"));
    }
    QByteArray csv = "员工姓名,底薪\n";
    for (int i = 1; i <= 150; ++i)
        csv += "员工" + QByteArray::number(i) + "," + (i == 100 ? "4444" : QByteArray::number(1000 + i)) + "\n";
    csv += "员工1,5\n"; // refused after the failing row: not counted
    const ImportSummary s = run(file(QStringLiteral("refused.csv"), csv), ImportTarget::Salaries);
    EXPECT_FALSE(s.written);
    EXPECT_TRUE(s.failure.startsWith(QStringLiteral("第 101 行写入数据库时失败:"))) << s.failure.toStdString();
    // The count says how far the import came, not what is stored; the table is empty all the same.
    EXPECT_EQ(s.added, 99);
    EXPECT_EQ(s.refused, 0);
    EXPECT_EQ(count("tbyggz"), 0);

    // Without that row every row goes in, across the statements.
    csv.replace(",4444\n", ",1100\n");
    const ImportSummary all = run(file(QStringLiteral("good.csv"), csv), ImportTarget::Salaries);
    EXPECT_TRUE(all.written) << all.failure.toStdString();
    EXPECT_EQ(all.added, 150);
    EXPECT_EQ(all.refused, 1);
    EXPECT_EQ(count("tbyggz"), 150);
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm = '员工150'")).toDouble(), 1150.0);
}

TEST_P(ImportOnEngine, TheHistoryEntryDigestsTheRowsAsStoredBeforeAndAfter)
{
    // 李四 is stored on two rows alike (no unique key): both are updated, each
    // once, and the digest holds each of them before and after.
    dropSalaryUniqueKey();
    // The two rows of 李四 differ in fbt alone, a column the file does not name. That tells them
    // apart after the update and shows that it left fbt untouched.
    for (const auto &[name, department, pay, bonus] :
         {std::tuple{"李四", "人事部", 3000, 1}, std::tuple{"李四", "人事部", 3000, 2}, std::tuple{"王五", "财务部", 5000, 3}})
        exec(QStringLiteral("insert into tbyggz (vcxm, vcssbm, fdx, fbt) values (?,?,?,?)"),
             {QString::fromUtf8(name), QString::fromUtf8(department), double(pay), double(bonus)});
    // The columns the file names, as the table holds them, a row per stored row.
    const auto stored = [&](const QString &columns, const char *name, history::RowDigest &digest) {
        // Adds one digest row for each stored row of that name and returns how many there were.
        // The query has no order, which does no harm here: the twin rows of 李四 are equal in the
        // columns asked for, both before and after.
        db::Command read(connection);
        read.setText(QStringLiteral("select %1 from tbyggz where vcxm=?").arg(columns));
        read.addParameter(QString::fromUtf8(name));
        const db::Recordset rows = read.executeQuery();
        for (int r = 0; r < rows.recordCount(); ++r) {
            QVector<QVariant> values;
            // The number of columns is taken from the commas: "fdx,vcssbm" has one, so two values
            // are read. Pass plain column names, without expressions that contain commas.
            for (int c = 0; c < columns.count(QLatin1Char(',')) + 1; ++c)
                values << rows.valueAt(r, c);
            digest.add(values);
        }
        return rows.recordCount();
    };
    history::RowDigest before, after;
    // The digest depends on the order of its rows, so they are read in the file's order, 李四 before
    // 王五. The new people have no earlier state and add nothing to this side.
    stored(QStringLiteral("fdx,vcssbm"), "李四", before);
    stored(QStringLiteral("fdx,vcssbm"), "王五", before);

    ImportOptions update;
    update.existing = RowJudge::Existing::Update;
    // Ready rows of both kinds alternate with a refused one, so that a digest taken with the
    // inserts and updates grouped apart would differ from the expected one. The empty department
    // of 李四 is a value to be written, not one to be left alone.
    const QString path = file(QStringLiteral("pay.csv"), "vcxm,fdx,vcssbm\n新人1,100,销售部\n李四,3300,\n坏,很多,x\n"
                                                         "王五,5500,财务部\n新人2,200,人事部\n");
    const ImportSummary s = run(path, ImportTarget::Salaries, update);
    ASSERT_TRUE(s.written) << s.failure.toStdString();
    // Updates are counted by rows of the file: 李四 and 王五 make 2, although three stored rows
    // change.
    EXPECT_EQ(s.text(), QStringLiteral("新增 2 行,更新 2 行,跳过 0 行,拒绝 1 行。"));
    EXPECT_EQ(column(QStringLiteral("select fbt from tbyggz where vcxm='李四' and fdx=3300 order by fbt")),
              (QVariantList{1.0, 2.0}));

    // What was written, in the file's order.
    EXPECT_EQ(stored(QStringLiteral("vcxm,fdx,vcssbm"), "新人1", after), 1);
    EXPECT_EQ(stored(QStringLiteral("fdx,vcssbm"), "李四", after), 2);
    EXPECT_EQ(stored(QStringLiteral("fdx,vcssbm"), "王五", after), 1);
    EXPECT_EQ(stored(QStringLiteral("vcxm,fdx,vcssbm"), "新人2", after), 1);
    const QVector<history::Entry> entries = history::page(connection, {}, 0, 10);
    ASSERT_EQ(entries.size(), 1);
    // The entry counts the file's rows too: 2 added and 2 updated make 4, while the digest after
    // the change holds 1 + 2 + 1 + 1 = 5 rows.
    EXPECT_EQ(entries[0].rows, 4);
    EXPECT_EQ(entries[0].digest.toStdString(), history::beforeAfter(before.hex(), after.hex()).toStdString());
}

TEST_P(ImportOnEngine, AnImportedEmployeeShowsNoOtherEmployeesTextInTheWindow)
{
    // The window leaves a box as it was for a Null text: the columns that the
    // file lacks must not make the employee shown before show through.
    const QStringList held{QStringLiteral("人力资源管理"), QStringLiteral("DA-0001"), QStringLiteral("干部"),
                           QStringLiteral("科长"), QStringLiteral("石家庄市劳动局"), QStringLiteral("高级经济师"),
                           QStringLiteral("河北石家庄"), QStringLiteral("2020年度考核优秀")};
    // The texts are bound in the order of the eight columns named here, so the first of them is
    // vczy, which the window shows in txtVczy.
    exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm, vczy, cdh, vcysf, vcyzw, vcygzdw, vczc, vcjg, vcbz) "
                        "values ('0001', '王建国', ?, ?, ?, ?, ?, ?, ?, ?)"),
         QVector<QVariant>(held.begin(), held.end()));
    const ImportSummary s = run(file(QStringLiteral("staff.csv"), "员工编号,员工姓名,出生日期\n0131,张小明,\n"),
                                ImportTarget::Employees);
    ASSERT_EQ(s.added, 1) << s.text().toStdString();
    EXPECT_TRUE(scalar(QStringLiteral("select dcsrq from tbygjbxx where vcxm='张小明'")).isNull()) << "an empty date is none";

    auto window = testsupport::showWindow<tbYgjbxx>();
    testsupport::FormDriver form(window.get());
    auto *grid = form.get<forms::FlexGrid>(QStringLiteral("MSHF"));
    // Picks an employee as a user does. The row is scrolled into view before its rectangle is
    // asked for, because the click is sent to a point of the viewport. The search starts at 1,
    // past the heading row.
    const auto click = [&](const QString &name) {
        for (int r = 1; r < grid->Rows(); ++r)
            if (grid->textMatrix(r, 2) == name) {
                grid->showRow(r);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(r, 1).center());
                return;
            }
        // This does not stop the test; the checks on the boxes after each click do.
        ADD_FAILURE() << "no row of " << name.toStdString();
    };
    click(QStringLiteral("王建国"));
    // Proves that the first employee's texts really were in the window. Without it the search
    // below could pass just because nothing had been shown.
    ASSERT_EQ(form.get<QLineEdit>(QStringLiteral("txtVczy"))->text(), held[0]);
    click(QStringLiteral("张小明"));
    ASSERT_EQ(form.get<QLineEdit>(QStringLiteral("txtVcxm"))->text(), QStringLiteral("张小明"));
    // All boxes are gathered by kind rather than by name, so a box added to the window later is
    // covered as well. Each held text is compared with the whole content of a box.
    QStringList shown;
    for (auto *box : window->findChildren<QLineEdit *>())
        shown << box->text();
    for (auto *box : window->findChildren<QComboBox *>())
        shown << box->currentText();
    for (auto *box : window->findChildren<QTextEdit *>())
        shown << box->toPlainText();
    for (auto *box : window->findChildren<QPlainTextEdit *>())
        shown << box->toPlainText();
    for (const QString &text : held)
        EXPECT_FALSE(shown.contains(text)) << text.toStdString() << " shown for 张小明";
}

TEST_P(ImportOnEngine, ColumnsTheFileLacksAreStoredAsAnEmptyCellOfThemIs)
{
    // 迟到时间 is in the file and empty; the other days and the department
    // are not in it at all, and are stored alike.
    const ImportSummary s = run(file(QStringLiteral("days.csv"), "员工姓名,出勤时间,迟到时间\n张三,2024-3-1,\n"),
                                ImportTarget::Attendance);
    ASSERT_EQ(s.added, 1) << s.text().toStdString();
    const auto stored = [&](const char *column) {
        return scalar(QStringLiteral("select %1 from tbygkqxx where vcxm='张三'").arg(QLatin1String(column)));
    };
    // An attendance day left empty is stored as a value and not as Null, unlike the empty birth
    // date of an employee. The test does not fix which value, only that the missing days get the
    // same one.
    const QVariant emptyDay = stored("dcdsj");
    ASSERT_FALSE(emptyDay.isNull());
    for (const char *column : {"dgxsj", "dkgsj", "dqjsj", "dztsj", "djbsj", "dccsj"})
        EXPECT_EQ(stored(column), emptyDay) << column;
    // The missing department must be an empty text and not Null. Both would read as an empty
    // string in the next check, so Null is ruled out first.
    EXPECT_FALSE(stored("vcssbm").isNull());
    EXPECT_EQ(stored("vcssbm").toString(), QString());
    EXPECT_EQ(stored("dcqsj").toDate(), QDate(2024, 3, 1));
}

TEST(RefusedRows, ASavedWorkbookKeepsDateCellsAsDates)
{
    // The dates of a refused row come back as dates, to a spreadsheet as to
    // the import; a day before the workbook's first, as its text.
    RefusedRows refused;
    refused.header.cells = {QStringLiteral("员工姓名"), QStringLiteral("出生日期"), QStringLiteral("进入单位时间")};
    SheetRow row;
    row.number = 2;
    row.cells = {QStringLiteral("张文博红"), QDate(1995, 11, 13), QDateTime(QDate(2017, 9, 1), QTime(8, 30))};
    refused.rows.append({row, QStringLiteral("员工姓名“张文博红”在文件中重复(第 12 行已有)")});
    // The row is reused, which is possible because the list holds its own copy of the first.
    // 1899-12-31 is one day before 1900-01-01, where the workbook's dates begin.
    row.cells = {QStringLiteral("胡芳三"), QDate(1899, 12, 31), QStringLiteral("去年")};
    refused.rows.append({row, QStringLiteral("进入单位时间的值不是有效的日期")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("refused.xlsx"));
    refused.save(path);

    XlsxReader back(path);
    SheetRow read;
    ASSERT_TRUE(back.next(read));
    // The first read gives the header, this one the first refused row.
    ASSERT_TRUE(back.next(read));
    // Compared as a QVariant, so the type counts as well: a date-time at midnight or a text would
    // not pass.
    EXPECT_EQ(read.cells.value(1), QVariant(QDate(1995, 11, 13)));
    EXPECT_EQ(read.cells.value(2).toDateTime(), QDateTime(QDate(2017, 9, 1), QTime(8, 30)));
    ASSERT_TRUE(back.next(read));
    EXPECT_EQ(read.cells.value(1), QVariant(QStringLiteral("1899-12-31")));
    // A second reader, openpyxl, checks that the cells are dates for other programs too and not
    // just for XlsxReader. Row 1 is the header, so B2 is the first birth date; openpyxl gives a
    // date cell as a datetime at midnight.
    EXPECT_TRUE(WrittenFiles::python(
        {QStringLiteral("-c"),
         QStringLiteral("import datetime, openpyxl, sys\n"
                        "s = openpyxl.load_workbook(sys.argv[1]).active\n"
                        "assert s['B2'].is_date and s['B2'].value == datetime.datetime(1995, 11, 13), s['B2'].value\n"
                        "assert s['C2'].value == datetime.datetime(2017, 9, 1, 8, 30), s['C2'].value\n"
                        "assert s['B3'].value == '1899-12-31', s['B3'].value\n"),
         path}));
}

TEST(DateText, ReadsAsTheFormatParserReadsIt)
{
    // The forms read without Qt's format parser give what it gives, and the
    // texts that are not quite those forms are still left to it.
    const auto parsed = [](const QString &text) {
        const QString t = text.trimmed();
        for (const char *format : {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyy年M月d日"})
            if (const QDate d = QDate::fromString(t, QString::fromUtf8(format)); d.isValid())
                return d;
        return parseMaskedDate(t);
    };
    // Next to plain dates stand near misses: days that do not exist (2023-02-29), mixed separators
    // (2024-3/9), a missing 日, too many digits, full-width digits and text after the date.
    const QStringList texts{
        QStringLiteral("2024-3-9"), QStringLiteral("2024-03-09"), QStringLiteral(" 2024/12/31 "), QStringLiteral("2024.1.1"),
        QStringLiteral("2024年3月9日"), QStringLiteral("2024年03月09日"), QStringLiteral("2023-02-29"), QStringLiteral("2024-02-29"),
        QStringLiteral("2024-13-01"), QStringLiteral("2024-00-10"), QStringLiteral("0000-01-01"), QStringLiteral("1900-1-1"),
        QStringLiteral("2024-3-9x"), QStringLiteral("2024-3/9"), QStringLiteral("2024年3月9"), QStringLiteral("24-3-9"),
        QStringLiteral("20240309"), QStringLiteral("2024-003-09"), QStringLiteral("2024-3-"), QStringLiteral("-2024-3-9"),
        QStringLiteral("２０２４-３-９"), QStringLiteral("2024-3-9 10:00"), QString(), QStringLiteral("明天")};
    // For a text that is no date both sides must give an invalid QDate, and two of those compare
    // equal; so a refusal is checked as strictly as a date.
    for (const QString &t : texts)
        EXPECT_EQ(parseDateText(t), parsed(t)) << t.toStdString();
}

TEST_P(ImportOnEngine, XlsxCellsTakeTheirTypesIntoTheTable)
{
    // Written by libxlsxwriter through the refused rows' own writer.
    RefusedRows rows;
    rows.header.cells = {QStringLiteral("员工姓名"), QStringLiteral("底薪"), QStringLiteral("补贴")};
    SheetRow r;
    r.number = 2;
    // One amount is a number cell and the other a text cell; both must reach the table as numbers,
    // 1234.5 and 7.
    r.cells = {QStringLiteral("张三"), 1234.5, QStringLiteral("7")};
    rows.rows.append({r, QString()});
    const QString path = env.root() + QStringLiteral("/pay.xlsx");
    rows.save(path);
    ImportSummary s = run(path, ImportTarget::Salaries);
    EXPECT_EQ(s.added, 1);
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz")).toDouble(), 1234.5);
    EXPECT_EQ(scalar(QStringLiteral("select fbt from tbyggz")).toDouble(), 7.0);
}

TEST_P(ImportOnEngine, DatesAreStoredAsADateBoxStoresThem)
{
    // The same days bound as dates, as the windows save them, beside the import.
    const QVector<std::pair<const char *, QDate>> days{
        {"1980-11-2", QDate(1980, 11, 2)}, {"2004年5月3日", QDate(2004, 5, 3)}, {"0999/1/9", QDate(999, 1, 9)}};
    QByteArray csv = "员工编号,员工姓名,出生日期\n";
    for (int i = 0; i < days.size(); ++i) {
        csv += QByteArray::number(i) + ",导入" + QByteArray::number(i) + "," + days[i].first + "\n";
        // The compared rows have numbers B0 to B2 and names of their own, so the imported 0 to 2
        // meet no existing employee and all three are added.
        exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm, dcsrq) values (?,?,?)"),
             {QStringLiteral("B%1").arg(i), QStringLiteral("保存%1").arg(i), days[i].second});
    }
    const ImportSummary s = run(file(QStringLiteral("days.csv"), csv), ImportTarget::Employees);
    ASSERT_EQ(s.added, 3) << s.text().toStdString();
    for (int i = 0; i < days.size(); ++i) {
        const auto stored = [&](const QString &name) {
            // Cast to text, the stored form itself is compared. Read as dates, two different forms
            // of one day would look equal.
            return scalar(QStringLiteral("select cast(dcsrq as text) from tbygjbxx where vcxm=?"), {name}).toString();
        };
        EXPECT_EQ(stored(QStringLiteral("导入%1").arg(i)), stored(QStringLiteral("保存%1").arg(i))) << days[i].first;
        EXPECT_EQ(scalar(QStringLiteral("select dcsrq from tbygjbxx where vcxm=?"), {QStringLiteral("导入%1").arg(i)}).toDate(),
                  days[i].second);
    }
}

TEST_P(ImportOnEngine, PhotosFromAFolderGoToTheEmployeesTheyAreNamedAfter)
{
    exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm) values ('0012', '张三'), ('0013', '李四')"));
    const QString folder = env.root() + QStringLiteral("/photos");
    QDir().mkpath(folder);
    QImage picture(40, 50, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    // The buffer writes into png, so the same bytes can be put into several files and later
    // compared with the stored photo.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    testsupport::writeFile(folder + QStringLiteral("/0012.png"), png);
    // Two files for one employee, both with PNG bytes. The .jpg is the one used, so a picture is
    // accepted by its content and not its ending, and the .png is reported as left over.
    testsupport::writeFile(folder + QStringLiteral("/0012.jpg"), png);
    testsupport::writeFile(folder + QStringLiteral("/0013.jpg"), "not a picture");
    testsupport::writeFile(folder + QStringLiteral("/9999.png"), png);

    const PhotoReport report = importPhotos(folder, connection);
    EXPECT_EQ(report.stored, 1);
    // One line for each file not used, in the order of the file names; the comparison covers the
    // order too.
    EXPECT_EQ(report.unused, (QStringList{
                                 QStringLiteral("0012.png:员工编号“0012”已用了文件 0012.jpg"),
                                 QStringLiteral("0013.jpg:所选文件不是可以显示的图片(BMP、JPEG、GIF 或 PNG),照片没有保存!"),
                                 QStringLiteral("9999.png:没有员工编号为“9999”的员工"),
                             }));
    // The photo is stored byte for byte as it was in the file, not encoded anew.
    EXPECT_EQ(scalar(QStringLiteral("select izp from tbygjbxx where cbh='0012'")).toByteArray(), png);
    EXPECT_TRUE(scalar(QStringLiteral("select izp from tbygjbxx where cbh='0013'")).isNull());
}

} // namespace
