/*
 * Exports small tables to xlsx, csv and pdf in a temporary folder and checks the files by reading
 * them back with other programs. The awkward cases hold an input next to what a reader must get
 * from it, and awkwardSource turns them into a table whose row i + 1 in the file, after the
 * header, is case i. HeldSource offers the same cells through whole-column reads, so both reading
 * paths can be compared by their output. The parameterised tests then put the three writers
 * through the same cancels and failures, looking at the result or message and, for a cancel or a
 * full disk, at what is left in the folder.
 */
#include "HeldCells.h"
#include "ReadBack.h"
#include "TableExport.h"
#include "TablePrinter.h"
#include "TestFiles.h"
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using data::CellKind;

// A table held in memory, as a window past the record windows would hand it.
class VectorSource : public data::TableSource {
public:
    // Its length is the column count, so `kinds` and the cells of each row have to be extended
    // together with it.
    QStringList captions;
    std::vector<CellKind> kinds;
    std::vector<std::vector<QVariant>> rows;

    int columnCount() const override { return int(captions.size()); }
    QString caption(int c) const override { return captions[c]; }
    CellKind kind(int c) const override { return kinds[size_t(c)]; }
    int rowCount() const override { return int(rows.size()); }
    QVariant value(int r, int c) const override { return rows[size_t(r)][size_t(c)]; }
};

// The same, its columns read whole as a recordset grid's are.
class HeldSource : public VectorSource {
public:
    // Copies the table, so it can be made as a temporary from a const source and does not depend
    // on that source staying alive.
    explicit HeldSource(const VectorSource &from) : VectorSource(from) {}
    // Returns true for whichever column is asked, so a writer that tries the whole-column read
    // does not get sent back to value().
    bool readColumn(int c, int first, int count, db::CellView *out) const override
    {
        m_cells.read(rows, kinds[size_t(c)], c, first, count, out);
        return true;
    }

private:
    HeldCells m_cells;
};

// An awkward value in the text column or the amount column, and what the
// clients must read back.
struct Awkward {
    // Serves as the trace label and also as the text of the first column, so a wrong row in a file
    // can be told by its name.
    const char *name;
    QVariant text;      // 评价
    QVariant amount;    // 实发工资
    QVariant date;      // 出生日期
    // Null and empty text look alike in a csv file; the null case expects QString(), which
    // compares equal to an empty string.
    QString csvText;    // what csv.reader gives for 评价
    // Amounts are expected in their short form: 0.1 + 0.2 comes back as 0.3, and 1e6 as 1000000
    // without an exponent.
    QString csvAmount;
};

const QString Long = QString(10000, QChar(u'长'));

// Thirteen cases. The numbers 14, "A1:F14" and the sqlite3 totals in the tests below rest on this
// list, so adding a case means changing them too.
std::vector<Awkward> awkwardValues()
{
    // In csv, text that a spreadsheet could run as a formula gets a leading apostrophe: it begins
    // with =, +, -, @, a tab or a carriage return. "-5" also begins with a minus but is a plain
    // number, so it is expected without one, while "-2+3" gets it.
    return {
        {"formula", QStringLiteral("=1+1"), 1.5, QDate(1980, 5, 17), QStringLiteral("'=1+1"), QStringLiteral("1.5")},
        {"plus_formula", QStringLiteral("+SUM(A1:A9)"), 0.0, QVariant(), QStringLiteral("'+SUM(A1:A9)"),
         QStringLiteral("0")},
        {"minus_formula", QStringLiteral("-2+3"), -123.45, QDate(1900, 1, 1), QStringLiteral("'-2+3"),
         QStringLiteral("-123.45")},
        {"at_formula", QStringLiteral("@cmd"), -0.5, QDate(2024, 2, 29), QStringLiteral("'@cmd"), QStringLiteral("-0.5")},
        {"tab_start", QStringLiteral("\tx"), 1e6, QDate(1999, 12, 31), QStringLiteral("'\tx"), QStringLiteral("1000000")},
        {"cr_start", QStringLiteral("\rx"), 3000.0, QDate(2000, 1, 1), QStringLiteral("'\rx"), QStringLiteral("3000")},
        {"negative_number_text", QStringLiteral("-5"), -3265.0, QDate(2001, 1, 1), QStringLiteral("-5"),
         QStringLiteral("-3265")},
        {"quotes", QStringLiteral("他说\"好\""), 0.1 + 0.2, QDate(2010, 10, 10), QStringLiteral("他说\"好\""),
         QStringLiteral("0.3")},
        {"commas", QStringLiteral("a,b,,c"), 12345678.91, QDate(2020, 6, 1), QStringLiteral("a,b,,c"),
         QStringLiteral("12345678.91")},
        {"line_breaks", QStringLiteral("第一行\n第二行\r\n第三行"), 7.0, QDate(2021, 3, 4),
         QStringLiteral("第一行\n第二行\r\n第三行"), QStringLiteral("7")},
        {"ten_thousand_chars", Long, 1.0, QDate(2022, 1, 1), Long, QStringLiteral("1")},
        {"emoji", QStringLiteral("😀👍 好"), 2.0, QDate(2023, 7, 7), QStringLiteral("😀👍 好"), QStringLiteral("2")},
        {"null_text", QVariant(), QVariant(), QVariant(), QString(), QString()},
    };
}

VectorSource awkwardSource()
{
    VectorSource s;
    s.captions = {QStringLiteral("姓名"), QStringLiteral("评价"), QStringLiteral("实发工资"), QStringLiteral("出生日期"),
                  QStringLiteral("修改时间"), QStringLiteral("照片")};
    s.kinds = {CellKind::Text, CellKind::Text, CellKind::Number, CellKind::Date, CellKind::DateTime, CellKind::Presence};
    int i = 0;
    for (const Awkward &a : awkwardValues()) {
        // Rows with an even index have a timestamp and a photo, those with an odd index have
        // neither. The tests work out both cells from i % 2 and do not store them with the case.
        s.rows.push_back({QString::fromUtf8(a.name), a.text, a.amount, a.date,
                          i % 2 ? QVariant() : QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))),
                          QVariant(i % 2 == 0)});
        ++i;
    }
    return s;
}

// Many plain rows, to outlast a file-size limit or a progress step.
VectorSource bigSource(int rows)
{
    // Name and amount both carry the row number, so a row can be searched for in a file: row 77 is
    // 员工77 with 1077.
    VectorSource s;
    s.captions = {QStringLiteral("员工姓名"), QStringLiteral("实发工资")};
    s.kinds = {CellKind::Text, CellKind::Number};
    for (int r = 0; r < rows; ++r)
        s.rows.push_back({QStringLiteral("员工%1").arg(r), 1000.0 + r});
    return s;
}

// GoogleTest makes a new fixture object for each test, so each starts with an empty folder of its
// own, which QTemporaryDir removes at the end.
class TableExportTest : public ::testing::Test {
protected:
    QString file(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // Nothing but `expected` in the folder: no temporary file left behind.
    void expectOnly(const QStringList &expected) const
    {
        // Hidden files are listed as well, since a leftover temporary file may have a name
        // starting with a dot. Subfolders are not listed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), expected);
    }
    QTemporaryDir dir;
};

TEST_F(TableExportTest, XlsxCellsReadBackByOpenpyxlWithTheirTypes)
{
    // One source feeds both writes, so a difference between the two workbooks can come just from
    // the way the cells were read.
    const VectorSource source = awkwardSource();
    // Written cell by cell, and from columns read whole: the same file.
    ASSERT_EQ(data::writeXlsx(HeldSource(source), file("held.xlsx")), data::ExportResult::Written);
    const QJsonObject held = readback::xlsx(file("held.xlsx"));
    // Has to go before the second export, as the folder check after it expects a single file.
    QFile::remove(file("held.xlsx"));
    ASSERT_EQ(data::writeXlsx(source, file("awkward.xlsx")), data::ExportResult::Written);
    EXPECT_EQ(readback::xlsx(file("awkward.xlsx")), held);
    expectOnly({QStringLiteral("awkward.xlsx")});
    const QJsonObject book = readback::xlsx(file("awkward.xlsx"));
    EXPECT_EQ(book[QStringLiteral("frozen")].toString(), QStringLiteral("A2"));
    // Six columns make A to F, and the header plus thirteen cases make 14 rows.
    EXPECT_EQ(book[QStringLiteral("filter")].toString(), QStringLiteral("A1:F14"));
    EXPECT_EQ(book[QStringLiteral("bold")].toArray(), (QJsonArray{true, true, true, true, true, true}));
    const QJsonArray widths = book[QStringLiteral("widths")].toArray();
    ASSERT_EQ(widths.size(), 6);
    EXPECT_GE(widths[0].toDouble(), 20); // "ten_thousand_chars"
    EXPECT_GE(widths[3].toDouble(), 11); // a date
    EXPECT_LE(widths[1].toDouble(), 62); // the long text does not make the column endless
    const QJsonArray rows = book[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 14);
    // A cell comes back as three parts: its type, its value and its number format. Captions must
    // be strings in the General format.
    QJsonArray header;
    for (const QString &c : source.captions)
        header.append(QJsonArray{QStringLiteral("s"), c, QStringLiteral("General")});
    EXPECT_EQ(rows[0].toArray(), header);
    const std::vector<Awkward> cases = awkwardValues();
    // Row 0 is the header, hence i + 1 when the file's rows are read.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Awkward &a = cases[i];
        SCOPED_TRACE(a.name);
        const QJsonArray row = rows[int(i) + 1].toArray();
        const auto cell = [&row](int c) { return row[c].toArray(); };
        // Text stays text, whatever it starts with: never a formula.
        if (a.text.isNull())
            EXPECT_TRUE(cell(1)[1].isNull());
        else // a line break in a cell is a line feed
            EXPECT_EQ(cell(1), (QJsonArray{QStringLiteral("s"),
                                           a.text.toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'),
                                           QStringLiteral("General")}));
        if (a.amount.isNull()) {
            EXPECT_TRUE(cell(2)[1].isNull());
        } else {
            EXPECT_EQ(cell(2)[0].toString(), QStringLiteral("n"));
            // Allows a few units in the last place. For 0.1 + 0.2 the file may hold 0.3 or the
            // full 0.30000000000000004, which are one step apart.
            EXPECT_DOUBLE_EQ(cell(2)[1].toDouble(), a.amount.toDouble());
        }
        // Takes three ways: no date leaves an empty cell, a day before 1900-03-01 is written as
        // text, and later days are real dates. Of the cases, just minus_formula with 1900-01-01
        // takes the middle way. The 1900 date system counts a 29 February that did not exist, so
        // programs disagree on the days before March.
        if (a.date.isNull()) {
            EXPECT_TRUE(cell(3)[1].isNull());
        } else if (a.date.toDate() < QDate(1900, 3, 1)) {
            // Read as 1899-12-31 by LibreOffice were it a date.
            EXPECT_EQ(cell(3), (QJsonArray{QStringLiteral("s"), QStringLiteral("1900-01-01"), QStringLiteral("General")}));
        } else {
            EXPECT_EQ(cell(3)[0].toString(), QStringLiteral("d"));
            // A date cell is read back as a moment in time, so midnight follows the day.
            EXPECT_EQ(cell(3)[1].toString(), a.date.toDate().toString(Qt::ISODate) + QStringLiteral("T00:00:00"));
            EXPECT_EQ(cell(3)[2].toString(), QStringLiteral("yyyy-mm-dd"));
        }
        // Matches awkwardSource, which leaves the time out of the odd rows.
        if (i % 2 == 0) {
            EXPECT_EQ(cell(4)[1].toString(), QStringLiteral("2024-01-02T03:04:05"));
            EXPECT_EQ(cell(4)[2].toString(), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        }
        EXPECT_EQ(cell(5)[1].toString(), i % 2 == 0 ? QStringLiteral("有") : QStringLiteral("无"));
    }
}

TEST_F(TableExportTest, CsvReadBackByPythonCsvAndBySqliteImport)
{
    const VectorSource source = awkwardSource();
    ASSERT_EQ(data::writeCsv(source, file("awkward.csv")), data::ExportResult::Written);
    expectOnly({QStringLiteral("awkward.csv")});
    const QByteArray bytes = testsupport::contents(file("awkward.csv"));
    // The comma straight after the caption also shows that plain text is written without quotes.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\xE5\xA7\x93\xE5\x90\x8D,")) << "BOM, then the first caption";
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // 14 records end in CRLF, and the line_breaks case has one more between its second and third
    // line. Its lone line feed and the lone carriage return of cr_start are not counted.
    EXPECT_EQ(bytes.count("\r\n"), 14 + 1) << "CRLF after every record; the quoted break inside one";

    const QJsonArray rows = readback::csv(file("awkward.csv"));
    ASSERT_EQ(rows.size(), 14);
    EXPECT_EQ(rows[0].toArray(), QJsonArray::fromStringList(source.captions));
    const std::vector<Awkward> cases = awkwardValues();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QJsonArray row = rows[int(i) + 1].toArray();
        // Checked before the cells are read: were "a,b,,c" not quoted, its row would split into 9
        // fields and the later columns would shift.
        ASSERT_EQ(row.size(), 6);
        EXPECT_EQ(row[1].toString(), cases[i].csvText);
        EXPECT_EQ(row[2].toString(), cases[i].csvAmount);
        // Dates are plain ISO text here, so 1900-01-01 needs no exception as it does in the
        // workbook.
        EXPECT_EQ(row[3].toString(), cases[i].date.isNull() ? QString() : cases[i].date.toDate().toString(Qt::ISODate));
        EXPECT_EQ(row[5].toString(), i % 2 == 0 ? QStringLiteral("有") : QStringLiteral("无"));
    }

    // sqlite3 .import: every record one row, amounts read as numbers.
    const QString db = file("import.db");
    // As table t does not exist yet, .import takes the header record for the column names, which
    // lets the query use the captions and keeps the header out of the count.
    const testsupport::ProgramRun run = testsupport::runProgram(
        QStringLiteral("sqlite3"),
        {db, QStringLiteral(".import --csv %1 t").arg(file("awkward.csv")),
         QStringLiteral("select count(*), sum(cast(\"实发工资\" as real)), max(length(\"评价\")) from t")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // 13 records; the amounts add up to 13345301.76, with the empty one cast to 0; and the longest
    // text has its 10000 characters, so nothing was cut.
    EXPECT_EQ(run.out.trimmed(), QStringLiteral("13|13345301.76|10000")) << run.err.toStdString();
}

TEST_F(TableExportTest, PdfHasTheHeadingOnEveryPageAndTheRows)
{
    const VectorSource source = bigSource(150);
    const data::PageHeading heading{QStringLiteral("员工工资信息"), QStringLiteral("2026-12-21"), QStringLiteral("王会计")};
    ASSERT_EQ(data::writePdf(source, file("pay.pdf"), heading), data::ExportResult::Written);
    expectOnly({QStringLiteral("pay.pdf")});
    const testsupport::ProgramRun info = testsupport::runProgram(QStringLiteral("pdfinfo"), {file("pay.pdf")});
    ASSERT_EQ(info.code, 0) << info.err.toStdString();
    // pdfinfo prints labelled lines; the page count is taken from the one that starts with Pages,
    // and the later checks depend on it.
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.out);
    ASSERT_TRUE(pages.hasMatch());
    const int count = pages.captured(1).toInt();
    // The bounds leave room for differences in fonts: 3 to 6 pages for 150 rows means 25 to 50
    // rows on a page on average.
    EXPECT_GE(count, 3);
    EXPECT_LE(count, 6);
    const testsupport::ProgramRun text =
        testsupport::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file("pay.pdf"), QStringLiteral("-")});
    ASSERT_EQ(text.code, 0);
    // pdftotext ends a page with a form feed, so the empty piece after the last one must be
    // skipped for the count to agree with pdfinfo.
    const QStringList pageTexts = text.out.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), count);
    for (int p = 0; p < count; ++p) {
        SCOPED_TRACE(p + 1);
        // The title, the date, the name and a column caption are looked for page by page; a
        // heading drawn just once would fail from page 2 on.
        EXPECT_TRUE(pageTexts[p].contains(QStringLiteral("员工工资信息")));
        EXPECT_TRUE(pageTexts[p].contains(QStringLiteral("2026-12-21")));
        EXPECT_TRUE(pageTexts[p].contains(QStringLiteral("王会计")));
        EXPECT_TRUE(pageTexts[p].contains(QStringLiteral("员工姓名")));
        // pdftotext drops the thin blanks around the numbers.
        EXPECT_TRUE(QString(pageTexts[p]).remove(u' ').contains(QStringLiteral("第%1页/共%2页").arg(p + 1).arg(count)));
    }
    // First, middle and last row, so rows lost at the start, at a page break or at the end have a
    // chance to show.
    for (const int r : {0, 77, 149}) {
        EXPECT_TRUE(text.out.contains(QStringLiteral("员工%1").arg(r))) << r;
        EXPECT_TRUE(text.out.contains(QString::number(1000 + r))) << r;
    }
    // The Chinese font travels with the file.
    const testsupport::ProgramRun fonts = testsupport::runProgram(QStringLiteral("pdffonts"), {file("pay.pdf")});
    // pdffonts prints two heading lines before the fonts; they are dropped here.
    const QStringList lines = fonts.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    // Without a font line the loop below would pass having checked nothing.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
}

TEST_F(TableExportTest, AWideTableIsPrintedLandscapeAndAnArrowOneUpright)
{
    // Three rows are enough, because the orientation turns on the widths of the columns; 14 more
    // columns bring the table to 16.
    VectorSource wide = bigSource(3);
    for (int c = 0; c < 14; ++c) {
        wide.captions << QStringLiteral("很长的列标题第%1列").arg(c);
        wide.kinds.push_back(CellKind::Text);
        for (auto &row : wide.rows)
            row.push_back(QStringLiteral("内容内容内容内容"));
    }
    // With 12 mm margins an upright A4 page leaves 186 mm of its 210 mm for the table.
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                         QPageLayout::Millimeter);
    // Asked with an upright layout, so Landscape has to come from the table and cannot be the
    // input handed back.
    EXPECT_EQ(data::TablePrinter(wide, {}).orientationFor(a4), QPageLayout::Landscape);
    const VectorSource narrow = bigSource(3);
    EXPECT_EQ(data::TablePrinter(narrow, {}).orientationFor(a4), QPageLayout::Portrait);

    // On the page the long columns give way; names and amounts stay whole.
    for (auto &row : wide.rows)
        for (size_t c = 2; c < row.size(); ++c)
            row[c] = QStringLiteral("很长很长很长很长很长很长很长很长的内容");
    // Title alone; the date and the name are left empty, which the writer has to accept.
    ASSERT_EQ(data::writePdf(wide, file("wide.pdf"), {QStringLiteral("宽表"), {}, {}}), data::ExportResult::Written);
    const testsupport::ProgramRun text =
        testsupport::runProgram(QStringLiteral("pdftotext"), {file("wide.pdf"), QStringLiteral("-")});
    // Both columns of some rows: 员工0 and 员工2 are names, 1001 and 1002 amounts of rows 1 and 2.
    for (const char *whole : {"员工0", "员工2", "1001", "1002"})
        EXPECT_TRUE(text.out.contains(QString::fromUtf8(whole))) << whole;
    // The long text must not come out in one piece, so it was shortened or broken to make room for
    // the other columns.
    EXPECT_FALSE(text.out.contains(QStringLiteral("很长很长很长很长很长很长很长很长的内容")));
}

// A cancel, and a write that fails, leave no file and keep the one there was.
struct Stop {
    // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
    // or underscores.
    const char *name;
    const char *file;
    // One signature for the three formats. The pdf writer also takes a heading, so its entry wraps
    // the call and supplies one.
    std::function<data::ExportResult(const data::TableSource &, const QString &, const data::ExportProgress &)> write;
};

class StoppedExport : public TableExportTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(StoppedExport, ACancelLeavesNoFileAndTheOldOneAsItWas)
{
    const VectorSource source = bigSource(10000);
    const QString target = file(GetParam().file);
    int told = 0;
    // The callback answers whether to go on. The first call makes told 1 and returns true, the
    // second makes it 2 and returns false.
    const auto cancelSecond = [&told](int) { return ++told < 2; };
    EXPECT_EQ(GetParam().write(source, target, cancelSecond), data::ExportResult::Cancelled);
    // Exactly 2, so the writer did ask twice and did not ask again after the refusal.
    EXPECT_EQ(told, 2);
    expectOnly({});
    testsupport::writeFile(target, "old");
    // The counter is not set back, so here the first call already makes it 3 and cancels: the
    // second export stops a step earlier than the first.
    EXPECT_EQ(GetParam().write(source, target, cancelSecond), data::ExportResult::Cancelled);
    EXPECT_EQ(testsupport::contents(target), QByteArray("old"));
    expectOnly({QString::fromUtf8(GetParam().file)});
}

TEST_P(StoppedExport, AFullDiskSaysSoAndLeavesNoFile)
{
    // A file-size limit stands for the full disk: writes past it fail.
    const VectorSource source = bigSource(60000);
    const QString target = file(GetParam().file);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the limit
    // fail with an error that the exporter can report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Lowers just the soft limit. The hard one stays as it was, which is what permits an ordinary
    // user to raise the soft limit again afterwards. The table must be large enough for even a
    // compressed file to pass 64 KiB.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString failure;
    // The error is kept as text and checked later, so that the limit is lifted before the
    // assertions run.
    try {
        GetParam().write(source, target, {});
    } catch (const data::ExportError &e) {
        failure = e.text();
    }
    // Limit and signal handling belong to the whole process, so they are put back before anything
    // else is written, the test log included.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("无法写入文件 %1：").arg(target))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("超出了允许的大小"))) << failure.toStdString();
    // What was written up to the limit must be gone as well.
    expectOnly({});
}

TEST_P(StoppedExport, AFolderThatIsGoneSaysSo)
{
    const QString target = dir.path() + QStringLiteral("/gone/") + QLatin1String(GetParam().file);
    try {
        GetParam().write(bigSource(3), target, {});
        // Reached when no error was thrown, which would otherwise let the test pass without
        // checking a message.
        ADD_FAILURE() << "written into a folder that is not there";
    } catch (const data::ExportError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("无法写入文件 %1：文件夹不存在（可能已被删除或移走）。请重新选择文件夹。").arg(target));
    }
}

TEST_P(StoppedExport, AFolderWithoutWritePermissionSaysSo)
{
    // Permission bits do not hold back the superuser, so the export would succeed and the test
    // would fail for no good reason.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes anywhere";
    const QString folder = dir.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    // The folder can still be listed and entered, so what fails is the creation of a file in it
    // and not the search for the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    try {
        GetParam().write(bigSource(3), folder + QLatin1Char('/') + QLatin1String(GetParam().file), {});
        ADD_FAILURE() << "written into a folder without write permission";
    } catch (const data::ExportError &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("没有在该文件夹中写文件的权限"))) << e.text().toStdString();
    }
    // Placed after the try block so that it runs whether or not the export threw; without write
    // permission the temporary folder could not be emptied.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Runs the four tests above for each format, twelve in total, with names that end in xlsx, csv or
// pdf.
INSTANTIATE_TEST_SUITE_P(
    Formats, StoppedExport,
    ::testing::Values(Stop{"xlsx", "t.xlsx", [](auto &s, auto &p, auto &g) { return data::writeXlsx(s, p, g); }},
                      Stop{"csv", "t.csv", [](auto &s, auto &p, auto &g) { return data::writeCsv(s, p, g); }},
                      Stop{"pdf", "t.pdf",
                           [](auto &s, auto &p, auto &g) {
                               return data::writePdf(s, p, {QStringLiteral("表"), {}, {}}, g);
                           }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
