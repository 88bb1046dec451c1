/*
 * Carries out desktop actions along two routes: explorer.exe, PowerShell and the shell's open
 * action for the Windows variant, D-Bus and xdg-open for the freedesktop one. A request is trimmed
 * and checked, then the variant in force picks the route and the launcher in force does the
 * outside work. Opening a file falls back to revealing it when its kind is not openable, and
 * revealing falls back to opening the folder. Launcher, picker and variant sit in process-wide
 * slots that are read at the moment of use, so a change reaches later calls. Exceptions from
 * launcher or picker end here as false or no value.
 */
#include "core/platform/desktop_system_shell.h"
#include "core/platform/desktop_shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <coroutine>
#include <memory>
#include <utility>

#include <QCoroProcess>

#ifndef Q_OS_WIN
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

// Also pasted into a double-quoted PowerShell string by pickerScript, so it must stay free of
// double quotes, dollar signs and backticks.
const QString DesktopSystemShell::kPickerTitle = QStringLiteral("انتخاب مسیر دانلود");
const QString SystemProcessLauncher::kOpenerProgram = QStringLiteral("xdg-open");

namespace {

// Returns a reference to the slot, so that setter and getter share one pointer; the function-local
// static exists from first use, whatever the order in which other statics are built.
ProcessLauncher *&installedLauncher()
{
    static ProcessLauncher *l = nullptr;
    return l;
}

FolderPicker *&installedPicker()
{
    static FolderPicker *p = nullptr;
    return p;
}

// Empty means no choice was made and the build's own platform applies.
std::optional<DesktopSystemShell::Variant> &chosenVariant()
{
    static std::optional<DesktopSystemShell::Variant> v;
    return v;
}

// Names that run code, install software or stand for another program when opened.
const QStringList &executableSuffixes()
{
    // Entries are lower case without the dot, because isExecutableKind lowers the suffix before it
    // compares.
    static const QStringList s = {
        QStringLiteral("exe"), QStringLiteral("msi"), QStringLiteral("msix"), QStringLiteral("appinstaller"),
        QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("com"),  QStringLiteral("scr"),
        QStringLiteral("ps1"), QStringLiteral("vbs"), QStringLiteral("js"),   QStringLiteral("jar"),
        QStringLiteral("hta"), QStringLiteral("lnk"), QStringLiteral("sh"),   QStringLiteral("desktop"),
    };
    return s;
}

// What the client downloads and a user opens from the downloads screen: video, audio, subtitles
// and the archives subtitles and extras come in. Anything else (a page, a script, a package, a
// launcher entry, whatever the server's address ended in) is shown in its folder instead.
const QStringList &openableSuffixes()
{
    // Lower case without the dot as well. A suffix added here is handed to its default program by
    // openFile, so it must not name a format that can run code.
    static const QStringList s = {
        QStringLiteral("mp4"),  QStringLiteral("m4v"),  QStringLiteral("mkv"), QStringLiteral("webm"),
        QStringLiteral("avi"),  QStringLiteral("mov"),  QStringLiteral("wmv"), QStringLiteral("flv"),
        QStringLiteral("mpg"),  QStringLiteral("mpeg"), QStringLiteral("ts"),  QStringLiteral("m2ts"),
        QStringLiteral("3gp"),  QStringLiteral("ogv"),  QStringLiteral("mp3"), QStringLiteral("m4a"),
        QStringLiteral("aac"),  QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("ogg"),
        QStringLiteral("opus"), QStringLiteral("mka"),  QStringLiteral("srt"), QStringLiteral("ass"),
        QStringLiteral("ssa"),  QStringLiteral("vtt"),  QStringLiteral("sub"), QStringLiteral("idx"),
        QStringLiteral("sup"),  QStringLiteral("zip"),  QStringLiteral("rar"), QStringLiteral("7z"),
    };
    return s;
}

// The verdict of one run of the opener, settled once by its exit or its failure to start. The
// coroutine waiting for it is resumed then.
struct OpenerVerdict
{
    // Empty until the run is settled, which keeps "no verdict yet" apart from "failed".
    std::optional<bool> opened;
    std::coroutine_handle<> waiter;

    void settle(bool value)
    {
        // The first verdict wins, so a later signal can neither change the answer nor resume the
        // coroutine again.
        if (opened)
            return;
        opened = value;
        // The handle is cleared before the resume, since the coroutine may run to its end inside
        // that call. The opened value is stored first because the coroutine reads it as soon as it
        // wakes.
        if (std::coroutine_handle<> h = std::exchange(waiter, {}))
            h.resume();
    }
};

// Joins the waiting coroutine to the verdict. A verdict that came before the await is returned
// without suspending; otherwise the handle is parked for settle to resume. There is one waiter
// slot, so one coroutine may wait per verdict.
struct OpenerVerdictAwaiter
{
    std::shared_ptr<OpenerVerdict> verdict;
    bool await_ready() const noexcept { return verdict->opened.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { verdict->waiter = h; }
    bool await_resume() const noexcept { return verdict->opened.value_or(false); }
};

} // namespace

// ---- the system's launcher ----

bool SystemProcessLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

QCoro::Task<std::optional<ProcessLauncher::Output>> SystemProcessLauncher::run(QString program, QStringList arguments)
{
    // Owned by the coroutine frame, so the process object outlives both waits below and goes on
    // every way out.
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    // Error output is kept apart, so that warnings cannot mix with the text the caller reads as
    // the result.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    const bool started = co_await qCoro(*process).start(QIODevice::ReadOnly, std::chrono::milliseconds(30'000));
    if (!started)
        co_return std::nullopt;
    // Starting has a limit of 30 seconds, but the run itself has none: the program may be a dialog
    // that stays open as long as the user likes.
    const bool finished = co_await qCoro(*process).waitForFinished(std::chrono::milliseconds(-1));
    if (!finished || process->exitStatus() != QProcess::NormalExit)
        co_return std::nullopt;
    // A non-zero exit code is still an answer here; the caller judges it. Only a failed start, a
    // failed wait or a crash gives no output.
    co_return Output{process->exitCode(), process->readAllStandardOutput()};
}

bool SystemProcessLauncher::openLocalPath(const QString &path)
{
    // fromLocalFile keeps characters such as # and ? as part of the name; parsed as an address,
    // "a#1.mkv" would lose its end to the fragment.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QCoro::Task<bool> SystemProcessLauncher::openWithDesktopOpener(QString target)
{
    // The opener reads an argument that starts with a dash as an option.
    if (target.isEmpty() || target.startsWith(u'-'))
        co_return false;
#ifdef Q_OS_WIN
    // The shell's open action, which answers whether a program took the target.
    const QUrl address(target);
    // Anything but http and https is taken as a local path. This covers drive letters, since
    // "C:/a.mkv" parses as an address with the scheme "c".
    const bool web = address.scheme() == u"http" || address.scheme() == u"https";
    co_return QDesktopServices::openUrl(web ? address : QUrl::fromLocalFile(target));
#else
    // The process goes when the opener ends, or with the application: an opener still running then
    // (the opened program in its foreground) gives no verdict, and nothing waiting for it resumes
    // while the application is being torn down.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(kOpenerProgram);
    process->setArguments({target});
    // The opener, and a program it runs in its foreground, cannot read the application's own
    // input.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Shared by both handlers and the awaiter, so it lives until the last of them is gone.
    auto verdict = std::make_shared<OpenerVerdict>();
    // Both connections have the process as their context and end with it. deleteLater is needed
    // because the handler runs inside the process's own signal, and it comes before settle because
    // settle resumes the waiting coroutine on the spot.
    QObject::connect(process, &QProcess::finished, process, [process, verdict](int code, QProcess::ExitStatus status) {
        if (QCoreApplication::closingDown())
            return;
        process->deleteLater();
        verdict->settle(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, verdict](QProcess::ProcessError error) {
        // Other errors leave the verdict to finished: a crash, for one, arrives there as an exit
        // that is not normal. A failed start has no finished signal, so it must be settled here.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        verdict->settle(false);
    });
    // Started after both connections are made, so that an early failure is not missed. If the
    // verdict is settled before the await below, the awaiter does not suspend.
    process->start();
    co_return co_await OpenerVerdictAwaiter{verdict};
#endif
}

QCoro::Task<bool> SystemProcessLauncher::showItemInFileManager(QString path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    co_return false;
#else
    static const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        co_return false;
    // Asking first whether the service runs or can be started by the bus gives a quick false on
    // desktops without one. A failed query yields an empty list and so ends in false too.
    const QStringList registered = bus.interface()->registeredServiceNames().value();
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    if (!registered.contains(service) && !activatable.contains(service))
        co_return false;
    QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                          service, QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, 5'000));
    // The call is given five seconds, after which the watcher finishes with an error and the
    // answer is false. A reply already in needs no wait.
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_return !watcher->isError();
#endif
}

// ---- DesktopSystemShell ----

DesktopSystemShell::Variant DesktopSystemShell::defaultVariant()
{
#ifdef Q_OS_WIN
    return Variant::Windows;
#else
    return Variant::FreeDesktop;
#endif
}

DesktopSystemShell::Variant DesktopSystemShell::variant()
{
    return chosenVariant().value_or(defaultVariant());
}

void DesktopSystemShell::setVariant(std::optional<Variant> v)
{
    chosenVariant() = v;
}

ProcessLauncher &DesktopSystemShell::launcher()
{
    // An installed launcher takes precedence; the system's is built on the first call that finds
    // the slot empty.
    if (installedLauncher())
        return *installedLauncher();
    static SystemProcessLauncher system;
    return system;
}

void DesktopSystemShell::setLauncher(ProcessLauncher *l)
{
    installedLauncher() = l;
}

void DesktopSystemShell::setFolderPicker(FolderPicker *picker)
{
    // Only the pointer is kept, so the picker must be removed with nullptr before it is destroyed.
    installedPicker() = picker;
}

FolderPicker *DesktopSystemShell::folderPicker()
{
    return installedPicker();
}

QString DesktopSystemShell::pickerScript()
{
    // The encoding is set first, without a byte order mark, because pickDirectory decodes the
    // output as UTF-8. Cancelling writes nothing, which pickDirectory reads as no choice.
    const QStringList statements = {
        QStringLiteral("[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false"),
        QStringLiteral("Add-Type -AssemblyName System.Windows.Forms"),
        QStringLiteral("$dialog = New-Object System.Windows.Forms.FolderBrowserDialog"),
        QStringLiteral("$dialog.Description = ") + QLatin1Char('"') + kPickerTitle + QLatin1Char('"'),
        QStringLiteral(
            "if($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK){ Write-Output $dialog.SelectedPath }"),
    };
    return statements.join(QStringLiteral("; "));
}

bool DesktopSystemShell::isExecutableKind(const QString &path)
{
    const QFileInfo info(path);
    // Only the part after the last dot counts: "film.mp4.exe" has the suffix "exe" and is
    // executable. This test needs no file on disk.
    if (executableSuffixes().contains(info.suffix().toLower()))
        return true;
#ifndef Q_OS_WIN
    // The isFile test matters because folders normally carry the executable bit too. A "film.mkv"
    // with mode 755 counts as executable here.
    if (info.isFile() && info.isExecutable())
        return true;
#endif
    return false;
}

bool DesktopSystemShell::isOpenableKind(const QString &path)
{
    // Both tests must pass: "film.MKV" is openable by name, but not once its executable bit is set
    // on POSIX.
    return openableSuffixes().contains(QFileInfo(path).suffix().toLower()) && !isExecutableKind(path);
}

QCoro::Task<bool> DesktopSystemShell::openUrl(QString url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    co_return co_await DesktopShell::openExternalUrl(trimmed);
}

QCoro::Task<bool> DesktopSystemShell::revealPath(QString path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    try {
        if (variant() == Variant::Windows) {
            const QStringList arguments = {QStringLiteral("/select,"), QDir::toNativeSeparators(trimmed)};
            co_return launcher().startDetached(QStringLiteral("explorer.exe"), arguments);
        }
        const QFileInfo info(trimmed);
        // An absolute path also gets past the opener's refusal of a leading dash, which a relative
        // name such as "-a" would not.
        const QString absolute = info.absoluteFilePath();
        if (co_await launcher().showItemInFileManager(absolute))
            co_return true;
        // No file manager to select the item: open the folder (the folder itself when given one).
        const QString folder = info.isDir() ? absolute : info.absolutePath();
        co_return co_await launcher().openWithDesktopOpener(folder);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> DesktopSystemShell::openFile(QString path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    const QFileInfo info(trimmed);
    // Missing files and folders stop here with false, so they are not revealed either.
    if (!info.exists() || !info.isFile())
        co_return false;
    if (!isOpenableKind(trimmed))
        co_return co_await revealPath(trimmed);
    try {
        if (variant() == Variant::Windows)
            co_return launcher().openLocalPath(info.absoluteFilePath());
        co_return co_await launcher().openWithDesktopOpener(info.absoluteFilePath());
    } catch (...) {
        co_return false;
    }
}

QString DesktopSystemShell::pickerStartFolder(const QString &folder)
{
    const QString trimmed = folder.trimmed();
    // A relative path would otherwise be resolved against the process's working directory.
    if (trimmed.isEmpty() || QDir::isRelativePath(trimmed))
        return QDir::homePath();
    QString path = QDir::cleanPath(trimmed);
    // Climbs one parent at a time. With only "/home/u/Videos" existing, "/home/u/Videos/gone/x"
    // goes to ".../gone" and then to "/home/u/Videos", which is returned. A path that names a file
    // yields the folder holding it.
    for (;;) {
        const QFileInfo info(path);
        if (info.isDir())
            return info.absoluteFilePath();
        const QString parent = info.absolutePath();
        // A root is its own parent, so this ends the climb, for example on a drive that is not
        // present.
        if (parent == path)
            return QDir::homePath();
        path = parent;
    }
}

QCoro::Task<std::optional<QString>> DesktopSystemShell::pickDirectory(QString currentFolder)
{
    try {
        std::optional<QString> chosen;
        if (variant() == Variant::Windows) {
            const QStringList arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), pickerScript()};
            const std::optional<ProcessLauncher::Output> output =
                co_await launcher().run(QStringLiteral("powershell"), arguments);
            if (!output || output->exitCode != 0)
                co_return std::nullopt;
            chosen = QString::fromUtf8(output->standardOutput);
        } else {
            FolderPicker *picker = folderPicker();
            if (!picker)
                co_return std::nullopt;
            chosen = co_await picker->pickFolder(kPickerTitle, pickerStartFolder(currentFolder));
        }
        if (!chosen)
            co_return std::nullopt;
        // Write-Output ends the path with a line break: "D:\Films\r\n" becomes "D:\Films". Empty
        // output, from a cancelled dialog, becomes none.
        const QString trimmed = chosen->trimmed();
        if (trimmed.isEmpty())
            co_return std::nullopt;
        co_return trimmed;
    } catch (...) {
        co_return std::nullopt;
    }
}
