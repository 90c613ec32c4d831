// The picture path of ShowPhoto: any bytes read from the photo column show a
// picture of the control's size or none, and bytes that StorePhoto would take
// always show a picture.
#include "FuzzCheck.h"
#include "ImageModal.h"
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <array>
#include <cstdint>

namespace {

QLabel *picture = nullptr;

// Qt's decoders are not instrumented, so what they did is fed back to libFuzzer
// as extra coverage: the format, the outcome, the size of the picture and how
// far into the bytes the decoder read. An input that gets a decoder further
// is kept.
const std::array<QByteArray, 10> Formats{"bmp", "jpeg", "gif", "png", "ppm", "pgm", "pbm", "xbm", "xpm", "ico"};
constexpr size_t FormatSlots = Formats.size() + 1;
constexpr size_t ReadSlots = 256;
// Sizes past 2048 pixels share one slot: bigger pictures only slow the run down.
constexpr size_t SizeSlots = 12;
__attribute__((used, section("__libfuzzer_extra_counters")))
uint8_t counters[FormatSlots][2][ReadSlots + 2 * SizeSlots];

size_t log2Slot(qint64 n)
{
    size_t slot = 0;
    while (n > 1 && slot + 1 < SizeSlots) {
        n >>= 1;
        ++slot;
    }
    return slot;
}

void countWhatTheDecoderDid(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    size_t f = 0;
    while (f < Formats.size() && Formats[f] != format)
        ++f;
    const QImage image = reader.read();
    uint8_t *c = counters[f][image.isNull() ? 0 : 1];
    // Fine steps near the start, where headers are, coarser further on.
    const qint64 pos = buffer.pos();
    const qint64 step = pos < 1024 ? pos / 8 : 128 + (pos - 1024) / 256;
    ++c[std::min<qint64>(step, ReadSlots - 1)];
    ++c[ReadSlots + log2Slot(image.width())];
    ++c[ReadSlots + SizeSlots + log2Slot(image.height())];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    // The size of the employee window's Image1.
    picture = new QLabel;
    picture->resize(81, 81);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ImageModal::showPhotoBytes(*picture, bytes);
    const QPixmap shown = picture->pixmap();
    FUZZ_REQUIRE(shown.isNull() || shown.size() == QSize(81, 81), QString::number(shown.width()));
    if (ImageModal::isShowablePicture(bytes))
        FUZZ_REQUIRE(!shown.isNull(), QStringLiteral("a picture StorePhoto takes shows blank"));
    countWhatTheDecoderDid(bytes);
    return 0;
}
