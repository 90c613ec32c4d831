#include "DogArt.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

// dog-art <program folder> <resource folder>: the four frames go to the program
// folder, the stored first picture and the pointer to the resources.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: dog-art <program folder> <resource folder>\n");
        return 2;
    }
    const QString frames = args.at(1), resources = args.at(2);
    QDir().mkpath(frames);
    QDir().mkpath(resources);
    bool ok = mascot::DogArt::pose(0).save(resources + QStringLiteral("/Picture1.bmp"), "BMP");
    for (int n = 1; n < mascot::DogArt::PoseCount; ++n)
        ok = mascot::DogArt::pose(n).save(frames + QStringLiteral("/sz%1.bmp").arg(n + 2), "BMP") && ok;
    ok = mascot::DogArt::pointer().save(resources + QStringLiteral("/pointer.png"), "PNG") && ok;
    if (!ok)
        std::fprintf(stderr, "dog-art: could not write the pictures\n");
    return ok ? 0 : 1;
}
