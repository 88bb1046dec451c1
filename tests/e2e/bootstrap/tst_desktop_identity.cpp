// The client's windows name the desktop entry the build installs, so that the desktop shows them
// under its entry (its icon and name) and a start from the entry is tied to them.
#include "client_process.h"
#include "sample_api.h"
#include "test_home.h"
#include "wait_for.h"
#include "x_windows.h"

#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;

class TestDesktopIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // X11: the desktop finds a window's entry by its StartupWMClass, matched against the window's
    // class (WM_CLASS: the instance name, then the class name).
    void windowClassIsTheEntrysStartupWMClass()
    {
        QFile entry(QStringLiteral(TARVIO_BINARY_DIR "/packaging/app.tarvio.Tarvio.desktop"));
        QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
        QString startupClass;
        for (const QByteArray &line : entry.readAll().split('\n'))
            if (line.startsWith("StartupWMClass="))
                startupClass = QString::fromUtf8(line.mid(int(qstrlen("StartupWMClass="))));
        QCOMPARE(startupClass, QStringLiteral("app.tarvio.Tarvio"));

        TestHome home;
        SampleApi::Options options;
        options.quiet = true;
        SampleApi::Server sample(options);
        QVERIFY(sample.start() > 0);
        ClientProcess client(home.path(), QString::fromStdString(sample.baseUrl()));
        QVERIFY(client.start());
        WAIT_FOR2_WITH_LIMIT(!XWindows::of(client.pid()).isEmpty(), client.output().constData(), 30s);
        for (const XWindows::Window &window : XWindows::of(client.pid()))
            QCOMPARE(window.windowClass, QStringList({startupClass, QStringLiteral("Tarvio")}));
    }
};

QTEST_MAIN(TestDesktopIdentity)
#include "tst_desktop_identity.moc"
