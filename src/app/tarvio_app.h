#pragma once

#include <QApplication>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <QCoroTask>

// The application object. Its notify is the toolkit's error hook: an exception thrown out of an
// event handler is handed to the framework error hook with what was being delivered, and the
// event counts as not handled.
class TarvioApplication final : public QApplication
{
public:
    TarvioApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The command line the toolkit is given (ending in a null): the program's, with the X11 window
    // class's instance name set to the desktop id ("-name", which the X11 platform plug-in takes
    // out; a "-name" of the user's, later on the line, still wins), so that the desktop finds the
    // desktop entry of a window by its StartupWMClass. Elsewhere the desktop file name serves.
    static std::vector<char *> toolkitArguments(int argc, char **argv);

    // Installs the toolkit's own Persian texts (the words of its dialogs, such as the folder
    // picker's) where the system has them, from the toolkit's translations folder; without them
    // its English texts stay. Whether they were installed.
    static bool installToolkitTranslation(QCoreApplication &app);
};

// The application view: one frameless, right-to-left window titled "Tarvio" whose pages (a PageStack,
// "pageStack") hold the bootstrap gate as the root page. It also hosts the desktop-shell channel. It
// may be built ahead of time and kept hidden: the gate's splash and load start when the window is
// first shown.
class TarvioApp final : public QWidget
{
public:
    explicit TarvioApp(QWidget *parent = nullptr);

    static constexpr QSize kUsualSize{1280, 800};
    static constexpr QSize kMinimumSize{960, 600};
    // Where the first window opens on a screen with the given free area: the usual size (less when
    // the screen is smaller, never under the minimum) centred on it.
    static QRect initialGeometry(const QRect &available);

protected:
    bool focusNextPrevChild(bool next) override;
};

// The start-up sequence, run inside the error guard: the video library, the bug reporter's global
// hooks, then the window. A failing step stops the sequence; it is reported as fatal from
// "run_zoned_guarded" (stored before it is sent), no window appears, and the process then ends.
// The window is built hidden while the library loads, and shown once the library and the hooks are in.
class SingleInstanceGuard;

namespace TarvioStartup {

struct Options
{
    // The library names tried after LIBMPV_LIBRARY_PATH.
    QStringList mpvNames;
    // Called when start-up failed, after the report was handled (default: leave the event loop,
    // or the one about to run, with exit code 1, since there is nothing left to show).
    std::function<void()> onFailed;
    // Called with the window once it is shown.
    std::function<void(TarvioApp *)> onShown;
    // The guard this client holds the home folder with: a later launch's call brings the window
    // forward.
    SingleInstanceGuard *instanceGuard = nullptr;
};

Options defaultOptions();
// Installs the error guard's sink (the first step; call before anything else).
void installErrorGuard();
// One client per user and home folder, decided before any kept file is read: none when this launch
// goes on (it holds the folder, or no lock could be had), else the code the process ends with: 0
// when the client already running has taken the call to bring its window forward, 1 when it did not answer and the
// user was told so.
std::optional<int> claimHomeFolder(SingleInstanceGuard &guard);
// Brings a shown window forward: restored when minimised (to what it was before), raised and
// made the active window.
void bringForward(QWidget *window);
// Ends the program as closing its window does (the window closes, the event loop ends, downloads stop
// as on a quit and the kept files are written), for the system's request to quit.
void quitAsClosed();
// Steps 3 to 5; never throws.
QCoro::Task<> run(Options options);
// Starts run() without waiting for it.
void start(Options options);

} // namespace TarvioStartup
