#pragma once

#include "core/time/scheduler.h"
#include "core/models/catalogue_models.h"
#include "ui/browse_controls.h"
#include "ui/browse_page.h"
#include "core/async/paged_loader.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/lazy_grid_view.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>

#include <QCoroTask>

class DesktopApiService;
class QLineEdit;

// The artists directory: a searchable grid of the service's artists, 40 a page as the grid
// scrolls, narrowed by a type and a gender selector; an artist opens the archive of their titles
// through the navigator.
class ArtistsDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    // Value and label of a selector's options.
    using Options = QList<QPair<QString, QString>>;
    static constexpr std::chrono::milliseconds kSearchDebounce{380};
    static constexpr int kNextPageDistance = 800;

    // Nothing loads before the first setContext.
    explicit ArtistsDesktopScreen(ScreenContext context, QWidget *parent = nullptr);
    ~ArtistsDesktopScreen() override;

    // The shell's context of the moment: the first one, or a changed trimmed base, starts over with
    // the search and selections the screen has.
    void setContext(ScreenContext context);

    static const Options &careerOptions();
    static const Options &genderOptions();
    // The narrowest card of a grid of more than two columns.
    static constexpr int kMinCardWidth = 140;
    static LazyGridView::Metrics gridMetrics(int width);
    // The name handed to the archive and the name shown in its notice; none when both are blank.
    static std::optional<QPair<QString, QString>> artistNames(const ArtistDirectoryItem &item);

    // A selector's choice, as its sheet hands it over (the same value changes nothing).
    void chooseCareer(const QString &value);
    void chooseGender(const QString &value);

    const QList<ArtistDirectoryItem> &items() const { return m_loader.state().items; }
    QString query() const { return m_query; }
    LazyGridView *grid() const { return m_grid; }

private:
    void onSearchChanged(const QString &text);
    QCoro::Task<> showSelectSheet(bool career);
    void rebuild();
    void updateSelectors();

    ScreenContext m_context;
    BrowseParts::ShellInputs m_inputs;
    BrowseParts::GridFill m_gridFill;
    Paging::PagedLoader<ArtistDirectoryItem> m_loader;
    Scheduler::Handle m_debounce;
    QString m_query;
    QString m_career = QStringLiteral("any");
    QString m_gender = QStringLiteral("any");

    QLineEdit *m_search;
    BrowseParts::LabelButton *m_careerButton;
    BrowseParts::LabelButton *m_genderButton;
    BrowseParts::StateStack *m_body;
    BrowseParts::GridPage *m_gridPage;
    LazyGridView *m_grid;
};
