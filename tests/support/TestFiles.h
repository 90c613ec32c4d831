#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testsupport {

// The permission bits of `path`, 0 when it does not exist.
mode_t modeOf(const QString &path);
// The bytes of `path`, empty when it cannot be read.
QByteArray contents(const QString &path);
// Replaces the contents of `path` with `bytes`; a failure fails the test.
void writeFile(const QString &path, const QByteArray &bytes);

// Overwrites the start of `table`'s root page in the SQLite file `database`
// with 60 bytes of 0xFF after its type byte, every page first moved into the
// main file: the page header and cell pointers point nowhere, as on a
// damaged disk.
void corruptRootPage(const QString &database, const char *table);

// Makes the personnel file `database` one from before layout versions: the
// tables of later steps dropped, the five personnel tables and the password
// gate kept with their rows, user_version 0. A failure fails the test.
void makeFileBeforeVersions(const QString &database);

// What a program run by a test said.
struct ProgramRun {
    int code = -1; // -1 when it crashed or did not end in time
    QString out;
    QString err;   // without Qt's notes about the session
};
// Runs `program` with `arguments` and no standard input, for up to two minutes.
ProgramRun runProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

} // namespace testsupport
