#include "Form1.h"
#include "ui_Form1.h"

#include "FigureRegion.h"
#include "Twips.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolTip>

namespace mascot {
namespace {

const QString greeting = QStringLiteral("欢迎使用本软件!");
constexpr int intervalMs = 800;

} // namespace

Form1::Form1(const QString &programFolder, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      ui(std::make_unique<Ui::Form1>()),
      m_programFolder(programFolder),
      m_pointer(QPixmap(QStringLiteral(":/mascot/pointer.png"))),
      m_endProgram([] { QCoreApplication::quit(); })
{
    ui->setupUi(this);
    // Text1 is part of the window's design but used by nothing: it stays
    // behind the picture.
    ui->Text1->lower();
    ui->Picture1->setMouseTracking(true);
    ui->Picture1->installEventFilter(this);
    move(forms::twipsToPixels(10245), forms::twipsToPixels(7275));

    m_timer1.setInterval(intervalMs);
    connect(&m_timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    Form_Load();
    m_timer1.start();
}

Form1::~Form1() = default;

void Form1::setEndProgram(std::function<void()> endProgram)
{
    m_endProgram = std::move(endProgram);
}

QWidget *Form1::picture1() const { return ui->Picture1; }

void Form1::Form_Load()
{
    // The window keeps the picture area's designed size until the first tick,
    // although the picture area grows to its picture.
    resize(forms::twipsToPixels(1365), forms::twipsToPixels(1305));
    showPicture(QImage(QStringLiteral(":/mascot/Picture1.bmp")));
    shapeWindow();
    m_counter.reset();
}

void Form1::Timer1_Timer()
{
    const QString frame = m_counter.step();
    if (!frame.isEmpty()) {
        // A missing or unreadable frame keeps the current picture.
        const QImage next(m_programFolder + QLatin1Char('/') + frame);
        if (!next.isNull())
            showPicture(next);
    }
    resize(ui->Picture1->size());
    shapeWindow();
}

void Form1::showPicture(const QImage &picture)
{
    m_picture = picture;
    ui->Picture1->setPixmap(QPixmap::fromImage(picture));
    ui->Picture1->resize(picture.size());
}

void Form1::shapeWindow()
{
    QRegion figure = figureRegion(m_picture);
    if (figure.isEmpty()) {
        // Nothing but the key colour: show the whole window rather than nothing.
        setMask(QRegion(rect()));
        return;
    }
    // The window may be smaller than its picture until the first tick.
    figure.translate(ui->Picture1->pos());
    setMask(figure.intersected(rect()));
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Picture1) {
        if (event->type() == QEvent::MouseMove) {
            Picture1_MouseMove(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseButtonPress
                   && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            Picture1_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::Picture1_MouseMove(const QPoint &globalPos)
{
    ui->Picture1->setCursor(m_pointer);
    ui->Picture1->setToolTip(greeting);
    QToolTip::showText(globalPos, greeting, ui->Picture1);
}

void Form1::Picture1_Click()
{
    m_timer1.stop();
    m_endProgram();
}

} // namespace mascot
