#include "Startup.h"

#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <utility>

#include "App.h"
#include "DialogService.h"
#include "FileTypes1.h"
#include "InkbloomApplication.h"
#include "MagickRuntime.h"
#include "MenuBar1.h"
#include "StartupFiles.h"
#include "wndInkbloom.h"

std::function<void(const char* step)> startupStepHook;

namespace {

void step(const char* name) {
    if (startupStepHook) {
        startupStepHook(name);
    }
}

// The report of an exception nothing else caught.
void reportUnhandled(const QString& what) {
    const QString text = QStringLiteral("Inkbloom stopped because of an unexpected error: ") + what;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        DialogService::current().showMessage(QStringLiteral("Inkbloom"), text,
                                             QStringLiteral("Quit"));
    }
}

}  // namespace

void _InitFileTypes() {
    step("_InitFileTypes");
    FileTypes1::_InitFileTypes();
}

void _NewAppInstance() {
    step("_NewAppInstance");
    // There is one application object: a start-up run again replaces the earlier one, which
    // would otherwise answer the menus too.
    delete App::instance();
    auto* app = new App();
    app->setParent(qApp);
    app->setMenuBar(MenuBar1::shared());
    App::registerInstance(app);
}

void _ApplicationAddMenuHandlers() {
    step("_ApplicationAddMenuHandlers");
    App* app = App::instance();
    app->_AddMenuHandler(QStringLiteral("FileAboutInkbloom"),
                         [app] { return app->_FileAboutInkbloom_Action(); });
}

void _MakeDefaultView() {
    step("_MakeDefaultView");
    wndInkbloom::implicitInstance();
}

namespace {
// Files and folders named on the command line, for the window once it exists.
QStringList startupPaths;
}  // namespace

int _Main(const char* programPath) {
    try {
        step("_Main");
        // The codec services: ImageMagick reads its configuration once, before first use.
        step("plugins");
        MagickRuntime::initialize(programPath);
        _InitFileTypes();
        _NewAppInstance();
        _ApplicationAddMenuHandlers();
        _MakeDefaultView();
        StartupFiles::addTo(*wndInkbloom::implicitInstance(), std::exchange(startupPaths, {}));
        step("eventLoop");
        const int status = QApplication::exec();
        if (auto* guarded = qobject_cast<InkbloomApplication*>(qApp)) {
            guarded->rethrowPending();
        }
        return status;
    } catch (const std::exception& e) {
        reportUnhandled(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportUnhandled(QStringLiteral("unknown exception"));
    }
    return 1;
}

int ProcessEntry(int argc, char** argv) {
    InkbloomApplication application(argc, argv);
    // What is left once Qt has taken its own options.
    startupPaths = StartupFiles::fromArguments(argc, argv);
    return _Main(argc > 0 ? argv[0] : nullptr);
}
