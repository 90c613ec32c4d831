#pragma once

#include <QByteArray>

namespace setup {

// Draws the sample employees' photos, so the demo needs no picture files.
class PortraitPainter {
public:
    // A head-and-shoulders portrait as JPEG bytes; `seed` varies the colours,
    // hair and clothes, `female` the hair style.
    static QByteArray jpeg(int seed, bool female);
};

} // namespace setup
