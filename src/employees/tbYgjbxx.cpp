#include "tbYgjbxx.h"

#include "HelpManual.h"
#include "DeploymentSettings.h"
#include "DrawnCursor.h"
#include "FileDialog.h"
#include "FlexGrid.h"
#include "ImageModal.h"
#include "MsgBox.h"
#include "RecordWindow.h"
#include "clsYgjbxx.h"
#include "ui_tbYgjbxx.h"
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The pointer over the photo: a camera with a plus, saying that a click here
// adds a photo.
QCursor photoCursor()
{
    return forms::drawnCursor(
        [](QPainter &p) {
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(QColor(50, 54, 62));
            p.drawRoundedRect(QRectF(2, 9, 24, 16), 3, 3);
            p.drawRect(QRectF(8, 5, 9, 5));
            p.setBrush(QColor(150, 190, 230));
            p.drawEllipse(QPointF(14, 17), 5, 5);
            p.setPen(QPen(QColor(20, 110, 40), 1.2));
            p.setBrush(QColor(60, 180, 80));
            p.drawEllipse(QRectF(19, 19, 12, 12));
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(25, 21.5), QPointF(25, 28.5));
            p.drawLine(QPointF(21.5, 25), QPointF(28.5, 25));
        },
        14, 17);
}

// The kinds ImageModal::StorePhoto takes; the first filter offers them all.
const QStringList PhotoFilters{
    QStringLiteral("照片文件 (*.bmp *.jpg *.jpeg *.gif *.png)"), QStringLiteral("BMP文件 (*.bmp)"),
    QStringLiteral("JPEG文件 (*.jpg)"), QStringLiteral("GIF文件 (*.gif)"), QStringLiteral("PNG文件 (*.png)")};

QString photoFolderStore()
{
    return QFileInfo(config::DeploymentSettings::filePath()).absolutePath() + QStringLiteral("/perlona-ui.conf");
}

// The folder a photo was last taken from, else the user's pictures folder,
// else home: never the folder Perlona happened to be started in.
QString photoFolder()
{
    const QString last = QSettings(photoFolderStore(), QSettings::IniFormat).value(QStringLiteral("PhotoFolder")).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString askForPhoto(QWidget *window)
{
    // A dialog of its own for each click: a dialog kept as the window's child
    // would have its boxes emptied with the window's.
    const QString path = forms::openFileName(window, QStringLiteral("选择员工照片"), photoFolder(), PhotoFilters);
    if (!path.isEmpty())
        QSettings(photoFolderStore(), QSettings::IniFormat)
            .setValue(QStringLiteral("PhotoFolder"), QFileInfo(path).absolutePath());
    return path;
}

} // namespace

tbYgjbxx::tbYgjbxx(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::tbYgjbxx>()), m_choosePhoto(askForPhoto),
      m_photoCursor(photoCursor())
{
    ui->setupUi(this);
    // The form's size is the client area that the outer size of 8040 x 7335
    // twips leaves inside the caption bar and the fixed single border.
    recordwindow::prepare(this, recordwindow::Border::Fixed);
    forms::setHelpSection(this, QStringLiteral("employee"));
    for (QComboBox *box : findChildren<QComboBox *>()) {
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
    ui->Image1->installEventFilter(this);
    for (QDateEdit *picker : findChildren<QDateEdit *>())
        picker->installEventFilter(this);

    // Load: a new controller serving this window shows the first row.
    m_controller = std::make_unique<clsYgjbxx>();
    m_controller->Form(this);
    // The buttons also write the mode; "修改" has none: the window is in
    // modify mode whenever flag is 0.
    recordwindow::wire(this, m_controller.get(),
                       {QStringLiteral("cmdAdd"), QStringLiteral("cmdDelete"), QStringLiteral("cmdModify"),
                        QStringLiteral("cmdCancel")});
    recordwindow::onClick(this, QStringLiteral("cmdAdd"), [this] {
        m_controller->AddRecord();
        m_controller->flag = -1;
    });
    recordwindow::onClick(this, QStringLiteral("cmdDelete"), [this] {
        m_controller->DeleteRecord();
        m_controller->flag = 0;
    });
    recordwindow::onClick(this, QStringLiteral("cmdCancel"), [this] {
        m_controller->CancelOperating();
        m_controller->flag = 0;
    });
    m_controller->DisplayContent();
    m_controller->dataSource();
    ui->txtCbh->setFocus();
}

tbYgjbxx::~tbYgjbxx()
{
    // Released while the window's controls still exist.
    m_controller.reset();
}

bool tbYgjbxx::eventFilter(QObject *watched, QEvent *event)
{
    // Tab leaves a date picker for the next control, as in every other box;
    // the arrow keys move between its day, month and year.
    if (event->type() == QEvent::KeyPress && qobject_cast<QDateEdit *>(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            focusNextPrevChild(key->key() == Qt::Key_Tab);
            return true;
        }
    }
    if (watched == ui->Image1) {
        if (event->type() == QEvent::MouseMove) {
            ui->Image1->setEnabled(true);
            ui->Image1->setCursor(m_photoCursor);
            ui->Image1->setToolTip(QStringLiteral("点击后加入员工照片"));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && ui->Image1->rect().contains(mouse->position().toPoint())) {
                photoClicked();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void tbYgjbxx::photoClicked()
{
    // The photo goes into the row that rs stands on; in add mode that is the
    // employee shown before "添加", not the new one, who has no row yet.
    if (m_controller->flag == -1 || !ImageModal::hasCurrentRow(m_controller->rs)) {
        forms::MsgBox(QStringLiteral("请先保存员工信息,再在表格中选中该员工加入照片!"),
                      {forms::Buttons::OK, forms::Icon::Information});
        return;
    }
    m_controller->flag = 0;
    const QString path = m_choosePhoto(this);
    if (path.isEmpty()) {
        forms::MsgBox(QStringLiteral("请选择照片文件"), {forms::Buttons::OK, forms::Icon::Information},
                      QStringLiteral("Perlona"));
        return;
    }
    // Otherwise the row keeps the photo shown; reading it back could fail as
    // the write did (a server gone away) and blank a photo that is still there.
    if (m_controller->StorePhoto(path))
        ImageModal::ShowPhoto(*ui->Image1, m_controller->rs);
}
