// Opening a title page: from the push (a poster's tap) to the first painted frame of the page with
// the card's values, and from the arrival of the "/single" answer to the first frame painted with
// the detail. Against the in-process sample service, on the platform of QT_QPA_PLATFORM (xcb under
// Xvfb for real painting). Prints the median and the worst of each over the runs.
#include "ui/theme/app_theme.h"
#include "core/network/http_client.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/views/single_content_view.h"
#include "sample_api.h"
#include "ui/network_image_loader.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Watches the paints of the page under test.
class Probe final : public QObject
{
public:
    QElapsedTimer clock;
    QPointer<MediaSingleScreen> page;
    QPointer<SingleContentView> contentAtAnswer;
    double pushedAt = -1, firstFrameAt = -1, answerAt = -1, rebuiltAt = -1, detailFrameAt = -1;

    double now() const { return double(clock.nsecsElapsed()) / 1e6; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The title line is painted in every frame of the content.
        if (event->type() != QEvent::Paint || !page || watched->objectName() != QLatin1String("singleTitle"))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        SingleContentView *content = page->content();
        if (firstFrameAt < 0 && content && content->isAncestorOf(widget))
            firstFrameAt = now();
        if (answerAt >= 0 && detailFrameAt < 0 && page->state().detail() && content && content != contentAtAnswer
            && content->isAncestorOf(widget))
            detailFrameAt = now();
        return false;
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    AppTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTemporaryDir cache;
    NetworkImageLoader loader(cache.path());
    NetworkImageLoader::setShared(&loader);

    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    if (sample.start() <= 0)
        return 1;
    const QString base = QString::fromStdString(sample.baseUrl());

    PageStack window;
    window.resize(1600, 1000);
    window.push(new QWidget);
    window.show();

    Probe probe;
    probe.clock.start();
    app.installEventFilter(&probe);
    QObject::connect(&HttpClient::sharedManager(), &QNetworkAccessManager::finished, &probe, [&probe](QNetworkReply *reply) {
        if (reply->url().path().endsWith(QStringLiteral("/single")) && probe.page && probe.answerAt < 0) {
            probe.answerAt = probe.now();
            probe.contentAtAnswer = probe.page->content();
        }
    });

    const QList<qint64> ids = {101, 102, 103, 104, 105, 106, 107, 108, 201, 202, 203};
    std::vector<double> toFirstFrame, toDetailFrame, toRebuilt;
    const int runs = 3 * int(ids.size());
    for (int run = 0; run < runs; ++run) {
        MediaSingleParams params;
        params.opener.apiBase = base;
        params.title.card.id = QStringLiteral("rail-") + QString::number(ids[run % ids.size()]);
        params.title.card.title = QStringLiteral("Title");
        params.title.card.postId = ids[run % ids.size()];
        params.title.card.posterUrl = base + QStringLiteral("/media/poster-%1.png").arg(ids[run % ids.size()]);
        probe.firstFrameAt = probe.answerAt = probe.rebuiltAt = probe.detailFrameAt = -1;
        probe.pushedAt = probe.now();
        auto *page = new MediaSingleScreen(std::move(params));
        probe.page = page;
        QObject::connect(&page->state(), &MediaSingleScreenState::changed, &probe, [&probe, page] {
            if (probe.rebuiltAt < 0 && page->state().detail())
                probe.rebuiltAt = probe.now();
        });
        window.push(page);
        QElapsedTimer limit;
        limit.start();
        while ((probe.firstFrameAt < 0 || probe.detailFrameAt < 0) && limit.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (probe.firstFrameAt < 0 || probe.detailFrameAt < 0) {
            std::printf("run %d: no frame within 10 s\n", run);
            return 1;
        }
        // The first runs warm the caches of the process (fonts, icons, connections).
        if (run >= 3) {
            toFirstFrame.push_back(probe.firstFrameAt - probe.pushedAt);
            toDetailFrame.push_back(probe.detailFrameAt - probe.answerAt);
            toRebuilt.push_back(probe.rebuiltAt - probe.answerAt);
        }
        window.pop();
        QCoreApplication::processEvents();
    }
    std::printf("push -> first frame with the card's values: median %.1f ms, worst %.1f ms (%zu runs)\n",
                median(toFirstFrame), *std::max_element(toFirstFrame.begin(), toFirstFrame.end()), toFirstFrame.size());
    std::printf("\"/single\" answer -> first frame with the detail: median %.1f ms, worst %.1f ms (of which the "
                "content rebuilt: median %.1f ms)\n",
                median(toDetailFrame), *std::max_element(toDetailFrame.begin(), toDetailFrame.end()), median(toRebuilt));
    NetworkImageLoader::setShared(nullptr);
    sample.stop();
    return 0;
}
