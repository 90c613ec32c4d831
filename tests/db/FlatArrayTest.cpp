// The snapshot's column arrays: whatever way they grow (a malloc block, a
// mapping of their own, a moved mapping), are trimmed or sized ahead, every
// value written stays where it was written.
#include "detail/FlatArray.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <string>

using db::detail::FlatArray;

namespace {

double at(size_t i)
{
    return double(i) * 1.5 + 1;
}

void expectValues(const FlatArray<double> &a, size_t n)
{
    ASSERT_EQ(a.size(), n);
    ASSERT_GE(a.capacity(), n);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != at(i))
            FAIL() << "value " << i << " of " << n;
}

} // namespace

TEST(FlatArrayTest, KeepsEveryValueThroughGrowthTrimAndGrowthAgain)
{
    // Around a malloc block's first size, the first mapping, and its moves.
    for (const size_t n : {size_t(0), size_t(1), size_t(512), size_t(513), size_t(1025), size_t(131073),
                           size_t(1200000)}) {
        SCOPED_TRACE(n);
        FlatArray<double> a;
        for (size_t i = 0; i < n; ++i)
            a.push_back(at(i));
        expectValues(a, n);
        a.shrink_to_fit();
        expectValues(a, n);
        for (size_t i = n; i < n + 3000; ++i)
            a.push_back(at(i));
        expectValues(a, n + 3000);
        FlatArray<double> moved = std::move(a);
        EXPECT_TRUE(a.empty());
        expectValues(moved, n + 3000);
    }
}

TEST(FlatArrayTest, RoomSizedAheadKeepsTheValuesWhetherFilledOrNot)
{
    for (const size_t filled : {size_t(10), size_t(300000)}) {
        SCOPED_TRACE(filled);
        FlatArray<double> a;
        a.reserve(200000);
        for (size_t i = 0; i < filled; ++i)
            a.push_back(at(i));
        a.shrink_to_fit(); // a small array goes back to a malloc block
        expectValues(a, filled);
    }
}

TEST(FlatArrayTest, AppendsTextOfEveryLengthExactly)
{
    FlatArray<char> bytes;
    std::string expected;
    for (int round = 0; round < 200; ++round) {
        for (size_t n = 0; n <= 40; ++n) {
            std::string s;
            for (size_t i = 0; i < n; ++i)
                s += char('a' + (round + i * 7) % 26);
            bytes.append(s.data(), s.size());
            expected += s;
        }
    }
    bytes.append(size_t(5), 'z');
    expected += "zzzzz";
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(std::string(bytes.data(), bytes.size()), expected);
}
