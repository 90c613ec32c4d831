/*
 * Output goes to a temporary file in the target's own folder, since rename cannot cross
 * filesystems, and commit moves it over the target. The constructor either leaves an open
 * descriptor or throws, and the destructor unlinks whatever was not committed.
 */
#include "ReplacingFile.h"

#include "TableExport.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace data {

namespace {

std::atomic<int> g_serial{0};

} // namespace

ReplacingFile::ReplacingFile(const QString &target) : m_target(target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    // Hidden, and named for this process, so two exports never share one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = QStringLiteral("%1/.%2.%3-%4.part")
                     .arg(folder, info.fileName())
                     .arg(QCoreApplication::applicationPid())
                     .arg(++g_serial);
        // O_EXCL refuses a name already taken instead of opening that file; EEXIST then leads to
        // another try with the next serial.
        m_fd = ::open(QFile::encodeName(m_temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return;
        if (errno != EEXIST)
            break;
    }
    // Saved first, as later calls may change errno.
    const int error = errno;
    m_temp.clear();
    throw ExportError(writeFailureText(target, error));
}

ReplacingFile::~ReplacingFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_temp.isEmpty())
        ::unlink(QFile::encodeName(m_temp).constData());
}

void ReplacingFile::closeDescriptor()
{
    if (m_fd < 0)
        return;
    const int rc = ::close(m_fd);
    // Cleared even when close failed, so the destructor cannot close the same number again.
    m_fd = -1;
    if (rc != 0)
        throw ExportError(writeFailureText(m_target, errno));
}

void ReplacingFile::commit()
{
    // A failed close throws before the rename, leaving the target untouched.
    closeDescriptor();
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0)
        throw ExportError(writeFailureText(m_target, errno));
    m_committed = true;
}

} // namespace data
