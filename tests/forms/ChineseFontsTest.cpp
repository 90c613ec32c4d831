// The font names of the window layouts resolve to fonts that draw Chinese.
#include "ChineseFonts.h"
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

class ChineseFonts : public ::testing::TestWithParam<const char *> {};

TEST_P(ChineseFonts, TheLayoutFontDrawsChineseText)
{
    forms::installChineseFonts();
    const QFont font = forms::windowFont(QString::fromUtf8(GetParam()), 15, true, true);
    const QFontMetrics metrics(font);
    for (QChar c : QStringLiteral("系统载入中当前操作员"))
        EXPECT_TRUE(metrics.inFont(c)) << QString(c).toStdString();
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 15.0);
}

INSTANTIATE_TEST_SUITE_P(LayoutFonts, ChineseFonts, ::testing::Values("宋体", "黑体", "华文彩云"));

TEST(QtTranslation, QtsOwnTextsReadChinese)
{
    ASSERT_TRUE(forms::installQtTranslation());
    // The file dialog's open button, as Qt's own code asks for it.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("打开(&O)"));
}

} // namespace
