#include "ChineseFonts.h"

#include <QFont>
#include <QStringList>

namespace forms {

void installChineseFonts()
{
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    // Substitutes are tried in order, serif first here; families already listed are not added
    // again on a repeated call.
    QFont::insertSubstitutions(QStringLiteral("宋体"), {serif, sans});
    QFont::insertSubstitutions(QStringLiteral("黑体"), {sans, serif});
    QFont::insertSubstitutions(QStringLiteral("华文彩云"), {sans, serif});
}

QFont windowFont(const QString &family, qreal pointSize, bool bold, bool italic)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace forms
