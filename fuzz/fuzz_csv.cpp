// The CSV reader on any bytes: it reads rows or refuses the file with a
// message, never crashes, never hands out a row wider than a sheet, and
// with a given delimiter and encoding too.
#include "CsvReader.h"
#include "FuzzCheck.h"
#include <QBuffer>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the encoding and delimiter, as the operator might.
    const uint8_t choice = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const import::CsvReader::Encoding encodings[] = {import::CsvReader::Encoding::Guess,
                                                     import::CsvReader::Encoding::Utf8,
                                                     import::CsvReader::Encoding::Gb18030};
    const import::CsvReader::Delimiter delimiters[] = {import::CsvReader::GuessDelimiter, import::CsvReader::Comma,
                                                       import::CsvReader::Semicolon, import::CsvReader::Tab};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        import::CsvReader reader(buffer, encodings[choice % 3], delimiters[(choice / 3) % 4]);
        import::SheetRow row;
        qint64 last = 0;
        while (reader.next(row)) {
            FUZZ_REQUIRE(row.cells.size() <= import::MaxColumns, QString::number(row.cells.size()));
            FUZZ_REQUIRE(row.number == last + 1, QString::number(row.number));
            last = row.number;
        }
        FUZZ_REQUIRE(reader.position() == reader.size(), QString());
    } catch (const import::ReadError &e) {
        FUZZ_REQUIRE(!e.text().isEmpty(), QString());
    }
    return 0;
}
