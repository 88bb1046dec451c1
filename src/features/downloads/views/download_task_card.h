#pragma once

#include "core/downloads/desktop_download_models.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

namespace Motion {
class Loop;
}
namespace BrowseParts {
class LabelButton;
class OneLineText;
} // namespace BrowseParts
namespace Motion {
class Tween;
}

// How a task's status shows on its card: the badge text, the status colour (badge, progress bar,
// circular button) and the label of the inline primary button.
struct DownloadStatusLook
{
    QString badge;
    QRgb color;
    QString primaryLabel;
    // Paused and failed tasks offer "شروع دوباره".
    bool offersRestart;

    static DownloadStatusLook of(DesktopDownloadStatus status);
};

// The short form of a file path on a card: backslashes become slashes, empty parts are dropped, and
// more than two parts give ".../" and the last two joined by "/"; otherwise the path unchanged.
QString downloadPathPreview(const QString &path);

// The 66 × 92 poster of a card: the network image fitted to cover the box, or a download icon
// when the address is blank or the image fails to load.
class DownloadTaskPoster final : public QWidget
{
    Q_OBJECT
public:
    explicit DownloadTaskPoster(QWidget *parent = nullptr);
    void setPosterUrl(const QString &url);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_url;
    QImage m_image;
};

// A thin pill-shaped progress bar in one colour; an indeterminate moving segment when the value
// is unknown.
class DownloadProgressBar final : public QWidget
{
    Q_OBJECT
public:
    explicit DownloadProgressBar(QWidget *parent = nullptr);
    void setState(std::optional<double> progress, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncAnimation();
    // Whether any of the bar lies inside every widget above it (the list's view among them).
    bool inView() const;
    std::optional<double> m_progress;
    QColor m_color;
    double m_phase = 0;
    Motion::Loop *m_run;
};

// One download on the downloads screen: poster, title, status line, progress, status badge and
// path, the circular pause/play button, and the row of buttons its status allows. The card is
// updated in place as the task changes; its actions take no arguments (the screen binds them to
// the task's id).
class DownloadTaskCard final : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onToggle;
        std::function<void()> onDelete;
        std::function<void()> onRestart;
        std::function<void()> onOpenFile;
        std::function<void()> onReveal;
    };
    static constexpr int kHoverMs = 140;

    DownloadTaskCard(const DesktopDownloadTask &task, Actions actions, QWidget *parent = nullptr);
    ~DownloadTaskCard() override;

    void setTask(const DesktopDownloadTask &task);

    // Looks again whether the pointer is over the card, given the widget under the pointer: a list
    // that scrolls or moves under a still pointer tells no card that the pointer came or went (the
    // list asks the system where the pointer is once for all its cards).
    void syncHover(const QWidget *under);

Q_SIGNALS:
    // The card moved in its list: the pointer may now be over another card.
    void moved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void apply(bool statusChanged);
    void setHovered(bool hovered);

    DesktopDownloadTask m_task;
    Actions m_actions;
    bool m_hovered = false;
    Motion::Tween *m_hover;
    DownloadTaskPoster *m_poster;
    BrowseParts::OneLineText *m_title;
    BrowseParts::OneLineText *m_info;
    DownloadProgressBar *m_progress;
    QWidget *m_badge;
    BrowseParts::OneLineText *m_path;
    QWidget *m_toggle;
    BrowseParts::LabelButton *m_primary;
    BrowseParts::LabelButton *m_restart;
    BrowseParts::LabelButton *m_reveal;
    BrowseParts::LabelButton *m_delete;
};
