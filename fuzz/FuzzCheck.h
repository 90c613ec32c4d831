#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

// A broken expectation ends the run as a crash, so libFuzzer keeps the input.
#define FUZZ_REQUIRE(cond, what)                                                                   \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "fuzz: %s: %s\n", #cond, QString(what).toUtf8().constData());     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

inline QString utf8(const unsigned char *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A QApplication without a display, for the targets that use widgets.
void startApplication();

} // namespace fuzz
