/*
 * Answers the program's dialogs on the terminal. While collectErrors is set, an error with only an
 * OK button is stored in errors and answered OK. Every other message goes to standard error and
 * gets the assumeYes answer or the cautious button. A command-line password is handed out once;
 * after that, or without one, an interactive terminal is asked with echo off.
 */
#include "app/cli/console_interaction.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

TModalResult TConsoleInteraction::ShowMessage(const QString&, const QString& text,
                                              TMsgDlgType type, TMsgButtons buttons) {
    if (collectErrors && type == mtError && buttons == mbOK) {
        errors << text;
        return mrOK;
    }
    const char* kind = type == mtError ? "error: " : type == mtWarning ? "warning: " : "";
    std::cerr << "kestrova-cli: " << kind << text.toStdString() << std::endl;
    switch (buttons) {
    case mbOK:
        return mrOK;
    case mbOKCancel:
        return assumeYes ? mrOK : mrCancel;
    case mbYesNo:
        return assumeYes ? mrYes : mrNo;
    case mbYesNoCancel:
        return assumeYes ? mrYes : mrCancel;
    }
    return mrCancel;
}

std::optional<QString> TConsoleInteraction::AskPassword(const QString&, const QString& label) {
    if (password) {
        // One password per run: a second prompt means the first answer was refused.
        auto p = password;
        password.reset();
        return p;
    }
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    std::cerr << label.toStdString() << ' ' << std::flush;
    termios old{};
    // Echo is switched off only when the terminal settings could be read, and they are put back
    // before the result of the read is looked at.
    const bool haveTerm = tcgetattr(STDIN_FILENO, &old) == 0;
    if (haveTerm) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (haveTerm)
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::cerr << std::endl;
    // End of input and an empty line both give no password.
    if (!got || line.empty())
        return std::nullopt;
    return QString::fromStdString(line);
}
