#pragma once

#include "SheetReader.h"
#include <QFile>
#include <QStringDecoder>
#include <memory>

class QIODevice;

namespace import {

// The rows of a CSV file (RFC 4180): comma, semicolon or tab between cells,
// cells in double quotes where they hold those, quotes or line breaks, and
// records ended by CRLF, LF or CR. Text in UTF-8 (with or without a
// byte-order mark) or GB18030.
class CsvReader : public SheetReader {
public:
    enum class Encoding { Guess, Utf8, Gb18030 };
    enum Delimiter : char { GuessDelimiter = 0, Comma = ',', Semicolon = ';', Tab = '\t' };

    // Reads `device` (open for reading, owned by the caller); what is left as
    // Guess is guessed from the first 64 KB. Throws ReadError.
    CsvReader(QIODevice &device, Encoding encoding = Encoding::Guess, Delimiter delimiter = GuessDelimiter);
    // Opens and owns the file at `path`. Throws ReadError.
    explicit CsvReader(const QString &path, Encoding encoding = Encoding::Guess,
                       Delimiter delimiter = GuessDelimiter);
    ~CsvReader() override;

    Encoding encoding() const { return m_encoding; }
    Delimiter delimiter() const { return m_delimiter; }
    bool hadByteOrderMark() const { return m_bom; }
    // "UTF-8", "UTF-8(带 BOM)" or "GB18030".
    QString encodingName() const;

    bool next(SheetRow &row) override;
    qint64 position() const override;
    qint64 size() const override;

    // Largest record, in characters: an unclosed quote in a big file is
    // refused here instead of taking the rest of the file as one cell.
    static constexpr qsizetype MaxRecordChars = 4 * 1024 * 1024;

private:
    void start(Encoding encoding, Delimiter delimiter);
    bool fill(); // decodes the next block into m_text; false at the end of the file

    std::unique_ptr<QFile> m_file;
    QIODevice *m_device = nullptr;
    Encoding m_encoding = Encoding::Utf8;
    Delimiter m_delimiter = Comma;
    bool m_bom = false;
    QStringDecoder m_decoder;
    QByteArray m_pending; // read while guessing, not yet decoded
    QString m_text;       // decoded, not yet parsed
    qsizetype m_at = 0;
    qint64 m_record = 0;
    bool m_atEnd = false;
};

} // namespace import
