// regsvr <library>     registers the controls of a control library
// regsvr -u <library>  removes them from the registry again
#include "ComLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

// Converts to the locale's encoding, which the terminal is expected to use.
void say(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// Returns 2 for a wrong command line, so that a script can tell it from the 1 of a failed
// registration.
int usage()
{
    say(stderr, QStringLiteral("用法：regsvr <控件库>      注册控件库\n"
                               "      regsvr -u <控件库>   注销控件库"));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool unregister = !args.isEmpty() && args.first() == QLatin1String("-u");
    if (unregister)
        args.removeFirst();
    // "-u lib" leaves one argument and passes. "lib -u" leaves two and gets the usage, because -u
    // counts only in first place.
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
        return usage();

    const QFileInfo file(args.first());
    if (!file.isFile()) {
        say(stderr, QStringLiteral("找不到文件 %1").arg(file.filePath()));
        return 1;
    }
    com::ComLibrary library(file.absoluteFilePath());
    if (!library.load()) {
        say(stderr, QStringLiteral("无法载入 %1：%2").arg(file.filePath(), library.errorString()));
        return 1;
    }
    // The entry is null when the library does not export it. The library object lives to the end
    // of main, so the code stays available during the call.
    const auto entry = unregister ? library.unregisterServer() : library.registerServer();
    const char *name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    if (!entry) {
        say(stderr, QStringLiteral("%1 不是控件库：缺少入口 %2").arg(file.filePath(), QLatin1String(name)));
        return 1;
    }
    // Only ComOk counts as success; any other value is reported as it came.
    const int result = entry();
    if (result != ComOk) {
        say(stderr, QStringLiteral("%1 在 %2 中失败，返回 %3").arg(QLatin1String(name), file.filePath()).arg(result));
        return 1;
    }
    say(stdout, unregister ? QStringLiteral("已注销 %1").arg(file.absoluteFilePath())
                           : QStringLiteral("已注册 %1").arg(file.absoluteFilePath()));
    return 0;
}
