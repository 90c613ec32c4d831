/*
 * Reads generated CSV and xlsx files through the two readers and compares each row, flattened to
 * one line of text, with a written expectation. A path goes through open, which picks the reader,
 * then readAll, which drains it and renders the rows. The well-formed cases compare whole lists of
 * rows, while the malformed ones expect a ReadError whose text begins with a given message. The
 * suites reach their files through one static pointer that is filled before a suite's first test
 * and emptied after its last.
 */
#include "CsvReader.h"
#include "WrittenFiles.h"
#include "XlsxReader.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

using namespace import;

namespace {

// A row as one line: text as it stands, #number, ?boolean, @date; the long
// cell of the table as 长×10000; trailing empty cells left out.
std::string render(const SheetRow &row)
{
    // The marks show which type the reader gave a cell: a numeric 3.5 becomes #3.5 and the text
    // 3.5 stays bare, so a change of type fails the comparison even when the value looks the same.
    QStringList cells;
    for (const QVariant &c : row.cells) {
        switch (c.typeId()) {
        // QString::number keeps six significant digits by default, enough for 3.5 or 5000; a
        // longer number in a new case would be rounded here.
        case QMetaType::Double: cells << QLatin1Char('#') + QString::number(c.toDouble()); break;
        case QMetaType::Bool: cells << (c.toBool() ? QStringLiteral("?true") : QStringLiteral("?false")); break;
        case QMetaType::QDate: cells << QLatin1Char('@') + c.toDate().toString(Qt::ISODate); break;
        default: {
            // Only a cell of exactly 10000 such characters is shortened, so one cut short or run
            // over is printed in full and fails to match.
            const QString t = c.toString();
            cells << (t == QString(10000, QChar(0x957F)) ? QStringLiteral("长×10000") : t);
        }
        }
    }
    // Only the tail is trimmed. An empty cell between filled ones keeps its place, as in "7:
    // 合并||1900-02-29", and a row with nothing in it ends up as "4: ".
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    // The number comes from the reader and is not counted here, so a left-out row shows as a gap,
    // such as 3 followed by 5.
    return QString::number(row.number).toStdString() + ": " + cells.join(QLatin1Char('|')).toStdString();
}

std::vector<std::string> readAll(SheetReader &reader)
{
    std::vector<std::string> rows;
    // One SheetRow serves all the calls; each row is turned into a string before next fills it
    // again. A ReadError thrown on the way passes to the caller, and the rows gathered so far are
    // lost.
    SheetRow row;
    while (reader.next(row))
        rows.push_back(render(row));
    return rows;
}

// The suffix alone decides, and the match is case-sensitive: whatever does not end in .xlsx goes
// to the CSV reader.
std::unique_ptr<SheetReader> open(const QString &path)
{
    if (path.endsWith(QLatin1String(".xlsx")))
        return std::make_unique<XlsxReader>(path);
    return std::make_unique<CsvReader>(path);
}

struct WrittenCase {
    const char *name;
    const char *file;
    std::vector<std::string> rows;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name when a test
    // fails.
    friend void PrintTo(const WrittenCase &c, std::ostream *os) { *os << c.name; }
};

// Shared by three files that differ in encoding, delimiter and line ends but must yield the same
// rows. CSV cells stay text, so 5000 and TRUE carry no mark, and the blank fourth row is kept.
const std::vector<std::string> CsvRows{
    "1: 名称|数值|日期|公式|备注",
    "2: 0012|3.5|1985-6-21|=B2*2|第一行\n第二行",
    "3: 1,234|5000|2004-5-3||😀 emoji",
    "4: ",
    "5: 长文本|7|1900-2-28||长×10000",
    "6: 布尔|TRUE|1900-3-1||引号\"在中间",
};

// The entries copy CsvRows while this array is initialized, so CsvRows has to stay defined above
// it in the same file.
const WrittenCase WrittenCases[] = {
    // Text kept as text (a line break as openpyxl stored it), a formula without a cached value reads empty (never
    // evaluated), serial 59 is 28 February 1900 and 60 the false 29th, a
    // merged range is its first cell, an empty row is left out.
    {"OpenpyxlWorkbook", "awkward-openpyxl.xlsx",
     {"1: 名称|数值|日期|公式|备注", "2: 0012|#3.5|@1985-06-21||第一行\r\n第二行", "3: 1,234|5000|2004-5-3||😀 emoji",
      "5: 长文本|#7|@1900-02-28||长×10000", "6: 布尔|?true|@1900-03-01||引号\"在中间", "7: 合并||1900-02-29"}},
    {"Utf8BomCrlf", "awkward-utf8bom-crlf.csv", CsvRows},
    {"Gb18030Semicolon", "awkward-gb18030-semicolon.csv", CsvRows},
    {"Utf8TabCr", "awkward-utf8-tab-cr.csv", CsvRows},
    // LibreOffice writes the formula's value it computed, and counts days
    // before March 1900 one apart from the 1900 date system.
    {"LibreOfficeCsv", "lo/awkward-openpyxl.csv",
     {"1: 名称|数值|日期|公式|备注", "2: 0012|3.5|1985-06-21|7|第一行\n第二行", "3: 1,234|5000|2004-5-3||😀 emoji",
      "4: ", "5: 长文本|7|1900-02-27||长×10000", "6: 布尔|TRUE|1900-03-01||引号\"在中间", "7: 合并||1900-02-28"}},
    // LibreOffice took numbers and dates out of the CSV's text and wrote the
    // formula's cached value.
    {"LibreOfficeWorkbook", "lo/awkward-utf8bom-crlf.xlsx",
     {"1: 名称|数值|日期|公式|备注", "2: #12|#3.5|@1985-06-21|#7|第一行\n第二行", "3: #1234|#5000|@2004-05-03||😀 emoji",
      "5: 长文本|#7|1900-02-29||长×10000", "6: 布尔|?true|@1900-03-01||引号\"在中间"}},
};

// The files are written once for each suite.
class WrittenFolder : public ::testing::Test {
protected:
    // GoogleTest calls this for each suite built on the fixture, the derived ones included. They
    // share the one pointer, which works because suites run one after another and each deletes its
    // object before the next begins.
    static void SetUpTestSuite() { files = new WrittenFiles; }
    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }
    static inline WrittenFiles *files = nullptr;
};

class Written : public WrittenFolder, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(Written, ReadsEveryCellAsTheWriterStoredIt)
{
    std::unique_ptr<SheetReader> reader = open(files->path(QString::fromUtf8(GetParam().file)));
    EXPECT_EQ(readAll(*reader), GetParam().rows);
    // Holds only once the rows are drained: the position must then have reached the full size.
    EXPECT_EQ(reader->position(), reader->size());
}

// The generator puts the case's name in place of an index in the test name, so names must be
// unique and made of ASCII letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, Written, ::testing::ValuesIn(WrittenCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WrittenFolder, CsvEncodingAndDelimiterAreGuessedAndShown)
{
    // Only the path is given, so the encoding and delimiter come from the content, and both can be
    // asked for before a row is read.
    CsvReader bom(files->path(QStringLiteral("awkward-utf8bom-crlf.csv")));
    EXPECT_EQ(bom.encodingName(), QStringLiteral("UTF-8(带 BOM)"));
    EXPECT_EQ(bom.delimiter(), CsvReader::Comma);
    CsvReader gb(files->path(QStringLiteral("awkward-gb18030-semicolon.csv")));
    EXPECT_EQ(gb.encodingName(), QStringLiteral("GB18030"));
    EXPECT_EQ(gb.delimiter(), CsvReader::Semicolon);
    CsvReader tab(files->path(QStringLiteral("awkward-utf8-tab-cr.csv")));
    EXPECT_EQ(tab.encodingName(), QStringLiteral("UTF-8"));
    EXPECT_EQ(tab.delimiter(), CsvReader::Tab);
}

TEST_F(WrittenFolder, AnEncodingChosenByHandThatDoesNotFitIsSaid)
{
    // The try spans construction and reading, so the error may come from either step.
    try {
        CsvReader reader(files->path(QStringLiteral("awkward-gb18030-semicolon.csv")), CsvReader::Encoding::Utf8);
        readAll(reader);
        FAIL() << "GB18030 text read as UTF-8";
    } catch (const ReadError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("文件第 1 行附近的内容不是有效的 UTF-8 编码文本,请换一种编码"));
    }
}

TEST_F(WrittenFolder, ASheetIsChosenByItsPlace)
{
    XlsxReader first(files->path(QStringLiteral("awkward-openpyxl.xlsx")));
    EXPECT_EQ(first.sheetNames(), (QStringList{QStringLiteral("名单"), QStringLiteral("第二张")}));
    // The place counts from zero: 1 is the second sheet, and 2 is already past the end of this
    // two-sheet workbook and must throw.
    XlsxReader second(files->path(QStringLiteral("awkward-openpyxl.xlsx")), 1);
    EXPECT_EQ(readAll(second), std::vector<std::string>{"1: 第二张的内容"});
    EXPECT_THROW(XlsxReader(files->path(QStringLiteral("awkward-openpyxl.xlsx")), 2), ReadError);
}

TEST_F(WrittenFolder, A1904WorkbookCountsFromThe1904Epoch)
{
    XlsxReader reader(files->path(QStringLiteral("date1904-openpyxl.xlsx")));
    // 2000-01-01 is day 35064 in the 1904 system and 36526 in the 1900 one. Counted from the wrong
    // epoch, the date would come out 1462 days early, as 1995-12-31.
    EXPECT_EQ(readAll(reader), (std::vector<std::string>{"1: 日期", "2: @2000-01-01"}));
}

struct MalformedCase {
    const char *name;
    const char *file;
    const char *message; // the start of what the operator reads
    friend void PrintTo(const MalformedCase &c, std::ostream *os) { *os << c.name; }
};

const MalformedCase MalformedCases[] = {
    {"TruncatedZip", "truncated.xlsx", "文件不是有效的 xlsx 工作簿"},
    {"ZipBomb", "bomb.xlsx", "工作簿中的 xl/worksheets/sheet1.xml 解压后过大或压缩比异常"},
    {"BrokenXml", "broken-xml.xlsx", "工作簿中的 xl/worksheets/sheet1.xml 不是有效的 XML"},
    // The zip library stops at the declared size; the check sum then fails.
    {"MemberLargerThanDeclared", "lying-size.xlsx", "工作簿中的 xl/worksheets/sheet1.xml 已损坏(校验不符)"},
    // The shared strings are read as far as the rows need them, then no further.
    {"SharedStringPastTheTable", "shared-index.xlsx", "工作表引用了不存在的共享文本"},
    {"CsvOpenQuote", "open-quote.csv", "文件第 2 行的引号没有结束"},
    {"CsvNulBytes", "nul.csv", "文件第 1 行附近有 NUL 字符"},
};

class Malformed : public WrittenFolder, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(Malformed, IsRefusedWithAMessage)
{
    // The static runs the script once, at the first case, and keeps its result; later cases use
    // the files it left in the folder.
    static const bool made = WrittenFiles::python({QStringLiteral(PERLONA_IMPORT_TESTS "/malformed.py"), files->folder(),
                                                   files->path(QStringLiteral("awkward-openpyxl.xlsx"))});
    ASSERT_TRUE(made);
    const MalformedCase &c = GetParam();
    try {
        std::unique_ptr<SheetReader> reader = open(files->path(QString::fromUtf8(c.file)));
        readAll(*reader);
        FAIL() << c.file << " was read";
    } catch (const ReadError &e) {
        // Only the start is compared, so a message may go on with further detail.
        EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(c.message))) << e.text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Malformed, ::testing::ValuesIn(MalformedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WrittenFolder, ADimensionClaimingTheWholeSheetCostsNothing)
{
    // This test belongs to another suite than the Malformed cases and has its own WrittenFiles
    // object, so it runs the script itself.
    WrittenFiles::python({QStringLiteral(PERLONA_IMPORT_TESTS "/malformed.py"), files->folder(),
                          files->path(QStringLiteral("awkward-openpyxl.xlsx"))});
    XlsxReader reader(files->path(QStringLiteral("lying-dimension.xlsx")));
    EXPECT_EQ(readAll(reader), std::vector<std::string>{"1: only"});
}

} // namespace
