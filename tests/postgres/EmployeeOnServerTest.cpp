// The employee window on the server: photos go to the row shown through the
// row identity, in pieces, and come back whole; a save of the other columns
// leaves the photo alone.
#include "EmployeeFixture.h"
#include "PostgresServer.h"

using EmployeeOnServerTest = testsupport::OnServer<EmployeeFixture>;

TEST_F(EmployeeOnServerTest, APhotoIsStoredInTheRowShownAndShownBack)
{
    const QByteArray old = picture("PNG", QColor(30, 60, 200));
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"), old);
    insertEmployee(QStringLiteral("002"), QStringLiteral("李梅"), gif(Qt::green));
    open();
    clickGridRow(2);
    const QByteArray bytes = picture("BMP", QColor(220, 40, 40), 100 * 1000 + 1);
    chosenPhoto = writeFile(QStringLiteral("photo.bmp"), bytes);
    clickPhoto();
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(photo(QStringLiteral("002")).toByteArray(), bytes);
    EXPECT_EQ(photo(QStringLiteral("001")).toByteArray(), old);
    EXPECT_TRUE(near(shownPhoto().pixelColor(40, 40), QColor(220, 40, 40)));

    close();
    open();
    clickGridRow(2);
    EXPECT_TRUE(near(shownPhoto().pixelColor(40, 40), QColor(220, 40, 40)));
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("李梅梅"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(row(QStringLiteral("002")).value(1), QVariant(QStringLiteral("李梅梅")));
    EXPECT_EQ(photo(QStringLiteral("002")).toByteArray(), bytes);
}
