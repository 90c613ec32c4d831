#pragma once

#include "SheetReader.h"
#include <QStringList>
#include <QVector>
#include <memory>

namespace import {

class ZipMember;

// The rows of one sheet of an .xlsx workbook, streamed from the package with minizip:
// shared and inline strings, numbers, booleans, cached values of formula
// cells as they stand (never evaluated), error values as their text, and
// numbers in a date format as dates (1900 date system, whose serial 60 is the
// 29 February 1900 that never was and reads as that text; 1904 when the
// workbook says so). A merged range reads as its first cell, the rest empty.
class XlsxReader : public SheetReader {
public:
    // Opens the workbook at `path` on its sheet `sheet` (0 = the first).
    // Throws ReadError: not a zip package, no workbook in it, no such sheet,
    // a member that would unpack beyond the limits (a zip bomb), broken XML.
    explicit XlsxReader(const QString &path, int sheet = 0);
    ~XlsxReader() override;

    const QStringList &sheetNames() const { return m_sheetNames; }

    bool next(SheetRow &row) override;
    qint64 position() const override;
    qint64 size() const override;

    // Most a member of the package may unpack to, and the largest ratio of
    // unpacked to packed size past MinBombBytes: beyond them a file is a
    // zip bomb and refused, not followed.
    static constexpr qint64 MaxMemberBytes = qint64(1) << 30;
    static constexpr qint64 MinBombBytes = qint64(16) << 20;
    static constexpr qint64 MaxRatio = 1000;
    // Most characters the shared strings of a workbook may hold in all.
    static constexpr qint64 MaxSharedChars = qint64(128) << 20;

private:
    struct Package;
    void readRelationships(const QString &member, QVector<std::pair<QString, QString>> &idTarget,
                           QString *styles, QString *sharedStrings);
    void readWorkbook(const QString &member, QVector<std::pair<QString, QString>> &sheets);
    void readStyles(const QString &member);
    // Shared string `index`, reading the table up to it; none past its end.
    const QString *sharedString(qsizetype index);
    QVariant cellValue(const QString &type, int style, const QString &value);

    std::unique_ptr<Package> m_package;
    std::unique_ptr<ZipMember> m_sheet;
    std::unique_ptr<Package> m_sharedPackage;  // the shared strings' own handle
    std::unique_ptr<ZipMember> m_sharedStrings; // until read to the end
    qint64 m_sharedChars = 0;
    QStringList m_sheetNames;
    QVector<QString> m_shared;
    QVector<bool> m_dateStyles; // by cell format index
    bool m_date1904 = false;
    qint64 m_lastRow = 0;
    qint64 m_size = 1; // the sheet's unpacked bytes
    qint64 m_read = 0;
};

} // namespace import
