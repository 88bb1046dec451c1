// The title page's download tab and what it hands over, as a user drives them: the film rows and
// their meta lines, the season and quality panels with the episode grid, the locked states, the
// method sheet's three choices, the bulk hand-off and the way back after a sign-in.
#include "ui/theme/app_theme.h"
#include "message_bar_view.h"
#include "artifacts.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/views/download_method_sheet.h"
#include "features/title/views/download_tab.h"
#include "ui/state_view.h"
#include "features/title/views/title_download_actions.h"
#include "features/title/views/title_page_actions.h"
#include "ui/elided_text.h"
#include "features/account/views/purchase_standalone_screen.h"
#include "manual_scheduler.h"
#include "page_test_env.h"
#include "recording_navigator.h"
#include "recording_desktop_shell.h"
#include "reply_hold.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"
#include "test_home.h"
#include "title_fixtures.h"
#include "core/json/json_text.h"
#include "core/text/shown_text.h"
#include "core/async/completion.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/width_fitted_scroll_area.h"
#include "ui/lazy_row_column.h"
#include "overlay_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <QtTest>

using Reply = ScriptedServer::Reply;
using DownloadLabels::DownloadRequest;

namespace {

QByteArray titleFixture(const QString &name)
{
    QFile f(QStringLiteral(TARVIO_FIXTURES_DIR "/title/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

OptionalText opt(const QString &text)
{
    return text.isEmpty() ? OptionalText() : OptionalText(text);
}

QString joined(const QList<DownloadTabRules::MetaEntry> &entries)
{
    QStringList parts;
    for (const auto &[key, value] : entries)
        parts << key + QStringLiteral(": ") + value;
    return parts.join(QStringLiteral(" | "));
}

// What a meta line shows, read from its widgets.
QString shownMeta(QWidget *line)
{
    QStringList parts;
    for (QWidget *entry : line->findChildren<QWidget *>(QStringLiteral("downloadMetaEntry"))) {
        const QString key = entry->findChild<QLabel *>(QStringLiteral("downloadMetaKey"))->text();
        parts << key + u' ' + entry->findChild<QLabel *>(QStringLiteral("downloadMetaValue"))->text();
    }
    return parts.join(QStringLiteral(" | "));
}

// Pixels of a label's drawing in the colour (glyph cores at full coverage).
int inkOf(QLabel *label, QColor color)
{
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= 6 && std::abs(c.green() - color.green()) <= 6
                && std::abs(c.blue() - color.blue()) <= 6)
                ++count;
        }
    return count;
}

// The notices of the window in turn, each waited out: the one shown and those queued behind it.
QStringList notices(QWidget *w)
{
    return MessageBarView::textsInTurn(w);
}

struct Enqueued
{
    std::optional<QString> poster;
    QString title;
    QString url;
};

// A download manager that records what it was handed and answers a task (or none).
struct RecordingManager
{
    QList<Enqueued> calls;
    bool accept = true;
    // When set, each hand-off waits for it.
    std::optional<Completion<bool>> gate;

    TitleDownloadActions::Enqueue enqueue()
    {
        return [this](std::optional<QString> poster, QString title, QString url) {
            return take(this, poster, title, url);
        };
    }
    static QCoro::Task<std::optional<DesktopDownloadTask>> take(RecordingManager *self, std::optional<QString> poster,
                                                                QString title, QString url)
    {
        self->calls.append({poster, title, url});
        if (self->gate)
            co_await *self->gate;
        if (!self->accept)
            co_return std::nullopt;
        DesktopDownloadTask task;
        task.taskId = QStringLiteral("t") + QString::number(self->calls.size());
        task.url = url;
        task.title = title;
        co_return task;
    }
};

// Notes the shows and resizes of a widget, with the width it has then.
class EventLog : public QObject
{
public:
    EventLog(QWidget *watched, QStringList &log) : m_log(log) { watched->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            m_log << QStringLiteral("%1 at width %2")
                         .arg(event->type() == QEvent::Show ? QStringLiteral("shown") : QStringLiteral("resized"))
                         .arg(static_cast<QWidget *>(watched)->width());
        return false;
    }

private:
    QStringList &m_log;
};

struct Shell
{
    // The window's navigator (the pages the title page pushes are the real ones).
    RecordingNavigator navigator;
    PageStack stack;

    Shell()
    {
        stack.setLayoutDirection(Qt::RightToLeft);
        stack.resize(1400, 900);
        stack.push(new QWidget);
        stack.show();
    }
    MediaSingleScreen *open(const QString &base, qint64 postId, const QString &title, bool hasSession = false)
    {
        MediaSingleParams p;
        p.opener = navigator.shellOpener();
        p.opener.apiBase = base;
        p.title.card.id = QStringLiteral("rail-") + QString::number(postId);
        p.title.card.title = title;
        p.title.card.posterUrl = QStringLiteral("http://img/card-%1.png").arg(postId);
        p.title.card.postId = postId;
        p.opener.hasSession = hasSession;
        p.opener.accountLabel = QStringLiteral("مهمان");
        auto *page = new MediaSingleScreen(std::move(p));
        stack.push(page);
        return page;
    }
};

QAbstractButton *visibleButton(QWidget *root, const QString &name)
{
    for (auto *b : root->findChildren<QAbstractButton *>(name))
        if (b->isVisibleTo(root->window()))
            return b;
    return nullptr;
}

QList<QWidget *> visible(QWidget *root, const QString &name)
{
    QList<QWidget *> out;
    for (auto *w : root->findChildren<QWidget *>(name))
        if (w->isVisibleTo(root->window()))
            out.append(w);
    return out;
}

void clickHeader(QWidget *panel)
{
    auto *header = panel->findChild<QAbstractButton *>(QStringLiteral("downloadPanelHeader"));
    QVERIFY(header);
    QTest::mouseClick(header, Qt::LeftButton);
}

QString sheetSubtitle(QWidget *page)
{
    QWidget *top = OverlayView::topContent(OverlayHost::of(page));
    auto *line = top ? top->findChild<QLabel *>(QStringLiteral("downloadMethodSubtitle")) : nullptr;
    return line ? line->text() : QString();
}

} // namespace

class TestDownloadTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillRightToLeft(); }
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *bar = w->findChild<MessageBar *>())
                bar->clear();
    }

    void tabStates_data();
    void tabStates();
    void metaLines_data();
    void metaLines();
    void filmRows();
    void seriesPanels();
    void episodeGrid_data();
    void episodeGrid();
    void singleFile_data();
    void singleFile();
    void copyToClipboard_data();
    void copyToClipboard();
    void bulk_data();
    void bulk();
    void bulkRunsOnAfterThePageCloses();
    void closingWhileTheBoxLoads();
    void boxAnswerRedrawsOnlyTheTab_data();
    void boxAnswerRedrawsOnlyTheTab();
    void afterSignInFromPurchase_data();
    void afterSignInFromPurchase();
    void longBoxBuildsRowsAsTheyComeIntoView();
};

// What the tab shows first: a running load, then an error with its retry, then nothing loaded, then
// the box (its notice above the empty text or the rows).
void TestDownloadTab::tabStates_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("box"); // empty: not loaded
    QTest::addColumn<QStringList>("shown"); // object names, in order
    QTest::addColumn<QString>("text");
    QTest::newRow("loading over an error") << true << "خطا" << QByteArray("{}") << QStringList{"tabLoading"} << "";
    QTest::newRow("error over the box") << false << "دریافت باکس دانلود انجام نشد." << QByteArray("{}")
                                        << QStringList{"retryTabBox"} << "دریافت باکس دانلود انجام نشد.";
    QTest::newRow("not loaded") << false << "" << QByteArray() << QStringList{"emptyTabText"}
                                << "برای دریافت باکس دانلود، این تب را دوباره باز کنید.";
    QTest::newRow("empty, with a notice")
        << false << "" << QByteArray(R"({"status":true,"top_message":" بزودی ","data":[]})")
        << QStringList{"heroNotice", "emptyTabText"} << "لینک دانلودی برای این عنوان ثبت نشده است.";
    QTest::newRow("refused") << false << "" << QByteArray(R"({"status":false,"message":"<b>بسته است</b>"})")
                             << QStringList{"emptyTabText"} << "<b>بسته است</b>";
}

void TestDownloadTab::tabStates()
{
    QFETCH(bool, loading);
    QFETCH(QString, error);
    QFETCH(QByteArray, box);
    QFETCH(QStringList, shown);
    QFETCH(QString, text);
    TestHome home;
    ScriptedServer server;
    server.script("POST", "/downloadLinks", {Reply::json(200, box)});
    MediaSingleStateParams params;
    params.apiBase = server.baseUrl();
    params.item.postId = 3;
    MediaSingleScreenState state(params);
    DownloadTab::Inputs in;
    if (!box.isEmpty())
        in.data = TestTasks::run(state.loadDownloadLinks(false));
    in.loading = loading;
    in.error = opt(error);
    int retries = 0;
    DownloadTabHandlers h;
    h.onRetry = [&retries] { ++retries; };
    DownloadTab tab(h);
    tab.setInputs(in);
    tab.resize(900, 400);
    tab.show();
    QStringList names;
    for (QWidget *w : tab.findChild<QWidget *>(QStringLiteral("downloadTabContent"))
                          ->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        names << w->objectName();
    QCOMPARE(names, shown);
    if (auto *empty = tab.findChild<StateView *>(QStringLiteral("emptyTabText")))
        QCOMPARE(empty->message(), text);
    if (auto *retry = tab.findChild<QAbstractButton *>(QStringLiteral("retryButton"))) {
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(retries, 1);
    }
}

// The entries of a film row (its five fields) and of a quality panel (its five), values trimmed;
// "نسخه" with "نامشخص" when nothing is known.
void TestDownloadTab::metaLines_data()
{
    QTest::addColumn<bool>("film");
    QTest::addColumn<bool>("dubbed");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("versionLabel");
    QTest::addColumn<QString>("labelSubtitle");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("film, nothing known") << true << false << ""
                                         << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "" << 0 << "نسخه: نامشخص";
    QTest::newRow("film, blanks only") << true << false << " "
                                       << "  "
                                       << " "
                                       << "  "
                                       << " "
                                       << " " << 0 << "نسخه: نامشخص";
    QTest::newRow("film, every field")
        << true << false << ""
        << ""
        << " زیرنویس چسبیده "
        << " 1080p "
        << "2 GB"
        << " TARVIO " << 0
        << "نسخه: زیرنویس چسبیده | کیفیت: 1080p | حجم: 2 GB | انکود: Tarvio | نوع زیرنویس: زیرنویس چسبیده";
    QTest::newRow("film, dubbed hardsub is dubbed") << true << true << "hard"
                                                    << ""
                                                    << ""
                                                    << "720p"
                                                    << ""
                                                    << "" << 0 << "نسخه: دوبله | کیفیت: 720p";
    QTest::newRow("film, own label first") << true << true << "hard"
                                           << " نسخه ویژه "
                                           << ""
                                           << ""
                                           << ""
                                           << "x265" << 0 << "نسخه: نسخه ویژه | انکود: x265";
    QTest::newRow("quality, nothing known") << false << false << ""
                                            << ""
                                            << ""
                                            << ""
                                            << ""
                                            << "" << 0 << "نسخه: نامشخص";
    QTest::newRow("quality, no count at 0") << false << false << ""
                                            << ""
                                            << ""
                                            << "720p"
                                            << ""
                                            << "" << 0 << "کیفیت: 720p";
    QTest::newRow("quality, every field")
        << false << false << ""
        << ""
        << ""
        << "1080p"
        << " 900 MB "
        << "tarvio" << 12
        << "نسخه: انکود اختصاصی | کیفیت: 1080p | میانگین حجم: 900 MB | انکود: Tarvio | تعداد قسمت: 12";
    // A size no file can have is no size; sizes as people write them stay.
    QTest::newRow("film, size below zero") << true << false << ""
                                           << ""
                                           << ""
                                           << "720p"
                                           << "-5"
                                           << "" << 0 << "کیفیت: 720p";
    QTest::newRow("film, size below zero with a unit") << true << false << ""
                                                       << ""
                                                       << ""
                                                       << ""
                                                       << " - 1.2 GB"
                                                       << "" << 0 << "نسخه: نامشخص";
    QTest::newRow("film, absurd size") << true << false << ""
                                       << ""
                                       << ""
                                       << "720p"
                                       << "1000000000000000000"
                                       << "" << 0 << "کیفیت: 720p";
    QTest::newRow("film, size in bytes and Persian digits") << true << false << ""
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << "۱,۴۰۰,۰۰۰,۰۰۰"
                                                            << "" << 0 << "حجم: ۱,۴۰۰,۰۰۰,۰۰۰";
    QTest::newRow("quality, size below zero") << false << false << ""
                                              << ""
                                              << ""
                                              << "1080p"
                                              << "-900 MB"
                                              << "" << 0 << "کیفیت: 1080p";
}

void TestDownloadTab::metaLines()
{
    QFETCH(bool, film);
    QFETCH(bool, dubbed);
    QFETCH(QString, version);
    QFETCH(QString, versionLabel);
    QFETCH(QString, labelSubtitle);
    QFETCH(QString, quality);
    QFETCH(QString, size);
    QFETCH(QString, encoder);
    QFETCH(int, count);
    QFETCH(QString, expected);
    if (film) {
        SingleMovieDownloadItem item;
        item.dubbed = dubbed;
        item.version = opt(version);
        item.versionLabel = versionLabel;
        item.labelSubtitle = opt(labelSubtitle);
        item.quality = opt(quality);
        item.size = opt(size);
        item.encoder = opt(encoder);
        QCOMPARE(joined(DownloadTabRules::movieMetaEntries(item)), expected);
    } else {
        SingleSeriesQualityItem item;
        item.dubbed = dubbed;
        item.version = opt(version);
        item.versionLabel = opt(versionLabel);
        item.labelSubtitle = opt(labelSubtitle);
        item.quality = opt(quality);
        item.size = opt(size);
        item.encoder = opt(encoder);
        item.count = count;
        QCOMPARE(joined(DownloadTabRules::qualityMetaEntries(item)), expected);
    }
}

// A film's box from the service: the notice box, one row per file with its meta line and button;
// an open row opens the method sheet with its description, a locked one goes to the purchase page
// with the fixed notice and never opens the sheet.
void TestDownloadTab::filmRows()
{
    TestHome home;
    ScriptedServer server;
    server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
    server.script("POST", "/downloadLinks", {Reply::json(200, titleFixture(QStringLiteral("download-film.json")))});
    Shell shell;
    MediaSingleScreen *page = shell.open(server.baseUrl(), 101, QStringLiteral("The Long Road"));
    WAIT_FOR(visible(page, QStringLiteral("movieDownloadRow")).size() == 3);
    QCOMPARE(server.count(QStringLiteral("/downloadLinks")), 1);

    const QList<QWidget *> notice = visible(page, QStringLiteral("heroNotice"));
    QCOMPARE(notice.size(), 1);
    QCOMPARE(notice[0]->findChild<QLabel *>()->text(),
             QStringLiteral("برای تماشای نسخه‌های قفل‌شده اشتراک تهیه کنید."));
    const QList<QWidget *> rows = visible(page, QStringLiteral("movieDownloadRow"));
    const QStringList meta = {shownMeta(rows[0]->findChild<QWidget *>(QStringLiteral("downloadMetaLine"))),
                              shownMeta(rows[1]->findChild<QWidget *>(QStringLiteral("downloadMetaLine"))),
                              shownMeta(rows[2]->findChild<QWidget *>(QStringLiteral("downloadMetaLine")))};
    QCOMPARE(meta,
             (QStringList{
                 "نسخه: انکود اختصاصی | کیفیت: 1080p | حجم: 2.1 GB | انکود: Tarvio | نوع زیرنویس: سافت ساب",
                 "نسخه: دوبله | کیفیت: 720p | حجم: 1.2 GB",
                 "نسخه: هاردساب | کیفیت: 480p | حجم: 700 MB",
             }));
    QStringList labels;
    QList<QRgb> fills;
    for (QWidget *row : rows) {
        auto *button = row->findChild<DownloadActionButton *>(QStringLiteral("movieDownloadButton"));
        labels << button->text();
        fills << button->fill().rgba();
    }
    QCOMPARE(labels, (QStringList{"دانلود با لینک مستقیم", "دانلود دوبله", "خرید اشتراک"}));
    QCOMPARE(fills,
             (QList<QRgb>{AppTheme::Colors::downloadInHouseEncode, AppTheme::Colors::downloadDubbed,
                          DownloadTabRules::kLockedFill}));
    QVERIFY(!Artifacts::saveWindowShot(&shell.stack, QStringLiteral("download-tab-film-offscreen.png")).isNull());

    // The open row: the sheet with the file's description; dismissing it does nothing.
    QTest::mouseClick(rows[0]->findChild<QAbstractButton *>(QStringLiteral("movieDownloadButton")), Qt::LeftButton);
    WAIT_FOR(OverlayView::openCount(OverlayHost::of(page)) == 1);
    QCOMPARE(sheetSubtitle(page), QStringLiteral("کیفیت: 1080p | نسخه: انکود اختصاصی"));
    QVERIFY(!Artifacts::saveWindowShot(&shell.stack, QStringLiteral("download-method-sheet-offscreen.png")).isNull());
    QVERIFY(OverlayHost::of(page)->dismissTop());
    WAIT_FOR(OverlayView::openCount(OverlayHost::of(page)) == 0);
    QCoreApplication::processEvents();
    QVERIFY(notices(page).isEmpty());

    // The locked row: the notice at once, then a moment later the purchase page, the notice still
    // on screen. The test moves the clock: one that ran on by itself while the page reads the
    // stored session would let the notice's own time run out on a slow machine.
    ManualScheduler clock;
    const QStringList locked{QStringLiteral("برای دانلود این نسخه باید اشتراک خریداری کنید.")};
    QTest::mouseClick(rows[2]->findChild<QAbstractButton *>(QStringLiteral("movieDownloadButton")), Qt::LeftButton);
    QCOMPARE(MessageBarView::shownText(&shell.stack), locked.first());
    QVERIFY(!qobject_cast<PurchaseStandaloneScreen *>(shell.stack.top()));
    clock.advance(TitlePageActions::kPurchaseAfterNotice);
    WAIT_FOR(qobject_cast<PurchaseStandaloneScreen *>(shell.stack.top()));
    QCOMPARE(OverlayView::openCount(OverlayHost::of(&shell.stack)), 0);
    QCOMPARE(MessageBarView::shownText(&shell.stack), locked.first());
    // Told once.
    QCOMPARE(notices(&shell.stack), locked);
}

// A series' box: collapsed season panels; a season opens on its quality panels, each opening on
// its episodes (bulk buttons only with two links or more), its locked notice or its empty text.
// Open panels stay open across the page's other changes; a reload closes them.
void TestDownloadTab::seriesPanels()
{
    TestHome home;
    ScriptedServer server;
    server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("series.json")))});
    server.script("POST", "/downloadLinks", {Reply::json(200, titleFixture(QStringLiteral("download-series.json")))});
    Shell shell;
    MediaSingleScreen *page = shell.open(server.baseUrl(), 201, QStringLiteral("Series"));
    WAIT_FOR(visible(page, QStringLiteral("seasonDownloadPanel")).size() == 2);
    QVERIFY(page->state().isSeriesSingle());
    QCOMPARE(server.requestsTo(QStringLiteral("/downloadLinks")).first().body.contains("201"), true);
    QVERIFY(visible(page, QStringLiteral("seriesQualityPanel")).isEmpty());
    QWidget *season = visible(page, QStringLiteral("seasonDownloadPanel")).first();
    QCOMPARE(season->findChild<QLabel *>(QStringLiteral("seasonDownloadName"))->text(), QStringLiteral("فصل ۱"));

    clickHeader(season);
    const QList<QWidget *> qualities = visible(season, QStringLiteral("seriesQualityPanel"));
    QCOMPARE(qualities.size(), 4);
    for (QWidget *q : qualities)
        clickHeader(q);
    WAIT_FOR(visible(page, QStringLiteral("episodesGrid")).size() == 2);
    // The page grows with the open panels (nothing is squeezed or cut off at its end).
    auto *scroll = page->findChild<WidthFittedScrollArea *>(QStringLiteral("singleScroll"));
    WAIT_FOR_CALL([&] {
        QWidget *content = scroll->widget();
        return content->height() >= content->layout()->totalHeightForWidth(content->width());
    });
    auto *downloads = page->findChild<DownloadTab *>(QStringLiteral("downloadTab"));
    QVERIFY(downloads->height() >= downloads->heightForWidth(downloads->width()));
    QCOMPARE(shownMeta(qualities[1]->findChild<QWidget *>(QStringLiteral("downloadMetaLine"))),
             QStringLiteral("نسخه: دوبله | کیفیت: 720p"));
    // The headers' keys are drawn in the version's accent colour and bold, as the film rows'.
    for (QWidget *q : qualities) {
        for (QLabel *key : q->findChild<QWidget *>(QStringLiteral("downloadMetaLine"))
                               ->findChildren<QLabel *>(QStringLiteral("downloadMetaKey"))) {
            const QColor accent = key->palette().color(QPalette::WindowText);
            QVERIFY2(accent != AppTheme::color(AppTheme::Colors::text) && accent != QColor(Qt::white),
                     qPrintable(key->text()));
            QVERIFY2(inkOf(key, accent) > 10, qPrintable(key->text() + u' ' + accent.name()));
            QCOMPARE(inkOf(key, AppTheme::color(AppTheme::Colors::text)), 0);
        }
    }
    QCOMPARE(visible(qualities[0], QStringLiteral("episodeButton")).size(), 5);
    QVERIFY(visibleButton(qualities[0], QStringLiteral("bulkDownloadButton")));
    QVERIFY(visibleButton(qualities[0], QStringLiteral("bulkCopyButton")));
    QCOMPARE(visible(qualities[1], QStringLiteral("episodeButton")).size(), 1);
    QVERIFY(!visibleButton(qualities[1], QStringLiteral("bulkDownloadButton")));
    QCOMPARE(qualities[2]->findChild<QLabel *>(QStringLiteral("downloadLockedText"))->text(),
             QStringLiteral("این نسخه ویژه مشترکان است."));
    QCOMPARE(visibleButton(qualities[2], QStringLiteral("lockedPurchaseButton"))->text(),
             QStringLiteral("تهیه اشتراک"));
    QVERIFY(visible(qualities[2], QStringLiteral("episodeButton")).isEmpty());
    QCOMPARE(qualities[3]->findChild<QLabel *>(QStringLiteral("downloadNoLinks"))->text(),
             QStringLiteral("لینکی برای این نسخه ثبت نشده است."));
    // A long episode title keeps to two lines.
    auto *longLabel = visible(qualities[0], QStringLiteral("episodeButton"))[4]->findChild<ElidedText *>();
    QCOMPARE(longLabel->heightForWidth(longLabel->width()), 2 * QFontMetrics(longLabel->font()).lineSpacing());
    QVERIFY(!Artifacts::saveWindowShot(&shell.stack, QStringLiteral("download-tab-series-offscreen.png")).isNull());

    // An episode: the sheet describes it by season and episode.
    QTest::mouseClick(visible(qualities[0], QStringLiteral("episodeButton"))[1], Qt::LeftButton);
    WAIT_FOR(OverlayView::openCount(OverlayHost::of(page)) == 1);
    QCOMPARE(sheetSubtitle(page), QStringLiteral("فصل 1 • قسمت 2 | کیفیت: 1080p"));
    OverlayHost::of(page)->dismissTop();
    WAIT_FOR(OverlayView::openCount(OverlayHost::of(page)) == 0);

    // Copy all, then download all (to a recording manager) with the file titles of each episode.
    QApplication::clipboard()->clear();
    QTest::mouseClick(visibleButton(qualities[0], QStringLiteral("bulkCopyButton")), Qt::LeftButton);
    WAIT_FOR(!QApplication::clipboard()->text().isEmpty());
    QCOMPARE(QApplication::clipboard()->text().split(u'\n').size(), 5);
    QCOMPARE(QApplication::clipboard()->text().split(u'\n').first(), QStringLiteral("http://127.0.0.1:1/s1/e1.mp4"));
    RecordingManager manager;
    page->downloads().setEnqueue(manager.enqueue());
    QTest::mouseClick(visibleButton(qualities[0], QStringLiteral("bulkDownloadButton")), Qt::LeftButton);
    QStringList told;
    WAIT_FOR_CALL_WITH_LIMIT(
        [&] {
            told += notices(page);
            return told.size() >= 2;
        },
        std::chrono::seconds(30));
    QCOMPARE(told, (QStringList{"تمامی لینک‌ها کپی شد.", "5 لینک به دانلودهای Tarvio اضافه شد."}));
    QCOMPARE(manager.calls.size(), 5);
    const QString title = page->state().displayValues().displayTitle;
    QCOMPARE(manager.calls[0].title, title + QStringLiteral(" - 1080p • فصل 1 • قسمت 1"));
    QCOMPARE(manager.calls[0].poster, page->state().downloadPosterUrl());

    // Another change of the page (the vote box) keeps the panels open; a forced reload closes them.
    page->state().setVotes(page->state().votes());
    QCOMPARE(visible(page, QStringLiteral("seriesQualityPanel")).size(), 4);
    QCOMPARE(visible(page, QStringLiteral("episodesGrid")).size(), 2);
    TestTasks::run(page->state().loadDownloadLinks(true));
    WAIT_FOR(visible(page, QStringLiteral("seasonDownloadPanel")).size() == 2);
    QVERIFY(visible(page, QStringLiteral("seriesQualityPanel")).isEmpty());
}

// Columns by the width the grid has: 2, then 3 from 780, 4 from 1100, 5 from 1500; buttons share
// the row with 8 px between them and start at the right edge.
void TestDownloadTab::episodeGrid_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("779") << 779 << 2;
    QTest::newRow("780") << 780 << 3;
    QTest::newRow("1099") << 1099 << 3;
    QTest::newRow("1100") << 1100 << 4;
    QTest::newRow("1499") << 1499 << 4;
    QTest::newRow("1500") << 1500 << 5;
}

void TestDownloadTab::episodeGrid()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QList<QWidget *> buttons;
    for (int i = 0; i < 7; ++i) {
        auto *b = new QWidget;
        b->setFixedHeight(58);
        buttons.append(b);
    }
    EpisodesGrid grid(buttons);
    grid.resize(width, grid.heightForWidth(width));
    grid.show();
    QCOMPARE(grid.columns(), columns);
    const double cell = (width - (columns - 1) * 8) / double(columns);
    QVERIFY(std::abs(buttons[0]->width() - cell) <= 1);
    QCOMPARE(buttons[0]->geometry().right(), width - 1);
    QVERIFY(buttons[1]->geometry().right() < buttons[0]->geometry().left());
    QCOMPARE(buttons[0]->geometry().left() - buttons[1]->geometry().right() - 1, 8);
    QCOMPARE(buttons[columns]->y(), 58 + 8);
    QCOMPARE(buttons[columns]->geometry().right(), width - 1);
    const int rows = (7 + columns - 1) / columns;
    QCOMPARE(grid.heightForWidth(width), rows * 58 + (rows - 1) * 8);
}

// One file through the method sheet: each choice, the browser's refusal, a blank or non-web address.
void TestDownloadTab::singleFile_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("choice"); // -1: the sheet is dismissed; -2: no sheet opens
    QTest::addColumn<bool>("browserOpens");
    QTest::addColumn<bool>("managerTakes");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<int>("enqueued");
    const QString url = QStringLiteral("  https://cdn.example/f.mp4 ");
    const QString trimmed = url.trimmed();
    QTest::newRow("blank address") << "   " << -2 << true << true << "لینک دانلود معتبر نیست."
                                   << "" << QStringList() << 0;
    QTest::newRow("dismissed") << url << -1 << true << true << ""
                               << "" << QStringList() << 0;
    QTest::newRow("copy link") << url << int(DownloadSheetChoice::copyLink) << true << true << "لینک دانلود کپی شد."
                               << trimmed << QStringList() << 0;
    QTest::newRow("browser") << url << int(DownloadSheetChoice::browser) << true << true
                             << "لینک دانلود در مرورگر باز شد."
                             << "" << QStringList{trimmed} << 0;
    QTest::newRow("browser fails") << url << int(DownloadSheetChoice::browser) << false << true
                                   << "باز کردن مرورگر انجام نشد؛ لینک کپی شد." << trimmed << QStringList{trimmed} << 0;
    QTest::newRow("browser, not a web address")
        << "file:///etc/passwd" << int(DownloadSheetChoice::browser) << true << true << "لینک دانلود معتبر نیست."
        << "" << QStringList() << 0;
    QTest::newRow("tarvio")
        << url << int(DownloadSheetChoice::tarvio) << true << true
        << "دانلود در Tarvio شروع شد. از بخش دانلودها می‌توانید مدیریت کنید."
        << "" << QStringList() << 1;
    QTest::newRow("tarvio refused") << url << int(DownloadSheetChoice::tarvio) << true << false
                                    << "شروع دانلود ممکن نشد."
                                    << "" << QStringList() << 1;
}

void TestDownloadTab::singleFile()
{
    QFETCH(QString, url);
    QFETCH(int, choice);
    QFETCH(bool, browserOpens);
    QFETCH(bool, managerTakes);
    QFETCH(QString, notice);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, opened);
    QFETCH(int, enqueued);
    TestHome home;
    ManualScheduler clock; // the notice is waited out at once
    RecordingDesktopShell desktop;
    desktop.opens = browserOpens;
    Shell shell;
    MediaSingleScreen *page = shell.open(QString(), 7, QStringLiteral("Film"));
    RecordingManager manager;
    manager.accept = managerTakes;
    page->downloads().setEnqueue(manager.enqueue());
    QApplication::clipboard()->clear();

    const DownloadRequest request{url, QStringLiteral("Film - 1080p • اصلی"),
                                  QStringLiteral("کیفیت: 1080p | نسخه: اصلی")};
    QCoro::Task<> task = page->downloads().handleDownloadRequest(request);
    if (choice != -2) {
        WAIT_FOR(OverlayView::openCount(OverlayHost::of(page)) == 1);
        QCOMPARE(sheetSubtitle(page), request.subtitle);
        if (choice == -1)
            QVERIFY(OverlayHost::of(page)->dismissTop());
        else
            QTest::mouseClick(
                OverlayView::topContent(OverlayHost::of(page))->findChildren<DownloadMethodRow *>().at(choice),
                Qt::LeftButton);
    } else {
        QCOMPARE(OverlayView::openCount(OverlayHost::of(page)), 0);
    }
    TestTasks::run(std::move(task));
    QCOMPARE(notices(page), notice.isEmpty() ? QStringList() : QStringList{notice});
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(desktop.opened, opened);
    QCOMPARE(manager.calls.size(), enqueued);
    if (enqueued) {
        QCOMPARE(manager.calls[0].url, url.trimmed());
        QCOMPARE(manager.calls[0].title, request.fileTitle);
        QCOMPARE(manager.calls[0].poster, std::optional<QString>(QStringLiteral("http://img/card-7.png")));
    }
}

void TestDownloadTab::copyToClipboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("emptyMessage");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("notice");
    QTest::newRow("trimmed") << "  a\nb  "
                             << ""
                             << "a\nb"
                             << "کپی شد";
    QTest::newRow("blank") << "  "
                           << ""
                           << ""
                           << "مقداری برای کپی وجود ندارد.";
    QTest::newRow("blank, own message") << ""
                                        << "خالی"
                                        << ""
                                        << "خالی";
}

void TestDownloadTab::copyToClipboard()
{
    QFETCH(QString, text);
    QFETCH(QString, emptyMessage);
    QFETCH(QString, clipboard);
    QFETCH(QString, notice);
    QWidget window;
    window.show();
    QApplication::clipboard()->clear();
    TestTasks::run(::copyToClipboard(&window, text, QStringLiteral("کپی شد"), opt(emptyMessage)));
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(notices(&window), QStringList{notice});
}

// A whole quality's files: each unique non-blank address once, in order; the count in ASCII digits.
void TestDownloadTab::bulk_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("managerTakes");
    QTest::addColumn<QStringList>("enqueued");
    QTest::addColumn<QString>("notice");
    QTest::newRow("duplicates and blanks")
        << QStringList{" http://h/1 ", "", "http://h/2", "http://h/1", "   "} << true
        << QStringList{"http://h/1", "http://h/2"} << "2 لینک به دانلودهای Tarvio اضافه شد.";
    QTest::newRow("all blank") << QStringList{"", "  "} << true << QStringList()
                               << "لینک معتبری برای دانلود گروهی پیدا نشد.";
    QTest::newRow("none taken") << QStringList{"http://h/1", "http://h/2"} << false
                                << QStringList{"http://h/1", "http://h/2"}
                                << "افزودن لینک‌ها به دانلودها انجام نشد.";
}

void TestDownloadTab::bulk()
{
    QFETCH(QStringList, urls);
    QFETCH(bool, managerTakes);
    QFETCH(QStringList, enqueued);
    QFETCH(QString, notice);
    TestHome home;
    ManualScheduler clock; // the notice is waited out at once
    Shell shell;
    MediaSingleScreen *page = shell.open(QString(), 8, QStringLiteral("Series"));
    RecordingManager manager;
    manager.accept = managerTakes;
    page->downloads().setEnqueue(manager.enqueue());
    QList<DownloadRequest> requests;
    for (int i = 0; i < urls.size(); ++i)
        requests.append({urls[i], QStringLiteral("T%1").arg(i), QStringLiteral("S%1").arg(i)});
    TestTasks::run(page->downloads().handleBulkDownloadRequests(requests));
    QStringList got;
    for (const Enqueued &e : manager.calls)
        got << e.url;
    QCOMPARE(got, enqueued);
    if (!got.isEmpty())
        QCOMPARE(manager.calls[0].title, QStringLiteral("T0"));
    QCOMPARE(notices(page), QStringList{notice});
}

// The page closing in the middle of a bulk hand-off: the remaining files are still handed over.
void TestDownloadTab::bulkRunsOnAfterThePageCloses()
{
    TestHome home;
    Shell shell;
    MediaSingleScreen *page = shell.open(QString(), 9, QStringLiteral("Series"));
    RecordingManager manager;
    manager.gate.emplace();
    page->downloads().setEnqueue(manager.enqueue());
    const QList<DownloadRequest> requests = {{QStringLiteral("http://h/1"), QStringLiteral("a"), QString()},
                                             {QStringLiteral("http://h/2"), QStringLiteral("b"), QString()},
                                             {QStringLiteral("http://h/3"), QStringLiteral("c"), QString()}};
    QCoro::Task<> task = page->downloads().handleBulkDownloadRequests(requests);
    QCOMPARE(manager.calls.size(), 1);
    QVERIFY(shell.stack.pop(page));
    WAIT_FOR(shell.stack.findChildren<MediaSingleScreen *>().isEmpty());
    manager.gate->complete(true);
    TestTasks::run(std::move(task));
    QCOMPARE(manager.calls.size(), 3);
    QCOMPARE(manager.calls[2].title, QStringLiteral("c"));
    QCOMPARE(manager.calls[2].poster, std::optional<QString>(QStringLiteral("http://img/card-9.png")));
}

// The page closed while the box is asked for: the answer arriving later touches nothing of it.
void TestDownloadTab::closingWhileTheBoxLoads()
{
    TestHome home;
    ScriptedServer server;
    auto hold = std::make_shared<ReplyHold>();
    server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
    server.handle("POST", "/downloadLinks",
                  ReplyHold::answer(hold, Reply::json(200, titleFixture(QStringLiteral("download-film.json")))));
    Shell shell;
    MediaSingleScreen *page = shell.open(server.baseUrl(), 101, QStringLiteral("The Long Road"));
    // Set before the box is asked for (after the detail), so its request reports its client closed.
    auto disposed = std::make_shared<int>(0);
    page->state().service().ownApi = TitleFixtures::countHandBacks([disposed] { ++*disposed; });
    WAIT_FOR(hold->arrived() == 1);
    QPointer<MediaSingleScreen> watched(page);
    QVERIFY(shell.stack.pop(page));
    WAIT_FOR(watched.isNull());
    hold->open();
    // The request ends and its client is closed by a service that still exists.
    WAIT_FOR(*disposed >= 1);
    QCOMPARE(shell.stack.depth(), 1);
}

// The box's answer (and a retry's) changes the download tab alone: the page's content is the one
// the detail built, its height follows the tab's, and the tab shows what came.
void TestDownloadTab::boxAnswerRedrawsOnlyTheTab_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown"); // the tab's view of the answer, by object name
    QTest::addColumn<int>("count");
    QTest::newRow("a film's box") << 200 << "movieDownloadRow" << 3;
    QTest::newRow("a failure") << 500 << "retryTabBox" << 1;
}

void TestDownloadTab::boxAnswerRedrawsOnlyTheTab()
{
    QFETCH(int, status);
    QFETCH(QString, shown);
    QFETCH(int, count);
    TestHome home;
    // The page's settling delay runs on this clock.
    ManualScheduler clock;
    ScriptedServer server;
    auto hold = std::make_shared<ReplyHold>();
    server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
    server.handle("POST", "/downloadLinks",
                  ReplyHold::answer(hold,
                                    Reply::json(status,
                                                status == 200 ? titleFixture(QStringLiteral("download-film.json"))
                                                              : QByteArray("{}"))));
    Shell shell;
    MediaSingleScreen *page = shell.open(server.baseUrl(), 101, QStringLiteral("The Long Road"));
    WAIT_FOR(hold->arrived() == 1 && visible(page, QStringLiteral("tabLoading")).size() == 1);
    // The page as it stands once what its load queued is done (its layout, its width), the box
    // request still held: the content taken here is the one the answer must keep.
    QVERIFY(TestTasks::settle(1));
    QCOMPARE(page->state().detail().has_value(), true);
    const QPointer<QWidget> content = page->findChild<QWidget *>(QStringLiteral("singleContent"));
    QVERIFY(content);
    const QPointer<QWidget> title = content->findChild<QWidget *>(QStringLiteral("singleTitle"));
    QVERIFY(title);
    // What else rebuilds the page, told when the content is not the same: a change of its state,
    // or its view shown or resized (the content is laid out again for another width).
    QStringList meanwhile;
    QObject::connect(&page->state(), &MediaSingleScreenState::changed, page,
                     [&] { meanwhile << QStringLiteral("state changed"); });
    EventLog viewEvents(page->findChild<WidthFittedScrollArea *>(QStringLiteral("singleScroll")), meanwhile);
    // The window's height changes while the box loads: the page's settling delay still runs when the
    // answer comes, and the taller tab must not lay the page out again once it ends.
    shell.stack.resize(shell.stack.width(), shell.stack.height() - 40);
    meanwhile.clear();

    hold->open();
    WAIT_FOR(visible(page, shown).size() == count);
    QVERIFY(clock.pendingOf(MediaSingleScreen::kRelayoutDelay) > 0);
    clock.advance(MediaSingleScreen::kRelayoutDelay);
    QVERIFY(TestTasks::settle());
    QVERIFY2(page->findChild<QWidget *>(QStringLiteral("singleContent")) == content.data(),
             qPrintable(QStringLiteral("the page was rebuilt; meanwhile: ") + meanwhile.join(QStringLiteral(", "))));
    QVERIFY(title);
    QVERIFY(visible(page, QStringLiteral("tabLoading")).isEmpty());
    // The page grows with the tab (nothing cut off at its end).
    auto *scroll = page->findChild<WidthFittedScrollArea *>(QStringLiteral("singleScroll"));
    QCOMPARE(scroll->widget(), content.data());
    WAIT_FOR(content->height() >= content->layout()->totalHeightForWidth(content->width()));
    QVERIFY(page->findChild<DownloadTab *>(QStringLiteral("downloadTab"))->isVisibleTo(page));

    // A retry (forced: loading, then the answer again) leaves the content in place as well.
    if (auto *retry = visibleButton(page, QStringLiteral("retryButton"))) {
        QTest::mouseClick(retry, Qt::LeftButton);
        WAIT_FOR(hold->arrived() == 2 && visible(page, shown).size() == count);
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("singleContent")), content.data());
    }
}

// A box of two thousand files builds the rows that fill the page and a page's height below it;
// scrolling on builds more, and every row is reached, the last one shown with its own texts. A row
// cuts a megabyte-long value of the server to what a row shows.
void TestDownloadTab::longBoxBuildsRowsAsTheyComeIntoView()
{
    TestHome home;
    constexpr int kRows = 2000;
    QString huge;
    while (huge.size() < (1 << 20))
        huge += QStringLiteral("x264 ");
    boost::json::array rows;
    for (int i = 0; i < kRows; ++i) {
        rows.push_back(boost::json::object{{"quality", QStringLiteral("Q%1").arg(i + 1).toStdString()},
                                           {"size", "1.2 GB"},
                                           {"encode", i == 0 ? JsonText::toJsonString(huge) : "x265"},
                                           {"link", QStringLiteral("http://127.0.0.1:1/f%1.mp4").arg(i).toStdString()},
                                           {"access", 1}});
    }
    ScriptedServer server;
    server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
    server.script(
        "POST", "/downloadLinks",
        {Reply::json(200, JsonText::compact(boost::json::object{{"status", true}, {"data", rows}}).toUtf8())});
    Shell shell;
    MediaSingleScreen *page = shell.open(server.baseUrl(), 101, QStringLiteral("The Long Road"));
    WAIT_FOR(page->findChild<LazyRowColumn *>(QStringLiteral("downloadRows")) && TestTasks::settle());
    const QPointer<LazyRowColumn> column = page->findChild<LazyRowColumn *>(QStringLiteral("downloadRows"));
    QCOMPARE(column->count(), kRows);
    // The rows built so far: the ones that exist.
    const auto built = [&column] {
        return column ? int(column->findChildren<QWidget *>(QStringLiteral("movieDownloadRow")).size()) : -1;
    };
    const int first = built();
    QVERIFY2(first < 60, qPrintable(QString::number(first)));
    auto *scroll = page->findChild<WidthFittedScrollArea *>(QStringLiteral("singleScroll"));
    QVERIFY(scroll);
    // The first row's encoder, cut.
    QWidget *firstRow = page->findChildren<QWidget *>(QStringLiteral("movieDownloadRow")).value(0);
    QVERIFY(firstRow);
    int longest = 0;
    for (auto *value : firstRow->findChildren<QLabel *>(QStringLiteral("downloadMetaValue")))
        longest = std::max(longest, int(value->text().size()));
    QVERIFY2(longest <= ShownText::kNameLength, qPrintable(QString::number(longest)));

    // Down to the end of what is built, again and again: more rows come each time until all are.
    int before = first;
    int steps = 0;
    while (built() < kRows) {
        QVERIFY2(++steps < kRows, qPrintable(QString::number(built())));
        WAIT_FOR_CALL([&] {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            return built() > before;
        });
        before = built();
    }
    WAIT_FOR(TestTasks::settle());
    QCOMPARE(int(page->findChildren<QWidget *>(QStringLiteral("movieDownloadRow")).size()), kRows);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QWidget *last = page->findChildren<QWidget *>(QStringLiteral("movieDownloadRow")).value(kRows - 1);
    QVERIFY(last);
    WAIT_FOR(last->visibleRegion().boundingRect().height() == last->height());
    QStringList values;
    for (auto *value : last->findChildren<QLabel *>(QStringLiteral("downloadMetaValue")))
        values << value->text();
    QVERIFY2(values.contains(QStringLiteral("Q2000")), qPrintable(values.join(u'|')));
}

// After a sign-in that the purchase page asked for: the box is loaded again; an open file keeps the
// user on the page, a box of locked items (or one that speaks of a subscription) says so and opens
// the purchase page again 260 ms later, anything else does nothing.
void TestDownloadTab::afterSignInFromPurchase_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("purchaseAgain");
    QTest::addColumn<int>("requests");
    QTest::newRow("open file") << QByteArray(
        R"({"data":[{"link":"http://h/a.mp4","access":1},{"link":"http://h/b.mp4","access":0}]})")
                               << true << false << 1;
    QTest::newRow("only locked") << QByteArray(R"({"data":[{"link":"http://h/a.mp4","access":0}]})") << true << true
                                 << 1;
    QTest::newRow("subscription words") << QByteArray(R"({"status":true,"message":"فقط برای VIP","data":[]})") << true
                                        << true << 1;
    QTest::newRow("nothing offered") << QByteArray(R"({"status":true,"data":[]})") << true << false << 1;
    QTest::newRow("still a guest") << QByteArray(R"({"data":[{"link":"http://h/a.mp4","access":0}]})") << false << false
                                   << 0;
}

void TestDownloadTab::afterSignInFromPurchase()
{
    QFETCH(QByteArray, box);
    QFETCH(bool, signedIn);
    QFETCH(bool, purchaseAgain);
    QFETCH(int, requests);
    TestHome home;
    ScriptedServer server;
    server.script("POST", "/downloadLinks", {Reply::json(200, box)});
    if (signedIn)
        TitleFixtures::storeSession(5, QStringLiteral("tok-5"));
    ManualScheduler clock;
    Shell shell;
    MediaSingleScreen *page = shell.open(server.baseUrl(), 11, QStringLiteral("Film"));
    page->state().handleSelectTab(SingleTab::moreInfo);
    bool done = false;
    const auto resume = [](TitleDownloadActions *actions, bool *done) -> QCoro::Task<> {
        co_await actions->resumeDownloadAccessAfterAuth();
        *done = true;
    };
    QCoro::Task<> task = resume(&page->downloads(), &done);
    const QString notice = QStringLiteral("این حساب اشتراک فعال برای دانلود این عنوان ندارد.");
    WAIT_FOR(done || !MessageBarView::shownText(page).isEmpty());
    QCOMPARE(server.count(QStringLiteral("/downloadLinks")), requests);
    QCOMPARE(MessageBarView::shownText(page), purchaseAgain ? notice : QString());
    QCOMPARE(done, !purchaseAgain);
    QCOMPARE(shell.stack.top(), page);
    if (purchaseAgain) {
        clock.advance(std::chrono::milliseconds(259));
        QCOMPARE(shell.stack.top(), page);
        clock.advance(std::chrono::milliseconds(1));
        WAIT_FOR(done);
        QVERIFY(qobject_cast<PurchaseStandaloneScreen *>(shell.stack.top()));
    }
    // Told once, or not at all.
    QCOMPARE(notices(page), purchaseAgain ? QStringList{notice} : QStringList());
}

QTEST_MAIN(TestDownloadTab)
#include "tst_download_tab.moc"
