#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include <QCoroTask>

// Starts programs and hands files to the system, always with argument lists and never through a
// command shell. Tests replace it with a recording fake.
class ProcessLauncher
{
public:
    struct Output
    {
        int exitCode = 0;
        QByteArray standardOutput;
    };

    virtual ~ProcessLauncher() = default;

    // Starts the program detached from this process; false when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
    // Runs the program to its end and reads its standard output; none when it could not be run.
    virtual QCoro::Task<std::optional<Output>> run(QString program, QStringList arguments) = 0;
    // Opens a local file or folder through the system's open action (its default program).
    virtual bool openLocalPath(const QString &path) = 0;
    // Hands an absolute local path or a web address to the desktop's opener (on Windows the
    // shell's open action) and waits for its verdict: false when the opener could not be started
    // or reported a failure.
    virtual QCoro::Task<bool> openWithDesktopOpener(QString target) = 0;
    // Asks the desktop's file manager to show the item selected (freedesktop FileManager1 over
    // D-Bus); false when no file manager offers it.
    virtual QCoro::Task<bool> showItemInFileManager(QString path) = 0;
};

// The system's launcher: QProcess, QDesktopServices and the session bus.
class SystemProcessLauncher final : public ProcessLauncher
{
public:
    // The freedesktop opener, looked up on PATH.
    static const QString kOpenerProgram;

    bool startDetached(const QString &program, const QStringList &arguments) override;
    QCoro::Task<std::optional<Output>> run(QString program, QStringList arguments) override;
    bool openLocalPath(const QString &path) override;
    // Runs the opener with the target as its one argument (never through a command shell) and
    // answers when it exits, however late: exit code 0 is opened, anything else is not. (An opener
    // on a desktop without a launcher service runs the program in its own foreground and exits when
    // the program does.) Targets that read as options are refused.
    QCoro::Task<bool> openWithDesktopOpener(QString target) override;
    QCoro::Task<bool> showItemInFileManager(QString path) override;
};

// Lets the user pick a folder. Implemented by the user interface (a folder dialog), which
// registers it with DesktopSystemShell.
class FolderPicker
{
public:
    virtual ~FolderPicker() = default;
    // The chosen folder, or none when the user cancelled. The picker opens in startFolder (an
    // existing folder).
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startFolder) = 0;
};

// System actions for the downloads screen and the update installer: show a file in the file
// manager, open a file with its default program, pick a folder, open an address. Nothing here
// fails: a failure reads as false or none.
class DesktopSystemShell
{
public:
    DesktopSystemShell() = delete;

    // How the actions are carried out; the build's own platform unless a test chooses.
    enum class Variant { Windows, FreeDesktop };
    static Variant defaultVariant();
    static Variant variant();
    static void setVariant(std::optional<Variant> variant);

    // The launcher in force (the system's unless a test installed another; not owned).
    static ProcessLauncher &launcher();
    static void setLauncher(ProcessLauncher *launcher);
    // The folder picker of the user interface (not owned; nullptr removes it).
    static void setFolderPicker(FolderPicker *picker);
    static FolderPicker *folderPicker();

    static QCoro::Task<bool> openUrl(QString url);
    static QCoro::Task<bool> revealPath(QString path);
    // Opens an existing regular file with its default program when it is of an openable kind;
    // anything else (programs, installers, scripts, shortcuts, pages, packages) is shown in the
    // file manager instead.
    static QCoro::Task<bool> openFile(QString path);
    // Video, audio, subtitles and archives, by the name's extension on every platform, and not
    // marked executable.
    static bool isOpenableKind(const QString &path);
    // The folder picker opens in the current folder, or where it would be when it no longer exists
    // (see pickerStartFolder).
    static QCoro::Task<std::optional<QString>> pickDirectory(QString currentFolder = QString());
    // The nearest existing folder at or above an absolute folder path; the home folder for a blank
    // or relative path, or when nothing above it exists.
    static QString pickerStartFolder(const QString &folder);

    // Whether a file would run code when opened (by its name, or its executable bit on POSIX).
    static bool isExecutableKind(const QString &path);

    static const QString kPickerTitle;
    // The one-line PowerShell script of the Windows folder picker.
    static QString pickerScript();
};
