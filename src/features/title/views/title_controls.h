#pragma once

#include <QAbstractButton>
#include "ui/theme/app_theme.h"
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>

class QLabel;
namespace Motion {
class Tween;
}

// The small controls of the title page's hero panel. None keeps data: each shows what it is given
// and calls its tap action. Server texts are drawn as plain text.
namespace TitleControls {

inline constexpr QRgb kLight = AppTheme::Colors::lightText;
inline constexpr QRgb kMuted = AppTheme::Colors::mutedText;
inline constexpr QRgb kAmber = AppTheme::Colors::highlight;
inline constexpr QRgb kGreen = AppTheme::Colors::positive;
inline constexpr QRgb kBlue = AppTheme::Colors::infoBlue;

// A button that paints itself, with the click cursor while it acts.
class PaintedTap : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PaintedTap(std::function<void()> onTap, QWidget *parent = nullptr);
    bool hovered() const { return m_hovered; }
    // What assistive technology reads as the tap's state (a tab selected, a panel open): checked
    // for a selected one, expanded or collapsed for a panel's header. A click changes neither.
    void setSelectedState(bool selected);
    void setExpandedState(bool expanded);

protected:
    // Paints the keyboard's focus ring over what the subclass painted.
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void nextCheckState() override { }

private:
    bool m_hovered = false;
};

// A pill with centred text (the meta chips and the linked people's values); a linked one has a
// slightly stronger fill and responds to taps, a plain one does not.
class TextPill final : public PaintedTap
{
    Q_OBJECT
public:
    TextPill(const QString &text, bool linked, std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_linked;
};

// The IMDb pill: "(" with the vote count and " رای)" when there is one, the rating in bold and the
// "IMDb" badge, from the right.
class ImdbChip final : public QWidget
{
    Q_OBJECT
public:
    ImdbChip(const QString &rating, const QString &voteCount, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A vote button: the count (bold, ASCII digits), the icon and the label from the right; green
// outline and fill when selected.
class VoteButton final : public PaintedTap
{
    Q_OBJECT
public:
    VoteButton(const QString &label, qint64 count, const QString &iconName, bool selected, std::function<void()> onTap,
               QWidget *parent = nullptr);
    // Shows another count or choice where it stands.
    void setValues(qint64 count, bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_count;
    QString m_iconName;
    bool m_selected;
};

// An action button as wide as its icon and label: filled with its background, or outlined over a
// translucent fill; when not enabled it is inert and drawn at 45 % opacity.
class ActionButton final : public PaintedTap
{
    Q_OBJECT
public:
    struct Look
    {
        QColor background;
        QColor foreground;
        bool outlined = false;
    };
    ActionButton(const QString &label, Look look, const QString &iconName, bool enabled, std::function<void()> onTap,
                 QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QString m_iconName;
    bool m_actionEnabled;
};

// The square bookmark toggle: a filled amber bookmark in the watchlist, an outlined light one
// otherwise, a progress circle (and no tap) while busy.
class WatchlistToggleButton final : public PaintedTap
{
    Q_OBJECT
public:
    WatchlistToggleButton(bool inWatchlist, bool busy, std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {44, 44}; }

    // Moves from the look it has now to the one of another state (and takes taps only when not busy).
    void setState(bool inWatchlist, bool busy);

    // How far the look has gone towards "in the watchlist" and towards busy (0 … 1).
    struct Look
    {
        qreal inWatchlist = 0;
        qreal busy = 0;
    };
    Look look() const;
    // A button made for a new layout of the page takes the look of the one it replaces and moves
    // from there to its own.
    void continueFrom(Look previous);

    static constexpr std::chrono::milliseconds kChange{180};

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showState();

    bool m_inWatchlist;
    bool m_busy;
    std::function<void()> m_onTap;
    Motion::Tween *m_inLook;
    Motion::Tween *m_busyLook;
};

// A rounded box painted with a fill and a one-pixel outline (transparent: none).
class OutlinedBox final : public QWidget
{
    Q_OBJECT
public:
    OutlinedBox(qreal radius, QColor fill, QColor outline, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_outline;
};

// A colour of the theme at an opacity.
QColor alpha(QRgb rgb, qreal opacity);
// The colour t of the way from a to b (each channel and the opacity).
QColor mix(const QColor &a, const QColor &b, qreal t);
// A label's text colour (its palette, which the application's style sheet leaves to the label).
void setTextColor(QLabel *label, const QColor &color);
// A wrapping block of plain text at the right edge in a font and a colour (see setTextColor).
QLabel *textBlock(const QString &text, const QFont &font, const QColor &color);

// A full-width box with a faint outline holding a notice's text.
QWidget *heroNoticeBox(const QString &text);
// A thin translucent line.
QWidget *sectionDivider();

} // namespace TitleControls
