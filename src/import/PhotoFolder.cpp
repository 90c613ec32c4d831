/*
 * Loads a folder's pictures into the employee table in two passes. The first pass sorts the files:
 * each either joins the list of photos to store or gets a line in the report saying why it was
 * left out. The second pass writes the accepted photos and one history entry inside a single
 * transaction. The accepted pictures are held in memory between the passes.
 */
#include "PhotoFolder.h"

#include "Command.h"
#include "Connection.h"
#include "ImageModal.h"
#include "Recordset.h"
#include "Transaction.h"
#include "ChangeHistory.h"
#include <QDir>
#include <QHash>
#include <QSet>

namespace import {

QString PhotoReport::text() const
{
    QString t = QStringLiteral("存入照片 %1 张。").arg(stored);
    if (!unused.isEmpty())
        t += QStringLiteral("\n没有用上的文件 %1 个:\n").arg(unused.size()) + unused.join(QLatin1Char('\n'));
    return t;
}

PhotoReport importPhotos(const QString &folder, db::Connection &connection)
{
    PhotoReport report;
    QSet<QString> numbers;
    {
        db::Command command(connection);
        command.setText(QStringLiteral("select cbh from tbygjbxx"));
        db::Recordset rows = command.executeQuery();
        for (int r = 0; r < rows.recordCount(); ++r)
            numbers.insert(rows.valueAt(r, 0).toString());
    }
    QHash<QString, QString> taken; // number -> file
    QVector<std::pair<QString, QByteArray>> photos;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        // Cuts at the last dot only, so 0012.jpg gives 0012 but 0012.old.jpg gives 0012.old, which
        // must itself be a number in the table to match.
        const QString number = file.completeBaseName();
        const QString name = file.fileName();
        if (!numbers.contains(number)) {
            report.unused << QStringLiteral("%1:没有员工编号为“%2”的员工").arg(name, number);
            continue;
        }
        if (taken.contains(number)) {
            report.unused << QStringLiteral("%1:员工编号“%2”已用了文件 %3").arg(name, number, taken.value(number));
            continue;
        }
        ImageModal::PictureFile picture = ImageModal::readPictureFile(file.filePath());
        if (!picture.refusal.isEmpty()) {
            report.unused << name + QLatin1Char(':') + picture.refusal;
            continue;
        }
        // Claimed only after the picture was accepted: a refused 0012.bmp leaves the number free
        // for a later 0012.jpg.
        taken.insert(number, name);
        photos.append({number, std::move(picture.bytes)});
    }
    db::Transaction transaction(connection, {QStringLiteral("tbygjbxx")});
    db::Command update(connection);
    update.setText(QStringLiteral("update tbygjbxx set izp=? where cbh=?"));
    // One entry for the folder: the old photos by their size (reading them
    // whole would double the import), the new ones by size and SHA-256.
    history::RowDigest before, after;
    for (const auto &[number, bytes] : photos) {
        // Must run before the update below, while the row still holds the old photo.
        const history::Rows old = history::readRows(connection, QStringLiteral("tbygjbxx"), {QStringLiteral("izp")},
                                                    QStringLiteral("cbh=?"), {number});
        before.add({number, old.first.value(0)});
        after.add({number, bytes});
        // The command is reused; its parameters are positional, photo first and then number, as in
        // the statement.
        update.clearParameters();
        update.addParameter(bytes);
        update.addParameter(number);
        update.execute();
    }
    if (!photos.isEmpty()) {
        history::Change change;
        change.window = QStringLiteral("数据导入");
        change.action = QStringLiteral("导入照片");
        change.table = QStringLiteral("tbygjbxx");
        change.rows = photos.size();
        change.digest = history::beforeAfter(before.hex(), after.hex());
        // Written before the commit and on the same connection, so that the entry and the photos
        // are kept together.
        history::record(connection, change);
    }
    transaction.commit();
    report.stored = int(photos.size());
    return report;
}

} // namespace import
