#pragma once

#include "core/async/paged_loader.h"
#include "core/async/screen_presence.h"
#include "core/models/catalogue_models.h"
#include "core/time/scheduler.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class DesktopApiService;

// The artists directory's state, apart from its widgets: the API base and service the shell
// handed in, the search text and the two selections, and the artists loaded page by page (40 a
// page). A search starts over once the text has rested for the debounce; a selection at once. The
// screen draws from it and rebuilds on changed().
class ArtistsDesktopScreenState final : public QObject
{
    Q_OBJECT
public:
    // Value and label of a selector's options.
    using Options = QList<QPair<QString, QString>>;
    static constexpr std::chrono::milliseconds kSearchDebounce{380};
    // The next page is asked for while the grid ends within this distance of the view's end.
    static constexpr int kNextPageDistance = 800;

    explicit ArtistsDesktopScreenState(QObject *parent = nullptr);
    ~ArtistsDesktopScreenState() override;

    // The screen's presence, and how far its grid is from its end (none while the grid is not the
    // page shown).
    void setView(ScreenPresence *presence, std::function<std::optional<int>()> remainingScroll);

    // The shell's base and service (not owned; it outlives the state): the first ones, or a
    // changed trimmed base, start over with the search and selections the state has. Nothing loads
    // before the first.
    void setInputs(const QString &apiBase, DesktopApiService *api);

    // The search field's text: kept trimmed at once, the list starts over once it has rested for
    // the debounce.
    void setSearchText(const QString &text);
    // A selector's choice, as its sheet hands it over (the same value changes nothing).
    void chooseCareer(const QString &value);
    void chooseGender(const QString &value);

    // Forgets the list and loads page 1 with the search and selections (the retry).
    void resetAndLoad() { m_loader.restart(); }
    // The grid scrolled: the next page when it ends near the view.
    void checkNearEnd() { m_loader.checkNearEnd(); }

    const QString &career() const { return m_career; }
    const QString &gender() const { return m_gender; }
    const Paging::PagingState<ArtistDirectoryItem> &paging() const { return m_loader.state(); }
    // Counts the starts over (and retries): a load belongs to the one it was asked in.
    quint64 generation() const { return m_loader.generation(); }

    static const Options &careerOptions();
    static const Options &genderOptions();
    // The label of a value among options; the first option's for a value they do not hold.
    static QString optionLabel(const Options &options, const QString &value);
    // The name handed to the archive and the name shown in its notice; none when both are blank.
    static std::optional<QPair<QString, QString>> artistNames(const ArtistDirectoryItem &item);

Q_SIGNALS:
    void changed();

private:
    QString m_apiBase;
    DesktopApiService *m_api = nullptr;
    bool m_started = false;
    std::function<std::optional<int>()> m_remainingScroll;
    Paging::PagedLoader<ArtistDirectoryItem> m_loader;
    Scheduler::Handle m_debounce;
    QString m_query;
    QString m_career = QStringLiteral("any");
    QString m_gender = QStringLiteral("any");
};
