#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

// Closes every modal message box that a loaded library shows with its own copy
// of the message function (out of reach of the test's handler), and keeps what
// it showed.
class ModalCatcher : public QObject {
public:
    struct Shown {
        QString text;
        QString title;
        int icon;
    };

    ModalCatcher();
    const QVector<Shown> &shown() const { return m_shown; }

private:
    void closeModal();

    QTimer m_timer;
    QVector<Shown> m_shown;
};
