#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <string>

namespace db {

// Error numbers in the HRESULT style that the system's messages test for.
// This is the one table of them; providers map their failures onto it.
namespace Err {
constexpr int32_t ErrorsInCommand = static_cast<int32_t>(0x80040E14);  // statement text, unique key
constexpr int32_t CantConvertValue = static_cast<int32_t>(0x80040E07); // bad number or date
constexpr int32_t Fail = static_cast<int32_t>(0x80004005);             // locked, read-only, disk, I/O, corrupt, open
constexpr int32_t NoCurrentRow = static_cast<int32_t>(0x800A0BCD);     // BOF or EOF
constexpr int32_t ObjectClosed = static_cast<int32_t>(0x800A0E78);     // operation on a closed object
constexpr int32_t ItemNotFound = static_cast<int32_t>(0x800A0CC1);     // no field of that name or position
} // namespace Err

// Which rule of a column refused a value, when a column did.
enum class Constraint { None, Unique, Check, NotNull };

// Every failure of the data layer: a number and a short description in Chinese
// meant for the operator, and the column whose rule refused a value, so that
// a window can name that column by its own caption.
class DbError : public std::exception {
public:
    DbError(int32_t number, QString description, QString column = {}, Constraint constraint = Constraint::None);

    int32_t number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }
    const QString &column() const noexcept { return m_column; }
    Constraint constraint() const noexcept { return m_constraint; }
    // What happened, for the operator who asks: shown below the message.
    const QString &details() const noexcept { return m_details; }
    void setDetails(QString details) { m_details = std::move(details); }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    int32_t m_number;
    QString m_description;
    QString m_column;
    Constraint m_constraint;
    QString m_details;
    std::string m_what;
};

} // namespace db
