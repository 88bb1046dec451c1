// A kept file that cannot be saved is told in the window's message bar, with our own short text,
// once until the saves succeed again; one that cannot be read is set aside and told once.
#include "app/tarvio_app.h"
#include "message_bar_view.h"
#include "artifacts.h"
#include "core/downloads/desktop_download_manager.h"
#include "core/json/json_text.h"
#include "core/storage/desktop_app_paths.h"
#include "file_size_limit.h"
#include "core/storage/file_system_error.h"
#include "core/storage/kept_file_notices.h"
#include "core/storage/persisted_state_store.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "test_home.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/theme/app_theme.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using MessageBarView::shownText;
using MessageBarView::textsInTurn;

PersistedState stateWith(const QString &token)
{
    PersistedState s;
    s.apiBase = QStringLiteral("https://api.example");
    s.session = Session{42, token, std::nullopt};
    return s;
}

} // namespace

class TestKeptFileNotice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Motion::setDurationScale(0);
        AppTheme::apply(*qApp);
    }
    void failedSaveIsToldOnceInTheWindow();
    void damagedFilesAreToldOnceInTheWindow();
};

void TestKeptFileNotice::failedSaveIsToldOnceInTheWindow()
{
    ManualScheduler clock;
    TestHome home;
    TarvioApp window;
    MessageBar *bar = MessageBar::of(&window);
    PersistedStateStore store;
    store.saveNow(stateWith(QStringLiteral("kept")));
    const QString config = DesktopAppPaths::configFile();

    // Two saves that cannot be written: one notice.
    for (int i = 0; i < 2; ++i) {
        const FileSizeLimit limit(16);
        QVERIFY_THROWS_EXCEPTION(FileSystemError, store.saveNow(stateWith(QStringLiteral("lost"))));
    }
    QCOMPARE(store.loadNow().session->sessionToken, QStringLiteral("kept"));
    WAIT_FOR_COMPARE(shownText(bar), KeptFileNotices::kNotSavedText);
    window.resize(TarvioApp::kUsualSize);
    window.grab().save(Artifacts::path(QStringLiteral("kept_file_notice.png")));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(textsInTurn(bar), QStringList{KeptFileNotices::kNotSavedText});

    // Saved again, then a full disk: told again, in its own words.
    store.saveNow(stateWith(QStringLiteral("saved")));
    QCOMPARE(store.loadNow().session->sessionToken, QStringLiteral("saved"));
    KeptFileNotices::saveFailed(config, true);
    WAIT_FOR_COMPARE(shownText(bar), KeptFileNotices::kDiskFullText);
    QCOMPARE(textsInTurn(bar), QStringList{KeptFileNotices::kDiskFullText});
    KeptFileNotices::saveSucceeded(config);
}

void TestKeptFileNotice::damagedFilesAreToldOnceInTheWindow()
{
    ManualScheduler clock;
    TestHome home;
    // Both cut short: the session whole in the first part of config.json, a list cut mid-task.
    const QByteArray config = JsonText::pretty(stateWith(QStringLiteral("kept")).toJson());
    home.write(QStringLiteral(".tarvio-desktop/config.json"), config.left(config.size() - 3));
    home.write(QStringLiteral(".tarvio-desktop/downloads.json"),
               "{\"config\": {\"downloadDirectory\": \"/m\"}, \"tasks\": [{\"taskId\": \"dl_1");
    TarvioApp window;
    window.resize(TarvioApp::kUsualSize);
    MessageBar *bar = MessageBar::of(&window);

    // Every reader of the state loads it anew, and a second manager loads the list again.
    PersistedStateStore store;
    QCOMPARE(store.loadNow().session, std::nullopt);
    QCOMPARE(store.loadNow().session, std::nullopt);
    for (int i = 0; i < 2; ++i) {
        DesktopDownloadManager manager;
        TestTasks::run(manager.ensureInitialized());
        QCOMPARE(manager.snapshot().totalCount(), 0);
    }
    const QStringList told{KeptFileNotices::kConfigSetAsideText, KeptFileNotices::kDownloadListSetAsideText};
    WAIT_FOR_COMPARE(shownText(bar), told.first());
    QCoreApplication::sendPostedEvents();
    window.grab().save(Artifacts::path(QStringLiteral("damaged_file_notice.png")));
    QCOMPARE(QDir(home.configDir()).entryList({QStringLiteral("*.bad-*")}, QDir::Files).size(), 2);
    // Each told once, in turn.
    QCOMPARE(textsInTurn(bar), told);
}

QTEST_MAIN(TestKeptFileNotice)
#include "tst_kept_file_notice.moc"
