/*
 * Sends each start through one replaceable function: a starter that is set decides the result
 * alone, otherwise QProcess starts the program.
 */
#include "ProcessStart.h"

#include <QProcess>

namespace forms {
namespace {

ProcessStarter &starter()
{
    static ProcessStarter s;
    return s;
}

} // namespace

bool startDetached(const QString &program, const QStringList &arguments)
{
    if (starter())
        return starter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void setProcessStarter(ProcessStarter s)
{
    starter() = std::move(s);
}

} // namespace forms
