/*
 * Checks how window, address, file and folder requests behave when the system around them is
 * replaced by recorders. Window and web address requests go over a method channel to a FakeHost;
 * reveal, open and pick requests follow the variant set on DesktopSystemShell and end at a
 * launcher or a folder picker. FakeHost and FakePicker install themselves when built and withdraw
 * when destroyed, so the scope of a local decides what a call meets. The variant is shared by the
 * whole process: it is set before the call under test and dropped by cleanup(). The last tests run
 * the real launcher against a FakeOpener.
 */
#include "core/platform/desktop_shell.h"
#include "core/platform/desktop_system_shell.h"
#include "fake_opener.h"
#include "manual_scheduler.h"
#include "recording_launcher.h"
#include "run_task.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>

namespace {

// Records every call and answers from a script.
class FakeHost final : public MethodChannelHandler
{
public:
    // Answer returns the scripted value, NoAnswer an invalid QVariant, and Fail throws. These are
    // the three outcomes the callers have to map to a bool.
    enum class Mode { Answer, NoAnswer, Fail };
    struct Call
    {
        QString method;
        QVariant argument;
    };
    // Registration is tied to the lifetime of the object, so a test has a host exactly while its
    // local FakeHost exists, and a failed check that leaves the test early still unregisters it.
    FakeHost() { MethodChannels::registerHandler(DesktopShell::kChannel, this); }
    ~FakeHost() override { MethodChannels::unregisterHandler(DesktopShell::kChannel, this); }

    QCoro::Task<QVariant> handleMethodCall(QString method, QVariant argument) override
    {
        // Recorded before the mode is looked at, so a call that fails is counted too.
        calls.append(Call{method, argument});
        // Thrown inside a coroutine, the exception reaches the caller when it awaits the task.
        if (mode == Mode::Fail)
            throw std::runtime_error("host error");
        co_return mode == Mode::NoAnswer ? QVariant() : answer;
    }

    Mode mode = Mode::Answer;
    QVariant answer = true;
    QList<Call> calls;
};

using FakeLauncher = RecordingLauncher;

// Stands in for the folder dialog and notes the title and start folder it was given. Like FakeHost
// it is active for as long as it exists; the destructor sets the picker back to null so that no
// dangling pointer is left behind.
class FakePicker final : public FolderPicker
{
public:
    FakePicker() { DesktopSystemShell::setFolderPicker(this); }
    ~FakePicker() override { DesktopSystemShell::setFolderPicker(nullptr); }
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startFolder) override
    {
        titles.append(title);
        startFolders.append(startFolder);
        co_return choice;
    }
    // Empty stands for a dialog that was cancelled.
    std::optional<QString> choice;
    QStringList titles;
    QStringList startFolders;
};

// A path with Persian letters, zero-width non-joiners and a space. It is compared as text and need
// not exist on disk.
QString persianFolder()
{
    return QStringLiteral("/home/کاربر/دانلود‌ها/فیلم جدید");
}

} // namespace

class TestDesktopShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // No session bus: no file manager to ask, so showing an item falls back to the desktop opener.
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvio-test-bus"); }
    // Qt Test runs this after each test function and each data row, failed ones included, so a
    // forced variant cannot leak into the next.
    void cleanup() { DesktopSystemShell::setVariant(std::nullopt); }
    void refusedAddressesMakeNoCall_data();
    void refusedAddressesMakeNoCall();
    void webAddressIsSentTrimmed();
    void answersMapAsSpecified_data();
    void answersMapAsSpecified();
    void noHostAnswersFalseOrNothing();
    void revealOnWindowsPassesOneArgumentWithoutShell_data();
    void revealOnWindowsPassesOneArgumentWithoutShell();
    void revealOnFreeDesktop();
    void openFileOpensOnlyDocuments();
    void openFileOpensOnlyWhatTheClientDownloads_data();
    void openFileOpensOnlyWhatTheClientDownloads();
    void pickOnWindowsReadsUtf8();
    void pickOnFreeDesktopUsesPicker();
    void pickerStartsInNearestExistingFolder_data();
    void pickerStartsInNearestExistingFolder();
    void desktopOpenerExitDecides_data();
    void desktopOpenerExitDecides();
    void desktopOpenerMissingOrRefused();
    void desktopOpenerAnswersWhenItExits_data();
    void desktopOpenerAnswersWhenItExits();
};

void TestDesktopShell::refusedAddressesMakeNoCall_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("empty") << QString();
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)");
    QTest::newRow("custom scheme") << QStringLiteral("tarvio-pay://checkout?x=1");
    // The scheme is right, but three slashes leave the host empty.
    QTest::newRow("no host") << QStringLiteral("https:///path");
    QTest::newRow("relative") << QStringLiteral("/pay/42");
}

void TestDesktopShell::refusedAddressesMakeNoCall()
{
    QFETCH(QString, url);
    FakeHost host;
    QCOMPARE(TestTasks::run(DesktopShell::openExternalUrl(url)), false);
    // Both entry points are tried, since each has to refuse the address before the channel is
    // reached.
    QCOMPARE(TestTasks::run(DesktopSystemShell::openUrl(url)), false);
    QVERIFY(host.calls.isEmpty());
}

void TestDesktopShell::webAddressIsSentTrimmed()
{
    FakeHost host;
    // Blanks and the line break at the ends are removed before sending; the query stays untouched.
    QVERIFY(TestTasks::run(DesktopSystemShell::openUrl(QStringLiteral("  https://pay.example/p?id=7 \n"))));
    QCOMPARE(host.calls.size(), 1);
    QCOMPARE(host.calls[0].method, QStringLiteral("launchExternalUrl"));
    QCOMPARE(host.calls[0].argument.toString(), QStringLiteral("https://pay.example/p?id=7"));

    host.answer = false;
    QCOMPARE(TestTasks::run(DesktopShell::openExternalUrl(QStringLiteral("http://a.example"))), false);
    host.mode = FakeHost::Mode::NoAnswer;
    // Opening an address needs a clear yes: silence from the host counts as not opened.
    QCOMPARE(TestTasks::run(DesktopShell::openExternalUrl(QStringLiteral("http://a.example"))), false);
}

void TestDesktopShell::answersMapAsSpecified_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("expected");
    // The mode travels through the table as an int and is cast back to the enum in the test.
    const int answer = int(FakeHost::Mode::Answer);
    const int none = int(FakeHost::Mode::NoAnswer);
    const int fail = int(FakeHost::Mode::Fail);
    // When the host accepts the call but says nothing, the window is taken to be in the state that
    // was asked for: true here, false in the next row. An explicit answer overrides that, and a
    // failure gives false.
    QTest::newRow("fullscreen on, no answer") << "setFullscreen:true" << none << QVariant() << true;
    QTest::newRow("fullscreen off, no answer") << "setFullscreen:false" << none << QVariant() << false;
    QTest::newRow("fullscreen on, host says off") << "setFullscreen:true" << answer << QVariant(false) << false;
    QTest::newRow("fullscreen on, failed") << "setFullscreen:true" << fail << QVariant() << false;
    QTest::newRow("toggle, answered") << "toggleMaximize" << answer << QVariant(true) << true;
    QTest::newRow("toggle, no answer") << "toggleMaximize" << none << QVariant() << false;
    QTest::newRow("maximised, answered") << "isMaximized" << answer << QVariant(true) << true;
    QTest::newRow("maximised, failed") << "isMaximized" << fail << QVariant() << false;
    QTest::newRow("full screen, no answer") << "isFullscreen" << none << QVariant() << false;
    // Only a real boolean counts. QVariant::toBool() would turn the text "yes" into true, so the
    // type has to be looked at first.
    QTest::newRow("full screen, not a boolean") << "isFullscreen" << answer << QVariant(QStringLiteral("yes")) << false;
}

void TestDesktopShell::answersMapAsSpecified()
{
    QFETCH(QString, operation);
    QFETCH(int, mode);
    QFETCH(QVariant, answer);
    QFETCH(bool, expected);
    FakeHost host;
    host.mode = FakeHost::Mode(mode);
    host.answer = answer;
    bool got = false;
    // The operation text picks the call. The last branch takes everything else as isFullscreen, so
    // a new operation in the table needs a branch of its own.
    if (operation == u"setFullscreen:true")
        got = TestTasks::run(DesktopShell::setWindowFullscreen(true));
    else if (operation == u"setFullscreen:false")
        got = TestTasks::run(DesktopShell::setWindowFullscreen(false));
    else if (operation == u"toggleMaximize")
        got = TestTasks::run(DesktopShell::toggleMaximizeWindow());
    else if (operation == u"isMaximized")
        got = TestTasks::run(DesktopShell::isWindowMaximized());
    else
        got = TestTasks::run(DesktopShell::isWindowFullscreen());
    QCOMPARE(got, expected);
    QCOMPARE(host.calls.size(), 1);
    // The part before the colon is the method name on the channel: "setFullscreen:true" has to
    // arrive as "setFullscreen", with the boolean as its argument.
    QCOMPARE(host.calls[0].method, operation.section(u':', 0, 0));
    if (operation.startsWith(u"setFullscreen"))
        QCOMPARE(host.calls[0].argument, QVariant(operation.endsWith(u"true")));
}

void TestDesktopShell::noHostAnswersFalseOrNothing()
{
    // The test depends on no host being left over from an earlier one.
    QVERIFY(!MethodChannels::handler(DesktopShell::kChannel));
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), false);
    // Without a host the answer is false even when full screen was asked for, unlike a host that
    // is present but silent.
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(true)), false);
    QCOMPARE(TestTasks::run(DesktopShell::openExternalUrl(QStringLiteral("https://a.example"))), false);
    // Has no result to compare; it passes by returning without an exception.
    TestTasks::run(DesktopShell::closeWindow());

    // The caller ignores the answer and failures of the three methods without a value.
    FakeHost host;
    // Each of the three calls meets an exception in the host. None of them may let it out, and all
    // three must still have been sent.
    host.mode = FakeHost::Mode::Fail;
    TestTasks::run(DesktopShell::minimizeWindow());
    TestTasks::run(DesktopShell::startWindowDrag());
    TestTasks::run(DesktopShell::closeWindow());
    QCOMPARE(host.calls.size(), 3);
    QCOMPARE(host.calls[0].method, QStringLiteral("minimize"));
    QCOMPARE(host.calls[1].method, QStringLiteral("startDrag"));
    QCOMPARE(host.calls[2].method, QStringLiteral("close"));
    QVERIFY(!host.calls[2].argument.isValid());
}

void TestDesktopShell::revealOnWindowsPassesOneArgumentWithoutShell_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("spaces") << QStringLiteral("C:\\Users\\a b\\Downloads\\My Film 2024.mp4");
    // A command shell would treat &, ^, % and ! specially. They come through unchanged because the
    // path is handed over as a list element, not as part of a command line text.
    QTest::newRow("shell characters") << QStringLiteral("C:\\d\\Tom & Jerry ^ 100% !Live! (1).mkv");
    QTest::newRow("persian") << QStringLiteral("C:\\دانلود\\فیلم «تازه» & دوم.mp4");
}

void TestDesktopShell::revealOnWindowsPassesOneArgumentWithoutShell()
{
    QFETCH(QString, path);
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::Windows);
    FakeLauncher launcher;
    // The blanks added at both ends must be gone from the argument checked below.
    QVERIFY(TestTasks::run(DesktopSystemShell::revealPath(QStringLiteral("  ") + path + QStringLiteral(" "))));
    QCOMPARE(launcher.started.size(), 1);
    QCOMPARE(launcher.started[0].program, QStringLiteral("explorer.exe"));
    QCOMPARE(launcher.started[0].arguments, QStringList({QStringLiteral("/select,"), path}));

    // A start that fails is still recorded, while a blank path is refused before any start. That
    // is why the count ends at 2: one success, one failed start, nothing for the blanks.
    launcher.canStart = false;
    QCOMPARE(TestTasks::run(DesktopSystemShell::revealPath(path)), false);
    QCOMPARE(TestTasks::run(DesktopSystemShell::revealPath(QStringLiteral(" \t"))), false);
    QCOMPARE(launcher.started.size(), 2);
}

void TestDesktopShell::revealOnFreeDesktop()
{
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("دانلود‌ها & ^ % !"));
    QVERIFY(QDir().mkpath(folder));
    // The film is never created, only its folder. Showing an item does not depend on the file
    // being there.
    const QString file = folder + QStringLiteral("/فیلم.mp4");
    FakeLauncher launcher;
    QVERIFY(TestTasks::run(DesktopSystemShell::revealPath(file)));
    // The file manager is asked to select the file itself, so the opener is not needed.
    QCOMPARE(launcher.shown, QStringList({file}));
    QVERIFY(launcher.opened.isEmpty());

    // No file manager to select the item: its folder opens, or the folder itself when given one.
    launcher.hasFileManager = false;
    QVERIFY(TestTasks::run(DesktopSystemShell::revealPath(file)));
    QVERIFY(TestTasks::run(DesktopSystemShell::revealPath(folder)));
    QCOMPARE(launcher.opened, QStringList({folder, folder}));
    QVERIFY(launcher.started.isEmpty());
}

void TestDesktopShell::openFileOpensOnlyDocuments()
{
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::Windows);
    QTemporaryDir dir;
    // Creates a real file with one byte in it, since openFile() refuses paths that do not exist,
    // and can mark it executable.
    auto make = [&dir](const QString &name, bool executable = false) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    };
    const QString film = make(QStringLiteral("فیلم & دوم.mp4"));
    const QString archive = make(QStringLiteral("update.zip"));
    // The names cover capitals in the ending, several script and installer types, and last a file
    // with no ending at all that is marked executable.
    const QStringList programs = {make(QStringLiteral("setup.EXE")), make(QStringLiteral("run.bat")),
                                  make(QStringLiteral("a.cmd")),     make(QStringLiteral("b.ps1")),
                                  make(QStringLiteral("c.lnk")),     make(QStringLiteral("d.msi")),
                                  make(QStringLiteral("e.sh")),      make(QStringLiteral("noext"), true)};
    FakeLauncher launcher;
    // The leading blank is trimmed before the file is looked up.
    QVERIFY(TestTasks::run(DesktopSystemShell::openFile(QStringLiteral(" ") + film)));
    QVERIFY(TestTasks::run(DesktopSystemShell::openFile(archive)));
    QCOMPARE(launcher.opened, QStringList({film, archive}));
    QVERIFY(launcher.started.isEmpty());

    // Programs and scripts are shown in the file manager, never run.
    for (const QString &program : programs)
        QVERIFY(TestTasks::run(DesktopSystemShell::openFile(program)));
    // Still the film and the archive from before; none of the programs was added.
    QCOMPARE(launcher.opened.size(), 2);
    QCOMPARE(launcher.started.size(), programs.size());
    // The programs were handled one after another, so entry i of the recorder belongs to program
    // i.
    for (int i = 0; i < programs.size(); ++i) {
        QCOMPARE(launcher.started[i].program, QStringLiteral("explorer.exe"));
        QCOMPARE(launcher.started[i].arguments, QStringList({QStringLiteral("/select,"), programs[i]}));
    }

    // Missing files, folders and blanks open nothing.
    QCOMPARE(TestTasks::run(DesktopSystemShell::openFile(dir.filePath(QStringLiteral("gone.mp4")))), false);
    QCOMPARE(TestTasks::run(DesktopSystemShell::openFile(dir.path())), false);
    QCOMPARE(TestTasks::run(DesktopSystemShell::openFile(QStringLiteral("  "))), false);
    // The counts have not moved, so the three refused paths led neither to an opening nor to a
    // showing.
    QCOMPARE(launcher.opened.size(), 2);
    QCOMPARE(launcher.started.size(), programs.size());

    launcher.canStart = false;
    // A kind that may be opened still gives false when the opener cannot be started.
    QCOMPARE(TestTasks::run(DesktopSystemShell::openFile(film)), false);
}

void TestDesktopShell::openFileOpensOnlyWhatTheClientDownloads_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("opens");
    // Name, executable mark and whether it should open. The decision goes by a list of accepted
    // endings, so an unknown one such as .bin is refused as well, and the last entry shows that an
    // executable mark overrules an accepted ending.
    const struct
    {
        const char *name;
        bool executable;
        bool opens;
    } files[] = {
        {"film.MKV", false, true},   {"film.mp4", false, true},     {"song.m4a", false, true},
        {"fa.srt", false, true},     {"en.ass", false, true},       {"subs.zip", false, true},
        {"extras.rar", false, true}, {"app.desktop", false, false}, {"run.sh", false, false},
        {"tool.py", false, false},   {"start.jnlp", false, false},  {"page.html", false, false},
        {"pkg.deb", false, false},   {"setup.exe", false, false},   {"file.bin", false, false},
        {"noext", false, false},     {"film.mp4", true, false},
    };
    // Each file is tried under both variants, except that the executable mark is left out for
    // Windows: 17 rows for the free desktop and 16 for Windows. The variant is part of the row
    // name to keep the names apart.
    for (const bool windows : {false, true})
        for (const auto &f : files)
            if (!(windows && f.executable))
                QTest::addRow("%s %s%s", windows ? "windows" : "freedesktop", f.name,
                              f.executable ? " (executable)" : "")
                    << windows << QString::fromLatin1(f.name) << f.executable << f.opens;
}

void TestDesktopShell::openFileOpensOnlyWhatTheClientDownloads()
{
    QFETCH(bool, windows);
    QFETCH(QString, name);
    QFETCH(bool, executable);
    QFETCH(bool, opens);
    DesktopSystemShell::setVariant(windows ? DesktopSystemShell::Variant::Windows
                                           : DesktopSystemShell::Variant::FreeDesktop);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // Permissions are changed after closing, on the file that now exists.
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    FakeLauncher launcher;
    // The check of the kind has to agree with what openFile() then does.
    QCOMPARE(DesktopSystemShell::isOpenableKind(path), opens);
    QVERIFY(TestTasks::run(DesktopSystemShell::openFile(path)));
    // What is not opened is shown in its folder.
    QCOMPARE(launcher.opened, opens ? QStringList{path} : QStringList());
    // The free desktop shows an item through the file manager and Windows by starting a program,
    // so the two counts are added and one check serves both.
    QCOMPARE(launcher.shown.size() + launcher.started.size(), opens ? 0 : 1);
}

void TestDesktopShell::pickOnWindowsReadsUtf8()
{
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::Windows);
    FakeLauncher launcher;
    const QString chosen = QStringLiteral("D:\\فیلم‌ها\\سریال");
    // Exit code and raw bytes, as the dialog script would leave them. The line ending has to be
    // cut off and the bytes decoded as UTF-8, or the Persian folder name would not compare equal.
    launcher.runOutput = ProcessLauncher::Output{0, chosen.toUtf8() + "\r\n"};
    QCOMPARE(TestTasks::run(DesktopSystemShell::pickDirectory()), std::optional<QString>(chosen));
    QCOMPARE(launcher.started.size(), 1);
    QCOMPARE(launcher.started[0].program, QStringLiteral("powershell"));
    // The whole script is a single argument after -Command, so no shell splits it.
    QCOMPARE(launcher.started[0].arguments.size(), 3);
    QCOMPARE(launcher.started[0].arguments[0], QStringLiteral("-NoProfile"));
    QCOMPARE(launcher.started[0].arguments[1], QStringLiteral("-Command"));
    // Compared to the letter. The first statement matters most: it switches the console output to
    // UTF-8, with $false leaving out the byte order mark. Without it the path would be written in
    // the console code page, and the Persian letters could be lost.
    QCOMPARE(
        launcher.started[0].arguments[2],
        QStringLiteral(
            "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; "
            "Add-Type -AssemblyName System.Windows.Forms; "
            "$dialog = New-Object System.Windows.Forms.FolderBrowserDialog; "
            "$dialog.Description = \"انتخاب مسیر دانلود\"; "
            "if($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK){ Write-Output $dialog.SelectedPath }"));

    // The dialog ends normally but prints no path, so blank output means that nothing was chosen.
    launcher.runOutput = ProcessLauncher::Output{0, "  \r\n"}; // cancelled
    QCOMPARE(TestTasks::run(DesktopSystemShell::pickDirectory()), std::nullopt);
    // A path was printed, but the exit code is not 0, so it is not trusted.
    launcher.runOutput = ProcessLauncher::Output{1, "D:\\x"};
    QCOMPARE(TestTasks::run(DesktopSystemShell::pickDirectory()), std::nullopt);
    launcher.runOutput = std::nullopt; // could not be run
    QCOMPARE(TestTasks::run(DesktopSystemShell::pickDirectory()), std::nullopt);
}

void TestDesktopShell::pickOnFreeDesktopUsesPicker()
{
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
    // This check has to come before FakePicker is built, which would register itself.
    QCOMPARE(TestTasks::run(DesktopSystemShell::pickDirectory()), std::nullopt); // no picker
    FakePicker picker;
    FakeLauncher launcher;
    picker.choice = persianFolder();
    QTemporaryDir current;
    QCOMPARE(TestTasks::run(DesktopSystemShell::pickDirectory(current.path())),
             std::optional<QString>(persianFolder()));
    QCOMPARE(picker.titles, QStringList({QStringLiteral("انتخاب مسیر دانلود")}));
    // The folder exists, so it is passed on unchanged as the place to start.
    QCOMPARE(picker.startFolders, QStringList({current.path()}));
    picker.choice = std::nullopt;
    QCOMPARE(TestTasks::run(DesktopSystemShell::pickDirectory()), std::nullopt);
    // On the free desktop the choice goes through the picker and starts no program.
    QVERIFY(launcher.started.isEmpty());
}

void TestDesktopShell::pickerStartsInNearestExistingFolder_data()
{
    // Paths below a temporary folder ("@" stands for it); "~" is the home folder.
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("start");
    QTest::newRow("existing") << "@/دانلود‌ها"
                              << "@/دانلود‌ها";
    QTest::newRow("trailing separator and blanks") << "  @/دانلود‌ها/ "
                                                   << "@/دانلود‌ها";
    QTest::newRow("removed: its parent") << "@/دانلود‌ها/gone"
                                         << "@/دانلود‌ها";
    // The search climbs as many levels as it takes: c, b and a are all missing, so it stops at the
    // folder above them.
    QTest::newRow("removed tree: nearest ancestor") << "@/دانلود‌ها/a/b/c"
                                                    << "@/دانلود‌ها";
    QTest::newRow("a file: its folder") << "@/دانلود‌ها/film.mp4"
                                        << "@/دانلود‌ها";
    QTest::newRow("blank") << "  "
                           << "~";
    // A relative path is not resolved against the working directory; it leads to the home folder,
    // like a blank one.
    QTest::newRow("relative") << "Downloads/Tarvio"
                              << "~";
}

void TestDesktopShell::pickerStartsInNearestExistingFolder()
{
    QFETCH(QString, current);
    QFETCH(QString, start);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("دانلود‌ها"))));
    // The file must really exist for the "a file" row. Otherwise it would pass as a removed path,
    // whose parent is the same folder.
    QFile file(dir.filePath(QStringLiteral("دانلود‌ها/film.mp4")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Takes the path by value, so replacing the marks changes a copy and not the fetched row.
    const auto resolve = [&dir](QString path) {
        return path.replace(u'@', dir.path()).replace(u'~', QDir::homePath());
    };
    QCOMPARE(DesktopSystemShell::pickerStartFolder(resolve(current)), resolve(start));
}

void TestDesktopShell::desktopOpenerExitDecides_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("opened");
    for (const char *operation : {"open file", "show file", "show folder"}) {
        QTest::addRow("%s, opener succeeds", operation) << operation << 0 << true;
        // Exit codes 3 and 4 are both taken as a failure; only 0 means that something was opened.
        QTest::addRow("%s, nothing to open it with", operation) << operation << 3 << false;
        QTest::addRow("%s, the program failed", operation) << operation << 4 << false;
    }
}

// The real launcher runs the opener found on PATH and answers what its exit says (on the manual
// clock: however long the opener takes, no time decides).
void TestDesktopShell::desktopOpenerExitDecides()
{
    QFETCH(QString, operation);
    QFETCH(int, exitCode);
    QFETCH(bool, opened);
    ManualScheduler clock;
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
    QTemporaryDir dir;
    // The folder name holds characters a shell would act on, such as & and $(x). Arriving
    // unchanged shows that no shell is in between.
    const QString folder = dir.filePath(QStringLiteral("فیلم‌ها & 'دوم' $(x)"));
    QVERIFY(QDir().mkpath(folder));
    // The name starts with a dash, but the full path starts with a slash, so the opener cannot
    // mistake it for an option.
    const QString film = folder + QStringLiteral("/-فیلم ; rm.mp4");
    QFile file(film);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    FakeOpener opener(exitCode);
    bool answer = false;
    // No recording launcher is set up here. With the session bus out of reach there is no file
    // manager either, so showing a file ends in opening its folder.
    if (operation == u"open file")
        answer = TestTasks::run(DesktopSystemShell::openFile(film));
    else if (operation == u"show file")
        answer = TestTasks::run(DesktopSystemShell::revealPath(film));
    else
        answer = TestTasks::run(DesktopSystemShell::revealPath(folder));
    QCOMPARE(answer, opened);
    // One run, one argument holding the whole path.
    QCOMPARE(opener.runs(), QList<QStringList>{{operation == u"open file" ? film : folder}});
}

void TestDesktopShell::desktopOpenerMissingOrRefused()
{
    SystemProcessLauncher launcher;
    {
        // No opener anywhere on PATH.
        QTemporaryDir empty;
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", empty.path().toUtf8());
        const bool opened = TestTasks::run(launcher.openWithDesktopOpener(QStringLiteral("https://a.example/")));
        // PATH is restored before the result is checked, because a failed QVERIFY returns at once
        // and would leave later tests with an empty PATH.
        qputenv("PATH", oldPath);
        QVERIFY(!opened);
    }
    // What the opener would read as an option is not handed to it.
    FakeOpener opener(0);
    // An address starting with a dash and an empty one are refused without a run, which the empty
    // list of runs below confirms.
    QVERIFY(!TestTasks::run(launcher.openWithDesktopOpener(QStringLiteral("--help"))));
    QVERIFY(!TestTasks::run(launcher.openWithDesktopOpener(QString())));
    QVERIFY(opener.runs().isEmpty());
    QVERIFY(TestTasks::run(launcher.openWithDesktopOpener(QStringLiteral("https://a.example/?q=1&r=2"))));
    // Only the last call got through, with its & intact inside one argument.
    QCOMPARE(opener.runs(), QList<QStringList>{{QStringLiteral("https://a.example/?q=1&r=2")}});
}

void TestDesktopShell::desktopOpenerAnswersWhenItExits_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("opened");
    QTest::newRow("opened, after a long while") << 0 << true;
    QTest::newRow("nothing to open it with, after a long while") << 3 << false;
}

// An opener may take long to answer (a slow desktop; one that runs the program in its own
// foreground exits when the program does): the answer waits for its exit, whenever it comes, and
// no time passing turns a failure into "opened".
void TestDesktopShell::desktopOpenerAnswersWhenItExits()
{
    QFETCH(int, exitCode);
    QFETCH(bool, opened);
    ManualScheduler clock;
    // With the second argument true the opener keeps running until release() is called.
    FakeOpener opener(exitCode, true);
    SystemProcessLauncher launcher;
    std::optional<bool> answer;
    // Stores the result once the task is done, which lets the test look in between. The task and
    // the pointer are parameters, so they live in the coroutine's own frame; answer has to outlive
    // it.
    auto wait = [](QCoro::Task<bool> task, std::optional<bool> *out) -> QCoro::Task<> {
        *out = co_await std::move(task);
    };
    // Kept in a local so that the waiting coroutine stays alive while the test goes on.
    auto running = wait(launcher.openWithDesktopOpener(QStringLiteral("https://a.example/")), &answer);
    // The clock is moved after the opener is known to run, so the hour falls within its run and
    // not before it.
    WAIT_FOR(opener.running());
    clock.advance(std::chrono::hours(1));
    // Gives anything that became due a chance to run; without this, the missing answer below would
    // prove little.
    QCoreApplication::processEvents();
    QVERIFY(!answer);
    // The launcher has not asked the clock for any deadline, which rules out a timeout longer than
    // the hour tried here.
    QVERIFY(clock.requestedDeadlines.isEmpty());
    opener.release();
    WAIT_FOR(answer.has_value());
    // The exit code decides even after the long wait: 0 gives true and 3 gives false.
    QCOMPARE(*answer, opened);
}

QTEST_GUILESS_MAIN(TestDesktopShell)
#include "tst_desktop_shell.moc"
