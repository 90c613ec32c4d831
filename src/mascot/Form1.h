#pragma once

#include "FrameCounter.h"

#include <QCursor>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui { class Form1; }

namespace mascot {

// The mascot window: a frameless, task-bar-less window shaped to its picture's
// figure, stepping through the frame files of its program folder every 800 ms
// and ending the program when the figure is clicked.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // Frames are read from programFolder; nothing is written anywhere.
    explicit Form1(const QString &programFolder, QWidget *parent = nullptr);
    ~Form1() override;

    // Called on a click on the figure; quits the application unless replaced.
    void setEndProgram(std::function<void()> endProgram);

    // Timer1's tick: steps the counter, loads its frame, re-sizes and re-shapes.
    void Timer1_Timer();

    int frameCounter() const { return m_counter.value(); }
    const QImage &picture() const { return m_picture; }
    QWidget *picture1() const;
    const QTimer &timer1() const { return m_timer1; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void Picture1_MouseMove(const QPoint &globalPos);
    void Picture1_Click();
    void showPicture(const QImage &picture);
    void shapeWindow();

    std::unique_ptr<Ui::Form1> ui;
    QString m_programFolder;
    QImage m_picture;  // what Picture1 shows, kept to read its pixels back
    QCursor m_pointer;
    QTimer m_timer1;
    FrameCounter m_counter;
    std::function<void()> m_endProgram;
};

} // namespace mascot
