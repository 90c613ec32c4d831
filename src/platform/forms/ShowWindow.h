#pragma once

#include <QPointer>
#include <QWidget>

namespace forms {

// The loaded instance of window class W, or nullptr.
template <class W>
QPointer<W> &loadedWindow()
{
    static QPointer<W> instance;
    return instance;
}

// A window closed with WA_DeleteOnClose is hidden at once and deleted by the
// event loop later; until then it counts as unloaded.
template <class W>
W *openWindow()
{
    W *w = loadedWindow<W>();
    return w && w->isVisible() ? w : nullptr;
}

// Centres a top-level window on the primary screen.
void centreOnScreen(QWidget *window);

// Brings a top-level window to the front, restoring it when minimised.
void bringToFront(QWidget *window);

// Shows window class W not modally: the first call loads it, a window that is
// already open is brought to the front. Closing the window unloads it (deletes
// it), so the next call loads a new one. The window owns itself.
template <class W>
W *showWindow()
{
    W *w = openWindow<W>();
    if (!w) {
        w = new W;
        w->setAttribute(Qt::WA_DeleteOnClose);
        loadedWindow<W>() = w;
    }
    bringToFront(w);
    return w;
}

template <class W>
bool isWindowOpen()
{
    return openWindow<W>() != nullptr;
}

} // namespace forms
