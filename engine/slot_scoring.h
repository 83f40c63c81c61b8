#pragma once

#include "domain/role.h"

// What stays fixed while a slot scores its candidates one after another: the compatibility
// column of the slot's role at its event, and the heads already in the slot. Scoring only
// takes candidates out, so neither can change until the loop ends.
struct TSlotScoring {
    TRoleList::TColumn Column;
    // Column.MayAlways().
    bool MayAlways = true;
    int Occupants = 0;
};
