#pragma once

#include <QImage>

namespace art {

// Splash background (the window's size in pixels): a dusk sky over hills.
QImage splashBackground(int width, int height);
// Splash figure: a clerk holding a record card.
QImage splashFigure(int width, int height);
// Window icon of the main window: a record folder.
QImage windowIcon(int size);
// Node pictures 1 to 7 of the main window's tree.
QImage nodePicture(int number, int size);
// The blank employee photo: a grey head and shoulders on a pale card.
QImage blankPortrait(int size);

} // namespace art
