/*
 * Runs the `regsvr` found in a folder on the control library beside it and turns the result into
 * an outcome and a message for the operator. Both files are checked before the process starts, so
 * Missing means nothing was run and Failed means the run itself went wrong.
 */
#include "ControlRegistration.h"

#include <QFileInfo>
#include <QProcess>

namespace setup {

ControlRegistration::Result ControlRegistration::registerIn(const QString &folder)
{
    const QString library = folder + QStringLiteral("/libvemoTlct.so");
    const QString regsvr = folder + QStringLiteral("/regsvr");
    const QString manual = QStringLiteral("登录控件未注册。放好控件库后运行: \"%1\" \"%2\"").arg(regsvr, library);
    if (!QFileInfo(library).isFile())
        return {Outcome::Missing, QStringLiteral("找不到控件库 %1。").arg(library) + manual};
    if (!QFileInfo(regsvr).isExecutable())
        return {Outcome::Missing, QStringLiteral("找不到注册工具 %1。").arg(regsvr) + manual};

    // An argument list, never a shell: the folder name is only ever a path.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(regsvr, {library});
    // Waits up to 60 seconds for the started tool to end; one that cannot start or takes longer
    // leaves `finished` false and counts as Failed.
    const bool finished = process.waitForStarted() && process.waitForFinished(60000);
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // The tool's own output comes first. Without any, errorString() covers a failed start, a
        // timeout or a crash, and a normal nonzero exit is told by its code.
        QString why = said.isEmpty() ? process.errorString() : said;
        if (finished && process.exitStatus() == QProcess::NormalExit && said.isEmpty())
            why = QStringLiteral("退出码 %1").arg(process.exitCode());
        return {Outcome::Failed, QStringLiteral("登录控件注册失败 (%1)。可稍后运行: \"%2\" \"%3\"")
                                     .arg(why, regsvr, library)};
    }
    return {Outcome::Registered, QStringLiteral("已注册登录控件: %1").arg(library)};
}

} // namespace setup
