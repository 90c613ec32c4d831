#include "ChineseAmount.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace payroll {

namespace {

const QString Digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString PlaceUnits[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
constexpr int MostYuanDigits = 16;

// Adds one to a string of decimal digits.
void increment(QString &digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return;
        }
        digits[i] = QLatin1Char('0');
    }
    digits.prepend(QLatin1Char('1'));
}

// The whole yuan in the written form: each four places (个, 万, 亿, 万亿) a
// section whose unit is written when it holds a digit; a run of zeros before
// a written digit is one 零 (across a section's end too, which the written
// form allows and which leaves no gap to add a digit in), trailing zeros none.
QString yuanCapitals(const QString &digits)
{
    QString out;
    bool zeroPending = false;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        const int place = int(n - 1 - i); // 0 = yuan
        const int d = digits[i].digitValue();
        if (d == 0) {
            zeroPending = !out.isEmpty();
        } else {
            if (zeroPending)
                out += Digits[0];
            zeroPending = false;
            out += Digits[d];
            out += PlaceUnits[place % 4];
        }
        if (place == 4 || place == 12) {
            // 万 (and 万亿) when its section holds a digit.
            bool written = false;
            for (qsizetype j = std::max<qsizetype>(0, i - 3); j <= i; ++j)
                written = written || digits[j] != QLatin1Char('0');
            if (written)
                out += QStringLiteral("万");
        } else if (place == 8 && !out.isEmpty()) {
            out += QStringLiteral("亿");
        }
    }
    return out;
}

} // namespace

ChineseAmount::ChineseAmount(double value)
{
    QString text = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString yuan = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    fraction = (fraction + QStringLiteral("000")).left(3);
    QString cents = yuan + fraction.left(2);
    if (fraction[2] >= QLatin1Char('5'))
        increment(cents);
    m_fen = cents.right(1).toInt();
    m_jiao = cents.mid(cents.size() - 2, 1).toInt();
    m_yuan = cents.left(cents.size() - 2);
    while (m_yuan.size() > 1 && m_yuan.startsWith(QLatin1Char('0')))
        m_yuan.remove(0, 1);
    if (m_yuan.isEmpty())
        m_yuan = QStringLiteral("0");
    // An amount that rounds to nothing is no debt.
    m_negative = value < 0 && (m_yuan != QLatin1String("0") || m_jiao || m_fen);
}

QString ChineseAmount::figures() const
{
    return (m_negative ? QStringLiteral("-") : QString()) + m_yuan + QLatin1Char('.') + QString::number(m_jiao) +
           QString::number(m_fen);
}

QString ChineseAmount::capitals() const
{
    QString out = m_negative ? QStringLiteral("负") : QString();
    if (m_yuan.size() > MostYuanDigits)
        return out + QStringLiteral("金额过大，无法大写");
    const bool hasYuan = m_yuan != QLatin1String("0");
    if (!hasYuan && !m_jiao && !m_fen)
        return out + QStringLiteral("零元整");
    if (hasYuan) {
        out += yuanCapitals(m_yuan) + QStringLiteral("元");
        if (!m_jiao && !m_fen)
            return out + QStringLiteral("整");
        // A zero between the yuan and the first written place of the fraction
        // is written, so nothing can be slipped in there.
        if (m_yuan.endsWith(QLatin1Char('0')) || !m_jiao)
            out += Digits[0];
    }
    if (m_jiao)
        out += Digits[m_jiao] + QStringLiteral("角");
    if (m_fen)
        out += Digits[m_fen] + QStringLiteral("分");
    return out;
}

} // namespace payroll
