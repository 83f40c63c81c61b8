/*
 * Finds a help page on disk and shows it in one shared top-level browser window. gHelpWindow is a
 * QPointer, so it turns null once the window, which deletes itself on close, is gone, and the next
 * ShowHelpTopic builds a new one. Each call points the browser's search path at the page's folder
 * for relative links, then loads the page.
 */
#include "app/gui/help_viewer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "app/gui/branding.h"
#include "foundation/config.h"

namespace {

QPointer<QWidget> gHelpWindow;

// An empty programFolder falls back to the global resource directory from ConfigFiles.
QString HelpFolder(const QString& programFolder) {
    const QString folder =
        programFolder.isEmpty() ? ConfigFiles().GlobalResourceDir() : programFolder;
    return QDir(folder).filePath(QStringLiteral("help"));
}

} // namespace

QString HelpPageFile(int context, const QString& programFolder) {
    const QDir help(HelpFolder(programFolder));
    // The topic page is tried first, then index.html; context 42 looks for 42.html.
    for (const QString& name :
         {QStringLiteral("%1.html").arg(context), QStringLiteral("index.html")}) {
        const QString file = help.filePath(name);
        if (QFileInfo(file).isFile())
            return file;
    }
    return QString();
}

bool ShowHelpTopic(int context, bool wait, const QString& programFolder) {
    const QString page = HelpPageFile(context, programFolder);
    if (page.isEmpty())
        return false;
    if (!gHelpWindow) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("fmHelp"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* browser = new QTextBrowser(window);
        browser->setObjectName(QStringLiteral("txtHelp"));
        browser->setOpenExternalLinks(true);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        window->resize(650, 600);
        gHelpWindow = window;
    }
    QWidget* window = gHelpWindow;
    window->setWindowTitle(ProductName() + QStringLiteral(" Help"));
    // Found by the object name given at creation, which holds for a reused window too.
    auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("txtHelp"));
    browser->setSearchPaths({QFileInfo(page).absolutePath()});
    browser->setSource(QUrl::fromLocalFile(page));
    // Assumes a 650 pixel wide window: x is screen width minus 650, top 20, height screen height
    // minus 100; 1920x1080 gives x 1270 and height 980. Without a primary screen 1024x768 is used.
    if (wait) {
        // Beside the main window, so the guide can be followed while working.
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
        window->setGeometry(size.width() - 650, 20, 650, size.height() - 100);
    }
    window->show();
    window->raise();
    return true;
}

QWidget* HelpWindow() {
    return gHelpWindow;
}
