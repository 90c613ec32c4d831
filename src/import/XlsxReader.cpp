/*
 * Reads one worksheet of an xlsx workbook row by row, unpacking the package in blocks instead of
 * loading it whole. The constructor follows the package's relationships to the workbook, its
 * sheets, styles and shared texts, then opens the chosen sheet and stops at its data. From there
 * next() pulls tokens and hands raw cell texts to cellValue(), which needs the date styles and
 * date system read beforehand and fetches shared texts as they are first used. Beneath this,
 * ZipMember turns a package member into XML tokens while checking its size. Structural damage ends
 * in a ReadError.
 */
#include "XlsxReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <unzip.h>
#include <cmath>

namespace import {

namespace {

constexpr qint64 BlockBytes = 64 * 1024;
constexpr qint64 MaxRows = 1048576;

QString noWorkbook()
{
    return QStringLiteral("文件不是有效的 xlsx 工作簿");
}

// "xl/" + "worksheets/sheet1.xml", or an absolute "/xl/worksheets/sheet1.xml".
QString resolve(const QString &base, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A step up past the root is ignored. With base xl, the target ../custom/a.xml becomes
        // custom/a.xml.
        if (part == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (part != QLatin1String("."))
            parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

QString folderOf(const QString &member)
{
    const qsizetype slash = member.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : member.left(slash);
}

// Built-in number formats that show dates or times.
bool isBuiltInDate(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A format code shows a date when, outside quoted text, escapes and [..]
// sections (colours, locales, elapsed time), it has a day, month, year, hour
// or second part.
bool isDateFormat(const QString &code)
{
    bool quoted = false;
    int bracket = 0;
    // The first plain letter of a date part decides: in [Red]0.00"d" there is none, since Red is
    // in brackets and d in quotes, while yyyy-mm is settled at its first y. General and 0.00E+00
    // contain none of the letters.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // The character after one of these three is literal or padding, so it is passed over:
            // in 0\d the d is no day.
            ++i;
        } else if (c == QLatin1Char('[')) {
            ++bracket;
        } else if (c == QLatin1Char(']')) {
            // Clamped, so a stray closing bracket cannot make the depth negative and hide the rest
            // of the code.
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            switch (c.toLower().unicode()) {
            case 'd': case 'm': case 'y': case 'h': case 's': return true;
            default: break;
            }
        }
    }
    return false;
}

// "BC12" -> column 54 (0-based), row 12; false when it is no cell reference.
bool parseReference(QStringView ref, int &column, qint64 &row)
{
    qsizetype i = 0;
    qint64 col = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        // Letters are digits 1 to 26 in base 26: BC gives 2 * 26 + 3 = 55, less one below for the
        // 0-based 54.
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        // Checked at each letter, so a long run of letters cannot overflow the number.
        if (col > MaxColumns)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    row = ref.mid(i).toLongLong(&ok);
    column = int(col - 1);
    return ok && row >= 1;
}

} // namespace

// One member of the package, unpacked a block at a time into an XML reader,
// with its unpacked size held to what the package declares and to the limits.
class ZipMember {
public:
    // Locating a member makes it the current one of the handle, and the calls after it act on that
    // one. A handle therefore serves a single ZipMember at a time.
    ZipMember(unzFile zip, const QString &name) : m_zip(zip), m_name(name)
    {
        if (unzLocateFile(zip, name.toUtf8().constData(), 1) != UNZ_OK)
            throw ReadError(QStringLiteral("工作簿中缺少 %1").arg(name));
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw ReadError(noWorkbook());
        m_declared = qint64(info.uncompressed_size);
        const qint64 packed = std::max<qint64>(1, qint64(info.compressed_size));
        // The size is compared unsigned, so a huge value that turned negative as qint64 is still
        // caught. The ratio counts only above MinBombBytes, as small repetitive XML may pack very
        // tightly.
        if (info.uncompressed_size > quint64(XlsxReader::MaxMemberBytes) ||
            (m_declared > XlsxReader::MinBombBytes && m_declared / packed > XlsxReader::MaxRatio))
            throw bomb();
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            throw ReadError(QStringLiteral("工作簿中的 %1 无法解压,文件可能已损坏").arg(name));
        m_open = true;
    }
    ~ZipMember()
    {
        if (m_open)
            unzCloseCurrentFile(m_zip);
    }

    // The next token, unpacking more as the reader needs it. Throws ReadError
    // for broken XML, a damaged or truncated package, or too many bytes.
    QXmlStreamReader::TokenType next()
    {
        // The XML reader reports a premature end when its data runs out in mid-document. That
        // error is the recoverable one, so a block is added and reading goes on from the same
        // place; other errors are final.
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token != QXmlStreamReader::Invalid)
                return token;
            if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                throw ReadError(QStringLiteral("工作簿中的 %1 不是有效的 XML(第 %2 行):%3")
                                    .arg(m_name)
                                    .arg(m_xml.lineNumber())
                                    .arg(m_xml.errorString()));
            if (!feed())
                throw ReadError(QStringLiteral("工作簿中的 %1 不完整,文件可能已损坏").arg(m_name));
        }
    }

    // The text of the element just started, up to its end; the text of
    // elements inside it counts unless they are phonetic runs (rPh).
    QString text()
    {
        QString text;
        // The depth starts at 1 for the start tag already read. The second counter holds the open
        // elements from an rPh inward, so text resumes only when that rPh itself has closed.
        int depth = 1, skipped = 0;
        while (depth > 0) {
            switch (next()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                if (skipped || m_xml.name() == QLatin1String("rPh"))
                    ++skipped;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                if (skipped)
                    --skipped;
                break;
            case QXmlStreamReader::Characters:
                if (!skipped)
                    text += m_xml.text();
                break;
            case QXmlStreamReader::EndDocument:
                throw ReadError(QStringLiteral("工作簿中的 %1 不完整").arg(m_name));
            default:
                break;
            }
        }
        return text;
    }

    // Skips the rest of the element just started.
    void skip()
    {
        for (int depth = 1; depth > 0;) {
            const QXmlStreamReader::TokenType token = next();
            if (token == QXmlStreamReader::StartElement)
                ++depth;
            else if (token == QXmlStreamReader::EndElement)
                --depth;
            else if (token == QXmlStreamReader::EndDocument)
                return;
        }
    }

    QXmlStreamReader &xml() { return m_xml; }
    qint64 unpacked() const { return m_unpacked; }
    qint64 declared() const { return m_declared; }

private:
    ReadError bomb() const
    {
        return ReadError(QStringLiteral("工作簿中的 %1 解压后过大或压缩比异常(可能是恶意的压缩炸弹),已拒绝读取")
                             .arg(m_name));
    }

    bool feed()
    {
        if (m_ended)
            return false;
        QByteArray block(BlockBytes, Qt::Uninitialized);
        const int n = unzReadCurrentFile(m_zip, block.data(), unsigned(block.size()));
        if (n < 0)
            throw ReadError(QStringLiteral("工作簿中的 %1 无法解压,文件可能已损坏").arg(m_name));
        if (n == 0) {
            m_ended = true;
            // Cleared before the close below, which may be followed by a throw: the destructor
            // must not close the member again.
            m_open = false;
            // The check sum is compared when the member is closed.
            if (unzCloseCurrentFile(m_zip) != UNZ_OK || m_unpacked != m_declared)
                throw ReadError(QStringLiteral("工作簿中的 %1 已损坏(校验不符)").arg(m_name));
            m_xml.addData(QByteArray());
            return false;
        }
        // Counted and compared before the block is parsed, so bytes beyond the declared size never
        // reach the XML reader.
        m_unpacked += n;
        // A member that unpacks to more than it declares lies about its size.
        if (m_unpacked > m_declared)
            throw ReadError(QStringLiteral("工作簿中的 %1 解压后比记录的大小更大,文件已损坏或是恶意文件,已拒绝读取")
                                .arg(m_name));
        // A read may fill less than the block; the tail is uninitialized memory.
        block.truncate(n);
        m_xml.addData(block);
        return true;
    }

    // Borrowed from a Package, which must outlive this object.
    unzFile m_zip;
    QString m_name;
    bool m_open = false;
    QXmlStreamReader m_xml;
    qint64 m_declared = 0;
    qint64 m_unpacked = 0;
    bool m_ended = false;
};

// Owns one handle on the package file. Opening can fail without a throw and leaves a null handle,
// so whoever creates a Package has to test zip before using it.
struct XlsxReader::Package {
    explicit Package(const QString &path) : zip(unzOpen64(QFile::encodeName(path).constData())) {}
    ~Package()
    {
        if (zip)
            unzClose(zip);
    }
    // Case matters in the name. The lookup also moves the handle's current member, so it belongs
    // before a ZipMember is opened on the same handle.
    bool has(const QString &member) const { return unzLocateFile(zip, member.toUtf8().constData(), 1) == UNZ_OK; }
    unzFile zip;
};

XlsxReader::XlsxReader(const QString &path, int sheet) : m_package(std::make_unique<Package>(path))
{
    // Tested before the handle, which is null for a missing file too, to give the more exact
    // message.
    if (!QFileInfo(path).isFile())
        throw ReadError(QStringLiteral("文件不存在:%1").arg(path));
    if (!m_package->zip)
        throw ReadError(QStringLiteral("文件不是有效的 xlsx 工作簿(无法作为压缩包打开,可能已损坏或不完整)"));

    QVector<std::pair<QString, QString>> roots;
    readRelationships(QStringLiteral("_rels/.rels"), roots, nullptr, nullptr);
    // Stays in force when the package has no relationship list or the list names no main document.
    QString workbook = QStringLiteral("xl/workbook.xml");
    for (const auto &[type, target] : roots)
        if (type.endsWith(QLatin1String("/officeDocument")))
            workbook = resolve(QString(), target);
    const QString base = folderOf(workbook);

    QVector<std::pair<QString, QString>> sheets; // name, relationship id
    readWorkbook(workbook, sheets);
    QVector<std::pair<QString, QString>> rels;   // id, target
    QString styles, shared;
    readRelationships(base + QStringLiteral("/_rels/") + QFileInfo(workbook).fileName() + QStringLiteral(".rels"),
                      rels, &styles, &shared);
    if (!styles.isEmpty())
        readStyles(resolve(base, styles));
    if (!shared.isEmpty()) {
        // Read as the rows need them, on a handle of its own (one member is
        // open at a time on a handle): the first rows need only the first
        // strings of a large table.
        const QString member = resolve(base, shared);
        m_sharedPackage = std::make_unique<Package>(path);
        // Without the member, m_sharedStrings stays null and the first cell that refers to a
        // shared text is reported as damage.
        if (m_sharedPackage->zip && m_sharedPackage->has(member))
            m_sharedStrings = std::make_unique<ZipMember>(m_sharedPackage->zip, member);
    }

    for (const auto &s : sheets)
        m_sheetNames << s.first;
    if (sheet < 0 || sheet >= sheets.size())
        throw ReadError(sheets.isEmpty() ? QStringLiteral("工作簿中没有工作表") : QStringLiteral("工作簿中没有这张工作表"));
    QString target;
    for (const auto &[id, t] : rels)
        if (id == sheets[sheet].second)
            target = t;
    if (target.isEmpty())
        throw ReadError(QStringLiteral("工作簿中找不到工作表“%1”").arg(sheets[sheet].first));
    // Opened last, since the readers above used the same handle one after the other; this one
    // stays open across the calls of next().
    m_sheet = std::make_unique<ZipMember>(m_package->zip, resolve(base, target));
    m_size = std::max<qint64>(1, m_sheet->declared());
    // Up to the sheet's data; a sheet without any has no rows.
    for (;;) {
        const QXmlStreamReader::TokenType token = m_sheet->next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::StartElement && m_sheet->xml().name() == QLatin1String("sheetData"))
            break;
    }
}

XlsxReader::~XlsxReader()
{
    m_sheet.reset(); // before the packages they read
    m_sharedStrings.reset();
}

// Fills idTarget in one of two shapes. With styles null, the pairs are type and target; otherwise
// they are id and target, and the styles and shared text targets go to their own strings instead
// of the list.
void XlsxReader::readRelationships(const QString &member, QVector<std::pair<QString, QString>> &idTarget,
                                   QString *styles, QString *sharedStrings)
{
    if (!m_package->has(member)) {
        if (member == QLatin1String("_rels/.rels"))
            return; // the workbook at its usual place
        throw ReadError(noWorkbook());
    }
    ZipMember m(m_package->zip, member);
    for (QXmlStreamReader::TokenType t; (t = m.next()) != QXmlStreamReader::EndDocument;) {
        if (t != QXmlStreamReader::StartElement || m.xml().name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes a = m.xml().attributes();
        const QString type = a.value(QLatin1String("Type")).toString();
        const QString target = a.value(QLatin1String("Target")).toString();
        // Compared by ending, because the part before it differs between the transitional and
        // strict forms of the format.
        if (styles && type.endsWith(QLatin1String("/styles")))
            *styles = target;
        else if (sharedStrings && type.endsWith(QLatin1String("/sharedStrings")))
            *sharedStrings = target;
        else if (!styles)
            idTarget.append({type, target}); // the package's own: type and target
        else
            idTarget.append({a.value(QLatin1String("Id")).toString(), target});
    }
}

void XlsxReader::readWorkbook(const QString &member, QVector<std::pair<QString, QString>> &sheets)
{
    if (!m_package->has(member))
        throw ReadError(noWorkbook());
    ZipMember m(m_package->zip, member);
    for (QXmlStreamReader::TokenType t; (t = m.next()) != QXmlStreamReader::EndDocument;) {
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = m.xml().attributes();
        if (m.xml().name() == QLatin1String("workbookPr")) {
            const QStringView v = a.value(QLatin1String("date1904"));
            m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (m.xml().name() == QLatin1String("sheet")) {
            QString id;
            // Compares the name without its prefix, so r:id is found whatever prefix the file
            // uses; sheetId is a different name and does not match.
            for (const QXmlStreamAttribute &attribute : a)
                if (attribute.name() == QLatin1String("id"))
                    id = attribute.value().toString();
            sheets.append({a.value(QLatin1String("name")).toString(), id});
        }
    }
}

// Fills m_dateStyles with one flag per cell format, in file order, because a cell refers to its
// format by that position.
void XlsxReader::readStyles(const QString &member)
{
    if (!m_package->has(member))
        return; // no styles: no dates
    ZipMember m(m_package->zip, member);
    QVector<std::pair<int, bool>> custom;
    // Elements named xf also occur in cellStyleXfs; counting those would shift the positions.
    bool inCellFormats = false;
    for (QXmlStreamReader::TokenType t; (t = m.next()) != QXmlStreamReader::EndDocument;) {
        const QStringView name = m.xml().name();
        if (t == QXmlStreamReader::EndElement && name == QLatin1String("cellXfs"))
            inCellFormats = false;
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = m.xml().attributes();
        if (name == QLatin1String("numFmt")) {
            // Custom formats precede cellXfs in a stylesheet, so the list is complete when the xf
            // elements look in it.
            custom.append({a.value(QLatin1String("numFmtId")).toInt(),
                           isDateFormat(a.value(QLatin1String("formatCode")).toString())});
        } else if (name == QLatin1String("cellXfs")) {
            inCellFormats = true;
        } else if (name == QLatin1String("xf") && inCellFormats) {
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            bool date = isBuiltInDate(id);
            // A format defined in the file overrides the built-in meaning of its id.
            for (const auto &[customId, customDate] : custom)
                if (customId == id)
                    date = customDate;
            if (m_dateStyles.size() >= 65536)
                throw ReadError(QStringLiteral("工作簿的单元格格式过多,文件可能已损坏"));
            m_dateStyles.append(date);
        }
    }
}

// Reads the table on until the index is covered: with 3 texts read, index 5 takes three more.
// Returns null for an index outside the table. The pointer goes into m_shared, so it has to be
// used before a later call adds texts.
const QString *XlsxReader::sharedString(qsizetype index)
{
    while (index >= m_shared.size() && m_sharedStrings) {
        const QXmlStreamReader::TokenType t = m_sharedStrings->next();
        if (t == QXmlStreamReader::EndDocument) {
            m_sharedStrings.reset();
            break;
        }
        if (t != QXmlStreamReader::StartElement || m_sharedStrings->xml().name() != QLatin1String("si"))
            continue;
        m_shared.append(m_sharedStrings->text());
        // The 8 added per text make even empty texts count, so a table of countless empty entries
        // also meets the limit.
        m_sharedChars += m_shared.last().size() + 8;
        if (m_sharedChars > MaxSharedChars)
            throw ReadError(QStringLiteral("工作簿的共享文本超过 %1 个字符,无法导入").arg(MaxSharedChars));
    }
    return index >= 0 && index < m_shared.size() ? &m_shared.at(index) : nullptr;
}

QVariant XlsxReader::cellValue(const QString &type, int style, const QString &value)
{
    // The value is an index into the shared texts, not the text itself. An index that is no number
    // or out of range means damage, while an empty text counts as an empty cell.
    if (type == QLatin1String("s")) {
        bool ok = false;
        const qsizetype index = value.toLongLong(&ok);
        const QString *text = ok ? sharedString(index) : nullptr;
        if (!text)
            throw ReadError(QStringLiteral("工作表引用了不存在的共享文本,文件已损坏"));
        return text->isEmpty() ? QVariant() : QVariant(*text);
    }
    if (value.isEmpty())
        return {};
    if (type == QLatin1String("b"))
        return value == QLatin1String("1") || value == QLatin1String("true");
    if (type == QLatin1String("str") || type == QLatin1String("inlineStr") || type == QLatin1String("e"))
        return value;
    if (type == QLatin1String("d")) {
        const QDateTime at = QDateTime::fromString(value, Qt::ISODate);
        if (at.isValid())
            return at.time() == QTime(0, 0) ? QVariant(at.date()) : QVariant(at);
        const QDate day = QDate::fromString(value, Qt::ISODate);
        return day.isValid() ? QVariant(day) : QVariant(value);
    }
    bool ok = false;
    const double number = QLocale::c().toDouble(value, &ok);
    if (!ok || !std::isfinite(number))
        return value;
    // Below 1 there is a time without a day, and in the 1900 system 2958465 is the last day of
    // 9999; outside that range a date-styled cell stays a number.
    if (style < 0 || style >= m_dateStyles.size() || !m_dateStyles.at(style) || number < 1 || number >= 2958466)
        return number;
    // Serial days from the epoch of the workbook's date system; the 1900
    // system counts a 29 February 1900 that never was as day 60.
    const double whole = std::floor(number);
    QDate day;
    if (m_date1904) {
        day = QDate(1904, 1, 1).addDays(qint64(whole));
    } else {
        if (whole == 60)
            return QStringLiteral("1900-02-29");
        // Two bases, one for each side of the day that never was: serial 59 is 1899-12-31 plus 59,
        // 1900-02-28, and serial 61 is 1899-12-30 plus 61, 1900-03-01.
        day = QDate(1899, 12, whole < 60 ? 31 : 30).addDays(qint64(whole));
    }
    // The fraction is the time of day, rounded to milliseconds: 45360.75 gives 64800000, so
    // 2024-3-9 18:00. A fraction that rounds to 0 or to a full day gives the date alone.
    const qint64 ms = std::llround((number - whole) * 86400000.0);
    if (ms <= 0 || ms >= 86400000)
        return day;
    return QDateTime(day, QTime(0, 0).addMSecs(int(ms)));
}

bool XlsxReader::next(SheetRow &row)
{
    row.cells.clear();
    if (!m_sheet)
        return false;
    // Rows come in order; an empty row may be left out of the file.
    for (;;) {
        const QXmlStreamReader::TokenType t = m_sheet->next();
        if (t == QXmlStreamReader::EndDocument)
            return false;
        if (t == QXmlStreamReader::EndElement && m_sheet->xml().name() == QLatin1String("sheetData")) {
            m_sheet.reset(); // the rest (merged ranges, page setup) is not needed
            // Makes position() report the end, since the part of the sheet left unread is never
            // counted.
            m_read = m_size;
            return false;
        }
        if (t == QXmlStreamReader::StartElement && m_sheet->xml().name() == QLatin1String("row"))
            break;
    }
    const QStringView r = m_sheet->xml().attributes().value(QLatin1String("r"));
    // A row without a number follows the one before; numbers given must rise and stay within
    // MaxRows. Gaps are allowed: 3 may be followed by 7.
    qint64 number = m_lastRow + 1;
    if (!r.isEmpty()) {
        bool ok = false;
        number = r.toLongLong(&ok);
        if (!ok || number <= m_lastRow || number > MaxRows)
            throw ReadError(QStringLiteral("工作表的行号 %1 不正确,文件已损坏").arg(r.toString()));
    }
    m_lastRow = number;
    row.number = number;
    // The last column taken in this row; -1 lets a first cell without a reference land in column
    // 0.
    int column = -1;
    for (;;) {
        const QXmlStreamReader::TokenType t = m_sheet->next();
        if (t == QXmlStreamReader::EndElement && m_sheet->xml().name() == QLatin1String("row"))
            return true;
        if (t == QXmlStreamReader::EndDocument)
            throw ReadError(QStringLiteral("工作表不完整,文件已损坏"));
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (m_sheet->xml().name() != QLatin1String("c")) {
            m_sheet->skip();
            continue;
        }
        const QXmlStreamAttributes a = m_sheet->xml().attributes();
        const QStringView ref = a.value(QLatin1String("r"));
        int at = column + 1;
        if (!ref.isEmpty()) {
            qint64 refRow = 0;
            // A reference must name this row and lie right of the previous cell: in row 5 after
            // B5, D5 gives 3, while A5 or D6 is refused.
            if (!parseReference(ref, at, refRow) || refRow != number || at <= column)
                throw ReadError(QStringLiteral("工作表的单元格位置 %1 不正确,文件已损坏").arg(ref.toString()));
        }
        if (at >= MaxColumns)
            throw ReadError(QStringLiteral("工作表第 %1 行的列数超过 %2").arg(number).arg(MaxColumns));
        column = at;
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : 0;
        QString value;
        // Inline text wins over a v element whichever comes first: an is element overwrites the
        // value, and a v after it is skipped.
        bool inline_ = false;
        for (;;) {
            const QXmlStreamReader::TokenType ct = m_sheet->next();
            if (ct == QXmlStreamReader::EndElement && m_sheet->xml().name() == QLatin1String("c"))
                break;
            if (ct == QXmlStreamReader::EndDocument)
                throw ReadError(QStringLiteral("工作表不完整,文件已损坏"));
            if (ct != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = m_sheet->xml().name();
            if (name == QLatin1String("v") && !inline_) {
                value = m_sheet->text();
            } else if (name == QLatin1String("is")) {
                value = m_sheet->text();
                inline_ = true;
            } else {
                m_sheet->skip(); // the formula itself, extensions
            }
        }
        const QVariant cell = cellValue(inline_ ? QStringLiteral("inlineStr") : type, style, value);
        if (cell.isValid()) {
            // Grown only for a cell with a value, so trailing blanks add nothing and gaps are
            // filled with invalid cells: A and D alone give a size of 4.
            row.cells.resize(column + 1);
            row.cells[column] = cell;
        }
    }
}

qint64 XlsxReader::position() const
{
    // Counts unpacked bytes of the sheet, the same unit as m_size; once the sheet is released, the
    // remembered position is returned.
    return m_sheet ? m_sheet->unpacked() : m_read;
}

qint64 XlsxReader::size() const
{
    return m_size;
}

} // namespace import
