#pragma once

#include "FormDriver.h"
#include "MessageRecorder.h"
#include "ShownWindow.h"
#include <memory>

namespace testsupport {

// A second operator's window of kind W on the same database, shown.
template <class W> struct SecondOperator {
    std::unique_ptr<W> window = showWindow<W>();
    FormDriver form{window.get()};
};

// Both operators stand on the same row: the first saves `firstText` in `box`,
// then the second saves `secondText` there and is told that the row changed.
inline void saveTheSameRowInTurn(const FormDriver &first, const FormDriver &second, const QString &box,
                                 const QString &firstText, const QString &secondText,
                                 const std::vector<forms::MsgCall> &calls)
{
    first.typeAndSave(box, firstText);
    EXPECT_TRUE(calls.empty()) << "the first save: " << calls.front().text.toStdString();
    second.typeAndSave(box, secondText);
    expectChangedByAnotherOperator(calls);
}

} // namespace testsupport
