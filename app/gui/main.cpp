#include <QApplication>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/gui/command_line.h"
#include "app/gui/main_window.h"
#include "app/gui/qt_interaction.h"
#include "engine/random.h"
#include "foundation/utils.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SeedEngineRandom(
        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));

    TQtInteraction ui;
    SetUserInteraction(&ui);

    const TCommandLine commandLine = TCommandLine::Parse(app.arguments().mid(1));
    commandLine.ApplyDebugFlags();

    int result = 0;
    {
        const std::unique_ptr<TMainWindow> started = TMainWindow::Start(commandLine);
        TMainWindow& window = *started;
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
