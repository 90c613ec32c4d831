#pragma once

#include "SchemaVersion.h"

#include <QString>

namespace backup {

// Brings the personnel database file at `databasePath` to this program's
// layout version. Nothing is written when it is there already. An older file
// is first copied, checked, into `backupFolder` as
// vemo-version<N>-YYYYMMDD-HHMMSS.mdb (N its version; such copies are kept
// until the operator removes them), then taken through the steps.
// Returns the copy's path, empty when none was needed. Throws
// personnel::SchemaError: a newer file, not a personnel database, a copy that
// could not be made or was not good (then nothing was changed), or a step
// that failed (the file stays at the version before it). Throws db::DbError
// when the file cannot be opened.
QString upgradeDatabaseFile(const QString &databasePath, const QString &backupFolder,
                            const QVector<personnel::SchemaStep> &steps = personnel::schemaSteps());

} // namespace backup
