/*
 * Shows the splash and animates it: a one-second timer widens Label7 step by step and starts again
 * from zero once it passes its natural width. A click closes nothing here; it sets a flag and
 * emits a signal, and modStart's wait uses both.
 */
#include "frmStart.h"
#include "ui_frmStart.h"

#include "AuthorCredit.h"
#include "ChineseFonts.h"
#include "ProgramFolder.h"
#include "ShowWindow.h"
#include "Twips.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

QFont songti(qreal pointSize, bool bold = false, bool italic = false)
{
    return forms::windowFont(QStringLiteral("宋体"), pointSize, bold, italic);
}

} // namespace

frmStart::frmStart(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ui(std::make_unique<Ui::frmStart>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(forms::twipsToPixels(7515), forms::twipsToPixels(4275));
    ui->Label1->setFont(songti(36));
    ui->Label6->setFont(songti(14.25));
    ui->Label6->setText(QString::fromUtf8(shell::AuthorCredit));
    ui->Label7->setFont(songti(15, true, true));
    forms::centreOnScreen(this);

    // Load: the progress text starts hidden, the background comes from the program folder.
    setLabel7Width(0);
    m_background.load(config::programFolder() + QStringLiteral("/001.bmp"));

    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &frmStart::Timer1_Timer);
    Timer1.start();
}

frmStart::~frmStart() = default;

void frmStart::Timer1_Timer()
{
    setLabel7Width(m_label7Width + Label7Step);
    // Six ticks reach 2040 twips; the seventh gives 2380, above 2070, and falls back to 0.
    if (m_label7Width > Label7NaturalWidth)
        setLabel7Width(0);
}

// The width is kept in twips so that rounding to pixels does not add up over the ticks.
void frmStart::setLabel7Width(int twips)
{
    m_label7Width = twips;
    ui->Label7->resize(forms::twipsToPixels(twips), ui->Label7->height());
}

void frmStart::paintEvent(QPaintEvent *)
{
    // If the bitmap could not be loaded, the window keeps its plain background.
    if (m_background.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), m_background);
}

void frmStart::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Set before the signal, so a click made before the wait loop is connected is still found.
    m_clicked = true;
    emit clicked();
}
