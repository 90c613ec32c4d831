#include "ComponentHost.h"

#include "ComLibrary.h"
#include "Registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <unistd.h>

namespace com {
namespace {

// Libraries stay loaded for the life of the process unless freeUnusedLibraries
// finds them idle; the cache is never destroyed, so nothing is unloaded during
// the program's exit while Qt may still hold objects of a library.
std::map<QString, std::unique_ptr<ComLibrary>> &libraries()
{
    static auto *cache = new std::map<QString, std::unique_ptr<ComLibrary>>;
    return *cache;
}

QString defaultLibraryPath(const QString &progId)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lib")
           + progId.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".so");
}

[[noreturn]] void fail(const QString &progId, const QString &reason)
{
    throw ComError(QStringLiteral("无法创建控件“%1”：%2\n请先注册控件库：\n%3")
                       .arg(progId, reason, registerCommand(progId)));
}

// A file whose code Perlona would run, or that names such code, must be
// the user's own (or the system's) and writable by nobody else, as ssh
// treats its keys: otherwise another account could put its code into the sign-in.
QString unsafePermissions(const QString &path)
{
    const QFileInfo file(path);
    const uint owner = file.ownerId();
    if (owner != ::geteuid() && owner != 0)
        return QStringLiteral("%1 属于其他用户").arg(path);
    if (file.permissions() & (QFile::WriteGroup | QFile::WriteOther))
        return QStringLiteral("%1 可被其他用户修改，请执行 chmod go-w %2").arg(path, path);
    return {};
}

void requireSafe(const QString &progId, const QString &path)
{
    if (const QString reason = unsafePermissions(path); !reason.isEmpty())
        throw ComError(QStringLiteral("无法创建控件“%1”：文件权限不安全，%2。").arg(progId, reason));
}

ComLibrary &loadedLibrary(const QString &progId, const QString &path)
{
    auto &cache = libraries();
    auto found = cache.find(path);
    if (found != cache.end())
        return *found->second;
    if (!QFileInfo(path).isFile())
        fail(progId, QStringLiteral("找不到控件库 %1。").arg(path));
    requireSafe(progId, path);
    requireSafe(progId, QFileInfo(path).absolutePath());
    auto library = std::make_unique<ComLibrary>(path);
    if (!library->load())
        fail(progId, QStringLiteral("控件库 %1 无法载入（%2）。").arg(path, library->errorString()));
    if (!library->getClassObject() || !library->canUnloadNow())
        fail(progId, QStringLiteral("%1 不是控件库：缺少入口 DllGetClassObject 或 DllCanUnloadNow。").arg(path));
    return *cache.emplace(path, std::move(library)).first->second;
}

// The regsvr tool ships beside the library in the program folder, which is
// rarely on the search path: name it by its path so the command can be run as shown.
QString regsvrFor(const QString &library)
{
    for (const QString &folder : {QFileInfo(library).absolutePath(), QCoreApplication::applicationDirPath()}) {
        const QFileInfo tool(folder + QStringLiteral("/regsvr"));
        if (tool.isFile() && tool.isExecutable())
            return tool.absoluteFilePath();
    }
    return QStringLiteral("regsvr");
}

// Quoted for a shell when the path holds a blank or a shell character.
QString shellWord(const QString &text)
{
    static const QString special = QStringLiteral(" \t\n'\"\\$`;&|<>()*?[]{}~#!");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); }))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString registerCommand(const QString &progId)
{
    QString path = defaultLibraryPath(progId);
    if (const auto registered = Registry::lookup(progId);
        registered && (QFileInfo(registered->libraryPath).isFile() || !QFileInfo(path).isFile()))
        path = registered->libraryPath;
    return shellWord(regsvrFor(path)) + QLatin1Char(' ') + shellWord(path);
}

QWidget *createControl(const QString &progId, QWidget *parent)
{
    if (QFileInfo::exists(Registry::filePath()))
        requireSafe(progId, Registry::filePath());
    const auto registration = Registry::lookup(progId);
    if (!registration)
        fail(progId, QStringLiteral("它尚未注册。"));
    ComLibrary &library = loadedLibrary(progId, registration->libraryPath);
    ComFactory factory = nullptr;
    const QByteArray classId = registration->classId.toUtf8();
    if (library.getClassObject()(classId.constData(), &factory) != ComOk || !factory)
        fail(progId, QStringLiteral("控件库 %1 中没有类 %2。").arg(library.path(), registration->classId));
    QWidget *control = factory(parent);
    if (!control)
        fail(progId, QStringLiteral("控件库 %1 未能创建控件。").arg(library.path()));
    return control;
}

void freeUnusedLibraries()
{
    auto &cache = libraries();
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second->unloadable() ? cache.erase(it) : std::next(it);
}

} // namespace com
