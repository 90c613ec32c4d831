/*
 * Makes access rules bite in tests run as root, by giving files to an unprivileged user and moving
 * this thread's file accesses to that user. m_switched tells the other methods whether this
 * happened: if so, they return to root for each change of owner or mode and then switch back.
 */
#include "AnotherUser.h"

#include <QDirIterator>
#include <QFile>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr uid_t Nobody = 65534;

// A file left as it was shows as a failed expectation of the test.
bool handOver(const QString &path, uid_t user)
{
    // lchown changes a symbolic link itself, not the file it points at.
    return ::lchown(QFile::encodeName(path).constData(), user, user) == 0;
}

} // namespace

AnotherUser::AnotherUser(const QString &root)
{
    if (::geteuid() != 0)
        return;
    // The iterator below does not list the root folder itself. All of this precedes the switch,
    // because changing owners needs root's rights.
    handOver(root, Nobody);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        handOver(it.next(), Nobody);
    ::setfsgid(Nobody);
    ::setfsuid(Nobody);
    m_switched = true;
}

AnotherUser::~AnotherUser()
{
    if (m_switched) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
}

void AnotherUser::keepOut(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // With mode 0 even the file's owner cannot open it.
    if (!m_switched) {
        ::chmod(native.constData(), 0);
        return;
    }
    ::setfsuid(0);
    handOver(path, 0);
    ::chmod(native.constData(), 0600);
    ::setfsuid(Nobody);
}

void AnotherUser::makeReadOnly(const QString &path)
{
    // Mode 0555 on a folder stops files being created or removed in it, such as SQLite's journal;
    // files already there keep their own modes.
    if (m_switched)
        ::setfsuid(0);
    ::chmod(QFile::encodeName(path).constData(), 0555);
    if (m_switched)
        ::setfsuid(Nobody);
}

const std::vector<AccessCase> &databaseAccessCases()
{
    static const std::vector<AccessCase> cases{
        {"unreadable_file", [](AnotherUser &user, const TestEnvironment &env) { user.keepOut(env.databasePath()); },
         "没有读取权限"},
        {"read_only_folder",
         [](AnotherUser &user, const TestEnvironment &env) { user.makeReadOnly(env.programFolder()); }, "只读"},
    };
    return cases;
}

} // namespace testsupport
