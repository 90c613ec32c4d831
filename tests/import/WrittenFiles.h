#pragma once

#include <QString>
#include <QTemporaryDir>

// Files written by real spreadsheet writers into a folder of the test's own:
// awkward.py with openpyxl and as CSV, and LibreOffice Calc headless
// converting them. Without soffice, the LibreOffice files committed beside
// the tests (written by the same conversions) stand in.
class WrittenFiles {
public:
    WrittenFiles();
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString folder() const { return m_dir.path(); }
    // Runs openpyxl's Python on `script` with `arguments`; false on failure.
    static bool python(const QStringList &arguments);
    // Converts `source` to `format` ("xlsx", "csv") with LibreOffice into
    // `outDir`; false when soffice is missing or failed.
    static bool libreOffice(const QString &source, const QString &format, const QString &outDir);
    static bool hasLibreOffice();

private:
    QTemporaryDir m_dir;
};
