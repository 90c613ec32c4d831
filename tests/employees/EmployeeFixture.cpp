/*
 * Runs the employee window against a test database and gives the tests the means to fill, operate
 * and inspect it. A test normally inserts its employees first, then calls open(), which loads the
 * window and ties the form driver to it. Saved data is read back by SQL and not through the
 * window, so the two can be compared. The picture helpers build image bytes in memory, for the
 * database or for files in the test's folder.
 */
#include "EmployeeFixture.h"

#include "FlexGrid.h"
#include "clsYgjbxx.h"
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QTest>

// insertEmployee lists its values in this order, and tests index a row by it directly: 18 is izp
// and 19 is vcbz. A change of order must be followed in both places.
const QStringList EmployeeFixture::Columns{
    "cbh", "vcxm", "cxb", "dcsrq", "vcszbm", "vcjg", "vcxl", "vczy", "dcjgzsj", "djrdwsj",
    "dqxsj", "ddrbmsj", "vczc", "drdsj", "cdh", "vcysf", "vcyzw", "vcygzdw", "izp", "vcbz"};

void EmployeeFixture::TearDown()
{
    // The window goes before the base tears down what it was opened on.
    window.reset();
    PersonnelFixture::TearDown();
}

void EmployeeFixture::open()
{
    window = std::make_unique<tbYgjbxx>();
    // The chooser reads chosenPhoto at the moment of the click, so a test may set it after open().
    window->setPhotoChooser([this](QWidget *) {
        ++dialogs;
        return chosenPhoto;
    });
    form.setForm(window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

clsYgjbxx *EmployeeFixture::controller() const
{
    // Valid only between open() and close(), as window is null otherwise.
    return window->controller();
}

void EmployeeFixture::insertEmployee(const QString &cbh, const QString &name, const QVariant &photo)
{
    QVector<QVariant> values{cbh, name, QStringLiteral("男"), birthday(), QStringLiteral("人事部"),
                             QStringLiteral("北京"), QStringLiteral("本科"), QStringLiteral("会计"),
                             birthday().addYears(22), birthday().addYears(25), birthday().addYears(25),
                             birthday().addYears(28), QStringLiteral("会计师"), birthday().addYears(20),
                             QStringLiteral("D-") + cbh, QStringLiteral("干部"), QStringLiteral("科员"),
                             QStringLiteral("财政局"), photo, QStringLiteral("备注 ") + cbh};
    // Names and placeholders both come from Columns, so they agree in number; the values must
    // supply as many.
    exec(QStringLiteral("insert into tbygjbxx (%1) values (%2)")
             .arg(Columns.join(QLatin1Char(',')), QStringList(Columns.size(), QStringLiteral("?")).join(',')),
         values);
}

QVariantList EmployeeFixture::row(const QString &cbh)
{
    QVariantList values;
    for (const QString &c : Columns) {
        // No result means that the employee does not exist. A Null column still yields an entry,
        // so a row that is found has as many values as Columns.
        const QVariantList v = column(QStringLiteral("select %1 from tbygjbxx where cbh=?").arg(c), {cbh});
        if (v.isEmpty())
            return {};
        values << v.first();
    }
    return values;
}

QVariantList EmployeeFixture::table()
{
    QVariantList all;
    for (const QVariant &cbh : column(QStringLiteral("select cbh from tbygjbxx order by rowid")))
        all << row(cbh.toString());
    return all;
}

QVariant EmployeeFixture::photo(const QString &cbh)
{
    return scalar(QStringLiteral("select izp from tbygjbxx where cbh=?"), {cbh});
}

QByteArray EmployeeFixture::picture(const char *format, const QColor &colour, int size)
{
    // With a size the image is a single pixel, which leaves room for the padding that brings the
    // bytes up to that size.
    QImage image(size ? 1 : 24, size ? 1 : 32, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    if (size)
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

QByteArray EmployeeFixture::gif(const QColor &colour, int size)
{
    // A 1 x 1 GIF whose only palette entry is `colour`.
    QByteArray bytes = QByteArray::fromHex("47494638396101000100800000");
    bytes += char(colour.red());
    bytes += char(colour.green());
    bytes += char(colour.blue());
    bytes += QByteArray::fromHex("0000002c00000000010001000002024401003b");
    if (size)
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

QString EmployeeFixture::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = env.root() + QLatin1Char('/') + name;
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

QImage EmployeeFixture::shownPhoto()
{
    return form.get<QLabel>(QStringLiteral("Image1"))->pixmap().toImage();
}

bool EmployeeFixture::near(const QColor &a, const QColor &b)
{
    // The limit holds for each channel by itself: a difference of 11 passes and 12 does not.
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

void EmployeeFixture::clickGridRow(int row)
{
    auto *grid = form.get<forms::FlexGrid>(QStringLiteral("MSHF"));
    // The grid shows one row at a time: the operator scrolls to the row first.
    grid->showRow(row);
    // Row 0 holds the headers, so row 1 is the first employee. Column 0 has no width, hence the
    // click in column 1. The cell's place is asked for after showRow, since scrolling moves it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(row, 1).center());
}
