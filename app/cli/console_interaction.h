#pragma once

#include <QStringList>
#include <optional>

#include "foundation/user_interaction.h"

// The terminal front end: messages go to stderr, the password comes from the command line or,
// on a terminal, from a prompt without echo. Questions get the answer chosen on the command
// line, or the cautious one.
class TConsoleInteraction : public TUserInteraction {
public:
    std::optional<QString> password;
    bool assumeYes = false;
    // While set, error boxes are kept here instead of printed, so a failure can be reported
    // as one line that names the file.
    bool collectErrors = false;
    QStringList errors;

    TModalResult ShowMessage(const QString& caption, const QString& text, TMsgDlgType type,
                             TMsgButtons buttons) override;
    std::optional<QString> AskPassword(const QString& caption, const QString& label) override;
};
