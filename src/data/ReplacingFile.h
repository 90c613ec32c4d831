#pragma once

#include <QString>

namespace data {

// A file written beside its target under a temporary name and renamed over
// the target only by commit(): until then the target stays as it was, and
// the temporary file is removed when the object goes. Throws ExportError,
// saying why in Chinese, when the temporary file cannot be made or renamed.
class ReplacingFile {
public:
    explicit ReplacingFile(const QString &target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    const QString &path() const { return m_temp; }
    // The descriptor of the temporary file, open for writing; -1 once closed.
    int descriptor() const { return m_fd; }
    // Closes the descriptor (others write the file by its path); throws on a
    // failed close, which can be the first to tell of a full disk.
    void closeDescriptor();
    void commit();

private:
    QString m_target;
    QString m_temp;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace data
