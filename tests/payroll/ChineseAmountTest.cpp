/*
 * Checks how a double becomes an amount of money in figures and in Chinese capitals. Each row of
 * the table runs as its own named test, which builds one ChineseAmount and compares its two texts
 * with the row. Rows too large to be written in capitals leave the figures out, and a separate
 * test at the end covers the figures at that size.
 */
#include "ChineseAmount.h"
#include <gtest/gtest.h>

namespace {

struct AmountCase {
    const char *name;
    double value;
    const char *figures;
    const char *capitals;
};

// Every zero rule of the written form: a run of zeros before a written digit
// is one 零 (within a section, across the 万 and 亿 sections, between 元 and
// the fraction), trailing zeros are none, 整 after whole yuan, 负 in front.
const AmountCase Cases[] = {
    {"Zero", 0, "0.00", "零元整"},
    {"FiveFen", 0.05, "0.05", "伍分"},
    {"FiveJiao", 0.5, "0.50", "伍角"},
    {"JiaoAndFen", 0.32, "0.32", "叁角贰分"},
    {"One", 1, "1.00", "壹元整"},
    {"Ten", 10, "10.00", "壹拾元整"},
    {"Fifteen", 15, "15.00", "壹拾伍元整"},
    {"Hundred", 100, "100.00", "壹佰元整"},
    {"HundredAndOne", 101, "101.00", "壹佰零壹元整"},
    {"ThousandAndHalf", 1000.5, "1000.50", "壹仟元零伍角"},
    {"ZeroInsideAndZeroJiao", 1005.05, "1005.05", "壹仟零伍元零伍分"},
    {"ZeroYuanPlaceBeforeJiao", 1680.32, "1680.32", "壹仟陆佰捌拾元零叁角贰分"},
    {"ZeroJiaoOnly", 325.04, "325.04", "叁佰贰拾伍元零肆分"},
    {"WorkedExample", 3265, "3265.00", "叁仟贰佰陆拾伍元整"},
    {"TenThousandTen", 10010, "10010.00", "壹万零壹拾元整"},
    {"HundredThousand", 100000, "100000.00", "壹拾万元整"},
    {"ZeroAcrossWan", 100500, "100500.00", "壹拾万零伍佰元整"},
    {"WanPlaceZero", 107000.53, "107000.53", "壹拾万零柒仟元零伍角叁分"},
    {"MillionAndOneFen", 1000000.01, "1000000.01", "壹佰万元零壹分"},
    {"EmptyWanSection", 100000001, "100000001.00", "壹亿零壹元整"},
    {"YiAndWan", 100010000, "100010000.00", "壹亿零壹万元整"},
    {"EveryPlace", 123456789.12, "123456789.12", "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
    {"WanYi", 1e12, "1000000000000.00", "壹万亿元整"},
    {"WanYiAndYi", 1000100000000, "1000100000000.00", "壹万零壹亿元整"},
    {"LargestWritten", 9999999999999998.0, "9999999999999998.00",
     "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾捌元整"},
    {"NegativeWorkedExample", -3265, "-3265.00", "负叁仟贰佰陆拾伍元整"},
    {"NegativeFen", -0.05, "-0.05", "负伍分"},
    {"NegativeWithZeros", -1005.05, "-1005.05", "负壹仟零伍元零伍分"},
    {"RoundsUpHalfFen", 2.345, "2.35", "贰元叁角伍分"},
    {"RoundsIntoYuan", 9.995, "10.00", "壹拾元整"},
    {"NegativeRoundingToNothing", -0.004, "0.00", "零元整"},
    {"LargestOfTheSchema", 1e300, nullptr, "金额过大，无法大写"},
    {"NegativeLargestOfTheSchema", -1e300, nullptr, "负金额过大，无法大写"},
};

class Capitals : public ::testing::TestWithParam<AmountCase> {};

TEST_P(Capitals, FiguresAndWrittenForm)
{
    // Rounding must follow the decimal digits, not the stored binary value: 9.995 is held as
    // slightly less than 9.995, yet the table wants 10.00 and 壹拾元整. The sign is decided after
    // rounding, so -0.004 gives 0.00 without 负.
    const payroll::ChineseAmount amount(GetParam().value);
    if (GetParam().figures) {
        EXPECT_EQ(amount.figures(), QString::fromUtf8(GetParam().figures));
    }
    EXPECT_EQ(amount.capitals(), QString::fromUtf8(GetParam().capitals));
}

// The row's name becomes part of the test's name, so a new row needs a unique one made of ASCII
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Amounts, Capitals, ::testing::ValuesIn(Cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CapitalsOfTheLargest, FiguresKeepEveryDigit)
{
    const QString figures = payroll::ChineseAmount(1e300).figures();
    // No double equals 1e300 exactly. The text expected is the shortest digits that identify the
    // value, a 1 padded with 300 zeros, not the digits of the binary value.
    EXPECT_EQ(figures, QStringLiteral("1") + QString(300, QLatin1Char('0')) + QStringLiteral(".00"));
}

} // namespace
