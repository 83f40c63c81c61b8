#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <chrono>
#include <iostream>

#include "app/gui/command_line.h"
#include "app/gui/main_window.h"
#include "app/gui/qt_interaction.h"
#include "app/gui/secret_store.h"
#include "engine/random.h"
#include "foundation/utils.h"
#include "kestrova_version.h"

int main(int argc, char** argv) {
    // Answered before the window system is reached, so that they work without a display.
    QStringList rawArguments;
    for (int i = 1; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const TCommandLine early = TCommandLine::Parse(rawArguments);
    if (early.Help) {
        std::cout << TCommandLine::UsageText().toStdString();
        return 0;
    }
    if (early.Version) {
        std::cout << "kestrova (Kestrova) " KESTROVA_VERSION "\n";
        return 0;
    }

    QApplication app(argc, argv);
    // Ties the windows to the desktop entry, whose icon the desktop then shows for them.
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrova"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kestrova")));
    SeedEngineRandom(
        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));

    TQtInteraction ui;
    SetUserInteraction(&ui);
    LoadSecrets();

    const TCommandLine commandLine = TCommandLine::Parse(app.arguments().mid(1));
    commandLine.ApplyDebugFlags();

    int result = 0;
    {
        TMainWindow window(commandLine);
        ui.SetDialogParent(&window);
        ui.ProgressForwarder = [&window](const QString& text, int) { window.ShowStatus(text); };
        window.show();
        // Holding Ctrl with /DEBUG starts without a file, to get past a file that fails.
        if (!(commandLine.Debug && KeyIsDown(vkControl)))
            QTimer::singleShot(0, &window, [&window] { window.LoadInitialFile(); });
        result = app.exec();
        ui.SetDialogParent(nullptr);
    }
    SetUserInteraction(nullptr);
    return result;
}
