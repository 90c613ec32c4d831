/*
 * Clicks through the photo control of the employee window and compares what the photo column holds
 * with what the window shows and which messages it raised. A typical case opens the window, points
 * chosenPhoto at a prepared file and calls clickPhoto; the checks then read the column through
 * photo(), the picture through shownPhoto() and the messages through calls. Because calls, dialogs
 * and chosenPhoto outlive a single click, a case with several clicks has to clear or reset them in
 * between. Employee 001 starts with a known photo, so a refused or failed click can be told from
 * one that stored something.
 */
#include "EmployeeFixture.h"
#include "ImageModal.h"
#include "WriteLock.h"
#include "clsYgjbxx.h"
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <sys/stat.h>

using testsupport::expectOnlyMessage;

namespace {

// The two colours lie 190 apart in red and 160 in blue, so a tolerant comparison, needed because
// JPEG is lossy, still tells the old photo from the new one.
const QColor OldColour(30, 60, 200);
const QColor NewColour(220, 40, 40);

class Photos : public EmployeeFixture {
protected:
    // Two employees; the first, shown when the window opens, has a blue photo.
    void SetUp() override
    {
        // The base set-up has to run first, because the inserts below need the database to be
        // ready.
        EmployeeFixture::SetUp();
        oldPhoto = picture("PNG", OldColour);
        insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"), oldPhoto);
        // The second employee gets a different photo, so a write that reaches the wrong row
        // changes bytes that a case can compare.
        insertEmployee(QStringLiteral("002"), QStringLiteral("李梅"), gif(Qt::green));
    }
    void expectOldPhotoKept()
    {
        // Both sides are checked: the column could be intact while the window already shows the
        // refused picture. Pixel 40,40 is the centre of the 81 by 81 picture, whose coordinates
        // run from 0 to 80.
        EXPECT_EQ(photo(QStringLiteral("001")).toByteArray(), oldPhoto);
        EXPECT_TRUE(near(shownPhoto().pixelColor(40, 40), OldColour));
    }
    void expectNoScratchFile()
    {
        // A relative name is looked up in the working directory, which need not be the program
        // folder, so both places are checked.
        EXPECT_FALSE(QFile::exists(QStringLiteral("tempfile.tmp")));
        EXPECT_FALSE(QFile::exists(env.programFolder() + QStringLiteral("/tempfile.tmp")));
    }

    // The exact bytes stored for 001, kept so that later checks compare bytes and not just
    // colours.
    QByteArray oldPhoto;
};

// On the file and on the server alike.
using PhotoTest = OnEngine<Photos>;
PERLONA_ON_BOTH_ENGINES(PhotoTest);
// A write lock is a thing of the file.
using PhotoOnFile = Photos;

// Files are made when a case runs, not when the program starts.
using MakeFile = QByteArray (*)();

// A PNG of one colour and `pixels` million pixels (a square, or as near as
// whole pixels come): a few hundred kilobytes that decode to hundreds of megabytes.
QByteArray flatPng(int millionPixels, int extraRows = 0)
{
    // Rounding up keeps the picture from falling below the requested count. 36 gives a side of
    // 6000 and 49 gives 7000, both exact; 51 gives 7142, which makes 51,008,164 pixels.
    const int side = int(std::ceil(std::sqrt(millionPixels * 1e6)));
    // This format takes four bytes a pixel, so a side of 7000 needs 196 million bytes in memory,
    // while the single colour compresses to a small PNG.
    QImage image(side, side + extraRows, QImage::Format_RGB32);
    image.fill(NewColour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The buffer writes into an array of its own; returning it by value keeps the bytes alive
    // after the buffer is gone.
    return buffer.data();
}

struct StoreCase {
    const char *name;
    // A plain function pointer, so the lambda of a case can capture nothing and must build its
    // bytes from constants.
    MakeFile bytes;
    // Makes GoogleTest print the case name instead of a dump of the struct's bytes.
    friend void PrintTo(const StoreCase &c, std::ostream *os) { *os << c.name; }
};

class PhotoStore : public OnEngineWith<Photos, StoreCase> {};

// The column holds exactly the file's bytes, whole 100-byte blocks and the
// rest alike, and the window shows the stored picture stretched to Image1.
TEST_P(PhotoStore, TheColumnHoldsExactlyTheFile)
{
    open();
    // The old colour has to be on show first; otherwise the new colour at the end would not prove
    // that the click replaced anything.
    ASSERT_TRUE(near(shownPhoto().pixelColor(40, 40), OldColour));
    const QByteArray bytes = testCase().bytes();
    // The extension says nothing about the format, so each case passes only if the picture is
    // accepted for its content.
    chosenPhoto = writeFile(QStringLiteral("photo.bin"), bytes);
    clickPhoto();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(photo(QStringLiteral("001")).toByteArray(), bytes);
    // The other employee's photo must be unchanged, which shows that the write was limited to the
    // selected row.
    EXPECT_EQ(photo(QStringLiteral("002")).toByteArray(), gif(Qt::green));
    const QImage shown = shownPhoto();
    // The size is that of the control and not of the file: a picture with a side of 7000 ends up
    // at 81 by 81 as well.
    EXPECT_EQ(shown.size(), QSize(81, 81));
    EXPECT_TRUE(near(shown.pixelColor(40, 40), NewColour)) << shown.pixelColor(40, 40).name().toStdString();
    expectNoScratchFile();
}

// The byte sizes surround the 100-byte block: 99 is less than one block, 100 exactly one, 101 one
// block and a single byte, 250 two blocks and a half. MaxPhotoBytes itself is still accepted; the
// refusal cases take one byte more.
PERLONA_CASES_ON_BOTH_ENGINES(
    Blocks, PhotoStore,
    ::testing::Values(StoreCase{"Gif99Bytes", [] { return EmployeeFixture::gif(NewColour, 99); }},
                      StoreCase{"Bmp100Bytes", [] { return EmployeeFixture::picture("BMP", NewColour, 100); }},
                      StoreCase{"Bmp101Bytes", [] { return EmployeeFixture::picture("BMP", NewColour, 101); }},
                      StoreCase{"Png250Bytes", [] { return EmployeeFixture::picture("PNG", NewColour, 250); }},
                      StoreCase{"RealJpeg", [] { return EmployeeFixture::picture("JPEG", NewColour); }},
                      StoreCase{"AtTheSizeLimit",
                                [] { return EmployeeFixture::picture("PNG", NewColour, ImageModal::MaxPhotoBytes); }},
                      // Under the pixel limit, though above what Qt decodes by default.
                      StoreCase{"Png36MillionPixels", [] { return flatPng(36); }},
                      StoreCase{"Png49MillionPixels", [] { return flatPng(49); }}));

struct RefusalCase {
    const char *name;
    MakeFile bytes; // written as the chosen file when `kind` is File
    // Only File calls the bytes function. The other kinds test what the path leads to, so their
    // functions return an empty array that is not used.
    enum Kind { File, Missing, Fifo, Device } kind;
    const char *text;
    forms::Icon icon;
    friend void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }
};

class PhotoRefused : public OnEngineWith<Photos, RefusalCase> {};

// A file that cannot be a photo is refused before the row is touched.
TEST_P(PhotoRefused, TheRowKeepsItsPhoto)
{
    open();
    // The path is set here because Missing and Fifo need one without a file being written. The
    // File kind drops the result of writeFile, so it relies on writeFile using this same folder.
    chosenPhoto = env.root() + QStringLiteral("/chosen.jpg");
    switch (testCase().kind) {
    case RefusalCase::File:
        writeFile(QStringLiteral("chosen.jpg"), testCase().bytes());
        break;
    case RefusalCase::Missing:
        break;
    case RefusalCase::Fifo:
        // An ordinary open for reading waits on a FIFO that has no writer, so the kind of file has
        // to be found out before it is opened that way.
        ASSERT_EQ(::mkfifo(QFile::encodeName(chosenPhoto).constData(), 0600), 0);
        break;
    case RefusalCase::Device:
        chosenPhoto = QStringLiteral("/dev/zero");
        break;
    }
    clickPhoto();
    expectOnlyMessage(calls, QString::fromUtf8(testCase().text), QStringLiteral("Perlona"), testCase().icon);
    expectOldPhotoKept();
    // A refusal leaves the flag at 0, the same value as after a cancelled choice.
    EXPECT_EQ(controller()->flag, 0);
}

// An empty and a missing file share one message without an icon; the other refusals name their
// reason and carry the information icon. MaxPhotoBytes + 1 is the smallest size that is too large.
PERLONA_CASES_ON_BOTH_ENGINES(
    Files, PhotoRefused,
    ::testing::Values(
        RefusalCase{"EmptyFile", [] { return QByteArray(); }, RefusalCase::File, "无内容或不存在!", forms::Icon::None},
        RefusalCase{"MissingFile", [] { return QByteArray(); }, RefusalCase::Missing, "无内容或不存在!",
                    forms::Icon::None},
        // Neither may block the window nor be read without end.
        RefusalCase{"Fifo", [] { return QByteArray(); }, RefusalCase::Fifo, "所选文件不是普通文件,照片没有保存!",
                    forms::Icon::Information},
        RefusalCase{"DevZero", [] { return QByteArray(); }, RefusalCase::Device, "所选文件不是普通文件,照片没有保存!",
                    forms::Icon::Information},
        RefusalCase{"NotAPicture", [] { return QByteArray("name,number\n王建国,001\n"); }, RefusalCase::File,
                    "所选文件不是可以显示的图片(BMP、JPEG、GIF 或 PNG),照片没有保存!", forms::Icon::Information},
        RefusalCase{"IconFile", [] { return EmployeeFixture::picture("ICO", NewColour); }, RefusalCase::File,
                    "所选文件不是可以显示的图片(BMP、JPEG、GIF 或 PNG),照片没有保存!", forms::Icon::Information},
        RefusalCase{"OverTheSizeLimit",
                    [] { return EmployeeFixture::picture("PNG", NewColour, ImageModal::MaxPhotoBytes + 1); },
                    RefusalCase::File,
                    "照片文件超过 20 MB,照片没有保存!", forms::Icon::Information},
        // A small file that unpacks into 64 million pixels.
        RefusalCase{"OverThePixelLimit",
                    [] {
                        // One bit a pixel keeps the test itself cheap: 8000 by 8000 is 64 million
                        // pixels, yet only 8 million bytes here. The fill is needed because a new
                        // QImage holds undefined data, and equal bits compress well.
                        QImage giant(8000, 8000, QImage::Format_Mono);
                        giant.fill(0);
                        QBuffer buffer;
                        buffer.open(QIODevice::WriteOnly);
                        giant.save(&buffer, "PNG");
                        return buffer.data();
                    },
                    RefusalCase::File, "照片的像素超过 5000 万,照片没有保存!", forms::Icon::Information},
        // Just past the limit, and a picture that decodes: refused for its pixels.
        RefusalCase{"Png51MillionPixels", [] { return flatPng(51); }, RefusalCase::File,
                    "照片的像素超过 5000 万,照片没有保存!", forms::Icon::Information}));

TEST_P(PhotoTest, StoringTwiceKeepsOnlyTheSecondFile)
{
    open();
    chosenPhoto = writeFile(QStringLiteral("first.jpg"), picture("JPEG", Qt::yellow));
    clickPhoto();
    // A different format and a length of one and a half blocks: anything left over from the first
    // photo would make the byte comparison fail.
    const QByteArray second = picture("BMP", NewColour, 150);
    chosenPhoto = writeFile(QStringLiteral("second.bmp"), second);
    clickPhoto();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(photo(QStringLiteral("001")).toByteArray(), second);
    EXPECT_TRUE(near(shownPhoto().pixelColor(40, 40), NewColour));
}

TEST_P(PhotoTest, AnEmptyOrNullPhotoClearsThePhotoShownBefore)
{
    insertEmployee(QStringLiteral("003"), QStringLiteral("赵六"));
    // An array made from "" is empty but not null in Qt, so this row differs from 003, which is
    // inserted without a photo.
    insertEmployee(QStringLiteral("004"), QStringLiteral("孙七"), QByteArray(""));
    open();
    ASSERT_FALSE(shownPhoto().isNull());
    clickGridRow(3);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("赵六"));
    EXPECT_TRUE(shownPhoto().isNull());
    // Going back to the first row puts a photo on show again, so the blank picture for 004 has to
    // come from a fresh clearing.
    clickGridRow(1);
    ASSERT_FALSE(shownPhoto().isNull());
    clickGridRow(4);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("孙七"));
    EXPECT_TRUE(shownPhoto().isNull());
    // Bytes that are no picture show none either.
    exec(QStringLiteral("update tbygjbxx set izp=? where cbh='002'"), {QByteArray("not a picture")});
    // The update went past the window, so its record set must be queried again before a click on
    // the row can meet the new bytes.
    controller()->rs.requery();
    clickGridRow(1);
    clickGridRow(2);
    EXPECT_TRUE(shownPhoto().isNull());
    expectNoScratchFile();
}

TEST_P(PhotoTest, ShowingTheSameRowAgainShowsTheWholePhoto)
{
    open();
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("改了"));
    // Cancel loads the current row again, and the click below does so once more; each time the
    // photo has to be read from its beginning.
    form.click(QStringLiteral("cmdCancel"));
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("王建国"));
    EXPECT_TRUE(near(shownPhoto().pixelColor(40, 40), OldColour));
    clickGridRow(1);
    EXPECT_TRUE(near(shownPhoto().pixelColor(40, 40), OldColour));
}

TEST_P(PhotoTest, InAddModeThePhotoClickIsRefusedAndTheNewEmployeeStillInserts)
{
    open();
    form.click(QStringLiteral("cmdAdd"));
    chosenPhoto = writeFile(QStringLiteral("new.jpg"), picture("JPEG", NewColour));
    clickPhoto();
    expectOnlyMessage(calls, QStringLiteral("请先保存员工信息,再在表格中选中该员工加入照片!"), QStringLiteral("Perlona"),
                      forms::Icon::Information);
    // The refusal comes before the file dialog, so the operator is not asked for a file that could
    // not be stored.
    EXPECT_EQ(dialogs, 0);
    // The flag must stay at -1, which marks add mode; the save below inserts a row only because
    // the refused click left it alone.
    EXPECT_EQ(controller()->flag, -1);
    EXPECT_EQ(photo(QStringLiteral("001")).toByteArray(), oldPhoto);
    EXPECT_EQ(photo(QStringLiteral("002")).toByteArray(), gif(Qt::green));

    form.type(QStringLiteral("txtCbh"), QStringLiteral("003"));
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("新员工"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_EQ(row(QStringLiteral("003")).value(1), QStringLiteral("新员工"));
    EXPECT_FALSE(photo(QStringLiteral("003")).isValid());
    // The save shows the new row, which has no photo yet; now it can get one.
    EXPECT_TRUE(shownPhoto().isNull());
    // The list still holds the refusal from the first click. chosenPhoto is kept, so the second
    // click offers the same file.
    calls.clear();
    clickPhoto();
    EXPECT_TRUE(calls.empty());
    // The picture is encoded a second time for the comparison, which relies on equal input giving
    // equal bytes.
    EXPECT_EQ(photo(QStringLiteral("003")).toByteArray(), picture("JPEG", NewColour));
    EXPECT_EQ(photo(QStringLiteral("001")).toByteArray(), oldPhoto);
}

TEST_P(PhotoTest, OnAnEmptyTableThePhotoClickIsRefused)
{
    // The rows go before the window opens, so it starts without a current employee; the refusal is
    // the same as in add mode.
    exec(QStringLiteral("delete from tbygjbxx"));
    open();
    chosenPhoto = writeFile(QStringLiteral("new.jpg"), picture("JPEG", NewColour));
    clickPhoto();
    expectOnlyMessage(calls, QStringLiteral("请先保存员工信息,再在表格中选中该员工加入照片!"), QStringLiteral("Perlona"),
                      forms::Icon::Information);
    EXPECT_EQ(dialogs, 0);
}

TEST_P(PhotoTest, CancellingTheChoiceAsksForAPhotoAndChangesNothing)
{
    open();
    // A value that the window does not start with, so the 0 expected below must have been written
    // by the click.
    controller()->flag = 5;
    // An empty path stands for a dialog that was closed without a choice.
    chosenPhoto.clear();
    clickPhoto();
    EXPECT_EQ(dialogs, 1);
    expectOnlyMessage(calls, QStringLiteral("请选择照片文件"), QStringLiteral("Perlona"), forms::Icon::Information);
    EXPECT_EQ(controller()->flag, 0);
    expectOldPhotoKept();
}

TEST_F(PhotoOnFile, AFailedWriteShowsWhyAndTheRowKeepsItsPhoto)
{
    open();
    chosenPhoto = writeFile(QStringLiteral("new.jpg"), picture("JPEG", NewColour));
    {
        // The inner block ends the lock right after the click, so the checks that follow read the
        // database without it.
        testsupport::WriteLock lock(env.databasePath());
        clickPhoto();
    }
    ASSERT_EQ(calls.size(), 1u);
    // The error number is the title of the message box. The text is only required not to be empty,
    // so its wording may vary.
    EXPECT_EQ(calls[0].title, QString::number(db::Err::Fail));
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_FALSE(calls[0].text.isEmpty());
    expectOldPhotoKept();
}

// A server of the test's own goes away while the window is open.
class PhotoServerLoss : public Photos {
protected:
    void SetUp() override
    {
        // This replaces the set-up of Photos, so only 001 exists here. With a server of its own
        // the case can pause it without stopping other cases.
        setUpOnOwnServer();
        oldPhoto = picture("PNG", OldColour);
        insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"), oldPhoto);
    }
};

TEST_F(PhotoServerLoss, APhotoWhileTheServerIsAwaySaysSoAndTheNextOneAfterItIsBackIsKept)
{
    open();
    chosenPhoto = writeFile(QStringLiteral("new.jpg"), picture("JPEG", NewColour));
    ownServer->pause();
    clickPhoto();
    expectOnlyMessage(calls, QStringLiteral("与数据库服务器的连接已断开，请稍后再试"), QString::number(db::Err::Fail),
                      forms::Icon::Critical);
    // The server must answer again before the next check, because photo() reads the column from
    // it.
    ownServer->resume();
    expectOldPhotoKept();

    calls.clear();
    // Same window and same file: the window has to recover its connection by itself, without being
    // opened again.
    clickPhoto();
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(photo(QStringLiteral("001")).toByteArray(), picture("JPEG", NewColour));
    EXPECT_TRUE(near(shownPhoto().pixelColor(40, 40), NewColour));
}

TEST_P(PhotoTest, TheStoredPhotoIsThereWhenTheWindowOpensAgain)
{
    open();
    chosenPhoto = writeFile(QStringLiteral("new.jpg"), picture("JPEG", NewColour));
    clickPhoto();
    // A new window has nothing left in memory, so the colour seen afterwards must come from the
    // database.
    close();
    open();
    EXPECT_EQ(form.text(QStringLiteral("txtCbh")), QStringLiteral("001"));
    EXPECT_TRUE(near(shownPhoto().pixelColor(40, 40), NewColour));
}

TEST_P(PhotoTest, MovingOverThePhotoShowsItsPointerAndHint)
{
    open();
    auto *image = form.get<QLabel>(QStringLiteral("Image1"));
    // Disabled on purpose, so that the check below proves the movement enabled it.
    image->setEnabled(false);
    QTest::mouseMove(image, QPoint(10, 10));
    // The second point differs from the first, so there is a real movement wherever the pointer
    // was before.
    QTest::mouseMove(image, QPoint(20, 20));
    EXPECT_TRUE(image->isEnabled());
    EXPECT_EQ(image->toolTip(), QStringLiteral("点击后加入员工照片"));
    // Qt reports this shape for a cursor made from a bitmap or pixmap.
    EXPECT_EQ(image->cursor().shape(), Qt::BitmapCursor);
    EXPECT_FALSE(image->cursor().pixmap().isNull());
}

// The real open-file dialog: every kind first, then one kind each, and gone
// once it is answered.
TEST_P(PhotoTest, TheFileDialogOffersEveryKindFirstAndIsNotKept)
{
    window = std::make_unique<tbYgjbxx>();
    form.setForm(window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QStringList filters;
    // The timer has to be set before the click, because clickPhoto does not return while the modal
    // dialog is open; the dialog's own event loop runs the lambda. A failed ASSERT leaves only the
    // lambda, and the empty filter list then fails the check below.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        // Ends the dialog's event loop; without it clickPhoto would not return.
        dialog->reject();
    });
    clickPhoto();
    EXPECT_EQ(filters, (QStringList{QStringLiteral("照片文件 (*.bmp *.jpg *.jpeg *.gif *.png)"),
                                    QStringLiteral("BMP文件 (*.bmp)"), QStringLiteral("JPEG文件 (*.jpg)"),
                                    QStringLiteral("GIF文件 (*.gif)"), QStringLiteral("PNG文件 (*.png)")}));
    expectOnlyMessage(calls, QStringLiteral("请选择照片文件"), QStringLiteral("Perlona"), forms::Icon::Information);
    // A dialog that stayed a child of the window would add one more with each click.
    EXPECT_TRUE(window->findChildren<QFileDialog *>().isEmpty());
}

} // namespace
