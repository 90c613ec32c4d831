#pragma once

#include <cstdint>

namespace db {

// One change to the rows of a recordset, for a view that follows them:
// `count` rows at `first` (0-based, counted when the edit applies) were
// removed, inserted or changed in place. Edits apply in the order given.
struct RowEdit {
    enum Kind : uint8_t { Removed, Inserted, Changed };
    Kind kind;
    int first;
    int count;

    bool operator==(const RowEdit &) const = default;
};

} // namespace db
