#pragma once

#include "features/account/play_settings_desktop_screen_state.h"
#include "ui/navigation/screen_context.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class WidthFittedScrollArea;
namespace BrowseParts {
class OneLineText;
} // namespace BrowseParts
class StateSlot;
namespace Motion {
class Tween;
}

// One choice of a play setting: a rounded box with its label on one line; the chosen one shows
// " ✓" after the label in the primary colour, one under the mouse or with the keyboard focus an
// amber outline. A click reports itself, also on the chosen one.
class PlaySettingsOptionButton final : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kMinHeight = 58;
    static constexpr std::chrono::milliseconds kTransition{120};

    PlaySettingsOptionButton(QString label, std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The text drawn (also the button's text): the label, with " ✓" when chosen.
    QString shownText() const;
    bool highlighted() const { return m_hovered || m_focused; }
    void retarget();

    QString m_label;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_focused = false;
    Motion::Tween *m_selection;
    Motion::Tween *m_highlight;
};

// The play settings section: the default playback quality and the size, colour and background of
// subtitles, kept on the server for the signed-in user. It draws its state and hands it the choices;
// the state saves them (see PlaySettingsDesktopScreenState).
class PlaySettingsDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PlaySettingsDesktopScreen(ScreenContext context, QWidget *parent = nullptr);
    ~PlaySettingsDesktopScreen() override;

    // The host's context again: only another session starts over.
    void setContext(ScreenContext context);

    PlaySettingsDesktopScreenState &state() { return *m_state; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The section shown again reads the settings again: the player saves them too.
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void showSnack(const QString &text);
    QWidget *buildSettingsPage();

    ScreenContext m_context;
    PlaySettingsDesktopScreenState *m_state;

    QStackedWidget *m_body;
    QWidget *m_spinner;
    StateSlot *m_stateSlot;
    WidthFittedScrollArea *m_page;
    QWidget *m_column = nullptr;
    BrowseParts::OneLineText *m_status = nullptr;
    QList<QList<PlaySettingsOptionButton *>> m_buttons;
};
