// The date-text reader of the masked date box: any text, given to the reader
// as it stands or typed through the box's mask, either names no date or names
// one that the box shows and reads back as the same date.
#include "FuzzCheck.h"
#include "MaskEdBox.h"
#include "MaskedDate.h"

namespace {

forms::MaskEdBox *box = nullptr;

// Qt's date parser is not instrumented: which texts name a date, as they stand
// and through the mask, and how many places the mask left empty, is fed back
// to libFuzzer as extra coverage.
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t counters[2][2][11];

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    box = new forms::MaskEdBox;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QString text = fuzz::utf8(data, size);

    const QDate date = parseMaskedDate(text);
    if (date.isValid())
        FUZZ_REQUIRE(parseMaskedDate(maskedDateText(date)) == date, text);

    box->setText(text);
    const QString typed = box->text();
    FUZZ_REQUIRE(typed.size() == 10 && typed.at(2) == QLatin1Char('/') && typed.at(5) == QLatin1Char('/'), typed);
    const QDate boxDate = parseMaskedDate(typed);
    if (boxDate.isValid()) {
        // The stored form has four digits of year.
        FUZZ_REQUIRE(boxDate.year() >= 1 && boxDate.year() <= 9999, typed);
        box->setText(maskedDateText(boxDate));
        FUZZ_REQUIRE(box->text() == maskedDateText(boxDate), typed);
        FUZZ_REQUIRE(parseMaskedDate(box->text()) == boxDate, typed);
    }
    ++counters[date.isValid()][boxDate.isValid()][typed.count(QLatin1Char('_')) % 11];
    return 0;
}
