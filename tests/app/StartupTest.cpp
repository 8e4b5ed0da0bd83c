/*
 * Tests start-up, the shared menu bar, the About item, file type registration and the Edit menu
 * against the real application object. A single StartedApp, built on the first call to started(),
 * runs _Main once: startupStepHook records each step name, and a zero-delay timer reads the window
 * title inside the event loop and then triggers Quit. Every later test calls started() first so
 * the application object and menu bar exist before it looks at them. Tests that need a window get
 * one from implicitInstance, while openWindow and closeWindows find and delete any main window
 * that is open. ScopedFakeDialogs collects the dialogs shown, so tests can check their kind,
 * title, caption and text.
 */
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>
#include <stdexcept>

#include <gtest/gtest.h>

#include "App.h"
#include "AppleMenuItem.h"
#include "FakeDialogService.h"
#include "FileTypeRegistry.h"
#include "FileTypes1.h"
#include "MenuBar1.h"
#include "MenuItem.h"
#include "QuitMenuItem.h"
#include "Startup.h"
#include "wndInkbloom.h"

namespace {

// Scans every top-level widget and returns the first that casts to wndInkbloom, or null when none
// does.
wndInkbloom* openWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<wndInkbloom*>(w)) {
            return window;
        }
    }
    return nullptr;
}

void closeWindows() {
    // The lookup is repeated after each delete, so the loop never walks a widget list that the
    // delete has changed, and it ends once no main window is left.
    while (wndInkbloom* w = openWindow()) {
        delete w;
    }
}

// Runs start-up with the step hook recording, quitting through the Quit item once the event
// loop runs. Start-up builds the application object once per process, so every test shares it.
struct StartedApp {
    // Step names in the order the hook reported them.
    std::vector<std::string> steps;
    // Stays -1 until _Main returns.
    int status = -1;
    // Read while the loop runs, because Quit closes the window before _Main returns.
    QString titleInLoop;

    StartedApp() {
        // The hook must be in place before _Main runs, or the first steps go unrecorded.
        startupStepHook = [this](const char* s) { steps.emplace_back(s); };
        // A zero-delay timer fires only once an event loop runs, so this body runs inside _Main's
        // loop, after the window has been made.
        QTimer::singleShot(0, [this] {
            if (wndInkbloom* w = openWindow()) {
                titleInLoop = w->windowTitle();
            }
            // Triggering Quit is what ends the loop; without it _Main would not return and the
            // test would hang.
            MenuBar1::shared().Child("FileQuit")->trigger();
        });
        status = _Main();
        // Cleared so later _Main runs in other tests do not append to this object's steps.
        startupStepHook = nullptr;
    }
};

StartedApp& started() {
    // A function-local static is built on the first call only, so _Main runs here once however
    // many tests call started().
    static StartedApp app;
    return app;
}

}  // namespace

TEST(Startup, RunsItsStepsInOrderAndQuitsWithStatusZero) {
    const StartedApp& app = started();
    const std::vector<std::string> expected = {"_Main",
                                               "plugins",
                                               "_InitFileTypes",
                                               "_NewAppInstance",
                                               "_ApplicationAddMenuHandlers",
                                               "_MakeDefaultView",
                                               "eventLoop"};
    // The hook sees the steps in exactly this order, ending with the event loop.
    EXPECT_EQ(app.steps, expected);
    EXPECT_EQ(app.status, 0);
    ASSERT_NE(App::instance(), nullptr);
    EXPECT_TRUE(App::instance()->hasMenuHandler("FileAboutInkbloom"));
    EXPECT_EQ(app.titleInLoop, QString("Inkbloom > Watermark Your Images"));
    // Quitting closes the window, which takes its state with it.
    EXPECT_EQ(openWindow(), nullptr);
}

TEST(Startup, AFailingStepIsReportedAndEndsStartUpWithAnErrorStatus) {
    started();
    std::vector<std::string> steps;
    // The hook throws at _MakeDefaultView, so this second run of _Main fails partway and never
    // reaches the loop.
    startupStepHook = [&steps](const char* s) {
        steps.emplace_back(s);
        if (std::string(s) == "_MakeDefaultView") {
            throw std::runtime_error("no window today");
        }
    };
    // Stderr is captured so the test can find the thrown message in _Main's report.
    testing::internal::CaptureStderr();
    const int status = _Main();
    const std::string report = testing::internal::GetCapturedStderr();
    startupStepHook = nullptr;

    EXPECT_NE(status, 0);
    EXPECT_NE(report.find("no window today"), std::string::npos);
    // Only _MakeDefaultView can be last here; had the loop run, eventLoop would follow it.
    EXPECT_EQ(steps.back(), "_MakeDefaultView");  // the event loop never ran
}

TEST(Startup, ClosingTheMainWindowEndsTheProgram) {
    started();
    bool closed = false;
    QTimer::singleShot(0, [&closed] {
        if (wndInkbloom* w = openWindow()) {
            // close returns true when the window accepts being closed.
            closed = w->close();
        }
    });
    // Should closing leave the loop running, this ends it with another status instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    EXPECT_EQ(_Main(), 0);
    // Stopped so the guard cannot fire during a later test's event loop.
    guard.stop();
    EXPECT_TRUE(closed);
    EXPECT_EQ(openWindow(), nullptr);
}

TEST(MenuBar, TheApplicationAndTheWindowShareOneMenuBarBuiltOnce) {
    started();
    MenuBar1& first = MenuBar1::shared();
    EXPECT_EQ(&MenuBar1::shared(), &first);
    // Both lookups give one object, and the counter shows only one menu bar was ever constructed.
    EXPECT_EQ(MenuBar1::constructions(), 1);
    EXPECT_EQ(App::instance()->MenuBar(), &first);
    wndInkbloom* window = wndInkbloom::implicitInstance();
    EXPECT_EQ(window->MenuBar, &first);

    // An item disabled through the window is disabled for the application too.
    window->EditCut()->setEnabled(false);
    // The application reaches the item through its own menu bar, so this proves the window and the
    // application hold the same item.
    EXPECT_FALSE(App::instance()->MenuBar()->Child("EditCut")->isEnabled());
    // The free accessor and the window's accessor return the same About item.
    EXPECT_EQ(window->FileAboutInkbloom(), FileAboutInkbloom());
    EXPECT_NE(window->FileQuit(), nullptr);
}

TEST(MenuBar, HoldsItsMenusAndItemsInOrder) {
    started();
    struct Item {
        const char* name;
        const char* text;
        QKeySequence shortcut;
        bool autoEnable;
        bool separator;
    };
    // Each row gives name, text, shortcut, AutoEnable and the separator flag, in the order the
    // items appear in their menu.
    const std::vector<Item> file = {
        {"FileOpenDesign", "&Open Design...", QKeySequence("Ctrl+O"), true, false},
        {"FileSaveDesign", "Save &Design...", {}, true, false},
        {"UntitledMenu2", "-", {}, true, true},
        {"FileWatermarkAll", "&Watermark All...", QKeySequence("Ctrl+Shift+S"), false, false},
        {"UntitledMenu3", "-", {}, true, true},
        {"FileQuit", "&Quit", QKeySequence("Ctrl+Q"), true, false},
        {"FileAboutInkbloom", "About Inkbloom", {}, false, false}};
    const std::vector<Item> edit = {
        {"EditUndo", "&Undo", QKeySequence("Ctrl+Z"), true, false},
        {"UntitledMenu1", "-", {}, true, true},
        {"EditCut", "Cu&t", QKeySequence("Ctrl+X"), true, false},
        {"EditCopy", "&Copy", QKeySequence("Ctrl+C"), true, false},
        {"EditPaste", "&Paste", QKeySequence("Ctrl+V"), true, false},
        {"EditClear", "&Delete", {}, true, false},
        {"UntitledMenu0", "-", {}, true, true},
        {"EditSelectAll", "Select &All", QKeySequence("Ctrl+A"), true, false},
    };
    const std::vector<Item> view = {
        {"ViewFitInWindow", "&Fit in Window", QKeySequence("Ctrl+0"), false, false},
        {"ViewActualSize", "&Actual Size", QKeySequence("Ctrl+1"), false, false},
        {"ViewZoomIn", "Zoom &In", QKeySequence("Ctrl++"), false, false},
        {"ViewZoomOut", "Zoom &Out", QKeySequence("Ctrl+-"), false, false},
    };
    const std::vector<Item> list = {
        {"ListRemove", "&Remove from List", {}, false, false},
        {"ListClear", "&Clear List", {}, false, false},
    };
    const std::vector<Item> watermark = {
        {"WatermarkScaleToPicture", "&Scale to Picture", {}, false, false},
        {"WatermarkOwnPlacement", "&Own Placement for This Picture", {}, false, false},
    };
    const auto& menus = MenuBar1::shared().menus();
    const char* names[] = {"FileMenu", "EditMenu", "ViewMenu", "ListMenu", "WatermarkMenu"};
    const char* texts[] = {"&File", "&Edit", "&View", "&List", "&Watermark"};
    // expected[m] pairs with names[m] and texts[m], so the three arrays must keep the same menu
    // order.
    const std::vector<Item>* expected[] = {&file, &edit, &view, &list, &watermark};
    ASSERT_EQ(menus.size(), 5);
    for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(menus[m]->Name(), QString(names[m]));
        EXPECT_EQ(menus[m]->Text(), QString(texts[m]));
        const QList<MenuItem*> items = menus[m]->items();
        ASSERT_EQ(static_cast<size_t>(items.size()), expected[m]->size());
        for (size_t i = 0; i < expected[m]->size(); ++i) {
            const Item& e = (*expected[m])[i];
            const MenuItem* item = items[static_cast<qsizetype>(i)];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(item->Name(), QString(e.name));
            EXPECT_EQ(item->Text(), QString(e.text));
            EXPECT_EQ(item->shortcut(), e.shortcut);
            EXPECT_EQ(item->AutoEnable(), e.autoEnable);
            EXPECT_EQ(item->isSeparator(), e.separator);
            if (e.separator) {
                EXPECT_TRUE(item->text().isEmpty()) << "a separator shows no text";
            }
            // Only the Watermark menu, at index 4, has checkable items.
            EXPECT_EQ(item->isCheckable(), m == 4);
        }
    }
    const QList<MenuItem*> fileItems = menus[0]->items();
    // Quit at index 5 and About at index 6 are the special item classes, carrying the Qt Quit and
    // About roles that Qt uses to place them in the application menu on macOS.
    EXPECT_NE(qobject_cast<QuitMenuItem*>(fileItems[5]), nullptr);
    EXPECT_EQ(fileItems[5]->menuRole(), QAction::QuitRole);
    EXPECT_NE(qobject_cast<AppleMenuItem*>(fileItems[6]), nullptr);
    EXPECT_EQ(fileItems[6]->menuRole(), QAction::AboutRole);
}

TEST(About, IsEnabledAtEveryMenuUpdateEvenWithNoWindowOpen) {
    started();
    // Closing every window first makes the check run with no main window open.
    closeWindows();
    AppleMenuItem* about = FileAboutInkbloom();
    ASSERT_NE(about, nullptr);
    // Two rounds show the item is enabled again at each update, not only at the first.
    for (int update = 0; update < 2; ++update) {
        about->setEnabled(false);
        // Emitting aboutToShow on the File menu stands in for a menu update.
        emit MenuBar1::shared().menus()[0]->submenu()->aboutToShow();
        EXPECT_TRUE(about->isEnabled());
    }
}

TEST(About, ShowsANewBoxWithItsTitleMessageAndButtonEachTime) {
    started();
    ScopedFakeDialogs dialogs;
    FileAboutInkbloom()->trigger();
    FileAboutInkbloom()->trigger();
    ASSERT_EQ(dialogs->calls.size(), 2u);
    for (const auto& call : dialogs->calls) {
        EXPECT_EQ(call.kind, QString("message"));
        EXPECT_EQ(call.title, QString("About Inkbloom"));
        EXPECT_EQ(call.caption, QString("Okely Dokely"));
        // Lines are split on carriage return (13), and the next checks show there are three lines
        // and no line feed anywhere.
        const QStringList lines = call.text.split(QChar(13));
        EXPECT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QString("Inkbloom"));
        EXPECT_FALSE(call.text.contains(QChar(10)));
    }
    // Calling the handler directly must give false.
    EXPECT_FALSE(App::instance()->_FileAboutInkbloom_Action());
}

TEST(FileTypes, AreRegisteredOnceAndBecomeDialogFilters) {
    // Clearing the registry makes the count start from zero.
    FileTypeRegistry::reset();
    FileTypes1::_InitFileTypes();
    EXPECT_EQ(FileTypeRegistry::registrations(), 3);

    EXPECT_EQ(static_cast<QString>(FileTypes1::ImagePng()), QString("image/png"));
    // A second conversion of the same unchanged type registers nothing new, so the count stays 3.
    EXPECT_EQ(static_cast<QString>(FileTypes1::ImagePng()), QString("image/png"));
    EXPECT_EQ(FileTypeRegistry::registrations(), 3);

    EXPECT_EQ(FileTypes1::ImageJpg().Extensions(), QString(".jpg;.jpeg"));
    EXPECT_EQ(FileTypes1::SpecialAny().Extensions(), QString("*"));
    for (FileType* t :
         {&FileTypes1::SpecialAny(), &FileTypes1::ImagePng(), &FileTypes1::ImageJpg()}) {
        EXPECT_EQ(t->MacType(), QString("????"));
        EXPECT_EQ(t->MacCreator(), QString("????"));
    }
    // Dialogs show what people call the files; the names stay the program's keys.
    EXPECT_EQ(FileTypeRegistry::nameFilters("special/any"), QStringList{"All files (*)"});
    EXPECT_EQ(FileTypeRegistry::nameFilters("image/png"), QStringList{"PNG images (*.png)"});
    EXPECT_EQ(FileTypeRegistry::nameFilters("image/jpg"),
              QStringList{"JPEG images (*.jpg *.jpeg)"});

    // A changed type is withdrawn at once and registered afresh at its next conversion.
    FileType changed;
    changed.setName("image/x-test");
    // Converting to QString registers the type, and changing its extensions on the next line
    // withdraws it.
    static_cast<void>(static_cast<QString>(changed));
    changed.setExtensions(".tst");
    EXPECT_FALSE(FileTypeRegistry::isRegistered("image/x-test"));
    static_cast<void>(static_cast<QString>(changed));
    // With no description of its own, the type's name leads its filter.
    EXPECT_EQ(FileTypeRegistry::nameFilters("image/x-test"), QStringList{"image/x-test (*.tst)"});
    // Five is the three built-in types plus the two registrations of the changed type.
    EXPECT_EQ(FileTypeRegistry::registrations(), 5);
}

TEST(EditMenu, ActsOnTheFocusedTextFieldAndIsEnabledOnlyWhenItApplies) {
    started();
    wndInkbloom* window = wndInkbloom::implicitInstance();
    window->show();
    // The window must be active and the field focused, because the Edit items act on the focused
    // field; qWaitFor waits because focus arrives through queued events.
    QApplication::setActiveWindow(window);
    window->activateWindow();
    QLineEdit* field = window->edtWatermarkText;
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    field->setText("Hello");
    // With nothing selected, Cut and Copy have nothing to act on and must be disabled.
    field->deselect();
    // Enabled states are only recomputed on update, so each check follows a call to it.
    MenuBar1::shared().update();
    EXPECT_FALSE(window->EditCut()->isEnabled());
    EXPECT_FALSE(window->EditCopy()->isEnabled());
    EXPECT_TRUE(window->EditSelectAll()->isEnabled());

    window->EditSelectAll()->trigger();
    EXPECT_EQ(field->selectedText(), QString("Hello"));
    MenuBar1::shared().update();
    EXPECT_TRUE(window->EditCut()->isEnabled());
    window->EditCut()->trigger();
    // Cut leaves the field empty, and Undo below brings the text back.
    EXPECT_EQ(field->text(), QString());
    MenuBar1::shared().update();
    EXPECT_TRUE(window->EditUndo()->isEnabled());
    window->EditUndo()->trigger();
    EXPECT_EQ(field->text(), QString("Hello"));

    // Separators and menus carry no command.
    window->UntitledMenu0()->trigger();
    window->EditMenu()->trigger();
    EXPECT_EQ(field->text(), QString("Hello"));
}
