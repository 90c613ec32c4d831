#pragma once

#include <QString>

namespace payroll {

// An amount of money as a payslip shows it: rounded half away from zero to
// whole fen from the decimal that the stored number stands for (its shortest
// form), so 1005.05 stays 1005.05 and never becomes 1005.04.
class ChineseAmount {
public:
    explicit ChineseAmount(double value);

    bool negative() const { return m_negative; }
    // "3265.00", "-0.05": two decimals, no thousands separators.
    QString figures() const;
    // 人民币大写: "叁仟贰佰陆拾伍元整", "负伍分", with every zero rule of the
    // written form. Amounts of 10^16 yuan and more have no written form here;
    // they give "金额过大，无法大写" (after 负 when negative).
    QString capitals() const;

private:
    bool m_negative = false;
    QString m_yuan; // digits, no leading zeros ("0" for none)
    int m_jiao = 0;
    int m_fen = 0;
};

} // namespace payroll
