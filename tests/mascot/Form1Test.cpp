/*
 * Drives Form1 over four small bitmaps and checks what the operator would see: picture, size,
 * mask, cursor, greeting and the effect of a click. The frames are written before each test body
 * runs, so a test can remove or replace a file before it builds its form. Ticks are made by
 * calling Timer1_Timer directly, which spares the tests the wait of 800 ms between frames.
 */
#include "FigureCheck.h"
#include "Form1.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using mascottest::expectFigure;
using mascottest::pictureFromRows;

namespace {

// Four small frames of different sizes in a temporary program folder.
class Form1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sizes are 6 x 4, 7 x 3, 4 x 4 and 5 x 5, so a size left over from the frame before
        // shows up at once.
        frames = {
            pictureFromRows({"......", ".####.", ".#..#.", "......"}),
            pictureFromRows({".......", "....###", "..#####"}),
            pictureFromRows({"....", ".oo.", ".o..", "...."}),
            pictureFromRows({"gg###", "g.g##", "#gggg", "g####", "ggggg"}),
        };
        for (int i = 0; i < frames.size(); ++i)
            writeFrame(i, frames.at(i));
    }

    // Saves the frame in 24 bits. A failed ASSERT_TRUE leaves only this function, which must
    // return void for it to compile.
    void writeFrame(int index, const QImage &picture)
    {
        ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGB888)
                        .save(framePath(index), "BMP"));
    }
    // Index 0 is sz3.bmp and index 3 is sz6.bmp.
    QString framePath(int index) const
    {
        return env.programFolder() + QStringLiteral("/sz%1.bmp").arg(index + 3);
    }

    // What the operator sees: the window shows exactly the figure's pixels of
    // the picture at Picture1's place.
    static void expectShowsFigure(const mascot::Form1 &form)
    {
        // The mask is in window coordinates, so the picture's pixels are shifted by Picture1's
        // position and looked at only inside the window.
        expectFigure(form.mask(), form.picture(), form.picture1()->pos(), form.rect());
    }
    static bool samePixels(const QImage &a, const QImage &b)
    {
        // QImage's comparison also looks at the format, so both sides are brought to the same one
        // first.
        return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
    }

    testsupport::TestEnvironment env;
    QList<QImage> frames;
};

TEST_F(Form1Test, LoadsAtItsPlaceShapedToTheStoredPicture)
{
    mascot::Form1 form(env.programFolder());
    EXPECT_EQ(form.pos(), QPoint(683, 485));
    EXPECT_EQ(form.size(), QSize(91, 87));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The window type is a group of bits shared between types, so the whole group is compared
    // instead of testing one flag.
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(samePixels(form.picture(), QImage(QStringLiteral(":/mascot/Picture1.bmp"))));
    // Picture1 is larger than the 91 x 87 window here, so part of the picture lies outside and the
    // mask must stop at the window's edge.
    EXPECT_EQ(form.picture1()->size(), QSize(121, 94));
    EXPECT_EQ(form.frameCounter(), 0);
    EXPECT_EQ(form.timer1().interval(), 800);
    EXPECT_TRUE(form.timer1().isActive());
    EXPECT_FALSE(form.mask().isEmpty());
    expectShowsFigure(form);
}

TEST_F(Form1Test, TicksStepTheFramesAndReshapeEveryTime)
{
    mascot::Form1 form(env.programFolder());
    // The counter and the index into frames expected after one tick.
    struct Tick { int counter; int frame; };
    // The fifth tick keeps the last frame; the cycle then starts again.
    const Tick ticks[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, 3}, {1, 0}, {2, 1}};
    int n = 0;
    for (const Tick &t : ticks) {
        SCOPED_TRACE(++n);
        form.clearMask();  // so that only this tick's shaping can restore it
        form.Timer1_Timer();
        EXPECT_EQ(form.frameCounter(), t.counter);
        EXPECT_TRUE(samePixels(form.picture(), frames.at(t.frame)));
        EXPECT_EQ(form.picture1()->size(), frames.at(t.frame).size());
        EXPECT_EQ(form.size(), frames.at(t.frame).size());
        EXPECT_FALSE(form.mask().isEmpty());
        expectShowsFigure(form);
    }
}

TEST_F(Form1Test, MissingFrameKeepsThePictureAndRunsOn)
{
    // Removes sz4.bmp, the file the second tick asks for, before the form is built.
    ASSERT_TRUE(QFile::remove(framePath(1)));
    mascot::Form1 form(env.programFolder());
    form.Timer1_Timer();
    // With the mask gone, the check after the next tick passes only if the form shapes itself
    // again even though no new picture was loaded.
    form.clearMask();
    form.Timer1_Timer();
    // The counter moves on despite the missing file, so the third tick shows frames.at(2) and the
    // cycle keeps its length.
    EXPECT_EQ(form.frameCounter(), 2);
    EXPECT_TRUE(samePixels(form.picture(), frames.at(0)));
    expectShowsFigure(form);
    form.Timer1_Timer();
    EXPECT_TRUE(samePixels(form.picture(), frames.at(2)));
    expectShowsFigure(form);
}

TEST_F(Form1Test, AllKeyFrameShowsTheWholeWindow)
{
    // All 15 pixels have the key colour, so this frame has no figure at all.
    writeFrame(0, pictureFromRows({".....", ".....", "....."}));
    mascot::Form1 form(env.programFolder());
    form.Timer1_Timer();
    EXPECT_EQ(form.size(), QSize(5, 3));
    // The mask covers the full 5 x 3 window. expectShowsFigure would fail here, since it expects
    // key pixels to be cut out.
    EXPECT_EQ(form.mask(), QRegion(form.rect()));
    // The next frame has a figure again and must be cut out as usual.
    form.Timer1_Timer();
    expectShowsFigure(form);
}

TEST_F(Form1Test, MouseMoveShowsPointerAndGreeting)
{
    mascot::Form1 form(env.programFolder());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWidget *picture = form.picture1();
    // The point lies inside the stored 121 x 94 picture, which is still shown because no tick has
    // been made by hand.
    QTest::mouseMove(picture, QPoint(60, 50));
    EXPECT_EQ(picture->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(picture->cursor().pixmap().size(), QSize(32, 32));
    EXPECT_EQ(picture->toolTip(), QStringLiteral("欢迎使用本软件!"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("欢迎使用本软件!"));
}

TEST_F(Form1Test, LeftClickOnTheFigureEndsTheProgram)
{
    struct Case { Qt::MouseButton button; int ends; };
    for (const Case &c : {Case{Qt::LeftButton, 1}, Case{Qt::RightButton, 0}}) {
        SCOPED_TRACE(int(c.button));
        mascot::Form1 form(env.programFolder());
        int ended = 0;
        // Counts the calls instead of ending the program, which would take the test run down with
        // it. It has to be set before the click.
        form.setEndProgram([&ended] { ++ended; });
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.picture1(), c.button, {}, QPoint(60, 50));
        EXPECT_EQ(ended, c.ends);
        // The left click must also stop the timer; after a right click it keeps running.
        EXPECT_EQ(form.timer1().isActive(), c.ends == 0);
    }
}

} // namespace
