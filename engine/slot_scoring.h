#pragma once

#include <QString>

#include "domain/role.h"

// What stays fixed while a slot scores its candidates one after another: the compatibility
// column of the slot's role at its event, the length of its runs and the heads already in the
// slot. Scoring only takes candidates out, so none of these can change until the loop ends.
struct TSlotScoring {
    TRoleList::TColumn Column;
    // Column.MayAlways().
    bool MayAlways = true;
    int Occupants = 0;
    // TTimeSlot::Consecutive(), which reads the role's events.
    int Consecutive = 1;
};

// What the log says of a candidate scored out for its usage.
inline const QString kUsageScoredOut = QStringLiteral("AssignScore: REMOVED (UScore = DONT_USE)");
