#pragma once
// Two steps of the carry-over of a finished game into the next cycle that work on the tables: a
// roster character returns its equipment, takes its table class and first class skill again and is
// healed; and the items of open shop plans go back on the shop list.

#include "database/tables/DbRecords.h"

// Nothing for null or a record with character id 0.
void dbClearDataResetChara(stChara* c);
void dbClearDataRestorePlanItems();
