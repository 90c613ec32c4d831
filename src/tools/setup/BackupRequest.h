#pragma once

#include <QString>

namespace setup {

// --backup FILE, --restore FILE, --list-backups: the tool's backup commands.
struct BackupRequest {
    QString backupFile;  // absolute; empty when not asked
    QString restoreFile; // absolute; empty when not asked
    bool listBackups = false;

    bool any() const { return !backupFile.isEmpty() || !restoreFile.isEmpty() || listBackups; }
};

} // namespace setup
