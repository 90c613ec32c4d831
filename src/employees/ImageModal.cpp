#include "ImageModal.h"

#include "DbError.h"
#include "MsgBox.h"
#include "Recordset.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ImageModal {
namespace {

constexpr qint64 BlockSize = 100;
const QString PhotoColumn = QStringLiteral("izp");

struct PictureFile {
    QByteArray bytes;
    QString refusal; // why the file cannot be a photo; empty when it can
    forms::Icon icon = forms::Icon::Information;
};

// The picture a file declares, without decoding it; empty when unknown.
QSize declaredSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

// Qt refuses to decode a picture whose pixels need more memory than its
// allocation limit (128 MB by default); the limit is raised to what the
// largest picture we take needs at eight bytes a pixel (16 bits a channel),
// so that a picture under MaxPhotoPixels is never refused as no picture.
void allowPhotoSizedImages()
{
    static const bool raised = [] {
        constexpr qint64 need = (MaxPhotoPixels * 8 + (1 << 20) - 1) >> 20;
        if (QImageReader::allocationLimit() < need)
            QImageReader::setAllocationLimit(int(need));
        return true;
    }();
    Q_UNUSED(raised);
}

bool beyondPixelLimit(const QByteArray &bytes)
{
    const QSize size = declaredSize(bytes);
    return size.isValid() && qint64(size.width()) * size.height() > MaxPhotoPixels;
}

// The whole file, read before the row is touched, or why it is refused.
PictureFile readPictureFile(const QString &path)
{
    const QString missing = QStringLiteral("无内容或不存在!");
    const QString tooLarge = QStringLiteral("照片文件超过 20 MB,照片没有保存!");
    const QString unreadable = QStringLiteral("照片文件无法读取,照片没有保存:");
    if (!QFileInfo::exists(path))
        return {{}, missing, forms::Icon::None};
    // Opened without waiting and judged by what was opened: a FIFO would
    // block the window, a device would never end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {{}, unreadable + QString::fromLocal8Bit(std::strerror(errno)), forms::Icon::Critical};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {{}, QStringLiteral("所选文件不是普通文件,照片没有保存!")};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {{}, unreadable + file.errorString(), forms::Icon::Critical};
    }
    if (st.st_size > MaxPhotoBytes)
        return {{}, tooLarge};
    // One byte past the limit tells a file that grew since it was measured.
    PictureFile picture{file.read(MaxPhotoBytes + 1), {}};
    if (file.error() != QFileDevice::NoError)
        return {{}, unreadable + file.errorString(), forms::Icon::Critical};
    if (picture.bytes.isEmpty())
        return {{}, missing, forms::Icon::None};
    if (picture.bytes.size() > MaxPhotoBytes)
        return {{}, tooLarge};
    if (beyondPixelLimit(picture.bytes))
        return {{}, QStringLiteral("照片的像素超过 5000 万,照片没有保存!")};
    if (!isShowablePicture(picture.bytes))
        return {{}, QStringLiteral("所选文件不是可以显示的图片(BMP、JPEG、GIF 或 PNG),照片没有保存!")};
    return picture;
}

} // namespace

// Only what the photo control can show is stored; the content decides, not
// the file's name.
bool isShowablePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    allowPhotoSizedImages();
    QImageReader reader(&buffer);
    static const QList<QByteArray> formats{"bmp", "jpeg", "gif", "png"};
    return formats.contains(reader.format()) && !beyondPixelLimit(bytes) && !reader.read().isNull();
}

bool StorePhoto(const QString &path, db::Recordset &rs)
{
    if (path.isEmpty() || !hasCurrentRow(rs))
        return false;
    const PictureFile file = readPictureFile(path);
    if (!file.refusal.isEmpty()) {
        forms::MsgBox(file.refusal, {forms::Buttons::OK, file.icon});
        return false;
    }

    const qint64 n = file.bytes.size();
    const qint64 wholeBlocks = n / BlockSize;
    const qint64 rest = n % BlockSize;
    try {
        db::Field photo = rs.field(PhotoColumn);
        // Null first, so the appends replace the old photo instead of adding to it.
        photo.setValue(QVariant());
        for (qint64 block = 0; block < wholeBlocks; ++block)
            photo.appendChunk(file.bytes.mid(block * BlockSize, BlockSize));
        if (rest != 0)
            photo.appendChunk(file.bytes.mid(wholeBlocks * BlockSize, rest));
        rs.update();
        return true;
    } catch (const db::DbError &error) {
        // What was staged must not show as the row's photo.
        rs.cancelUpdate();
        forms::MsgBox(error.description(), {forms::Buttons::OK, forms::Icon::Critical},
                      QString::number(error.number()));
        return false;
    }
}

void ShowPhoto(QLabel &picture, db::Recordset &rs)
{
    QByteArray bytes;
    try {
        // Chunk reads go on from where the last read of the row ended; standing
        // on the row again starts them at its first byte, so a second show of
        // the same row (after a cancel, say) sees the whole photo.
        if (hasCurrentRow(rs))
            rs.moveFromFirst(rs.absolutePosition() - 1);
        db::Field photo = rs.field(PhotoColumn);
        const qint64 n = photo.actualSize();
        if (n > 0) {
            bytes.reserve(n);
            const qint64 rest = n % BlockSize;
            if (rest != 0)
                bytes += photo.getChunk(rest);
            for (qint64 block = 0; block < n / BlockSize; ++block)
                bytes += photo.getChunk(BlockSize);
        }
    } catch (const db::DbError &) {
        // No current row or no photo column: no picture.
        bytes.clear();
    }
    showPhotoBytes(picture, bytes);
}

void showPhotoBytes(QLabel &picture, const QByteArray &bytes)
{
    QImage image;
    allowPhotoSizedImages();
    // A stored row from before the limit would cost hundreds of megabytes at every display.
    if (!bytes.isEmpty() && !beyondPixelLimit(bytes))
        image.loadFromData(bytes);
    showStretched(picture, image);
}

bool hasCurrentRow(const db::Recordset &rs)
{
    try {
        return !rs.bof() && !rs.eof();
    } catch (const db::DbError &) {
        return false; // never opened
    }
}

void showStretched(QLabel &picture, const QImage &image)
{
    // Scaled once to the control, so the window holds a picture of its own
    // size and not one of the photo's.
    if (image.isNull())
        picture.setPixmap(QPixmap());
    else if (picture.size().isEmpty())
        picture.setPixmap(QPixmap::fromImage(image));
    else
        picture.setPixmap(QPixmap::fromImage(
            image.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

} // namespace ImageModal
