#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <chrono>
#include <iostream>
#include <memory>

#include "app/gui/command_line.h"
#include "app/gui/main_window.h"
#include "app/gui/print_preview_window.h"
#include "app/gui/report_email.h"
#include "app/gui/profile_manager.h"
#include "app/gui/qt_interaction.h"
#include "engine/random.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "kestrova_version.h"
#include "reports/report.h"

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

    // Started as "kvviewer" or with --viewer, the program only shows saved reports.
    const TViewerRequest viewer =
        ParseViewerRequest(QString::fromLocal8Bit(argv[0]), app.arguments().mid(1));
    if (viewer.Viewer) {
        const int result = RunViewer(viewer.File);
        SetUserInteraction(nullptr);
        return result;
    }

    const TCommandLine commandLine = TCommandLine::Parse(app.arguments().mid(1));
    commandLine.ApplyDebugFlags();

    // A personal profile opens in the profile manager, the person's own side of it; started
    // for it without a profile, it asks for one and ends when none is picked.
    if (commandLine.ProfileManager()) {
        GlobalSettings().Load();
        int result = 1;
        {
            TfmProfileManager manager;
            ui.SetDialogParent(&manager);
            if (manager.Start(commandLine.OpenFile)) {
                manager.show();
                result = app.exec();
            }
            ui.SetDialogParent(nullptr);
        }
        SetUserInteraction(nullptr);
        return result;
    }

    int result = 0;
    {
        const std::unique_ptr<TMainWindow> started = TMainWindow::Start(commandLine);
        TMainWindow& window = *started;
        ui.SetDialogParent(&window);
        ui.ProgressForwarder = [&window](const QString& text, int) { window.ShowStatus(text); };
        SetReportPreviewHook([&window](TReport& report) {
            TfmPrintPreview preview(report.PrintPreview(), &window);
            OfferReportEmail(preview, report.PrintPreview());
            preview.exec();
        });
        window.show();
        // Holding Ctrl with /DEBUG starts without a file, to get past a file that fails.
        if (!(commandLine.Debug && KeyIsDown(vkControl)))
            QTimer::singleShot(0, &window, [&window] { window.LoadInitialFile(); });
        result = app.exec();
        SetReportPreviewHook({});
        ui.SetDialogParent(nullptr);
    }
    SetUserInteraction(nullptr);
    return result;
}
