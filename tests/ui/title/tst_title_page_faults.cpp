// The title page while its service misbehaves: whatever the fault (a stall, a body that never
// ends, a flood, a reset, a storm of 503s), the page ends its load with its error (drawn whole)
// and a retry within the client's limits (reached on the manual clock), and the retry loads the
// title once the service is back. A title whose texts run to a megabyte each is laid out at once,
// each label showing the start of its text.
#include "ui/theme/app_theme.h"
#include "clock_driven_run.h"
#include "core/network/http_client.h"
#include "core/text/shown_text.h"
#include "core/json/json_text.h"
#include "scripted_server.h"
#include "fault_server.h"
#include "features/title/views/media_single_screen.h"
#include "manual_scheduler.h"
#include "page_test_env.h"
#include "peer_stall.h"
#include "test_home.h"
#include "ui/motion.h"
#include "ui/page_stack.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <boost/json/object.hpp>
#include <QPainter>
#include <QScopeGuard>
#include <QTextOption>
#include <QtTest>

using namespace std::chrono_literals;
using Script = FaultServer::Script;

Q_DECLARE_METATYPE(FaultServer::Script)

namespace {

// A shown page stack with a root page and, over it, the page of film 101 from the service.
MediaSingleScreen *openFilm(PageStack &stack, const QString &apiBase)
{
    stack.setLayoutDirection(Qt::RightToLeft);
    stack.resize(1400, 900);
    stack.push(new QWidget);
    stack.show();
    MediaSingleParams params;
    params.opener.apiBase = apiBase;
    params.title.card.id = QStringLiteral("rail-101");
    params.title.card.postId = 101;
    params.title.card.title = QStringLiteral("فیلم");
    params.opener.accountLabel = QStringLiteral("مهمان");
    auto *page = new MediaSingleScreen(std::move(params));
    stack.push(page);
    return page;
}

} // namespace

class TestTitlePageFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillRightToLeft(); }
    void loadEndsWithARetryThatWorks_data();
    void loadEndsWithARetryThatWorks();
    void megabyteTextsAreShownCut_data();
    void megabyteTextsAreShownCut();
};

void TestTitlePageFaults::loadEndsWithARetryThatWorks_data()
{
    using F = FaultServer;
    QTest::addColumn<Script>("fault");
    const QByteArray chunked = "HTTP/1.1 200 X\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("head stall") << Script{F::hold()};
    QTest::newRow("body stall") << Script{F::write(chunked + "5\r\n{\"sta\r\n"), F::hold()};
    QTest::newRow("a body that never ends") << Script{F::write(chunked), F::trickle("1\r\n \r\n", 2ms)};
    QTest::newRow("a flood") << Script{F::write(chunked),
                                       F::flood("10000\r\n" + QByteArray(0x10000, ' ') + "\r\n", 2 << 20)};
    QTest::newRow("reset mid-head") << Script{F::write("HTTP/1.1 200 OK\r\nContent-Le"), F::reset()};
    QTest::newRow("503 storm") << Script{F::write(F::answer(503, "{}"))};
}

void TestTitlePageFaults::loadEndsWithARetryThatWorks()
{
    QFETCH(Script, fault);
    TestHome home;
    // A flood ends at the body limit, set through the client's own setting to 1 MiB so that three
    // attempts read 3 MiB rather than 192 MiB on a loaded machine.
    HttpClient::Options limits;
    limits.maxBodyBytes = 1 << 20;
    HttpClient::setDefaultOptions(limits);
    const auto restore = qScopeGuard([] { HttpClient::setDefaultOptions(HttpClient::Options()); });
    ManualScheduler clock(true);
    FaultServer server;
    server.setScripts({fault});

    PageStack stack;
    MediaSingleScreen *page = openFilm(stack, server.baseUrl());

    PeerStall waiting(server);
    const qint64 began = clock.monotonicMs();
    QVERIFY(TestTasks::waitUntilAdvancing([&] { return page->state().loadError().has_value(); }, clock, 5s, waiting));
    // Three attempts of a GET, each within its 25 s head, idle or 300 s body limit and a step.
    QVERIFY2(clock.monotonicMs() - began <= 3 * 310'000 + 1'768,
             qPrintable(QString::number(clock.monotonicMs() - began)));
    QWidget *error = nullptr;
    QAbstractButton *retry = nullptr;
    WAIT_FOR_CALL([&] {
        error = page->findChild<QWidget *>(QStringLiteral("singleLoadError"));
        retry = page->findChild<QAbstractButton *>(QStringLiteral("singleRetry"));
        return error && retry && error->isVisible();
    });
    // The message is drawn whole inside its box: as much ink as the message drawn on one line
    // with room around it (a line cut at the box's edge loses the end of its last word).
    const auto inkOf = [](const QImage &image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y));
        return sum;
    };
    QImage drawn(error->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    error->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString message = *page->state().loadError();
    const QFontMetrics metrics(error->font());
    QImage whole(metrics.horizontalAdvance(message) + 40, metrics.height() + 20, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        QPainter painter(&whole);
        painter.setFont(error->font());
        painter.setPen(Qt::white);
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(Qt::RightToLeft);
        painter.drawText(QRectF(whole.rect()), message, option);
    }
    const double shown = double(inkOf(drawn)) / double(inkOf(whole));
    QVERIFY2(shown > 0.997, qPrintable(QString::number(shown)));

    server.comeBack({FaultServer::write(FaultServer::answer(
        200, R"({"status":true,"result":{"type":"post","title":"Back","fa_name":"برگشت","fa_plot":"داستان"}})"))});
    QTest::mouseClick(retry, Qt::LeftButton);
    WAIT_FOR(page->state().detail().has_value() && !page->state().loadError());
    QCOMPARE(page->state().detail()->faName, std::optional<QString>(QStringLiteral("برگشت")));
}

void TestTitlePageFaults::megabyteTextsAreShownCut_data()
{
    QTest::addColumn<QString>("key"); // of the answer
    QTest::addColumn<QString>("label"); // the page's label of it, by object name
    QTest::addColumn<int>("limit");
    QTest::newRow("title") << "title"
                           << "singleTitle" << int(ShownText::kNameLength) + 2;
    QTest::newRow("persian name") << "fa_name"
                                  << "singleFaName" << int(ShownText::kNameLength);
    QTest::newRow("plot") << "fa_plot"
                          << "singlePlot" << int(ShownText::kPlotLength);
    QTest::newRow("notice") << "notif_1"
                            << "heroNotice" << int(ShownText::kNoticeLength);
}

void TestTitlePageFaults::megabyteTextsAreShownCut()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QFETCH(int, limit);
    TestHome home;
    QString huge;
    while (huge.size() < (1 << 20))
        huge += QStringLiteral("نامِ ");
    boost::json::object record{{"type", "post"}, {"title", "Dune"}, {"fa_name", "تلماسه"}, {"fa_plot", "داستان"}};
    record[key.toStdString()] = JsonText::toJsonString(huge);
    ScriptedServer server;
    const QByteArray answer = JsonText::compact(boost::json::object{{"status", true}, {"result", record}}).toUtf8();
    server.script("GET", "/single", {ScriptedServer::Reply::json(200, answer)});
    server.script("POST", "/downloadLinks", {ScriptedServer::Reply::json(200, R"({"status":true,"data":[]})")});

    PageStack stack;
    MediaSingleScreen *page = openFilm(stack, server.baseUrl());
    WAIT_FOR(page->state().detail().has_value());
    QLabel *shown = nullptr;
    WAIT_FOR_CALL([&] {
        QWidget *holder = page->findChild<QWidget *>(label);
        shown = holder ? qobject_cast<QLabel *>(holder) : nullptr;
        if (holder && !shown)
            shown = holder->findChild<QLabel *>();
        return shown && shown->isVisible() && shown->height() > 0;
    });
    // The label holds the start of the text, cut at a character's end with an ellipsis.
    QString text = shown->text();
    for (const QChar mark : {QChar(0x200F), QChar(0x200E), QChar(0x2068), QChar(0x2069)})
        text.remove(mark);
    QVERIFY2(text.size() <= limit, qPrintable(QString::number(text.size())));
    QVERIFY(text.endsWith(ShownText::kEllipsis));
    QVERIFY(huge.startsWith(text.chopped(1)));
    // The detail keeps the whole text.
    const SingleDetail &detail = *page->state().detail();
    const OptionalText kept = key == u"title" ? detail.title
        : key == u"fa_name"                   ? detail.faName
        : key == u"fa_plot"                   ? detail.plot
                                              : detail.notice1;
    QCOMPARE(kept.value_or(QString()).size(), huge.trimmed().size());
}

QTEST_MAIN(TestTitlePageFaults)
#include "tst_title_page_faults.moc"
