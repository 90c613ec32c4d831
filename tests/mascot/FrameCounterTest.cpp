/*
 * Steps a FrameCounter through two full cycles and one tick more: four steps name sz3.bmp to
 * sz6.bmp, the fifth gives an empty name and returns the value to 0.
 */
#include "FrameCounter.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameCounter, CyclesThroughTheFourFramesAndBackToZero)
{
    struct Tick { int value; const char *frame; };
    const Tick ticks[] = {{1, "sz3.bmp"}, {2, "sz4.bmp"}, {3, "sz5.bmp"}, {4, "sz6.bmp"}, {0, ""},
                          {1, "sz3.bmp"}, {2, "sz4.bmp"}, {3, "sz5.bmp"}, {4, "sz6.bmp"}, {0, ""},
                          {1, "sz3.bmp"}};
    mascot::FrameCounter counter;
    EXPECT_EQ(counter.value(), 0);
    int n = 0;
    for (const Tick &t : ticks) {
        SCOPED_TRACE(++n);
        EXPECT_EQ(counter.step(), QString::fromLatin1(t.frame));
        EXPECT_EQ(counter.value(), t.value);
    }
}

} // namespace
