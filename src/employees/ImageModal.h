#pragma once

#include "MsgBox.h"
#include <QByteArray>
#include <QString>

class QImage;
class QLabel;
namespace db { class Recordset; }

// The employee photo routines: the unchanged bytes of a picture file in the
// long binary column izp of a recordset's current row, moved in blocks of
// 100 bytes. Pictures are decoded from memory; no scratch file is written.
namespace ImageModal {

// Largest picture file that StorePhoto accepts.
inline constexpr qint64 MaxPhotoBytes = 20 * 1024 * 1024;
// Largest picture, in pixels: a file of a few bytes can declare billions of
// them, and each display would decode them all.
inline constexpr qint64 MaxPhotoPixels = 50'000'000;

// A picture file read whole, or why it cannot be a photo.
struct PictureFile {
    QByteArray bytes;
    QString refusal; // empty when it can
    forms::Icon icon = forms::Icon::Information;
};
// Reads the file at `path` under the photo rules: missing or empty, larger
// than MaxPhotoBytes, beyond MaxPhotoPixels, or not a picture StorePhoto takes.
PictureFile readPictureFile(const QString &path);

// Copies the picture file at `path` into izp of the current row and writes
// the row to the database at once. Does nothing without a current row or
// path. The whole file is read and checked before the row is touched: an
// empty or missing file, a file larger than MaxPhotoBytes, a file that is not
// a BMP, JPEG, GIF or PNG picture, or one that cannot be read, is refused with
// a message; a failed write shows its description. Either way the row keeps
// its previous photo. True when the row now holds the file.
bool StorePhoto(const QString &path, db::Recordset &rs);

// Shows the izp picture of the current row in `picture`, stretched to the
// control's size. No current row, an empty or Null photo, or bytes that are
// not a picture show no picture. Never reports anything. Stands on the
// current row again first, so that the chunk reads start at its first byte
// (staged changes of the row are dropped).
void ShowPhoto(QLabel &picture, db::Recordset &rs);

// What ShowPhoto does with the bytes it has read: shows the picture they hold
// in `picture`, stretched; bytes that are not a picture show no picture.
void showPhotoBytes(QLabel &picture, const QByteArray &bytes);

// Whether StorePhoto takes `bytes`: a BMP, JPEG, GIF or PNG picture that decodes.
bool isShowablePicture(const QByteArray &bytes);

// Whether the recordset stands on a row (false when it was never opened).
bool hasCurrentRow(const db::Recordset &rs);

// Makes `image` the picture of `picture`, stretched to the control's size; a
// null image shows no picture.
void showStretched(QLabel &picture, const QImage &image);

} // namespace ImageModal
