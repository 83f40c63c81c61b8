#pragma once

#include <utility>
#include <vector>

#include "domain/person.h"
#include "engine/time_slot.h"

// A printed reminder is not a sent one: a merge run for a reminder title marks the person's
// turns as reminded, and only a queued e-mail may leave that mark behind. Keeps the marks of
// the person's own turns for the life of the object and puts them back afterwards.
class TKeepReminderMarks {
public:
    explicit TKeepReminderMarks(TPerson* person) {
        if (!person)
            return;
        for (TTimeSlot* slot : person->XTimeslots)
            if (TOccupant* oc = slot ? slot->FindOccupant(person) : nullptr)
                fMarks.emplace_back(oc, oc->Reminded);
    }
    ~TKeepReminderMarks() {
        for (const auto& [oc, was] : fMarks)
            oc->Reminded = was;
    }
    TKeepReminderMarks(const TKeepReminderMarks&) = delete;
    TKeepReminderMarks& operator=(const TKeepReminderMarks&) = delete;

private:
    std::vector<std::pair<TOccupant*, bool>> fMarks;
};
