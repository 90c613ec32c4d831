#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace forms {

// Starts `program` as an independent process with `arguments` as a list (never
// through a shell), without waiting and without keeping a handle. Returns false
// when the process could not be started.
bool startDetached(const QString &program, const QStringList &arguments = {});

// Tests replace the start so that no dog or help viewer is left running.
// An empty starter puts the real one back.
using ProcessStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
void setProcessStarter(ProcessStarter starter);

} // namespace forms
