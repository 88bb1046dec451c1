/*
 * Tests the client's start-up from both sides: inside this process, through TarvioStartup::run
 * with callbacks that record failure or the window shown, and as the built tarvio program in a
 * child process. A failed start is judged by its traces: no visible window, and one fatal line in
 * the pending bug reports file under a temporary home. The remaining cases check the first
 * window's geometry and the toolkit's Persian words. All in-process cases lean on the one
 * application object made in main and on the process environment, which some of them change.
 */
#include "app/tarvio_app.h"
#include "core/storage/desktop_app_paths.h"
#include "core/video/mpv_library.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "app_window_parts.h"
#include "run_task.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <dlfcn.h>

namespace {

// Reads the file where this process's own DesktopAppPaths points. A file that cannot be opened
// gives an empty list, so a start that reported nothing and wrote no file passes an isEmpty check.
QStringList pendingLines()
{
    QFile f(DesktopAppPaths::pendingBugReportsFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

// The unsent reports under a home folder, one per line.
QList<QByteArray> pendingLines(const TestHome &home)
{
    QList<QByteArray> lines = home.read(QStringLiteral(".tarvio-desktop/pending_bug_reports.jsonl")).split('\n');
    // Splitting text that ends in a newline leaves an empty last piece; without this, one report
    // would count as two.
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

// The two cases share the process's one libmpv: the failing start must run first.
class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qunsetenv("TARVIO_API_BASE");
        qunsetenv("TARVIO_ADDRESS_URL");
        TarvioStartup::installErrorGuard();
    }
    // Qt Test runs the slots in the order they are declared, so this declaration must stay above
    // the next one: after a successful load, the check that the library is not loaded could no
    // longer hold.
    void noVideoLibraryNoWindow();
    void unusablePathFallsBackToDefaultNames();
    void processWithoutLibraryExitsWithOne();
    void firstWindowCentred_data();
    void firstWindowCentred();
    void toolkitWordsArePersianFromTheStart_data();
    void toolkitWordsArePersianFromTheStart();
};

void TestStartup::toolkitWordsArePersianFromTheStart_data()
{
    // The folder picker's words, by the toolkit's own contexts.
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("choose") << QByteArray("QFileDialog") << QByteArray("&Choose");
    QTest::newRow("look in") << QByteArray("QFileDialog") << QByteArray("Look in:");
    QTest::newRow("directory") << QByteArray("QFileDialog") << QByteArray("Directory:");
    QTest::newRow("cancel") << QByteArray("QPlatformTheme") << QByteArray("Cancel");
}

// The application object has the toolkit's Persian translation in place before any window.
void TestStartup::toolkitWordsArePersianFromTheStart()
{
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, text);
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_fa.qm")))
        QSKIP("the toolkit's Persian translation is not installed");
    const QString translated = QCoreApplication::translate(context.constData(), text.constData());
    // translate() hands back the source text when it finds no translation, so an unchanged word
    // means the translator is not installed in the application.
    QVERIFY2(translated != QString::fromLatin1(text), qPrintable(translated));
    QVERIFY2(translated.contains(QRegularExpression(QStringLiteral("\\p{Arabic}"))), qPrintable(translated));
}

void TestStartup::firstWindowCentred_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("window");
    // Centring halves the space left over: (1920 - 1280) / 2 = 320 and (1080 - 800) / 2 = 140.
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QRect(320, 140, 1280, 800);
    // The offset counts from the available area's own top: 40 + (1040 - 800) / 2 = 160.
    QTest::newRow("under a 40 px panel") << QRect(0, 40, 1920, 1040) << QRect(320, 160, 1280, 800);
    QTest::newRow("second screen") << QRect(1920, 0, 2560, 1440) << QRect(1920 + 640, 320, 1280, 800);
    // Only the height is cut, from 800 to 728, which leaves no vertical margin; the width still
    // fits, so x = (1366 - 1280) / 2 = 43.
    QTest::newRow("1366x728") << QRect(0, 0, 1366, 728) << QRect(43, 0, 1280, 728);
    // The window does not shrink below 960x600 and starts at the area's corner; plain centring
    // would give x = (800 - 960) / 2 = -80, off the screen.
    QTest::newRow("smaller than the least") << QRect(0, 0, 800, 560) << QRect(0, 0, 960, 600);
}

// The first window opens centred on the screen it starts on, at the usual size where it fits.
void TestStartup::firstWindowCentred()
{
    QFETCH(QRect, available);
    QFETCH(QRect, window);
    QCOMPARE(TarvioApp::initialGeometry(available), window);
    TarvioApp app;
    QCOMPARE(app.geometry(), TarvioApp::initialGeometry(app.screen()->availableGeometry()));
}

void TestStartup::noVideoLibraryNoWindow()
{
    TestHome home;
    qputenv("LIBMPV_LIBRARY_PATH", QByteArray(TARVIO_BINARY_DIR "/no-such-libmpv.so"));
    bool failed = false;
    TarvioApp *shown = nullptr;
    TarvioStartup::Options options;
    options.mpvNames = {}; // the default names hidden
    options.onFailed = [&failed] { failed = true; };
    options.onShown = [&shown](TarvioApp *w) { shown = w; };
    TestTasks::run(TarvioStartup::run(options));
    QVERIFY(failed);
    QVERIFY(!shown);
    QVERIFY(!MpvLibrary::isLoaded());
    // The callback alone would not notice a window shown without onShown being called, so every
    // top-level widget is looked at.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    const QStringList lines = pendingLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].contains(QLatin1String("\"run_zoned_guarded\"")));
    QVERIFY(lines[0].contains(QLatin1String("\"fatal\"")));
    QVERIFY(lines[0].contains(MpvLibrary::primaryName()));
}

void TestStartup::unusablePathFallsBackToDefaultNames()
{
    TestHome home;
    qputenv("LIBMPV_LIBRARY_PATH", QByteArray(TARVIO_BINARY_DIR "/no-such-libmpv.so"));
    bool failed = false;
    // A QPointer turns null when its window is destroyed, so the check below also proves that the
    // window outlived the start-up task.
    QPointer<TarvioApp> shown;
    // Starts from the defaults to keep the real library names, which the fallback needs; only the
    // two callbacks are replaced.
    TarvioStartup::Options options = TarvioStartup::defaultOptions();
    options.onFailed = [&failed] { failed = true; };
    options.onShown = [&shown](TarvioApp *w) { shown = w; };
    TestTasks::run(TarvioStartup::run(options));
    QVERIFY(!failed);
    QVERIFY(MpvLibrary::isLoaded());
    QVERIFY(shown);
    QCOMPARE(shown->windowTitle(), QStringLiteral("Tarvio"));
    QVERIFY(shown->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(shown->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(gateOf(*shown)->state().phase, AppBootstrapState::Phase::loading);
    QVERIFY(pendingLines().isEmpty());
    delete shown.data();
}

// The program itself: a libmpv.so.2 (and .so.1) on the library path that is no libmpv, and no
// usable LIBMPV_LIBRARY_PATH. The start-up ends with no window, one fatal report, exit code 1.
void TestStartup::processWithoutLibraryExitsWithOne()
{
    TestHome home;
    QTemporaryDir libraries;
    QVERIFY(libraries.isValid());
    // A real shared library without the player's functions.
    Dl_info info{};
    // dladdr names the file that holds qVersion, which gives a library sure to exist on this
    // machine without a fixed path.
    QVERIFY(dladdr(reinterpret_cast<void *>(&qVersion), &info) && info.dli_fname);
    for (const char *name : {"libmpv.so.2", "libmpv.so.1"})
        QVERIFY(
            QFile::link(QString::fromLocal8Bit(info.dli_fname), QDir(libraries.path()).filePath(QLatin1String(name))));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("USERPROFILE"));
    env.remove(QStringLiteral("TARVIO_API_BASE"));
    env.remove(QStringLiteral("TARVIO_ADDRESS_URL"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LIBMPV_LIBRARY_PATH"), QDir(libraries.path()).filePath(QStringLiteral("missing.so")));
    const QString path = env.value(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), path.isEmpty() ? libraries.path() : libraries.path() + u':' + path);

    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(TARVIO_BINARY_DIR "/tarvio"));
    // Also false when the program could not be started, so a missing binary fails here.
    QVERIFY(client.waitForFinished(20'000));
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 1);
    const QList<QByteArray> lines = pendingLines(home);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].contains("\"run_zoned_guarded\""));
    QVERIFY(lines[0].contains("\"fatal\""));
    QVERIFY(lines[0].contains(MpvLibrary::primaryName().toUtf8()));
}

int main(int argc, char **argv)
{
    // The client's own application class takes the place of the plain QApplication that QTEST_MAIN
    // would make, since the translation case depends on what it sets up.
    TarvioApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
