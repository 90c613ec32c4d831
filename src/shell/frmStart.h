#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui { class frmStart; }

// The splash: shown during the start-up wait; a click on it ends the wait.
// Unloads itself (deletes) when closed.
class frmStart : public QWidget {
    Q_OBJECT
public:
    explicit frmStart(QWidget *parent = nullptr);
    ~frmStart() override;

    // Width of the progress text Label7 in twips; the label shows it in pixels.
    int label7Width() const { return m_label7Width; }
    bool wasClicked() const { return m_clicked; }

    // Label7's natural width and the step of each tick, in twips.
    static constexpr int Label7NaturalWidth = 2070;
    static constexpr int Label7Step = 340;

signals:
    void clicked();

public slots:
    void Timer1_Timer();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setLabel7Width(int twips);

    std::unique_ptr<Ui::frmStart> ui;
    QTimer Timer1;
    QPixmap m_background;
    int m_label7Width = 0;
    bool m_clicked = false;
};
