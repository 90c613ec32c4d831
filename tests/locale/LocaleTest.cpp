// Whatever the machine's locale, Qt's own dialog texts, dates and numbers are
// Chinese, amounts are stored as typed, and the photo dialog opens in the
// pictures folder with every kind of photo offered first.
#include "FileDialog.h"
#include "FormDriver.h"
#include "PersonnelFixture.h"
#include "QtTranslation.h"
#include "ShownWindow.h"
#include "frmYggz.h"
#include "tbYgjbxx.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QRegularExpression>
#include <QTreeView>

namespace {

class Locale : public PersonnelFixture {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        ASSERT_TRUE(forms::installQtTranslation()) << "Debian's translation of Qt is missing";
    }
};

TEST_F(Locale, QtsOwnTextsDatesAndNumbersAreChinese)
{
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Open)->text().startsWith(QStringLiteral("打开")));
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Cancel)->text().startsWith(QStringLiteral("取消")));
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Yes)->text().startsWith(QStringLiteral("是")));
    const QDate date(2026, 12, 21);
    EXPECT_EQ(QLocale().toString(date, QStringLiteral("MMM")), QStringLiteral("12月"));
    EXPECT_FALSE(QLocale().toString(date, QLocale::ShortFormat).contains(QStringLiteral("Dec")));
    EXPECT_EQ(QLocale().toString(1234567.25, 'f', 2), QStringLiteral("1234567.25"));
}

TEST_F(Locale, AmountsAreStoredAndShownAsTyped)
{
    auto window = testsupport::showWindow<frmYggz>();
    testsupport::FormDriver form(window.get());
    form.click(QStringLiteral("cmdAdd"));
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("王建国"));
    const char *const amounts[] = {"txtFdx", "txtFbt", "txtFjj", "txtFjb", "txtFzfbt", "txtFfz",
                                   "txtFylj", "txtFylbx", "txtFzfgjj", "txtFsds", "txtFsfgz"};
    for (const char *amount : amounts)
        form.type(QLatin1String(amount), QStringLiteral("0"));
    form.type(QStringLiteral("txtFdx"), QStringLiteral("12345.5"));
    form.type(QStringLiteral("txtFbt"), QStringLiteral("1200"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz")).toDouble(), 12345.5);
    EXPECT_EQ(scalar(QStringLiteral("select fbt from tbyggz")).toDouble(), 1200.0);
    EXPECT_EQ(form.text(QStringLiteral("txtFdx")), QStringLiteral("12345.5"));
    EXPECT_EQ(form.text(QStringLiteral("txtFbt")), QStringLiteral("1200"));
}

// What the photo dialog showed when it opened.
struct DialogSeen {
    QString title, folder, selectedFilter, openButton;
    QStringList filters, headers;
    QStringList rows; // name | size | type | date, as the list shows them
};

TEST_F(Locale, ThePhotoDialogOpensInThePicturesFolderInChineseWithEveryKindFirst)
{
    // The user's pictures folder, as the desktop names it (XDG user dirs).
    const QString pictures = env.root() + QStringLiteral("/照片库");
    const QString scans = env.root() + QStringLiteral("/scans");
    QDir().mkpath(pictures + QStringLiteral("/旧照片"));
    QDir().mkpath(scans);
    QFile dirs(env.configFolder() + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\n").arg(pictures).toUtf8());
    dirs.close();
    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(photo.save(scans + QStringLiteral("/王建国.PNG"), "PNG"));
    exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm) values ('001', '王建国')"));

    auto window = testsupport::showWindow<tbYgjbxx>();
    QList<DialogSeen> seen;
    // Answers the dialog when it is up: notes what it shows, then picks the
    // photo by its path (or cancels the second time).
    const auto answer = [&](bool pick) {
        QTimer::singleShot(0, [&, pick] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            DialogSeen s{dialog->windowTitle(), dialog->directory().absolutePath(), dialog->selectedNameFilter(),
                         {}, dialog->nameFilters(), {}, {}};
            if (auto *box = dialog->findChild<QDialogButtonBox *>())
                s.openButton = box->button(QDialogButtonBox::Open)->text();
            if (auto *view = dialog->findChild<QTreeView *>()) {
                QAbstractItemModel *model = view->model();
                for (int c = 0; c < model->columnCount(view->rootIndex()); ++c)
                    s.headers << model->headerData(c, Qt::Horizontal).toString();
                // The folder is read on a thread of Qt's.
                EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) > 0; }, 5000));
                for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                    QStringList cells;
                    for (int c = 0; c < 4; ++c)
                        cells << model->index(r, c, view->rootIndex()).data().toString();
                    s.rows << cells.join(QStringLiteral(" | "));
                }
            }
            seen << s;
            if (pick) {
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(scans + QStringLiteral("/王建国.PNG"));
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open)->click();
            } else {
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
            }
        });
    };
    testsupport::FormDriver form(window.get());
    answer(true);
    form.click(QStringLiteral("Image1"));
    answer(false);
    form.click(QStringLiteral("Image1"));

    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].title, QStringLiteral("选择员工照片"));
    EXPECT_EQ(seen[0].folder, pictures);
    EXPECT_EQ(seen[0].selectedFilter, QStringLiteral("照片文件 (*.bmp *.jpg *.jpeg *.gif *.png)"));
    EXPECT_EQ(seen[0].filters,
              (QStringList{QStringLiteral("照片文件 (*.bmp *.jpg *.jpeg *.gif *.png)"), QStringLiteral("BMP文件 (*.bmp)"),
                           QStringLiteral("JPEG文件 (*.jpg)"), QStringLiteral("GIF文件 (*.gif)"),
                           QStringLiteral("PNG文件 (*.png)")}));
    EXPECT_TRUE(seen[0].openButton.startsWith(QStringLiteral("打开"))) << seen[0].openButton.toStdString();
    ASSERT_FALSE(seen[0].headers.isEmpty());
    EXPECT_EQ(seen[0].headers.first(), QStringLiteral("名称"));
    // The list itself: a folder is a 文件夹, dates have no English month.
    ASSERT_EQ(seen[0].rows.size(), 1);
    const QStringList folderRow = seen[0].rows[0].split(QStringLiteral(" | "));
    EXPECT_EQ(folderRow.value(0), QStringLiteral("旧照片"));
    EXPECT_EQ(folderRow.value(2), QStringLiteral("文件夹"));
    EXPECT_TRUE(folderRow.value(3).contains(QString::number(QDate::currentDate().year()))) << folderRow.value(3).toStdString();
    EXPECT_FALSE(folderRow.value(3).contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << folderRow.value(3).toStdString();
    // The folder the photo came from lists it, with no English month either.
    ASSERT_EQ(seen[1].rows.size(), 1);
    EXPECT_TRUE(seen[1].rows[0].startsWith(QStringLiteral("王建国.PNG | "))) << seen[1].rows[0].toStdString();
    EXPECT_FALSE(seen[1].rows[0].contains(QStringLiteral("Dec"))) << seen[1].rows[0].toStdString();
    // The photo is stored, and the next dialog opens where it came from.
    EXPECT_EQ(scalar(QStringLiteral("select length(izp) from tbygjbxx")).toLongLong(),
              QFileInfo(scans + QStringLiteral("/王建国.PNG")).size());
    EXPECT_EQ(seen[1].folder, scans);
}

// The export's save dialog is the same Chinese dialog: it opens at the name
// suggested, with the filter asked for, and says which one was left chosen.
TEST_F(Locale, TheSaveDialogOpensAtTheSuggestedNameAndSaysTheFilterChosen)
{
    const QString folder = env.root() + QStringLiteral("/导出");
    QDir().mkpath(folder + QStringLiteral("/旧文件"));
    QString shownName, shownFolder, folderType;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownFolder = dialog->directory().absolutePath();
        shownName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        auto *view = dialog->findChild<QTreeView *>();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }, 5000));
        folderType = view->model()->index(0, 2, view->rootIndex()).data().toString();
        dialog->selectNameFilter(QStringLiteral("CSV 文件 (*.csv)"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    });
    QString chosen = QStringLiteral("Excel 工作簿 (*.xlsx)");
    const QString path = forms::saveFileName(nullptr, QStringLiteral("导出"), folder + QStringLiteral("/员工工资信息.xlsx"),
                                             {QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("CSV 文件 (*.csv)")},
                                             &chosen);
    EXPECT_EQ(shownFolder, folder);
    EXPECT_EQ(shownName, QStringLiteral("员工工资信息.xlsx"));
    EXPECT_EQ(folderType, QStringLiteral("文件夹"));
    // Choosing another kind changes the name's ending with it.
    EXPECT_EQ(path, folder + QStringLiteral("/员工工资信息.csv")) << path.toStdString();
    EXPECT_EQ(chosen, QStringLiteral("CSV 文件 (*.csv)"));
}

} // namespace
