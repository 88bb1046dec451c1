#pragma once

#include "core/downloads/desktop_download_models.h"
#include "features/downloads/downloads_desktop_screen_state.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include <QCoroTask>

class DownloadRowsLayout;
class DownloadTaskCard;
class DownloadTaskControls;
class QLabel;
class QStackedWidget;
class QTimer;
class WidthFittedScrollArea;
namespace BrowseParts {
class LabelButton;
class OneLineText;
} // namespace BrowseParts

// The transient message bar of the downloads screen (and of the title page): the text at the
// bottom of context's window, right-aligned, for 2 s. Nothing when context is gone.
void showSnack(QWidget *context, const QString &text);

// The typed-path dialog over context's window: a field filled with the current folder; the
// entered folder, trimmed, on "ذخیره"; none on "انصراف" or a click beside the dialog.
QCoro::Task<std::optional<QString>> showDirectoryInputDialog(QWidget *context, QString currentFolder);

// The question over context's window before a finished download's file is deleted from the disk:
// true from its delete button; false from cancel, a click beside it, Escape or a window gone.
QCoro::Task<bool> confirmDeleteFile(QWidget *context, DesktopDownloadTask task);

// The downloads section of the home shell: the download manager's tasks under a summary hero and
// filter chips, one card per task with the operations its status allows, and the download folder.
// It follows the manager's snapshots (it never polls) and never adds a task; what it shows is a
// DownloadsDesktopScreenState.
class DownloadsDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    using Filter = DownloadsDesktopScreenState::Filter;
    static constexpr int kMaxWidth = 1020;

    // Over the process's download manager.
    explicit DownloadsDesktopScreen(QWidget *parent = nullptr);
    // Over other controls (not owned; they outlive the screen).
    explicit DownloadsDesktopScreen(DownloadTaskControls *controls, QWidget *parent = nullptr);
    ~DownloadsDesktopScreen() override;

    DownloadsDesktopScreenState &state() { return *m_state; }
    const DownloadsDesktopScreenState &state() const { return *m_state; }

private:
    void build();
    void rebuild();
    void rebuildHero();
    void rebuildList();
    void placeCards();
    void syncHovers();
    DownloadTaskCard *makeCard(const DesktopDownloadTask &task);

    DownloadTaskControls *m_controls;
    DownloadsDesktopScreenState *m_state;

    BrowseParts::OneLineText *m_summary = nullptr;
    BrowseParts::OneLineText *m_folder = nullptr;
    QList<BrowseParts::LabelButton *> m_chips;
    std::optional<Filter> m_chipsFilter;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinnerPage = nullptr;
    QWidget *m_failurePage = nullptr;
    WidthFittedScrollArea *m_listPage = nullptr;
    QWidget *m_list = nullptr;
    DownloadRowsLayout *m_listLayout = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptyHeading = nullptr;
    QLabel *m_emptyText = nullptr;
    QHash<QString, DownloadTaskCard *> m_cards;
    // The ids the list shows, in order; a task whose card is still to be made is among them.
    QStringList m_order;
    // Makes the next cards in a later turn of the event loop, after what input and paints wait.
    QTimer *m_buildTimer = nullptr;
    // Looks once, after the cards that moved in a turn, which one the pointer is over.
    QTimer *m_hoverTimer = nullptr;
};
