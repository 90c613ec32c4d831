#pragma once

namespace db {

// A query that runs on a handle and thread of its own while the connection
// that started it goes on (Command::readAside): its rows go to the taps
// bound in it (RowTap.h), on that thread.
class SideRead {
public:
    virtual ~SideRead() = default; // stops the read and waits for it
    // Waits for the end of the read. Throws DbError: its failure.
    virtual void finish() = 0;
};

} // namespace db
