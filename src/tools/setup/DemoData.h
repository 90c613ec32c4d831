#pragma once

namespace db { class Connection; }

namespace setup {

// Sample records in Chinese for trying the program: employees with photos,
// their attendance, evaluations and salaries.
class DemoData {
public:
    // True when none of the four record tables holds a row. Throws DbError.
    static bool tablesEmpty(db::Connection &connection);
    // Inserts the sample rows in one transaction and computes the net pay;
    // returns the number of employees. Throws DbError or SetupError.
    static int fill(db::Connection &connection);
};

} // namespace setup
