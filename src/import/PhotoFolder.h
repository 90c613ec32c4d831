#pragma once

#include <QString>
#include <QStringList>

namespace db { class Connection; }

namespace import {

struct PhotoReport {
    int stored = 0;
    QStringList unused; // "0012.jpg:为什么没有用上"
    QString text() const;
};

// Stores every picture of `folder` named after an employee number
// (0012.jpg) as that employee's photo, under the photo rules (size, pixels,
// kinds), in one transaction. Files that name no employee, a second file
// for one number, and files the rules refuse are reported, not used.
// Throws DbError (then nothing is stored).
PhotoReport importPhotos(const QString &folder, db::Connection &connection);

} // namespace import
