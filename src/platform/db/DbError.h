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

// Every failure of the data layer: a number and a short description in Chinese
// meant for the operator.
class DbError : public std::exception {
public:
    DbError(int32_t number, QString description);

    int32_t number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    int32_t m_number;
    QString m_description;
    std::string m_what;
};

} // namespace db
