/*
 * Reads delimited text from a device record by record, without holding the whole of it in memory.
 * start() takes a sample, settles encoding and delimiter from it, and leaves the sample to be
 * parsed first. next() then walks the decoded text as a small state machine, calling fill()
 * whenever the text runs out, so a record, a quoted cell or a line break may span blocks. Errors
 * are thrown as ReadError and name the record they occurred near.
 */
#include "CsvReader.h"

#include <utility>

namespace import {

namespace {

constexpr qint64 BlockBytes = 256 * 1024;
constexpr qint64 GuessBytes = 64 * 1024;

const char *decoderName(CsvReader::Encoding encoding)
{
    return encoding == CsvReader::Encoding::Gb18030 ? "GB18030" : "UTF-8";
}

bool startsWith(const QByteArray &bytes, const char *prefix)
{
    return bytes.startsWith(QByteArray(prefix));
}

// The delimiter that the first record holds most often outside quotes.
CsvReader::Delimiter guessDelimiter(const QString &sample)
{
    // Counts up to the first line end outside quotes. A doubled quote flips the state twice and so
    // leaves it unchanged.
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (const QChar c : sample) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else if (c == QLatin1Char(','))
            ++comma;
        else if (c == QLatin1Char(';'))
            ++semicolon;
        else if (c == QLatin1Char('\t'))
            ++tab;
    }
    // Ties go against the tab first, then against the semicolon: a;b;c,d has two semicolons to one
    // comma and gives the semicolon, while a line with none of them gives the comma.
    if (tab > comma && tab > semicolon)
        return CsvReader::Tab;
    if (semicolon > comma)
        return CsvReader::Semicolon;
    return CsvReader::Comma;
}

} // namespace

// Missing cells and text of nothing but spaces count as empty; a number, even 0, does not.
bool SheetRow::isEmpty() const
{
    for (const QVariant &cell : cells)
        if (cell.isValid() && !(cell.typeId() == QMetaType::QString && cell.toString().trimmed().isEmpty()))
            return false;
    return true;
}

// The device is not owned: it must be open already and outlive the reader.
CsvReader::CsvReader(QIODevice &device, Encoding encoding, Delimiter delimiter) : m_device(&device)
{
    start(encoding, delimiter);
}

CsvReader::CsvReader(const QString &path, Encoding encoding, Delimiter delimiter)
    : m_file(std::make_unique<QFile>(path))
{
    if (!m_file->open(QIODevice::ReadOnly))
        throw ReadError(QStringLiteral("文件无法打开:%1").arg(m_file->errorString()));
    m_device = m_file.get();
    start(encoding, delimiter);
}

CsvReader::~CsvReader() = default;

void CsvReader::start(Encoding encoding, Delimiter delimiter)
{
    // These bytes stay in m_pending for fill(), so the device is never rewound and need not be
    // able to seek.
    m_pending = m_device->read(GuessBytes);
    if (startsWith(m_pending, "\xFF\xFE") || startsWith(m_pending, "\xFE\xFF"))
        throw ReadError(QStringLiteral("文件是 UTF-16 编码的文本,请另存为 UTF-8 或 GB18030 编码的 CSV 文件再导入"));
    m_bom = startsWith(m_pending, "\xEF\xBB\xBF");
    // Removed here so that it does not end up in the first cell.
    if (m_bom)
        m_pending.remove(0, 3);
    if (encoding == Encoding::Guess) {
        // Text that is valid UTF-8 is taken as UTF-8: GB18030 text of Chinese
        // characters is hardly ever valid UTF-8 as well.
        QStringDecoder probe(QStringDecoder::Utf8);
        const QString decoded = probe.decode(m_pending);
        // A character cut in two by the end of the sample is no error to the decoder, which waits
        // for the rest; only bytes that cannot be UTF-8 lead to GB18030.
        encoding = m_bom || !probe.hasError() ? Encoding::Utf8 : Encoding::Gb18030;
    }
    m_encoding = encoding;
    m_decoder = QStringDecoder(decoderName(m_encoding));
    if (!m_decoder.isValid())
        throw ReadError(QStringLiteral("本机不支持 %1 编码").arg(QLatin1String(decoderName(m_encoding))));
    if (delimiter == GuessDelimiter) {
        // A decoder of its own, because decoding leaves state behind and m_decoder must begin at
        // the first byte.
        QStringDecoder sample(decoderName(m_encoding));
        delimiter = guessDelimiter(sample.decode(m_pending));
    }
    m_delimiter = delimiter;
}

QString CsvReader::encodingName() const
{
    if (m_encoding == Encoding::Gb18030)
        return QStringLiteral("GB18030");
    return m_bom ? QStringLiteral("UTF-8(带 BOM)") : QStringLiteral("UTF-8");
}

qint64 CsvReader::position() const
{
    // Includes what is read but not yet parsed, so it advances in steps of a block, ahead of the
    // records returned.
    return m_device->pos();
}

qint64 CsvReader::size() const
{
    return m_device->size();
}

bool CsvReader::fill()
{
    // Discards the current text, so it may be called only once m_at has reached its end.
    m_text.clear();
    m_at = 0;
    // A block can decode to nothing when it holds just part of a character, so reading goes on
    // until there is text or the input ends.
    while (m_text.isEmpty() && !m_atEnd) {
        QByteArray bytes = m_pending.isEmpty() ? m_device->read(BlockBytes) : std::exchange(m_pending, {});
        if (bytes.isEmpty()) {
            m_atEnd = true;
            m_text = m_decoder.decode(QByteArray()); // an unfinished character at the very end
        } else {
            if (bytes.contains('\0'))
                throw ReadError(QStringLiteral("文件第 %1 行附近有 NUL 字符,它不是文本格式的表格").arg(m_record + 1));
            m_text = m_decoder.decode(bytes);
        }
        if (m_decoder.hasError())
            throw ReadError(QStringLiteral("文件第 %1 行附近的内容不是有效的 %2 编码文本,请换一种编码")
                                .arg(m_record + 1)
                                .arg(QLatin1String(decoderName(m_encoding))));
    }
    return !m_text.isEmpty();
}

bool CsvReader::next(SheetRow &row)
{
    row.cells.clear();
    // Counts records, not lines of the file: a line break inside quotes does not raise it.
    row.number = m_record + 1;
    QString cell;
    bool quoted = false;   // the cell began with a quote
    bool inQuotes = false; // inside that quote now
    // Set once the record has any character. It tells a last record without a line end from the
    // plain end of the file after one.
    bool any = false;
    qsizetype chars = 0;
    const QChar delimiter = QLatin1Char(m_delimiter);
    // May replace m_text, so a pointer into it is stale after this call; the loop fetches its own
    // anew each time round.
    const auto available = [this] { return m_at < m_text.size() || fill(); };
    const auto endCell = [&] {
        if (row.cells.size() >= MaxColumns)
            throw ReadError(QStringLiteral("文件第 %1 行的列数超过 %2").arg(row.number).arg(MaxColumns));
        // An empty cell, quoted or not, is stored as an invalid QVariant rather than as empty
        // text.
        row.cells.append(cell.isEmpty() ? QVariant() : QVariant(cell));
        cell.clear();
        quoted = false;
    };
    for (;;) {
        if (!available()) {
            if (inQuotes)
                throw ReadError(QStringLiteral("文件第 %1 行的引号没有结束").arg(row.number));
            if (!any)
                return false;
            // Closes the cell in progress: a file ending in "a," still gives two cells, the second
            // empty.
            endCell();
            ++m_record;
            return true;
        }
        // A run of plain characters goes into the cell at once.
        const QChar *text = m_text.constData();
        qsizetype end = m_at;
        if (inQuotes) {
            // Inside quotes the delimiter and \n are ordinary text; \r stops the run because it is
            // rewritten below.
            while (end < m_text.size() && text[end] != QLatin1Char('"') && text[end] != QLatin1Char('\r'))
                ++end;
        } else {
            while (end < m_text.size() && text[end] != QLatin1Char('"') && text[end] != delimiter &&
                   text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
                ++end;
        }
        if (end > m_at) {
            any = true;
            chars += end - m_at;
            // The count covers the whole record, so one unclosed quote cannot pull the rest of a
            // large file into a single cell.
            if (chars > MaxRecordChars)
                throw ReadError(QStringLiteral("文件第 %1 行超过 %2 个字符%3")
                                    .arg(row.number)
                                    .arg(MaxRecordChars)
                                    .arg(inQuotes ? QStringLiteral(",可能是引号没有结束") : QString()));
            cell.append(text + m_at, end - m_at);
            m_at = end;
            continue;
        }
        const QChar c = m_text.at(m_at++);
        any = true;
        if (++chars > MaxRecordChars)
            throw ReadError(QStringLiteral("文件第 %1 行超过 %2 个字符%3")
                                .arg(row.number)
                                .arg(MaxRecordChars)
                                .arg(inQuotes ? QStringLiteral(",可能是引号没有结束") : QString()));
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // Looking ahead may load the next block, so a doubled quote split between blocks
                // is still seen: "a""b" gives a"b. At the end of the file the quote simply closes.
                if (available() && m_text.at(m_at) == QLatin1Char('"')) {
                    cell += c;
                    ++m_at;
                } else {
                    inQuotes = false;
                }
            } else if (c == QLatin1Char('\r')) {
                // A line break in a cell is stored as the windows' boxes keep it.
                cell += QLatin1Char('\n');
                // Swallows the \n of a pair, so \r\n becomes one line break, not two.
                if (available() && m_text.at(m_at) == QLatin1Char('\n'))
                    ++m_at;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"') && cell.isEmpty() && !quoted) {
            // A quote opens quoting only at the start of a cell; in 5"x it is kept as a character.
            inQuotes = quoted = true;
        } else if (c == delimiter) {
            endCell();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // \n, \r\n and a lone \r each end a record. A blank line therefore gives a row with
            // one empty cell, which isEmpty() recognizes.
            if (c == QLatin1Char('\r') && available() && m_text.at(m_at) == QLatin1Char('\n'))
                ++m_at;
            endCell();
            ++m_record;
            return true;
        } else {
            // Only a quote in the middle of an unquoted cell, or after a closed one, gets here;
            // the run above has taken the other characters.
            cell += c;
        }
    }
}

} // namespace import
