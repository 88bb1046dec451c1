// Opening a title page: from the push (a poster's tap) to the end of the first frame of the page with
// the card's values, and from the arrival of the "/single" answer (its last bytes handed to the
// window thread by the network layer, before the page reads them) to the end of the first frame
// with the detail. A frame ends when its paint has returned and the window's backing store has been
// flushed to the screen, on that turn of the loop: each is stamped on the next turn after its first
// paint event. Against the in-process sample service, on the platform of QT_QPA_PLATFORM (xcb
// under Xvfb for real painting). Prints the median and the worst of each over the runs; the aim
// bounds the median from the answer to the detail's frame.
#include "support/aims.h"
#include "ui/theme/app_theme.h"
#include "core/network/http_client.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/views/single_content_view.h"
#include "sample_api.h"
#include "ui/network_image_loader.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QChildEvent>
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

// Watches the network replies and the paints of the page under test.
class Probe final : public QObject
{
public:
    QElapsedTimer clock;
    QPointer<MediaSingleScreen> page;
    double pushedAt = -1, firstFrameAt = -1, answerAt = -1, rebuiltAt = -1, detailFrameAt = -1;

    double now() const { return double(clock.nsecsElapsed()) / 1e6; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every reply is made a child of the manager. It is still being built here, so it is
        // looked at on the next turn of the loop, before any of its bytes can come in.
        if (event->type() == QEvent::ChildAdded && watched == &HttpClient::sharedManager()) {
            const QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
            QMetaObject::invokeMethod(
                this, [this, child] { watchReply(qobject_cast<QNetworkReply *>(child.data())); }, Qt::QueuedConnection);
            return false;
        }
        // The first frame of the page paints its title line; once the detail is applied, the next
        // paint of any part of the content is the frame that shows it (the content is filled in
        // where it stands, so a part that did not change is not painted again).
        if (event->type() != QEvent::Paint || !page || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        SingleContentView *content = page->content();
        if (!content || (widget != content && !content->isAncestorOf(widget)))
            return false;
        if (!m_firstFramePainted && widget->objectName() == QLatin1String("singleTitle")) {
            m_firstFramePainted = true;
            stampAtFrameEnd(firstFrameAt);
        }
        // The page applies the detail as the state changes: a frame of its content after that
        // shows it.
        if (rebuiltAt >= 0 && !m_detailFramePainted) {
            m_detailFramePainted = true;
            stampAtFrameEnd(detailFrameAt);
        }
        return false;
    }

public:
    void reset()
    {
        firstFrameAt = answerAt = rebuiltAt = detailFrameAt = -1;
        m_firstFramePainted = m_detailFramePainted = false;
    }

private:
    // The frame whose paint runs now ends on this turn of the loop, once every paint has returned
    // and the backing store has been flushed: stamped on the next turn.
    void stampAtFrameEnd(double &at)
    {
        QMetaObject::invokeMethod(
            this, [this, &at] { at = now(); }, Qt::QueuedConnection);
    }

    bool m_firstFramePainted = false;
    bool m_detailFramePainted = false;

    // The answer has arrived when its last bytes are handed over, which comes before the reply's
    // end (the page reads the answer there).
    void watchReply(QNetworkReply *reply)
    {
        if (!reply || !reply->url().path().endsWith(QStringLiteral("/single")))
            return;
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            if (page && rebuiltAt < 0)
                answerAt = now();
        });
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
    BenchAims aims("title_page_open");
    AppTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTemporaryDir cache;
    NetworkImageLoader loader(cache.path());
    NetworkImageLoader::setShared(&loader);

    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    if (sample.start() <= 0) {
        aims.unmeasured("answer_to_detail", QStringLiteral("the sample service did not start"));
        return aims.finish();
    }
    const QString base = QString::fromStdString(sample.baseUrl());

    PageStack window;
    window.resize(1600, 1000);
    window.push(new QWidget);
    window.show();

    // The shared manager is a child of the application: made before the probe watches, so that
    // its own arrival is not looked at by a filter that asks for it.
    HttpClient::sharedManager();
    Probe probe;
    probe.clock.start();
    app.installEventFilter(&probe);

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
        probe.reset();
        probe.pushedAt = probe.now();
        auto *page = new MediaSingleScreen(std::move(params));
        probe.page = page;
        QObject::connect(&page->state(), &MediaSingleScreenState::changed, &probe, [&probe, page] {
            if (probe.page == page && probe.rebuiltAt < 0 && page->state().detail())
                probe.rebuiltAt = probe.now();
        });
        window.push(page);
        QElapsedTimer limit;
        limit.start();
        while ((probe.firstFrameAt < 0 || probe.detailFrameAt < 0) && limit.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (probe.firstFrameAt < 0 || probe.detailFrameAt < 0 || probe.answerAt < 0) {
            std::printf("run %d: %s\n", run,
                        probe.answerAt < 0 ? "the answer's bytes were not seen" : "no frame within 10 s");
            aims.unmeasured("answer_to_detail", QStringLiteral("run %1 showed no detail").arg(run));
            return aims.finish();
        }
        // The first runs warm the caches of the process (fonts, icons, connections).
        if (run >= 3) {
            toFirstFrame.push_back(probe.firstFrameAt - probe.pushedAt);
            toDetailFrame.push_back(probe.detailFrameAt - probe.answerAt);
            toRebuilt.push_back(probe.rebuiltAt - probe.answerAt);
        }
        window.pop();
        QCoreApplication::processEvents();
        // The page popped goes as it does in the application's loop: deleted on the next turn. The
        // turns of this loop run outside an event loop, where a deferred deletion never comes, so
        // every page opened would stay alive with its loads, and a box answered after its page was
        // popped would rebuild that page's tab inside the next page's measure.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("push -> end of the first frame with the card's values: median %.1f ms, worst %.1f ms (%zu runs)\n",
                median(toFirstFrame), *std::max_element(toFirstFrame.begin(), toFirstFrame.end()), toFirstFrame.size());
    std::printf(
        "\"/single\" answer -> end of the first frame with the detail: median %.1f ms, worst %.1f ms (of which the "
        "detail applied: median %.1f ms)\n",
        median(toDetailFrame), *std::max_element(toDetailFrame.begin(), toDetailFrame.end()), median(toRebuilt));
    aims.check("answer_to_detail", median(toDetailFrame),
               QStringLiteral("median of %1, worst %2 ms")
                   .arg(toDetailFrame.size())
                   .arg(*std::max_element(toDetailFrame.begin(), toDetailFrame.end()), 0, 'f', 1));
    NetworkImageLoader::setShared(nullptr);
    sample.stop();
    return aims.finish();
}
