#pragma once

#include "SetupError.h"
#include "SetupOptions.h"

class QCommandLineParser;

namespace setup {

// The backup commands of perlona-setup on the program folder of the options.
class BackupCommands {
public:
    static void addOptions(QCommandLineParser &parser);
    // Fills options.backups. Throws SetupError(BadArguments) when two backup
    // commands are given, or one with an option that only set-up takes.
    static void readOptions(const QCommandLineParser &parser, SetupOptions &options);
    static QString usage();

    // Reports on stdout, failures on stderr; returns the exit code.
    static ExitCode run(const SetupOptions &options);

private:
    // A consistent, checked copy of the database to `file`.
    static void backupTo(const SetupOptions &options, const QString &file);
    // The copies in the backup folder with their time, size and rows per table.
    static void listBackups(const SetupOptions &options);
    // Replaces the database by a checked personnel database `file`, after
    // keeping the current one as a backup; refused while any Perlona runs.
    static void restoreFrom(const SetupOptions &options, const QString &file);
};

} // namespace setup
