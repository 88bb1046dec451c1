// Every file the client keeps of its user (the state, pending reports, the download list, update
// installers, the picture cache) is its owner's alone: folders rwx------, files rw-------, also
// where an older version left them open to others.
#include "core/logging/bug_report_service.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/persisted_state_store.h"
#include "core/downloads/desktop_download_manager.h"
#include "core/services/update/app_update_service.h"
#include "image_bytes.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "ui/network_image_loader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

// Mode 0644, what a new file gets under the common umask of 022: group and others can read it. A
// file that still has this mode at the end was not narrowed by the client.
constexpr auto kOpen =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Folds Qt's permission flags into the octal number chmod uses, so a mode can be compared with
// 0600 or 0700. ReadOwner and WriteOwner alone give 0400 | 0200 = 0600. Qt's separate flags for
// the current user are not in the table and so do not count. A path that does not exist gives 0,
// which matches neither expected mode.
int mode(const QString &path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    int m = 0;
    const std::pair<QFileDevice::Permission, int> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 040},  {QFileDevice::WriteGroup, 020},  {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},   {QFileDevice::ExeOther, 01}};
    for (const auto &[bit, value] : bits)
        if (p & bit)
            m |= value;
    return m;
}

// Real encoded bytes and not a stub, because the fetch below has to end in an image that is not
// null.
QByteArray png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    return imageBytes(image);
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyKeptFileIsPrivate();
};

void TestPrivateFiles::everyKeptFileIsPrivate()
{
    TestHome home;
    ScriptedServer server;
    Reply picture = Reply::text(200, png(), "image/png");
    // Lets the answer be kept for an hour; the test later needs the picture to be on disk.
    picture.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    server.script("GET", "/poster.png", {picture});
    server.script("GET", "/dl/installer", {Reply::text(200, QByteArray(4096, 'x'), "application/octet-stream")});

    // What an older version left: open folders and files.
    const QString config = DesktopAppPaths::configRootDirectory();
    QFile::setPermissions(home.write(".tarvio-desktop/config.json", "{}"), kOpen);
    QFile::setPermissions(home.write(".tarvio-desktop/pending_bug_reports.jsonl", "{\"a\":1}\n"), kOpen);
    const QString list =
        home.write(".tarvio-desktop/downloads.json",
                   DesktopDownloadSnapshot::defaultSnapshot(DesktopDownloadFiles::nowLocal()).encodeFile());
    QFile::setPermissions(list, kOpen);
    // A folder also needs the execute bits to be entered: 0644 | 0111 = 0755. Without the owner's
    // bit even the client could not open the files inside.
    QFile::setPermissions(config, kOpen | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);

    PersistedState state;
    state.apiBase = server.baseUrl();
    state.session = Session{7, QStringLiteral("token"), std::nullopt};
    TestTasks::run(PersistedStateStore().save(state));
    BugReportService::instance().storeFatalNow(std::make_exception_ptr(std::runtime_error("x")),
                                               QStringLiteral("0# top"), QStringLiteral("platform_dispatcher"));
    {
        // The manager lives only in this block, so it is gone before the folders are walked.
        DesktopDownloadManager downloads{DesktopDownloadManager::Options()};
        // Choosing a folder gives the manager a change to write to its list.
        TestTasks::run(downloads.setDownloadDirectory(home.path() + "/dl"));
        TestTasks::run(downloads.waitForPendingWrites());
        // The list is written off the event loop.
        WAIT_FOR_COMPARE(mode(list), 0600);
    }
    AppUpdateInfo offer;
    offer.updateAvailable = true;
    offer.versionCode = 10600;
    offer.updateUrl = server.baseUrl() + "/dl/installer";
    AppUpdateService updates;
    updates.setApiBase(server.baseUrl());
    const QString installer = TestTasks::run(updates.downloadUpdate(offer, [](AppUpdateDownloadProgress) {}));
    const QString cache = home.path() + "/cache/images";
    {
        // The loader too is destroyed before the walk over its cache.
        NetworkImageLoader loader(cache);
        QVERIFY(!TestTasks::run(loader.fetch(server.baseUrl() + "/poster.png")).isNull());
    }

    // The two roots are put in by hand, since QDirIterator gives what lies below a folder and not
    // the folder itself.
    QStringList kept{config, cache};
    for (const QString &root : {config, cache}) {
        // Hidden and System entries are asked for as well; without them an open dot file would
        // pass unseen.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            kept.append(it.next());
    }
    // The mode loop below checks only what was found, so a file that was not there would pass
    // silently. These lookups rule that out. They compare paths as text.
    for (const QString &name : {"config.json", "pending_bug_reports.jsonl", "downloads.json"})
        QVERIFY2(kept.contains(DesktopAppPaths::join(config, name)), qPrintable(name));
    // Since kept holds only the two roots and what is below them, this also shows that the
    // installer was saved under one of them.
    QVERIFY(kept.contains(installer));
    // The file's name in the cache is not assumed. Folders are left out of the count because the
    // cache root is itself in the list.
    QVERIFY2(std::count_if(kept.begin(), kept.end(),
                           [&](const QString &p) { return p.startsWith(cache) && QFileInfo(p).isFile(); })
                 >= 1,
             "the picture is not in the disk cache");
    for (const QString &path : kept) {
        const int expected = QFileInfo(path).isDir() ? 0700 : 0600;
        // The mode is printed in base 8, so a file left open reads as "is 644".
        QVERIFY2(mode(path) == expected, qPrintable(QStringLiteral("%1 is %2").arg(path).arg(mode(path), 0, 8)));
    }
}

QTEST_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
