#include "Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <cstdio>

// perlona-art <program folder> <resource folder>
// perlona-art --icon <file>    the program's icon for the desktop menu
// Sizes in pixels follow the windows' layouts (twips / 15).
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--icon") {
        if (art::windowIcon(128).save(QString::fromLocal8Bit(argv[2]), "PNG"))
            return 0;
        std::fprintf(stderr, "perlona-art: cannot write the icon\n");
        return 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: perlona-art <program folder> <resource folder> | --icon <file>\n");
        return 2;
    }
    const QString bin = QString::fromLocal8Bit(argv[1]);
    const QString res = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(bin);
    QDir().mkpath(res);

    bool ok = art::splashBackground(501, 285).convertToFormat(QImage::Format_RGB888)
                  .save(bin + QStringLiteral("/001.bmp"), "BMP");
    // The blank employee photo, the size of the employee window's picture.
    ok = art::blankPortrait(81).convertToFormat(QImage::Format_RGB888)
             .save(bin + QStringLiteral("/clear.bmp"), "BMP") && ok;
    ok = art::splashFigure(120, 161).save(res + QStringLiteral("/image1.png")) && ok;
    ok = art::windowIcon(64).save(res + QStringLiteral("/perlona.png")) && ok;
    for (int n = 1; n <= 7; ++n)
        ok = art::nodePicture(n, 32).save(res + QStringLiteral("/node%1.png").arg(n)) && ok;
    if (!ok) {
        std::fprintf(stderr, "perlona-art: cannot write the pictures\n");
        return 1;
    }
    return 0;
}
