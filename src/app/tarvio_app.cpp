#include "app/tarvio_app.h"

#include "app/already_running_notice.h"
#include "app/desktop_shell_host.h"
#include "core/platform/single_instance_guard.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/logging/bug_report_service.h"
#include "core/logging/framework_errors.h"
#include "core/storage/kept_file_notices.h"
#include "core/video/mpv_library.h"
#include "core/version/build_config.h"
#include "app/home_shell_composition.h"
#include "features/home/views/home_screen.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"

#include <QAccessible>
#include <QBackingStore>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QHash>
#include <QKeyEvent>
#include <QTranslator>
#include <QVBoxLayout>

#include "ui/message_bar.h"
#include "ui/page_stack.h"
#include <algorithm>
#include <clocale>
#include <exception>
#include <memory>

TarvioApplication::TarvioApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tarvio"));
    setApplicationDisplayName(QStringLiteral("Tarvio"));
    // The desktop entry's id: Wayland's application id of the windows, and the entry the desktop
    // shows them under.
    setDesktopFileName(QString::fromLatin1(BuildConfig::desktopId()));
    // The toolkit's formats are English (United States); its own words are Persian where the system
    // has them (below), as are the system's texts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    setLayoutDirection(Qt::RightToLeft);
    // Before any window, so that the toolkit's dialogs are built with the Persian words.
    installToolkitTranslation(*this);
    // The video library reads numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");
}

namespace {

// The toolkit's words that its Persian translation leaves out (it was made for an older toolkit,
// whose file type names had another home): a folder picker would show "Folder" beside every folder.
class ToolkitWords final : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (!context || !sourceText || qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        static const QHash<QByteArray, QString> words{
            {"Folder", QStringLiteral("پوشه")},           {"File Folder", QStringLiteral("پوشه")},
            {"Drive", QStringLiteral("درایو")},           {"File", QStringLiteral("پرونده")},
            {"%1 File", QStringLiteral("پرونده %1")},     {"Alias", QStringLiteral("میان\u200Cبر")},
            {"Shortcut", QStringLiteral("میان\u200Cبر")},
        };
        return words.value(QByteArray(sourceText));
    }
};

} // namespace

std::vector<char *> TarvioApplication::toolkitArguments(int argc, char **argv)
{
    // The toolkit moves the pointers of the options it takes out and never writes into the text.
    static char nameOption[] = "-name";
    std::vector<char *> args;
    args.reserve(size_t(argc) + 3);
    if (argc > 0)
        args.push_back(argv[0]);
    args.push_back(nameOption);
    args.push_back(const_cast<char *>(BuildConfig::desktopId()));
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    return args;
}

bool TarvioApplication::installToolkitTranslation(QCoreApplication &app)
{
    auto translator = std::make_unique<QTranslator>(&app);
    if (!translator->load(QStringLiteral("qtbase_fa"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (!QCoreApplication::installTranslator(translator.get()))
        return false;
    translator.release();
    // Asked before the toolkit's translation (the last installed is asked first), for the words
    // that one lacks.
    auto words = std::make_unique<ToolkitWords>(&app);
    if (QCoreApplication::installTranslator(words.get()))
        words.release();
    return true;
}

bool TarvioApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        FrameworkErrors::Details details;
        details.error = std::current_exception();
        details.context =
            QStringLiteral("qt_event_loop: delivering event %1 to %2")
                .arg(event ? int(event->type()) : -1)
                .arg(receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QStringLiteral("?"));
        FrameworkErrors::report(details);
        return false;
    }
}

bool TarvioApp::focusNextPrevChild(bool next)
{
    // The window holds the focus itself only when what had it went away (an overlay that opened before
    // the home took the focus hands it back here): Tab then starts the order of the page shown, as it
    // does from the page, instead of the window's creation order.
    if (QApplication::focusWidget() == this) {
        QWidget *page = nullptr;
        if (auto *pages = findChild<PageStack *>(QStringLiteral("pageStack")))
            page = pages->top();
        if (qobject_cast<AppBootstrapGate *>(page)) {
            auto *home = page->findChild<HomeScreen *>();
            page = home && home->isVisible() ? home : nullptr;
        }
        if (page && page->isVisible()) {
            page->setFocus(Qt::OtherFocusReason);
            QKeyEvent key(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab,
                          next ? Qt::NoModifier : Qt::ShiftModifier);
            QCoreApplication::sendEvent(page, &key);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

TarvioApp::TarvioApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tarvioApp"));
    setWindowTitle(QStringLiteral("Tarvio"));
    setWindowFlag(Qt::FramelessWindowHint);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setMinimumSize(kMinimumSize);
    // Centred on the screen the window opens on, as large as the usual size while that fits.
    if (const QScreen *onScreen = screen())
        setGeometry(initialGeometry(onScreen->availableGeometry()));
    else
        resize(kUsualSize);
    new DesktopShellHost(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window's pages: the gate is the root page; the title and sign-in pages are pushed over it.
    auto *pages = new PageStack(this);
    layout->addWidget(pages);
    AppBootstrapGate::Hooks hooks;
    hooks.prebuildHome = [](HomeViewData viewData, QWidget *parent) -> QWidget * {
        return composeHomeShell(std::move(viewData), parent);
    };
    pages->push(new AppBootstrapGate(AppBootstrapGate::Start::whenShown, std::move(hooks)));
    // A kept file that could not be saved (a full disk) is told in the window's message bar, over
    // whatever page is shown; the notices say it once until the saves succeed again.
    KeptFileNotices::listen(this, [this](const QString &text) { MessageBar::of(this)->showMessage(text); });
}

QRect TarvioApp::initialGeometry(const QRect &available)
{
    const QSize size(std::clamp(available.width(), kMinimumSize.width(), kUsualSize.width()),
                     std::clamp(available.height(), kMinimumSize.height(), kUsualSize.height()));
    // A screen smaller than the smallest window keeps the caption bar's corner on it.
    const int x = available.x() + std::max(0, (available.width() - size.width()) / 2);
    const int y = available.y() + std::max(0, (available.height() - size.height()) / 2);
    return QRect(QPoint(x, y), size);
}

namespace TarvioStartup {

Options defaultOptions()
{
    Options o;
    o.mpvNames = MpvLibrary::defaultNames();
    // Queued: the sequence may fail before the event loop runs (a report stored at once), and an
    // exit asked for then would be lost, leaving a process with no window.
    o.onFailed = [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    };
    return o;
}

void installErrorGuard()
{
    Detached::setSink(&BugReportService::reportGuardedError);
}

std::optional<int> claimHomeFolder(SingleInstanceGuard &guard)
{
    switch (guard.claim()) {
    case SingleInstanceGuard::Claim::holder:
    case SingleInstanceGuard::Claim::unguarded:
        return std::nullopt;
    case SingleInstanceGuard::Claim::handedOver:
        return 0;
    case SingleInstanceGuard::Claim::noAnswer:
        break;
    }
    AppTheme::apply(*qApp);
    AlreadyRunningNotice::exec();
    return 1;
}

void quitAsClosed()
{
    QApplication::closeAllWindows();
    // Also before the window is shown, and whatever a window said to its close.
    QCoreApplication::exit(0);
}

void bringForward(QWidget *window)
{
    // Not shown yet: it comes up in front once the start-up shows it.
    if (!window || !window->isVisible())
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

namespace {

// The loader holds its locks through a whole load, and the main thread waits on them for what the
// window's build would otherwise do first while the video library loads: start a thread (the
// platform's accessibility bridge starts one on its first use) or register a per-thread value's
// destructor (the first regular expression match of a thread does). Both are done here, before.
void prepareForLoadAlongside()
{
    QAccessible::isActive();
    static_cast<void>(QRegularExpression(QStringLiteral("^$")).match(QString()).hasMatch());
}

// The window's first frame drawn once into its backing store before it is shown, while the library
// loads: the store's memory, the logo, the icons, the fonts and the glyphs are then at hand when the
// frame is drawn again for the screen.
void drawFirstFrameAhead(QWidget &window)
{
    QBackingStore *store = window.backingStore();
    if (!store)
        return;
    store->resize(window.size());
    const QRegion all(window.rect());
    store->beginPaint(all);
    if (QPaintDevice *device = store->paintDevice())
        window.render(device, QPoint(), all);
    store->endPaint();
}

} // namespace

QCoro::Task<> run(Options options)
{
    std::exception_ptr failure;
    QPointer<TarvioApp> window;
    try {
        // The video library loads on a thread of its own (about a tenth of a second of relocations)
        // while the window is built here; nothing is shown before it has loaded.
        prepareForLoadAlongside();
        MpvLibrary::startLoading(options.mpvNames);
        // The rest of the theme comes once the splash's first frame is in (the gate completes it).
        AppTheme::applyForFirstFrame(*qApp);
        window = new TarvioApp();
        // Polished, laid out and with its native window made, not mapped: showing is all that is left.
        window->ensurePolished();
        window->winId();
        window->layout()->activate();
        drawFirstFrameAhead(*window);
        // When no library loads, start-up ends here and the window is never shown.
        MpvLibrary::ensureLoaded(options.mpvNames);
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (options.instanceGuard)
            QObject::connect(options.instanceGuard, &SingleInstanceGuard::showRequested, window,
                             [target = window.data()] { bringForward(target); });
        co_await BugReportService::instance().installGlobalHandlers();
        if (!window)
            co_return;
        window->show();
        if (options.onShown)
            options.onShown(window);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A step before the library's wait failed: the load still under way ends before the report
    // (and the process after it), so that no loader thread outlives what it uses.
    MpvLibrary::finishLoading();
    delete window.data();
    // The guard's report, awaited here so that the process ends only once it is on disk and sent.
    co_await BugReportService::instance().captureError(failure, BugReportService::currentStackTrace(),
                                                       QStringLiteral("fatal"), QStringLiteral("run_zoned_guarded"),
                                                       std::nullopt, true);
    if (options.onFailed)
        options.onFailed();
}

void start(Options options)
{
    Detached::run(run(std::move(options)));
}

} // namespace TarvioStartup
