/*
 * Builds, on construction, a folder of CSV and xlsx files for import tests to read. The
 * constructor runs awkward.py first, because both conversions take its output as their source. The
 * converted pair lands in the "lo" subfolder under the same two names whether soffice makes it or
 * the committed copies are used, so a reader need not know which route was taken. A failed run of
 * either program is recorded as a non-fatal gtest failure, and construction carries on.
 */
#include "WrittenFiles.h"

#include "TestFiles.h"
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString soffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

} // namespace

bool WrittenFiles::python(const QStringList &arguments)
{
    const testsupport::ProgramRun run = testsupport::runProgram(QStringLiteral(PERLONA_PYTHON), arguments);
    if (run.code != 0)
        ADD_FAILURE() << "python: " << run.err.toStdString();
    return run.code == 0;
}

bool WrittenFiles::hasLibreOffice()
{
    return !soffice().isEmpty();
}

bool WrittenFiles::libreOffice(const QString &source, const QString &format, const QString &outDir)
{
    if (!hasLibreOffice())
        return false;
    // A profile of its own, so parallel tests do not wait on each other's lock.
    QTemporaryDir profile;
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("-env:UserInstallation=file://") + profile.path()};
    // The CSV options belong to whichever side is CSV: the export filter when csv is the target,
    // otherwise the import filter. Any other format therefore presumes a CSV source.
    if (format == QLatin1String("csv"))
        arguments << QStringLiteral("--convert-to") << QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1");
    else
        arguments << QStringLiteral("--infilter=CSV:44,34,76,1") << QStringLiteral("--convert-to") << format;
    arguments << QStringLiteral("--outdir") << outDir << source;
    const testsupport::ProgramRun run = testsupport::runProgram(soffice(), arguments);
    // soffice names its output after the source: awkward-openpyxl.xlsx converted to csv becomes
    // awkward-openpyxl.csv in outDir.
    const QString written = outDir + QLatin1Char('/') + QFileInfo(source).completeBaseName() + QLatin1Char('.') + format;
    if (run.code != 0 || !QFile::exists(written))
        ADD_FAILURE() << "soffice: " << run.err.toStdString();
    return run.code == 0;
}

WrittenFiles::WrittenFiles()
{
    python({QStringLiteral(PERLONA_IMPORT_TESTS "/awkward.py"), folder()});
    const QString lo = path(QStringLiteral("lo"));
    QDir().mkpath(lo);
    if (hasLibreOffice()) {
        libreOffice(path(QStringLiteral("awkward-openpyxl.xlsx")), QStringLiteral("csv"), lo);
        libreOffice(path(QStringLiteral("awkward-utf8bom-crlf.csv")), QStringLiteral("xlsx"), lo);
    } else {
        for (const char *name : {"awkward-openpyxl.csv", "awkward-utf8bom-crlf.xlsx"})
            QFile::copy(QStringLiteral(PERLONA_IMPORT_TESTS "/libreoffice/") + QLatin1String(name),
                        lo + QLatin1Char('/') + QLatin1String(name));
    }
}
