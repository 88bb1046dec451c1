#include "ui/theme/app_theme.h"
#include "message_bar_view.h"
#include "features/bootstrap/bootstrap_service.h"
#include "app/home_shell_composition.h"
#include "features/home/views/home_screen.h"
#include "features/update/views/app_update_dialog.h"
#include "recording_launcher.h"
#include "app_window.h"
#include "artifacts.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/message_bar.h"
#include "ui/overlay_host.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

// The update dialog that the home shell opens by itself in a real window over the home data of the
// sample API, before and during a download of its installer. Screenshots go to the artifacts folder.
namespace { } // namespace

class TestAppUpdateWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dialogOverTheHomeData();
};

void TestAppUpdateWindow::dialogOverTheHomeData()
{
    RecordingLauncher launcher; // the file manager is not really opened
    SampleServiceForWindow api; // it offers an update, which this test sees
    QVERIFY(api.started());
    const QString base = QString::fromStdString(api.baseUrl());

    const HomeViewData data = TestTasks::run(BootstrapService().loadHome());
    QVERIFY(!data.rails.isEmpty());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tarvio"));
    window.setLayoutDirection(Qt::RightToLeft);
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(composeHomeShell(data, &window));
    window.resize(1280, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The shell checks once after its first frame; the sample service offers a newer version.
    AppUpdateDialog *dialog = nullptr;
    WAIT_FOR((dialog = window.findChild<AppUpdateDialog *>()) && dialog->isVisible());
    QTest::qWait(400); // a real window: the dialog's way in plays and reaches the screen before the picture
    QVERIFY(window.grab().save(Artifacts::path(QStringLiteral("update-dialog-offer.png"))));

    auto *label = dialog->findChild<QLabel *>(QStringLiteral("appUpdateProgressLabel"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateStart")), Qt::LeftButton);
    const QRegularExpression percent(QStringLiteral("(\\d+)٪"));
    WAIT_FOR_CALL(([label, &percent] {
        const QRegularExpressionMatch m = percent.match(label->text());
        return m.hasMatch() && m.captured(1).toInt() >= 25;
    }));
    // The download is under way: the dialog's buttons are off.
    QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("appUpdateStart"))->isEnabled());
    QVERIFY(window.grab().save(Artifacts::path(QStringLiteral("update-dialog-downloading.png"))));

    // Without a signature check on this platform the installer is shown in the file manager.
    // The dialog's result comes back as the shell's notice.
    MessageBar *bar = MessageBar::of(&window);
    WAIT_FOR_CALL_WITH_LIMIT([bar] { return MessageBarView::shownText(bar) == AppUpdateService::kOpenedMessage; },
                             std::chrono::seconds(20));
    WAIT_FOR(!window.findChild<AppUpdateDialog *>());
    QCOMPARE(launcher.shown.size(), 1);
    QVERIFY(launcher.shown[0].endsWith(QStringLiteral("Tarvio-win-1.6.0.exe")));
    QVERIFY(launcher.started.isEmpty());
    QCOMPARE(QFileInfo(launcher.shown[0]).size(), qint64(4'194'304));
    qunsetenv("TARVIO_API_BASE");
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestAppUpdateWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_app_update_window.moc"
