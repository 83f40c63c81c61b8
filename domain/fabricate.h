#pragma once

#include <QString>
#include <cstdint>

class TRoster;

// What "Fabricate test data" makes. The same options and seed always give the same roster.
struct TFabricateOptions {
    int People = 80;
    int Roles = 12;
    int Weeks = 13;
    // Weekly events (Sunday Mass, Saturday Vigil, ...); one monthly meeting comes on top.
    int EventsPerWeek = 2;
    std::uint32_t Seed = 1;
    // First day of the scheduling period; 0 gives Sunday 2027-01-03.
    double StartDate = 0;
    QString OrgTitle = QStringLiteral("St Brendan's Parish");
};

// What was made, for messages and tests.
struct TFabricateResult {
    int Individuals = 0;
    int Households = 0;
    int Groups = 0;
    int Roles = 0;
    int Events = 0;
    int Memberships = 0;
    int Absences = 0;
    int Associations = 0;
};

// Replaces the content of the roster by a realistic made-up one, starting from the new-document
// template: households sharing a surname and an address, single people, a few groups, roles with
// overlapping members, weekly and monthly events, absences, usage targets, associations, role
// compatibilities and one global restriction.
TFabricateResult FabricateRoster(TRoster& roster, const TFabricateOptions& options);
