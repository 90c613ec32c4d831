// The splash: its progress text steps in twips and starts over, and its
// background comes from the program folder.
#include "ShellFixture.h"
#include "Twips.h"
#include "frmStart.h"

#include <QImage>
#include <QLabel>

namespace {

class SplashTest : public ShellFixture {};

TEST_F(SplashTest, ProgressWidthStepsBy340TwipsAndStartsOverAbove2070)
{
    auto *splash = new frmStart;
    const auto *label7 = splash->findChild<QLabel *>(QStringLiteral("Label7"));
    ASSERT_NE(label7, nullptr);
    EXPECT_EQ(splash->label7Width(), 0);
    EXPECT_EQ(label7->width(), 0);

    // Every tick adds 340 until the sum would pass 2070: after 2040 comes 0, since 2040 + 340 =
    // 2380. The 15 ticks cover two full rounds of seven and the first step of a third.
    const int expected[] = {340, 680, 1020, 1360, 1700, 2040, 0, 340, 680, 1020, 1360, 1700, 2040, 0, 340};
    for (int tick = 0; tick < int(std::size(expected)); ++tick) {
        splash->Timer1_Timer();
        EXPECT_EQ(splash->label7Width(), expected[tick]) << "tick " << tick + 1;
        // The label is compared with the converted total, not with a sum of converted steps, so
        // rounding must not build up from tick to tick.
        EXPECT_EQ(label7->width(), forms::twipsToPixels(expected[tick])) << "tick " << tick + 1;
        EXPECT_LE(splash->label7Width(), frmStart::Label7NaturalWidth);
    }
    delete splash;
}

struct BackgroundCase {
    const char *name;
    bool pictureInFolder;
    friend void PrintTo(const BackgroundCase &c, std::ostream *os) { *os << c.name; }
};

class SplashBackground : public SplashTest, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(SplashBackground, IsThePictureOfTheProgramFolderWhenThere)
{
    // Three different channel values make a swapped channel order show up, and BMP keeps them
    // exactly, so the pixel can be compared for equality.
    const QColor colour(0x12, 0x34, 0x56);
    if (GetParam().pictureInFolder) {
        // Saved before the splash is created, so it is there whenever the splash looks for it.
        QImage picture(501, 285, QImage::Format_RGB888);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(env.programFolder() + QStringLiteral("/001.bmp"), "BMP"));
    }
    auto *splash = new frmStart;
    splash->show();
    // One comparison serves both cases: with the picture the corner must have its colour, without
    // it the corner must have another.
    const QImage shot = splash->grab().toImage();
    // A corner that no label or picture covers.
    EXPECT_EQ(shot.pixelColor(3, 3) == colour, GetParam().pictureInFolder);
    delete splash;
}

INSTANTIATE_TEST_SUITE_P(Folder, SplashBackground,
                         ::testing::Values(BackgroundCase{"present", true}, BackgroundCase{"missing", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
