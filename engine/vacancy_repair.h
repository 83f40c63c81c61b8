#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TOccupant;
class TPerson;
class TRole;
class TRoleMember;
class TRoster;
class TTimeSlot;

// Fills the vacancies a finished schedule has left with short chains of moves: a person whose
// only obstacle to a vacant cell is a turn elsewhere (a usage limit, an overlap, a break) gives
// that turn up, the cell it leaves is filled by someone else the same way, and so on up to
// MaxDepth cells. Every placement passes the tests member selection applies to a placement
// (availability with everything it checks, room, usage limits), so a chain is set up for real
// and taken back whole when one of its steps is refused. A cell never ends below its minimum
// unless it was there before.
//
// What a move could not keep whole is left alone: locked cells, dates and occupants,
// preassignments, runs of consecutive turns, follow-on events, secondary roles, households
// and groups, and whoever must always serve with someone.
class TVacancyRepair {
public:
    explicit TVacancyRepair(TRoster& roster);
    ~TVacancyRepair();
    TVacancyRepair(const TVacancyRepair&) = delete;
    TVacancyRepair& operator=(const TVacancyRepair&) = delete;

    // Cells changed along one chain, the vacancy included.
    int MaxDepth = 3;
    // Placements tried for one vacancy before it is given up. The chains found on fabricated
    // rosters of 300 people took under 2000; a vacancy no chain can fill would otherwise cost
    // the whole search tree.
    int AttemptsPerVacancy = 4000;

    // Reports progress and asks for Stop between vacancies. The number of chains applied;
    // Stopped() tells whether a Stop ended it early (the chains applied so far stay).
    int Run();
    bool Stopped() const { return fStopped; }

private:
    struct TMove;

    bool Repairable(TTimeSlot* slot);
    bool SimplePerson(TPerson* person) const;
    bool Movable(TTimeSlot* slot, TOccupant* oc);
    std::vector<TRoleMember*> Candidates(TTimeSlot* slot);
    bool Place(TTimeSlot* slot, TRoleMember* rm);
    bool Fill(TTimeSlot* slot, int depth);
    void UndoTo(std::size_t mark);
    static int Missing(TTimeSlot* slot);

    TRoster& fRoster;
    std::unordered_map<const TTimeSlot*, bool> fRepairable;
    std::vector<std::unique_ptr<TMove>> fMoves;
    std::vector<TTimeSlot*> fPath;
    int fAttempts = 0;
    bool fStopped = false;
};
