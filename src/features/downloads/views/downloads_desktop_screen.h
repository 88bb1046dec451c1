#pragma once

#include "core/downloads/desktop_download_models.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include <QCoroTask>

class DownloadTaskCard;
class DownloadTaskControls;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class WidthFittedScrollArea;
namespace BrowseParts {
class LabelButton;
class OneLineText;
}

// The transient message bar of the downloads screen (and of the title page): the text at the
// bottom of context's window, right-aligned, for 2 s. Nothing when context is gone.
void showSnack(QWidget *context, const QString &text);

// The typed-path dialog over context's window: a field filled with the current folder; the
// entered folder, trimmed, on "ذخیره"; none on "انصراف" or a click beside the dialog.
QCoro::Task<std::optional<QString>> showDirectoryInputDialog(QWidget *context, QString currentFolder);

// The downloads section of the home shell: the download manager's tasks under a summary hero and
// filter chips, one card per task with the operations its status allows, and the download folder.
// It follows the manager's snapshots (it never polls) and never adds a task.
class DownloadsDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    enum class Filter { all, downloading, done, stopped };
    static constexpr int kMaxWidth = 1020;

    // Over the process's download manager.
    explicit DownloadsDesktopScreen(QWidget *parent = nullptr);
    // Over other controls (not owned; they outlive the screen).
    explicit DownloadsDesktopScreen(DownloadTaskControls *controls, QWidget *parent = nullptr);
    ~DownloadsDesktopScreen() override;

    // The chip label and the two lines of the empty state of a filter.
    static QString chipLabel(Filter filter);
    static QString emptyHeading(Filter filter);
    static QString emptyText(Filter filter);
    static bool shows(Filter filter, DesktopDownloadStatus status);
    static QList<DesktopDownloadTask> filteredTasks(const QList<DesktopDownloadTask> &tasks, Filter filter);

    void setFilter(Filter filter);

    // For tests and benchmarks: the filter in force, whether the download list is still awaited,
    // the cards shown now in order, and how many snapshots the screen has applied (the states
    // behind the painted cards, which are not seen from outside).
    Filter filter() const { return m_filter; }
    bool isLoading() const { return m_loading; }
    QList<DownloadTaskCard *> cards() const;
    int appliedSnapshots() const { return m_applied; }

private:
    void build();
    QCoro::Task<> initialize();
    void onSnapshot(const DesktopDownloadSnapshot &snapshot);
    void rebuild();
    void rebuildHero();
    void rebuildList();
    DownloadTaskCard *makeCard(const DesktopDownloadTask &task);
    std::optional<DesktopDownloadTask> currentTask(const QString &taskId) const;

    // The operations of one task, by its id (the task as the latest snapshot has it).
    QCoro::Task<> togglePauseResume(QString taskId);
    QCoro::Task<> openFile(QString taskId);
    QCoro::Task<> revealTask(QString taskId);
    QCoro::Task<> restartTask(QString taskId);
    QCoro::Task<> deleteTask(QString taskId);
    // The download folder.
    QCoro::Task<> openDirectory();
    QCoro::Task<> changeDirectory();
    QCoro::Task<> saveDownloadDirectory(QString folder);

    DownloadTaskControls *m_controls;
    DesktopDownloadSnapshot m_snapshot;
    Filter m_filter = Filter::all;
    bool m_loading = true;
    // The manager could not load its list (and no snapshot came); the body offers a retry.
    bool m_initFailed = false;
    int m_applied = 0;

    BrowseParts::OneLineText *m_summary = nullptr;
    BrowseParts::OneLineText *m_folder = nullptr;
    QList<BrowseParts::LabelButton *> m_chips;
    std::optional<Filter> m_chipsFilter;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinnerPage = nullptr;
    QWidget *m_failurePage = nullptr;
    WidthFittedScrollArea *m_listPage = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptyHeading = nullptr;
    QLabel *m_emptyText = nullptr;
    QHash<QString, DownloadTaskCard *> m_cards;
    QStringList m_order;
};
