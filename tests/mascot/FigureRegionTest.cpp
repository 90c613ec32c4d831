/*
 * Checks figureRegion on small drawn shapes, on a large random picture and on the dog's bitmaps.
 * Pictures with a figure go through expectFigure, which recomputes the answer for each pixel;
 * pictures of one colour and the null image must give an empty region. The drawn shapes also name
 * single pixels by hand, so their expectations do not rest on expectFigure alone.
 */
#include "FigureCheck.h"
#include "FigureRegion.h"

#include "TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>
#include <random>

using mascot::figureRegion;
using mascottest::expectFigure;
using mascottest::pictureFromRows;

namespace {

// One drawn picture with its format. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct ShapeCase {
    const char *name;
    QStringList rows;
    QImage::Format format;
    QList<QPoint> mustShow;  // pixels the operator must see
    QList<QPoint> mustHide;  // pixels that must be cut out
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }

class FigureRegionCases : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FigureRegionCases, HoldsExactlyTheNonKeyPixels)
{
    const ShapeCase &c = GetParam();
    const QImage picture = pictureFromRows(c.rows, c.format);
    const QRegion region = figureRegion(picture);
    expectFigure(region, picture, {}, picture.rect());
    // These pixels were picked by hand, so they hold even if expectFigure and figureRegion were to
    // agree on a wrong key.
    for (const QPoint &p : c.mustShow)
        EXPECT_TRUE(region.contains(p)) << p.x() << "," << p.y();
    for (const QPoint &p : c.mustHide)
        EXPECT_FALSE(region.contains(p)) << p.x() << "," << p.y();
}

// The key is whatever colour lies at (0,0). In KeyIsTopLeftNotMagenta that is green, so green
// (2,2) is cut out while magenta (1,1) stays. In NearKeyColourStays one step of blue, 254 against
// 255, is enough to count as figure. The last three cases draw the same rows in other pixel
// formats, and the result must not change.
INSTANTIATE_TEST_SUITE_P(Shapes, FigureRegionCases, ::testing::Values(
    ShapeCase{"FigureTouchingRightEdge", {"..##", ".###", "...#"}, QImage::Format_RGB32,
              {{3, 0}, {3, 1}, {3, 2}}, {}},
    ShapeCase{"KeyPixelInsideIsCutOut", {".....", ".###.", ".#.#.", ".###."}, QImage::Format_RGB32,
              {{1, 2}, {3, 2}}, {{2, 2}}},
    ShapeCase{"NearKeyColourStays", {"...", ".~.", "..."}, QImage::Format_RGB32, {{1, 1}}, {}},
    ShapeCase{"KeyIsTopLeftNotMagenta", {"gg#", "g.g", "#gg"}, QImage::Format_RGB32,
              {{2, 0}, {1, 1}, {0, 2}}, {{0, 0}, {2, 2}}},
    ShapeCase{"SeveralRunsInARow", {".#.#.##o"}, QImage::Format_RGB32,
              {{1, 0}, {3, 0}, {7, 0}}, {{2, 0}, {4, 0}}},
    ShapeCase{"RepeatedRowsThenChange", {".##.", ".##.", ".##.", "#..#", ".##.", "...."},
              QImage::Format_RGB32, {{0, 3}, {3, 3}, {1, 4}}, {{1, 3}, {0, 4}}},
    ShapeCase{"EmptyRowsBetween", {"....", ".#..", "....", ".#..", "..##"}, QImage::Format_RGB32,
              {{1, 1}, {1, 3}, {3, 4}}, {{1, 2}}},
    ShapeCase{"TwentyFourBit", {".....", ".#~#.", ".#.#o"}, QImage::Format_RGB888,
              {{2, 1}, {4, 2}}, {{2, 2}}},
    ShapeCase{"Indexed", {".....", ".#~#.", ".#.#o"}, QImage::Format_Indexed8,
              {{2, 1}, {4, 2}}, {{2, 2}}},
    ShapeCase{"WithAlphaChannel", {".....", ".#~#.", ".#.#o"}, QImage::Format_ARGB32,
              {{2, 1}, {4, 2}}, {{2, 2}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FigureRegion, NothingButTheKeyGivesNoFigure)
{
    EXPECT_TRUE(figureRegion(pictureFromRows({"...", "..."})).isEmpty());
    // A single brown pixel is itself the key, so nothing is left over as a figure.
    EXPECT_TRUE(figureRegion(pictureFromRows({"#"})).isEmpty());
    EXPECT_TRUE(figureRegion(QImage()).isEmpty());
}

TEST(FigureRegion, RandomRunsMatchPixelByPixel)
{
    // Runs of random length and colour, key and near-key mixed in.
    const QRgb colours[] = {qRgb(255, 0, 255), qRgb(255, 0, 254), qRgb(120, 80, 40), qRgb(255, 1, 255)};
    // The seed is fixed, so every run draws the same picture and a failure can be repeated.
    std::mt19937 random(20240607);
    QImage picture(203, 67, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        // Some rows repeat the one above, so bands of several rows occur.
        if (y > 0 && random() % 3 == 0) {
            // Copies the finished row above, so two or more rows hold the same runs.
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, picture.pixel(x, y - 1));
            continue;
        }
        // The header has no step because the inner loop moves x on. A run is 1 to 9 pixels long
        // and stops at the right edge, so at x = 200 a run of 9 draws just 3 pixels.
        for (int x = 0; x < picture.width();) {
            const QRgb c = colours[random() % 4];
            for (int n = 1 + int(random() % 9); n > 0 && x < picture.width(); --n)
                picture.setPixel(x++, y, c);
        }
    }
    // Makes magenta the key whatever the first run drew; the two near-key colours then belong to
    // the figure.
    picture.setPixel(0, 0, colours[0]);
    expectFigure(figureRegion(picture), picture, {}, picture.rect());
}

// The dog's own pictures: 24-bit, 121 x 94, a key-coloured border, no fringe of
// near-key pixels, and each pose different.
TEST(FigureRegion, DogPicturesAreCleanFiguresThatDiffer)
{
    const QString bin = testsupport::TestEnvironment::buildProgramFolder();
    // The first picture comes from the program's resources, the other four from files in the build
    // folder.
    const QStringList files = {QStringLiteral(":/mascot/Picture1.bmp"), bin + "/sz3.bmp",
                               bin + "/sz4.bmp", bin + "/sz5.bmp", bin + "/sz6.bmp"};
    QList<QRegion> figures;
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The depth is read from the file's own header, since the loaded QImage may use another
        // one. Bytes 28 and 29 hold it with the low byte first: 24 and 0 give 24 | 0 << 8 = 24.
        const QByteArray header = f.read(30);
        // Must come before at(28) and at(29), which need all 30 bytes.
        ASSERT_EQ(header.size(), 30);
        EXPECT_EQ(header.left(2), "BM");
        EXPECT_EQ(quint8(header.at(28)) | quint8(header.at(29)) << 8, 24) << "bits per pixel";
        const QImage picture(file);
        ASSERT_EQ(picture.size(), QSize(121, 94));

        const QRgb key = picture.pixel(0, 0);
        int fringe = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb c = picture.pixel(x, y);
                const bool border = x == 0 || y == 0 || x == picture.width() - 1 || y == picture.height() - 1;
                if (border) {
                    EXPECT_EQ(c, key) << x << "," << y;
                }
                // Sums the differences of the three channels. Against a magenta key, (255,0,254)
                // is at distance 1 and would count as fringe, while brown (160,100,50) is at 95 +
                // 100 + 205 = 400 and would not.
                const int distance = qAbs(qRed(c) - qRed(key)) + qAbs(qGreen(c) - qGreen(key))
                                   + qAbs(qBlue(c) - qBlue(key));
                if (c != key && distance < 90)
                    ++fringe;
            }
        }
        EXPECT_EQ(fringe, 0) << "pixels close to the key colour";
        const QRegion figure = figureRegion(picture);
        // At least 61 of the 121 columns must be spanned, so a few stray pixels close together do
        // not pass for a dog.
        EXPECT_GT(figure.boundingRect().width(), 60);
        expectFigure(figure, picture, {}, picture.rect());
        // Two regions are equal exactly when their xor is empty. Each figure is added after this
        // loop, so it is not compared with itself.
        for (const QRegion &other : figures)
            EXPECT_FALSE(figure.xored(other).isEmpty()) << "same figure as an earlier pose";
        figures.append(figure);
    }
}

} // namespace
