#pragma once

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace testsupport {

// What a window repainted while it lived: per widget of the window, the
// union of the regions its paint events asked for.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    QRegion painted(const QWidget *w) const { return m_regions.value(w); }
    // The widgets that were painted, in no order.
    QList<const QWidget *> widgets() const { return m_regions.keys(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && m_window && (w == m_window || m_window->isAncestorOf(w)))
                m_regions[w] += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QHash<const QWidget *, QRegion> m_regions;
};

} // namespace testsupport
