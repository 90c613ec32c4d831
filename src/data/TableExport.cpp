#include "TableExport.h"

#include "Utf8.h"
#include "ReplacingFile.h"
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <xlsxwriter.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace data {

namespace {

// Rows between two progress calls: often enough for a smooth bar, rarely
// enough to cost nothing.
constexpr int ProgressStep = 2048;

bool cancelled(const ExportProgress &progress, int row)
{
    return progress && row % ProgressStep == 0 && !progress(row);
}

void appendNumber(std::string &out, const QVariant &value)
{
    char buffer[64];
    std::to_chars_result r{};
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        r = std::to_chars(buffer, buffer + sizeof buffer, value.toLongLong());
    else {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return;
        // As many digits as the grid shows, no more: 0.1 + 0.2 is 0.3.
        r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 15);
    }
    out.append(buffer, r.ptr);
}

// "-5", "+3.5", "1e3": a spreadsheet reads these as numbers, and they run nothing.
bool isPlainNumber(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    int digits = 0;
    while (i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9')
        ++i, ++digits;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9')
            ++i, ++digits;
    }
    return digits > 0 && i == n;
}

bool runsAsFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const char16_t first = text.front().unicode();
    const bool risky = first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
                       first == u'\r';
    return risky && !isPlainNumber(text);
}

void appendCsvText(std::string &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const bool formula = runsAsFormula(text);
    const bool quoted = formula || utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') ||
                        utf8.contains('\r');
    if (!quoted) {
        out.append(utf8.constData(), size_t(utf8.size()));
        return;
    }
    out.push_back('"');
    if (formula)
        out.push_back('\'');
    for (const char c : utf8) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// What a cell holds for the writers (a photo's presence aside).
enum class Shape { Nothing, Number, Date, DateTime, Text };

Shape shapeOf(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return Shape::Nothing;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int: return Shape::Number;
    case QMetaType::QDate: return Shape::Date;
    case QMetaType::QDateTime: return Shape::DateTime;
    default: return Shape::Text;
    }
}

void appendCsvCell(std::string &out, const QVariant &value, CellKind kind)
{
    if (kind == CellKind::Presence) {
        out.append(value.toBool() ? "有" : "无");
        return;
    }
    switch (shapeOf(value)) {
    case Shape::Nothing: return;
    case Shape::Number: appendNumber(out, value); return;
    case Shape::Date:
    case Shape::DateTime: appendCsvText(out, TableSource::plainText(value, kind)); return;
    case Shape::Text: appendCsvText(out, value.toString()); return;
    }
}

// Writes all of `data` to `fd`, or throws saying why.
void writeAll(int fd, const std::string &data, const QString &target)
{
    const char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ExportError(writeFailureText(target, errno));
        }
        p += n;
        left -= size_t(n);
    }
}

// Excel's widths count characters; a Chinese character takes two.
int displayWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text) {
        if (c == u'\n')
            break; // a line break wraps; the first line sets the width
        width += c.unicode() >= 0x2E80 ? 2 : 1;
    }
    return width;
}

// What an xlsx cell can hold at most, in characters.
constexpr int MaxXlsxText = 32767;

struct WorkbookCloser {
    void operator()(lxw_workbook *wb) const { lxw_workbook_free(wb); }
};

void checkXlsx(lxw_error rc, const QString &target)
{
    if (rc == LXW_NO_ERROR)
        return;
    const int error = errno;
    if (error == ENOSPC || error == EFBIG || error == EDQUOT || error == EACCES || error == EROFS || error == ENOENT ||
        error == EIO)
        throw ExportError(writeFailureText(target, error));
    throw ExportError(QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(target),
                                                        QString::fromUtf8(lxw_strerror(rc))));
}

// In constant-memory mode the rows go to a file of the library's that it
// writes without checking; a full disk would give a whole-looking workbook
// with rows missing. Its stream is flushed now and then to find out.
void checkRowFile(lxw_worksheet *sheet, const QString &target)
{
    FILE *rows = sheet->optimize_tmpfile;
    if (rows && (fflush(rows) != 0 || ferror(rows)))
        throw ExportError(writeFailureText(target, errno ? errno : EIO));
}

// A cell's text as the file holds it, in one pass: UTF-8, a line break as
// a line feed (a carriage return would not survive the file's XML), at most
// MaxXlsxText characters. Returns its display width (its first line's).
int xlsxText(const QString &text, std::string &out)
{
    out.clear();
    int width = 0;
    bool firstLine = true;
    const qsizetype n = std::min<qsizetype>(text.size(), MaxXlsxText);
    const auto *p = reinterpret_cast<const char16_t *>(text.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c == u'\r') {
            if (i + 1 < n && p[i + 1] == u'\n')
                ++i;
            c = u'\n';
        }
        if (c == 0)
            c = u' '; // the library takes a C string
        if (c == u'\n')
            firstLine = false;
        else if (firstLine)
            width += c >= 0x2E80 ? 2 : 1;
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
            c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
        else if (QChar::isSurrogate(c))
            c = 0xFFFD;
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    return width;
}

// The same for text the rows hold as UTF-8, copied as it is; -1 where it is
// not that plain (a carriage return, a NUL, past what a cell holds, not
// UTF-8), which xlsxText then takes.
int xlsxTextUtf8(const char *text, size_t size, std::string &out)
{
    if (size > size_t(MaxXlsxText))
        return -1;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    int width = 0;
    bool firstLine = true;
    for (size_t i = 0; i < size;) {
        char32_t c;
        if (p[i] == '\r' || p[i] == 0 || !nextCodePoint(p, size, i, c))
            return -1;
        if (c == u'\n')
            firstLine = false;
        else if (firstLine)
            width += c >= 0x2E80 ? 2 : 1;
    }
    out.assign(text, size);
    return width;
}

// About as many characters as the number shows, without writing it out.
int numberWidth(double d)
{
    const double a = std::fabs(d);
    int width = a < 1 ? 1 : int(std::log10(a)) + 1;
    if (a != std::floor(a))
        width += 3; // a point and a few decimals
    return std::min(width, 17) + (d < 0 ? 1 : 0);
}

} // namespace

QString writeFailureText(const QString &path, int error)
{
    QString why;
    switch (error) {
    case ENOSPC:
    case EDQUOT: why = QStringLiteral("磁盘空间不足。请腾出空间或换一个文件夹后再试。"); break;
    case EFBIG: why = QStringLiteral("文件超出了允许的大小（磁盘空间或配额已满）。"); break;
    case EACCES:
    case EPERM: why = QStringLiteral("没有在该文件夹中写文件的权限。请换一个文件夹。"); break;
    case EROFS: why = QStringLiteral("该位置是只读的。请换一个文件夹。"); break;
    case ENOENT:
    case ENOTDIR: why = QStringLiteral("文件夹不存在（可能已被删除或移走）。请重新选择文件夹。"); break;
    case ENAMETOOLONG: why = QStringLiteral("文件名太长。"); break;
    case EIO: why = QStringLiteral("磁盘读写出错。"); break;
    default: why = QString::fromLocal8Bit(strerror(error)); break;
    }
    return QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), why);
}

ExportResult writeCsv(const TableSource &source, const QString &path, const ExportProgress &progress)
{
    ReplacingFile file(path);
    const int columns = source.columnCount();
    std::vector<CellKind> kinds(size_t(std::max(columns, 0)));
    for (int c = 0; c < columns; ++c)
        kinds[size_t(c)] = source.kind(c);
    std::string out;
    constexpr size_t Flush = 1 << 20;
    out.reserve(Flush + 64 * 1024);
    out.append("\xEF\xBB\xBF");
    for (int c = 0; c < columns; ++c) {
        if (c)
            out.push_back(',');
        appendCsvText(out, source.caption(c));
    }
    out.append("\r\n");
    const int rows = source.rowCount();
    for (int r = 0; r < rows; ++r) {
        if (cancelled(progress, r))
            return ExportResult::Cancelled;
        for (int c = 0; c < columns; ++c) {
            if (c)
                out.push_back(',');
            appendCsvCell(out, source.value(r, c), kinds[size_t(c)]);
        }
        out.append("\r\n");
        if (out.size() >= Flush) {
            writeAll(file.descriptor(), out, path);
            out.clear();
        }
    }
    writeAll(file.descriptor(), out, path);
    if (progress && !progress(rows))
        return ExportResult::Cancelled;
    file.commit();
    return ExportResult::Written;
}

ExportResult writeXlsx(const TableSource &source, const QString &path, const ExportProgress &progress)
{
    ReplacingFile file(path);
    file.closeDescriptor();
    const QByteArray tempName = QFile::encodeName(file.path());
    const QByteArray tempFolder = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // Its row files go beside the target: a full disk there shows at once.
    options.tmpdir = const_cast<char *>(tempFolder.constData());
    options.use_zip64 = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new_opt(tempName.constData(), &options));
    if (!book)
        throw ExportError(writeFailureText(path, errno ? errno : ENOMEM));
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), nullptr);
    lxw_format *bold = workbook_add_format(book.get());
    format_set_bold(bold);
    lxw_format *dateFormat = workbook_add_format(book.get());
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format *dateTimeFormat = workbook_add_format(book.get());
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
    if (!sheet)
        throw ExportError(writeFailureText(path, ENOMEM));

    const int columns = source.columnCount();
    std::vector<int> widths(size_t(std::max(columns, 0)), 0);
    std::vector<CellKind> kinds(size_t(std::max(columns, 0)));
    for (int c = 0; c < columns; ++c) {
        kinds[size_t(c)] = source.kind(c);
        const QString caption = source.caption(c);
        // The autofilter's button sits beside the caption.
        widths[size_t(c)] = displayWidth(caption) + 3;
        checkXlsx(worksheet_write_string(sheet, 0, lxw_col_t(c), caption.toUtf8().constData(), bold), path);
    }
    const int rows = source.rowCount();
    std::string utf8;
    const auto writeText = [&](lxw_row_t row, lxw_col_t col, const QString &text) {
        widths[col] = std::max(widths[col], xlsxText(text, utf8));
        checkXlsx(worksheet_write_string(sheet, row, col, utf8.c_str(), nullptr), path);
    };
    const auto writeNumber = [&](lxw_row_t row, lxw_col_t col, double d) {
        if (!std::isfinite(d))
            return;
        widths[col] = std::max(widths[col], numberWidth(d));
        checkXlsx(worksheet_write_number(sheet, row, col, d, nullptr), path);
    };
    const auto writeDate = [&](lxw_row_t row, lxw_col_t col, const QDateTime &at, bool withTime, const QVariant &value) {
        const QDate d = at.date();
        // Spreadsheets disagree on the days before 1900-03-01 (one counts a
        // 29 February 1900 that was not; LibreOffice would show the 1900-01-01
        // placeholder as 1899-12-31), and have none before 1900: such a date
        // goes as its text.
        if (!d.isValid() || d < QDate(1900, 3, 1) || d.year() > 9999) {
            writeText(row, col, TableSource::plainText(value, kinds[col]));
            return;
        }
        const QTime t = at.time();
        lxw_datetime when{d.year(), d.month(), d.day(), withTime ? t.hour() : 0, withTime ? t.minute() : 0,
                          withTime ? t.second() : 0.0};
        widths[col] = std::max(widths[col], withTime ? 19 : 10);
        checkXlsx(worksheet_write_datetime(sheet, row, col, &when, withTime ? dateTimeFormat : dateFormat), path);
    };
    const auto writeValue = [&](lxw_row_t row, lxw_col_t col, const QVariant &value) {
        if (kinds[col] == CellKind::Presence) {
            writeText(row, col, TableSource::plainText(value, CellKind::Presence));
            return;
        }
        switch (shapeOf(value)) {
        case Shape::Nothing: break;
        case Shape::Number: writeNumber(row, col, value.toDouble()); break;
        case Shape::Date: writeDate(row, col, value.toDate().startOfDay(), false, value); break;
        case Shape::DateTime: writeDate(row, col, value.toDateTime(), true, value); break;
        case Shape::Text: writeText(row, col, value.toString()); break;
        }
    };
    // A block of rows at a time, each column read at once where the source
    // can (no value made per cell); what it cannot hand so, cell by cell.
    constexpr int Block = 1024;
    std::vector<db::CellView> cells(size_t(Block) * size_t(std::max(columns, 0)));
    std::vector<char> typed(size_t(std::max(columns, 0)));
    for (int at = 0; at < rows; at += Block) {
        const int n = std::min(Block, rows - at);
        for (int c = 0; c < columns; ++c)
            typed[size_t(c)] = kinds[size_t(c)] != CellKind::Presence &&
                               source.readColumn(c, at, n, cells.data() + size_t(c) * Block);
        for (int i = 0; i < n; ++i) {
            const int r = at + i;
            if (r % ProgressStep == 0)
                checkRowFile(sheet, path);
            if (cancelled(progress, r))
                return ExportResult::Cancelled;
            const auto row = lxw_row_t(r + 1);
            for (int c = 0; c < columns; ++c) {
                const auto col = lxw_col_t(c);
                if (!typed[col]) {
                    writeValue(row, col, source.value(r, c));
                    continue;
                }
                const db::CellView &cell = cells[size_t(c) * Block + size_t(i)];
                switch (cell.kind) {
                case db::CellView::Null: break;
                case db::CellView::Real: writeNumber(row, col, cell.real); break;
                case db::CellView::Integer: writeNumber(row, col, double(cell.integer)); break;
                case db::CellView::Text: {
                    const int width = xlsxTextUtf8(cell.utf8, size_t(cell.size), utf8);
                    if (width < 0) {
                        writeValue(row, col, source.value(r, c));
                        break;
                    }
                    widths[col] = std::max(widths[col], width);
                    checkXlsx(worksheet_write_string(sheet, row, col, utf8.c_str(), nullptr), path);
                    break;
                }
                default: writeValue(row, col, source.value(r, c)); // dates, other values
                }
            }
        }
    }
    checkRowFile(sheet, path);
    if (progress && !progress(rows))
        return ExportResult::Cancelled;
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[size_t(c)], 60) + 1.0, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    if (columns > 0)
        worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), lxw_col_t(columns - 1));
    errno = 0;
    const lxw_error rc = workbook_close(book.release());
    checkXlsx(rc, path);
    file.commit();
    return ExportResult::Written;
}

} // namespace data
