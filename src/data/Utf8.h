#pragma once

#include <cstddef>

namespace data {

// The code point of UTF-8 text `p` (of `size` bytes) that starts at `at`,
// and `at` moved past it; false where the bytes are not UTF-8 (a stray or
// cut-short sequence, an overlong form, a surrogate, past U+10FFFF), which
// a QString would read otherwise.
inline bool nextCodePoint(const unsigned char *p, size_t size, size_t &at, char32_t &c)
{
    const unsigned char b = p[at];
    if (b < 0x80) {
        c = b;
        ++at;
        return true;
    }
    const int length = b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (length == 0 || at + size_t(length) > size)
        return false;
    c = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((p[at + size_t(k)] & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (p[at + size_t(k)] & 0x3F);
    }
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    at += size_t(length);
    return true;
}

} // namespace data
