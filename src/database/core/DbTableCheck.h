#pragma once
// The field checks of a finished table set, run once when the game's database is ready: ids outside a
// table's id index, drop entries that cannot roll, values outside the ranges their readers accept (rule
// kinds, effect ids, gallery kinds, help keys, level thresholds and per-level growth past a parameter's
// cap), and references from one table or level file to another that name no record. The readers go on as the rules say (a
// miss gives nothing, the first record or a cut value), so without these the damage would only show
// as a box that is always empty or an enemy that only defends. Each finding is one warning naming the
// table, the record (part and position in its file) and the field; past three in a table and check
// the rest are counted in one line. The data is left as it is.

#include <cstdint>

class DbTableSet;

// How many warnings the check logged (for tests and the ready line).
int32_t dbCheckTableRecords(const DbTableSet& set);
