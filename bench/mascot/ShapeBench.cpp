// Shaping the mascot's window from a picture, beside Qt's own region from a
// colour mask of the same picture, in the same run.
#include "FigureRegion.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Qt's route: with MaskInColor the region from the mask bitmap is the pixels
// that differ from the key (main checks that it equals ours).
QRegion qtRegion(const QImage &picture)
{
    // The key is the colour of the top left pixel, so that pixel must belong to the background.
    const QImage mask = picture.createMaskFromColor(picture.pixel(0, 0), Qt::MaskInColor);
    return QRegion(QBitmap::fromImage(mask));
}

// Tiles at the right and bottom edges are cut off by the painter: a tile of 121 by 94 fills 1920
// by 1080 with 16 columns and 12 rows. The tile must not be empty, or the loops would not advance;
// main turns away a null picture first.
QImage tiled(const QImage &tile, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < size.height(); y += tile.height())
        for (int x = 0; x < size.width(); x += tile.width())
            p.drawImage(x, y, tile);
    return img;
}

QImage randomRuns(QSize size)
{
    // A fixed seed gives the same picture in every run, so times can be compared between runs.
    std::mt19937 random(7);
    const QRgb colours[] = {qRgb(255, 0, 255), qRgb(160, 100, 50), qRgb(20, 20, 20)};
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        // The inner loop moves x on. It draws 1 to 12 pixels of one colour, fewer where the row
        // ends; neighbouring runs may draw the same colour and merge.
        for (int x = 0; x < size.width();) {
            const QRgb c = colours[random() % 3];
            for (int n = 1 + int(random() % 12); n > 0 && x < size.width(); --n)
                line[x++] = c;
        }
    }
    // Makes the first colour the key whatever was drawn there, so the other two form the figure.
    img.setPixel(0, 0, colours[0]);
    return img;
}

// Prints as usual and also keeps each time by benchmark name for the table in main. Failed runs
// and aggregates are left out, and a repeated run replaces the one before.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which chooses its platform plugin when constructed.
    // A value set by the user wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QImage dog(QStringLiteral(DOG_FRAME));
    if (dog.isNull()) {
        std::fprintf(stderr, "cannot read the dog frame %s\n", DOG_FRAME);
        return 1;
    }
    const std::vector<std::pair<std::string, QImage>> pictures = {
        {"dog121x94", dog},
        {"dog1920x1080", tiled(dog, {1920, 1080})},
        {"random121x94", randomRuns({121, 94})},
        {"random1920x1080", randomRuns({1920, 1080})},
    };
    for (const auto &[name, picture] : pictures) {
        // Both routes must give the same pixel set, or the comparison says nothing.
        const QRegion ours = mascot::figureRegion(picture), qt = qtRegion(picture);
        // The symmetric difference is empty only for equal regions. An empty region is refused
        // too, since two empty ones would agree without showing anything.
        if (!ours.xored(qt).isEmpty() || ours.isEmpty()) {
            std::fprintf(stderr, "%s: the two regions differ\n", name.c_str());
            return 1;
        }
        // The lambdas run only in RunSpecifiedBenchmarks, so they keep a pointer into pictures,
        // which lives until main returns.
        const QImage *img = &picture;
        benchmark::RegisterBenchmark(("shape/ours/" + name).c_str(), [img](benchmark::State &state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(mascot::figureRegion(*img));
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("shape/qt/" + name).c_str(), [img](benchmark::State &state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(qtRegion(*img));
        })->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-18s %12s %12s %8s\n", "picture", "ours ms", "Qt ms", "ratio");
    for (const auto &entry : pictures) {
        const std::string &name = entry.first;
        const auto o = reporter.times.find("shape/ours/" + name), q = reporter.times.find("shape/qt/" + name);
        // A filter on the command line can leave out one side; that picture then gets no row. The
        // names must match the registered ones exactly, and options such as a fixed iteration
        // count would add a suffix to them.
        if (o == reporter.times.end() || q == reporter.times.end())
            continue;
        // Below 1 ours is faster: 0.5 ms against 1 ms prints 0.50x.
        std::printf("%-18s %12.4f %12.4f %7.2fx\n", name.c_str(), o->second, q->second, o->second / q->second);
    }
    return 0;
}
