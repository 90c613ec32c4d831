#pragma once

#include "TestFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>
#include <sys/types.h>

// Failures print texts as the operator reads them.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Helpers of the backup tests: files made and inspected with the raw engine,
// and perlona-setup run as the operator runs it.
namespace backuptest {

using testsupport::contents;
using testsupport::modeOf;
using testsupport::writeFile;
using ToolRun = testsupport::ProgramRun;

// Runs the built perlona-setup with `arguments`, stdin closed.
ToolRun setupTool(const QStringList &arguments);

// Adds `count` employees (numbers prefix1, prefix2, ...) to tbygjbxx with a
// photo of `photoBytes` bytes each, and a salary row of the same name.
void addEmployees(const QString &database, const QString &prefix, int count, int photoBytes = 0);
// Rows of `table` in any database file; -1 when it cannot be read.
qint64 rowCount(const QString &database, const QString &table);
// Runs statements on any database file with a connection of its own.
void execOn(const QString &database, const char *sql);
// Changes one key value in the file's bytes behind the engine's back, so
// that integrity_check fails while every page can still be read.
void damage(const QString &database);
// The names of the files in `folder` matching `pattern`, sorted.
QStringList filesIn(const QString &folder, const QString &pattern = QStringLiteral("*"));

} // namespace backuptest
