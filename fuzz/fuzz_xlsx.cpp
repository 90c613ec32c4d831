// The .xlsx reader: the input is the first sheet's XML (or, when its first
// byte is 'P', a whole package), inside a workbook that is otherwise sound.
// It reads rows or refuses the file with a message, never crashes, never
// hands out a row wider than a sheet or rows out of order.
#include "FuzzCheck.h"
#include "XlsxReader.h"
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <zip.h>

namespace {

// Every input becomes a file on disk, because the reader is given a path. Either the input is
// written out as it stands, or writePackage zips it as the sheet beside these fixed parts. The
// entry point then pulls rows until the reader stops or throws ReadError, checking each one. The
// fixed parts give a fuzzed sheet something to point at: shared string 0 is plain, string 1 is
// split into two runs plus a phonetic one, and cell styles 1 and 2 lead to date formats.
const char *const Members[][2] = {
    {"[Content_Types].xml",
     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
    {"_rels/.rels",
     "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
     "Target=\"xl/workbook.xml\"/></Relationships>"},
    {"xl/workbook.xml",
     "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
     "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
    {"xl/_rels/workbook.xml.rels",
     "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
     "Target=\"worksheets/sheet1.xml\"/>"
     "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
     "Target=\"sharedStrings.xml\"/>"
     "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
     "Target=\"styles.xml\"/></Relationships>"},
    {"xl/sharedStrings.xml",
     "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
     "<si><t>员工姓名</t></si><si><r><t>张</t></r><r><t>三</t></r><rPh><t>zhang</t></rPh></si></sst>"},
    {"xl/styles.xml",
     "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
     "<numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/></numFmts>"
     "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
};

bool writePackage(const QString &path, const QByteArray &sheet)
{
    // Create mode starts the archive afresh, so nothing of the previous input's package remains at
    // the same path.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    const auto add = [zip](const char *name, const QByteArray &bytes) {
        // An archive has one member open at a time, so each is closed before the next is added.
        zipOpenNewFileInZip64(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    };
    for (const auto &member : Members)
        add(member[0], QByteArray(member[1]));
    // This name must match the rId1 target in workbook.xml.rels, which is relative to xl/.
    add("xl/worksheets/sheet1.xml", sheet);
    // Closing writes the central directory, without which the file can't be read as a zip.
    return zipClose(zip, nullptr) == ZIP_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so one directory serves the whole run and each input overwrites the same file.
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/f.xlsx");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Zip files begin with "PK", while sheet XML begins with '<'; an empty input becomes an empty
    // sheet.
    if (bytes.startsWith('P')) {
        // Local to this branch, so the destructor flushes and closes the file before the reader
        // opens it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 0;
    } else if (!writePackage(path, bytes)) {
        return 0;
    }
    try {
        import::XlsxReader reader(path);
        import::SheetRow row;
        // Starting at 0 makes 1 the lowest row number accepted.
        qint64 last = 0;
        while (reader.next(row)) {
            FUZZ_REQUIRE(row.cells.size() <= import::MaxColumns, QString::number(row.cells.size()));
            // Gaps are allowed, unlike in the CSV target: rows 2 then 5 pass, 5 then 5 abort.
            // 1048576 is the last row of an .xlsx sheet.
            FUZZ_REQUIRE(row.number > last && row.number <= 1048576, QString::number(row.number));
            last = row.number;
        }
    } catch (const import::ReadError &e) {
        // Only ReadError counts as a refusal; any other exception escapes and ends the run as a
        // crash.
        FUZZ_REQUIRE(!e.text().isEmpty(), QString());
    }
    return 0;
}
