#pragma once

#include "core/models/session.h"
#include "ui/theme/app_theme.h"
#include "core/storage/persisted_state_store.h"
#include "core/models/account_models.h"
#include "features/account/rules/play_settings_rules.h"
#include "ui/navigation/screen_context.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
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

    // For tests: whether the option is the chosen one, the text drawn, and whether it shows the
    // hover or focus outline (all three are only painted).
    bool isSelected() const { return m_selected; }
    // The text drawn: the label, with " ✓" when chosen.
    QString shownText() const;
    bool highlighted() const { return m_hovered || m_focused; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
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
// subtitles, kept on the server for the signed-in user. A choice shows at once and is saved by
// its key; a refused or failed save is reported and puts back what the server last accepted.
class PlaySettingsDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    using PlaySetting = PlaySettingsRules::PlaySetting;

    // The status line's colours.
    static constexpr QRgb kStatusIdle = AppTheme::Colors::saveStatusIdle;
    static constexpr QRgb kStatusSaving = AppTheme::Colors::saveStatusSaving;
    static constexpr QRgb kStatusSaved = AppTheme::Colors::saveStatusSaved;
    static constexpr QRgb kStatusFailed = AppTheme::Colors::saveStatusFailed;

    explicit PlaySettingsDesktopScreen(ScreenContext context, QWidget *parent = nullptr);
    ~PlaySettingsDesktopScreen() override;

    // The host's context again: only another session (user id, trimmed token or validity)
    // starts over; a new API base serves the next requests.
    void setContext(ScreenContext context);
    static bool sameSession(const std::optional<Session> &a, const std::optional<Session> &b);

    // Finds the session (given, else stored) and loads the settings.
    QCoro::Task<> bootstrap();
    // A choice of an option (value as the option writes it); the current value sends nothing.
    void change(PlaySetting setting, const QString &value);

    // For tests: whether the first load runs, whether the screen waits for a sign-in, the settings
    // as last accepted or chosen, and the settings column (it has no name of its own inside the
    // scroll area); the save status as held and its colour (the line is painted), and a section's
    // option buttons (they have no names).
    bool loading() const { return m_loading; }
    QString statusText() const { return m_statusText; }
    QRgb statusColor() const { return m_statusColor; }
    // The option button of a section's option (sections and options in display order).
    PlaySettingsOptionButton *optionButton(PlaySetting setting, int index) const;
    bool needsLogin() const { return m_needsLogin; }
    const PlaysetState &playset() const { return m_playset; }
    QWidget *column() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadPlayset(int generation);
    QCoro::Task<> savePlaysetChange(PlaySetting setting, QString value, int generation);
    void startSave(PlaySetting setting, const QString &value);
    void finishSave(PlaySetting setting, bool ok, bool failedWithError);
    void failLoad(const std::exception &error);
    void setSavingState(const QString &text, QRgb color);
    void showSnack(const QString &text);
    void rebuild();
    QWidget *buildSettingsPage();

    ScreenContext m_context;
    PersistedStateStore m_store;

    std::optional<Session> m_effectiveSession;
    PlaysetState m_playset;
    PlaySettingsRules::PlaysetSaves m_saves;
    bool m_loading = false;
    std::optional<QString> m_errorText;
    bool m_needsLogin = false;
    // Raised by every start-over: loads and saves of an earlier session are dropped.
    int m_generation = 0;
    QString m_statusText;
    QRgb m_statusColor = kStatusIdle;

    QStackedWidget *m_body;
    QWidget *m_spinner;
    StateSlot *m_stateSlot;
    WidthFittedScrollArea *m_page;
    QWidget *m_column = nullptr;
    BrowseParts::OneLineText *m_status = nullptr;
    QList<QList<PlaySettingsOptionButton *>> m_buttons;
};
