#pragma once

#include "app/gui/rvo_form.h"
#include "domain/fabricate.h"

class QSpinBox;
class TRoster;

// "Fabricate test data": the size of a made-up roster that replaces the open one.
class TfmFabricate : public TrvoForm {
    Q_OBJECT
public:
    TfmFabricate(TRoster& roster, QWidget* parent = nullptr);

    TFabricateOptions Options() const;
    void SetOptions(const TFabricateOptions& options);
    // Asks before replacing a roster with content, then makes the roster and tells what was
    // made; false when the user declined.
    bool Accept();

private:
    TRoster& fRoster;
    QSpinBox* fPeople;
    QSpinBox* fRoles;
    QSpinBox* fWeeks;
    QSpinBox* fEventsPerWeek;
    QSpinBox* fSeed;
};

// True when the roster was replaced.
bool FabricateTestData(QWidget* parent, TRoster& roster);
// The roster holds people, roles or events, which a fabricated roster would replace.
bool RosterHasContent(const TRoster& roster);
