#pragma once

#include <QFont>
#include <QString>

namespace forms {

// The windows name the fonts "宋体", "黑体" and "华文彩云", which Linux desktops
// do not have; map them to the CJK fonts that are there, so Chinese renders.
// Safe to call more than once.
void installChineseFonts();

// A font as the window layouts give it: family, size in points (fractions allowed).
QFont windowFont(const QString &family, qreal pointSize, bool bold = false, bool italic = false);

} // namespace forms
