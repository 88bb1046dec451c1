/*
 * Turns the sample server's catalogue into hero items, shows them in a slider and saves pictures
 * of the window, once with the slider alone and once with the search dialog over it. The items are
 * read straight from the server's memory, while pictures and search results travel over its
 * address and arrive through the event loop, so both tests wait for them before grabbing the
 * window. The tests share just the server and the two helpers; each builds its own window and
 * needs nothing from the other.
 */
#include "ui/theme/app_theme.h"
#include "features/home/views/live_search_dialog.h"
#include "ui/live_search_dialog_parts.h"
#include "quiet_sample.h"
#include "ui/overlay_host.h"
#include "features/home/views/top_hero_slider.h"
#include "wait_for.h"
#include "sample_api.h"
#include "ui/cards/network_cover_image.h"
#include "ui/network_image_loader.h"
#include "cover_loads.h"
#include "overlay_view.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

// Screenshots of the hero slider and the live search in a real window, against the sample service.
class TestHomeViewsScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void heroSlider();
    void liveSearchWithResults();
    void cleanupTestCase();

private:
    QString artifact(const QString &name) const;
    QList<HomeMediaItem> sampleItems() const;

    std::unique_ptr<SampleApi::Server> m_server;
};

void TestHomeViewsScreens::initTestCase()
{
    AppTheme::apply(*qApp);
    QVERIFY(startQuietSample(m_server));
}

void TestHomeViewsScreens::cleanupTestCase()
{
    m_server->stop();
}

QString TestHomeViewsScreens::artifact(const QString &name) const
{
    // An unset and an empty variable are treated alike: hero_slider.png then goes to
    // artifacts/hero_slider.png under the working directory.
    QString dir = qEnvironmentVariable("TARVIO_ARTIFACTS_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("artifacts");
    // mkpath() also succeeds when the folder exists. Its result is not looked at; a folder that
    // could not be made shows up when save() returns false.
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

QList<HomeMediaItem> TestHomeViewsScreens::sampleItems() const
{
    const QString base = QString::fromStdString(m_server->baseUrl());
    // Gives a field as text whatever its JSON type. A missing key gives nullopt, but a JSON null
    // gives the text "null".
    const auto text = [&base](const boost::json::object &o, const char *key) -> std::optional<QString> {
        const boost::json::value *v = o.if_contains(key);
        if (!v)
            return std::nullopt;
        // Serializing a string would keep its quotes and escapes, so strings are taken as they
        // are; a number such as 101 becomes "101".
        QString s = v->is_string() ? QString::fromStdString(std::string(v->as_string()))
                                   : QString::fromStdString(boost::json::serialize(*v));
        // Addresses in the catalogue carry a placeholder for the server: {{BASE}}/a.png becomes
        // the base address followed by /a.png.
        s.replace(QStringLiteral("{{BASE}}"), base);
        return s;
    };
    QList<HomeMediaItem> items;
    for (const boost::json::value &entry : m_server->state().catalogue.at("titles").as_array()) {
        const boost::json::object &o = entry.as_object();
        HomeMediaItem item;
        // Each title must have an id, for which there is no fallback: 101 gives the item id
        // "hero-101" and the postId 101.
        item.id = QStringLiteral("hero-") + *text(o, "id");
        item.title = text(o, "title").value_or(QString());
        item.posterUrl = text(o, "poster").value_or(QString());
        item.postId = o.at("id").to_number<qint64>();
        item.faName = text(o, "faName");
        item.description = text(o, "description");
        // A rating of 8.1 reads "8.1/10", a missing one "-/10".
        item.ratingText = text(o, "imdb").value_or(QStringLiteral("-")) + QStringLiteral("/10");
        item.vote = QStringLiteral("12500");
        item.genre = text(o, "genre");
        item.releaseYear = text(o, "year");
        item.backdropUrl = text(o, "backdrop");
        // A missing type compares unequal to the text, so such a title gets no season label.
        if (text(o, "type") == QStringLiteral("series"))
            item.seasonLabel = QStringLiteral("فصل 1");
        items.append(item);
    }
    return items;
}

void TestHomeViewsScreens::heroSlider()
{
    // Made before the slider, so it is there when the first covers start to load.
    const CoverLoads loads;
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1600, 560);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *slider = new TopHeroSlider(sampleItems(), nullptr, &window);
    column->addWidget(slider);
    // The stretch takes the spare height of the window, so the slider keeps its own, which is
    // checked below.
    column->addStretch(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(slider->height(), 464 + 10);
    // The pictures have arrived (or failed).
    WAIT_FOR(!slider->findChildren<NetworkCoverImage *>().isEmpty() && loads.allSettled(slider));
    QTest::qWait(100); // a real window: the last picture's frame reaches the screen
    const QImage shot = window.grab().toImage();
    QVERIFY(shot.save(artifact(QStringLiteral("hero_slider.png"))));
}

void TestHomeViewsScreens::liveSearchWithResults()
{
    // The real clock: the sample service checks the signed time stamps against its own.
    QWidget window;
    window.setObjectName(QStringLiteral("screenWindow"));
    window.setLayoutDirection(Qt::RightToLeft);
    // The selector matches the object name set above; a plain background rule would also reach the
    // child widgets.
    window.setStyleSheet(QStringLiteral("#screenWindow { background: #0A0D10; }"));
    window.resize(1280, 800);
    auto *column = new QVBoxLayout(&window);
    auto *slider = new TopHeroSlider(sampleItems(), nullptr, &window);
    column->addWidget(slider);
    column->addStretch(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList archived;
    // As the home screen opens it: the API base, the window and the two callbacks.
    showDesktopLiveSearchDialog(
        QString::fromStdString(m_server->baseUrl()), &window, [&archived](QString text) { archived.append(text); },
        [](const TitleRef &) {});
    // The dialog was opened by a free function, so it is fetched from the window's overlay host.
    auto *dialog = qobject_cast<LiveSearchDialog *>(OverlayView::topContent(OverlayHost::of(&window)));
    QVERIFY(dialog);
    WAIT_FOR_CALL([dialog] { return dialog->isVisible(); });
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("liveSearchInput")), QStringLiteral("Th"));
    // Not loading could also mean that the search has not begun, so the number of results is
    // checked as well.
    WAIT_FOR_CALL([dialog] { return !dialog->state().loading() && dialog->state().results().size() == 3; });
    // Every thumbnail has come (the sample posters exist).
    WAIT_FOR_CALL([dialog] {
        // Looked up anew on each poll, as the rows may still change. The size is tested first
        // because all_of() is true for an empty list.
        const auto posters = dialog->findChildren<QWidget *>(QStringLiteral("liveSearchPoster"));
        return posters.size() == 3 && std::all_of(posters.begin(), posters.end(), [](QWidget *p) {
                   auto *poster = dynamic_cast<LiveSearchParts::SearchPoster *>(p);
                   return poster && poster->hasPicture();
               });
    });
    QTest::qWait(100); // a real window: the posters' frame reaches the screen
    QVERIFY(window.grab().toImage().save(artifact(QStringLiteral("live_search.png"))));
    // Return must hand the query to the first callback before the key event is over. Exactly one
    // entry is allowed, so typing "T" and "Th" must not have archived anything.
    QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("liveSearchInput")), Qt::Key_Return);
    QCOMPARE(archived, QStringList{QStringLiteral("Th")});
}

QTEST_MAIN(TestHomeViewsScreens)
#include "tst_home_views_screens.moc"
