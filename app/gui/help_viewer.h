#pragma once

#include <QString>

class QWidget;

// The help page of a topic: help/<topic>.html in the program folder, else help/index.html;
// empty when neither exists. An empty programFolder means the folder of the program.
QString HelpPageFile(int context, const QString& programFolder = QString());

// Opens the help window, titled with the product name and " Help", on a topic. With wait it is
// placed at the right edge of the screen, beside the main window, and kept on top. False when
// there is no help to show.
bool ShowHelpTopic(int context, bool wait, const QString& programFolder = QString());

// The help window, null when none is open.
QWidget* HelpWindow();
