#include "app/tarvio_app.h"
#include "core/video/mpv_library.h"
#include "run_task.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <dlfcn.h>

// libmpv loads on a worker thread while the window is built hidden. When it finds no library the
// start-up still ends as it always did: no window, one fatal report, exit code 1.
namespace {

// The unsent reports under the home folder, one per line.
QList<QByteArray> pendingLines(const TestHome &home)
{
    QList<QByteArray> lines = home.read(QStringLiteral(".tarvio-desktop/pending_bug_reports.jsonl")).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

void verifyOneFatalReport(const QList<QByteArray> &lines)
{
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].contains("\"run_zoned_guarded\""));
    QVERIFY(lines[0].contains("\"fatal\""));
    QVERIFY(lines[0].contains(MpvLibrary::primaryName().toUtf8()));
}

} // namespace

// The cases share the process's one libmpv: the failing ones run first.
class TestStartupVideoWorker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qunsetenv("TARVIO_API_BASE");
        qunsetenv("TARVIO_ADDRESS_URL");
        TarvioStartup::installErrorGuard();
    }
    void failedWorkerLoadShowsNoWindow();
    void processWithoutLibraryExitsWithOne();
    void failedLoadIsNotKept();
};

// The load runs on the worker before the sequence awaits it, as in the program.
void TestStartupVideoWorker::failedWorkerLoadShowsNoWindow()
{
    TestHome home;
    qputenv("LIBMPV_LIBRARY_PATH", QByteArray(TARVIO_BINARY_DIR "/no-such-libmpv.so"));
    MpvLibrary::startLoading({});
    bool failed = false;
    bool shown = false;
    TarvioStartup::Options options;
    options.mpvNames = {}; // the default names hidden
    options.onFailed = [&failed] { failed = true; };
    options.onShown = [&shown](TarvioApp *) { shown = true; };
    TestTasks::run(TarvioStartup::run(options));
    QVERIFY(failed);
    QVERIFY(!shown);
    QVERIFY(!MpvLibrary::isLoaded());
    // The window built while the library loaded is gone, never shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        QVERIFY(!dynamic_cast<TarvioApp *>(w));
    }
    verifyOneFatalReport(pendingLines(home));
}

// The program itself: a libmpv.so.2 (and .so.1) on the library path that is no libmpv, and no
// usable LIBMPV_LIBRARY_PATH.
void TestStartupVideoWorker::processWithoutLibraryExitsWithOne()
{
    TestHome home;
    QTemporaryDir libraries;
    QVERIFY(libraries.isValid());
    // A real shared library without the player's functions.
    Dl_info info{};
    QVERIFY(dladdr(reinterpret_cast<void *>(&qVersion), &info) && info.dli_fname);
    for (const char *name : {"libmpv.so.2", "libmpv.so.1"})
        QVERIFY(QFile::link(QString::fromLocal8Bit(info.dli_fname), QDir(libraries.path()).filePath(QLatin1String(name))));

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
    QVERIFY(client.waitForFinished(20'000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 1);
    verifyOneFatalReport(pendingLines(home));
}

// A load that found nothing is reported once and not kept: the next one tries again.
void TestStartupVideoWorker::failedLoadIsNotKept()
{
    qputenv("LIBMPV_LIBRARY_PATH", QByteArray(TARVIO_BINARY_DIR "/no-such-libmpv.so"));
    MpvLibrary::startLoading({});
    QVERIFY_THROWS_EXCEPTION(MpvLoadError, TestTasks::run(MpvLibrary::load({})));
    QVERIFY(!MpvLibrary::isLoaded());
    TestTasks::run(MpvLibrary::load(MpvLibrary::defaultNames()));
    QVERIFY(MpvLibrary::isLoaded());
    QVERIFY(MpvLibrary::ensureLoaded().api().mpv_create);
}

int main(int argc, char **argv)
{
    TarvioApplication app(argc, argv);
    TestStartupVideoWorker test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup_video_worker.moc"
