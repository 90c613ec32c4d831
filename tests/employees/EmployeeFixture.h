#pragma once

#include "FormDriver.h"
#include "PersonnelFixture.h"
#include "tbYgjbxx.h"
#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QImage>
#include <QStringList>
#include <memory>

class clsYgjbxx;

// An employee window over a fresh personnel database, the photo files that
// the operator picks, and what lands in tbygjbxx.
class EmployeeFixture : public PersonnelFixture {
public:
    // Picture file bytes of one colour; `size` pads them with trailing bytes
    // that the picture's own format ignores.
    static QByteArray picture(const char *format, const QColor &colour, int size = 0);
    static QByteArray gif(const QColor &colour, int size = 0);

protected:
    // The columns of tbygjbxx in table order.
    static const QStringList Columns;
    static QDate birthday() { return QDate(1970, 5, 2); }

    void TearDown() override;

    // Loads the window (its controller shows the first row) and shows it;
    // the photo click picks `chosenPhoto` without a dialog.
    void open();
    void close() { window.reset(); }
    clsYgjbxx *controller() const;

    // One employee; dates from birthday() on, the given photo bytes (Null
    // when invalid).
    void insertEmployee(const QString &cbh, const QString &name, const QVariant &photo = QVariant());
    // The values of one employee's columns, in table order; empty when absent.
    QVariantList row(const QString &cbh);
    QVariantList table(); // every row, one after the other
    QVariant photo(const QString &cbh);

    // Writes a file in the test's folder and returns its path.
    QString writeFile(const QString &name, const QByteArray &bytes);

    // The picture Image1 shows (null when none) and its centre's colour.
    QImage shownPhoto();
    static bool near(const QColor &a, const QColor &b);
    void clickPhoto() { form.click(QStringLiteral("Image1")); }
    void clickGridRow(int row);

    std::unique_ptr<tbYgjbxx> window;
    testsupport::FormDriver form;
    QString chosenPhoto;
    int dialogs = 0; // how often the window asked for a photo file
};
