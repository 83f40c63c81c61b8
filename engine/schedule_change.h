#pragma once

#include <QString>
#include <QtGlobal>
#include <unordered_map>
#include <vector>

class TRoster;

// Comments made again under a new identifier (their old one was taken meanwhile): old → new.
// One map serves every change of a history, so that later changes find the comment too.
using TIdMap = std::unordered_map<int, int>;

// What can change in the schedule by hand, by a fill or by a clearing, taken whole at one
// moment: every cell with its lock and occupants, the date, role and person locks, and the
// comment entries. Everything is held by identifier, so that it can be compared with the
// schedule at another moment whatever became of the objects in between.
class TScheduleState {
public:
    explicit TScheduleState(TRoster& roster);

    struct TOccupantRecord {
        int PersonID = 0;
        int MemberID = 0;
        int ActivityID = 0;
        int Number = 0;
        quint8 Flags = 0;
        bool operator==(const TOccupantRecord&) const = default;
    };

private:
    friend class TScheduleChange;
    struct TCell {
        int RoleID = 0;
        double Key = 0;
        double Date = 0;
        // Shares the slot's own text.
        QString Event;
        double DurationHours = 0;
        bool Locked = false;
        int First = 0;
        int Count = 0;
    };

    std::vector<TCell> fCells;
    std::vector<TOccupantRecord> fOccupants;
    std::vector<std::pair<double, bool>> fDateLocks;
    std::vector<std::pair<int, bool>> fRoleEnabled;
    std::vector<std::pair<int, bool>> fPersonEnabled;
    std::vector<std::pair<int, QString>> fComments;
};

// The difference between two states of the schedule: only the cells, locks and comments that
// differ, each as it was before and after. It puts the schedule back in either state.
class TScheduleChange {
public:
    TScheduleChange() = default;
    TScheduleChange(const TScheduleState& before, const TScheduleState& after);

    bool Empty() const;
    int CellCount() const { return static_cast<int>(fCells.size()); }

    // Makes the changed parts as they were after the change (forward) or before it. Cells of a
    // role or people that no longer exist are passed over.
    void Apply(TRoster& roster, bool forward, TIdMap& ids) const;

private:
    using TOccupants = std::vector<TScheduleState::TOccupantRecord>;
    struct TCell {
        int RoleID = 0;
        double Date = 0;
        QString Event;
        double DurationHours = 0;
        bool Existed = false;
        bool Exists = false;
        bool LockedBefore = false;
        bool LockedAfter = false;
        TOccupants Before;
        TOccupants After;
    };
    template <class T> struct TFlip {
        T Key;
        bool Before = false;
        bool After = false;
    };
    struct TComment {
        int ID = 0;
        // Empty: the comment did not exist (a comment's text is never empty).
        QString Before;
        QString After;
    };

    void ApplyCell(TRoster& roster, const TCell& cell, bool forward, const TIdMap& ids) const;

    std::vector<TCell> fCells;
    std::vector<TFlip<double>> fDateLocks;
    std::vector<TFlip<int>> fRoleLocks;
    std::vector<TFlip<int>> fPersonLocks;
    std::vector<TComment> fComments;
};
