/*
 * Draws the playback settings page and its option buttons, leaving loading and saving to the state
 * object. Control runs in a circle: a clicked button hands its setting and value to the state's
 * change(), the state signals changed, and rebuild() copies the state back into the widgets, so a
 * click alone does not mark a button as chosen. The page is built once from sections() and sits in
 * a stack beside a spinner and a message slot, and rebuild() picks which of the three shows.
 * m_buttons mirrors sections() by section and option index, and rebuild() depends on that match.
 */
#include "features/account/views/play_settings_desktop_screen.h"

#include "ui/focus_ring.h"
#include "ui/key_activation.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "ui/browse_controls.h"
#include "ui/browse_painted.h"
#include "ui/browse_page.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "ui/state_view.h"
#include "ui/width_fitted_scroll_area.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTextOption>
#include <QVBoxLayout>

using namespace PlaySettingsRules;

namespace {

using StatusTone = PlaySettingsDesktopScreenState::StatusTone;

// The status line's colour for its tone.
QColor statusColor(StatusTone tone)
{
    // There is no default label, so a compiler that checks enum switches can point out a tone
    // added later. Idle breaks out to the return below, which also covers a value outside the
    // enum.
    switch (tone) {
    case StatusTone::saving:
        return QColor::fromRgba(AppTheme::Colors::saveStatusSaving);
    case StatusTone::saved:
        return QColor::fromRgba(AppTheme::Colors::saveStatusSaved);
    case StatusTone::failed:
        return QColor::fromRgba(AppTheme::Colors::saveStatusFailed);
    case StatusTone::idle:
        break;
    }
    return QColor::fromRgba(AppTheme::Colors::saveStatusIdle);
}

// Blends each channel, alpha included, and rounds to whole steps: 0 gives a, 1 gives b, and alpha
// 26 towards 140 at 0.5 gives 83. Keep t within 0 to 1, since a channel outside 0 to 255 makes the
// QColor invalid.
QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

// A thin line across the column.
class Divider final : public QWidget
{
public:
    Divider()
    {
        // With the height fixed at one pixel, filling the whole rect in paintEvent() is enough to
        // draw the line.
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), BrowseParts::color(AppTheme::Colors::hairline));
    }
};

} // namespace

// --- PlaySettingsOptionButton ---

PlaySettingsOptionButton::PlaySettingsOptionButton(QString label, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_label(std::move(label)), m_onTap(std::move(onTap)),
      m_selection(new Motion::Tween(0, kTransition, Motion::easeOutCubic(), this)),
      m_highlight(new Motion::Tween(0, kTransition, Motion::easeOutCubic(), this))
{
    KeyActivation::pressOnReturn(this);
    setObjectName(QStringLiteral("playSettingsOption"));
    // paintEvent() draws the label itself; the button's own text is kept the same because Qt's
    // accessibility support takes the name from it.
    setText(m_label);
    setCursor(Qt::PointingHandCursor);
    // Strong focus accepts both Tab and clicks, which is why focusInEvent() has to look at the
    // reason.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 600));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kMinHeight);
    connect(m_selection, &Motion::Tween::valueChanged, this, [this] { update(); });
    connect(m_highlight, &Motion::Tween::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty callback is allowed; calling an empty std::function would throw.
        if (m_onTap)
            m_onTap();
    });
}

void PlaySettingsOptionButton::setSelected(bool selected)
{
    // rebuild() calls this for each option on every state change, so unchanged buttons leave here
    // without a new layout or repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    // m_selected has to be set before this, because shownText() reads it to decide on the check
    // mark.
    setText(shownText());
    retarget();
}

QString PlaySettingsOptionButton::shownText() const
{
    // The mark is added to a copy and m_label stays bare, so repeated selection cannot pile up
    // marks.
    return m_selected ? m_label + QStringLiteral(" \u2713") : m_label;
}

QSize PlaySettingsOptionButton::sizeHint() const
{
    // The 36 px cover the 14 px text margins that paintEvent() keeps on both sides, plus 8 px to
    // spare.
    return QSize(fontMetrics().horizontalAdvance(shownText()) + 36, kMinHeight);
}

QSize PlaySettingsOptionButton::minimumSizeHint() const
{
    // Lets a row shrink below the width of its labels, which paintEvent() then shortens with an
    // ellipsis. The 48 px match the empty cells in buildSettingsPage().
    return QSize(48, kMinHeight);
}

void PlaySettingsOptionButton::retarget()
{
    // Both targets are worked out from the flags, so callers change m_selected, m_hovered or
    // m_focused first and call this afterwards.
    m_selection->set(m_selected ? 1 : 0);
    m_highlight->set(highlighted() ? 1 : 0);
    update();
}

void PlaySettingsOptionButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    retarget();
}

void PlaySettingsOptionButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    retarget();
}

void PlaySettingsOptionButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    // Only focus reached by the keyboard is highlighted, not the focus a click leaves behind.
    const Qt::FocusReason reason = event->reason();
    // Focus that returns because the window became active has another reason, so it does not light
    // the option either.
    m_focused = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    retarget();
}

void PlaySettingsOptionButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    m_focused = false;
    retarget();
}

void PlaySettingsOptionButton::paintEvent(QPaintEvent *)
{
    // Runs from 0 (plain) to 1 (chosen) and drives the fill, the border colour and the border
    // width together.
    const double chosen = m_selection->value();
    // The highlight of an option under the mouse fades out as it becomes the chosen one.
    const double lit = m_highlight->value() * (1 - chosen);
    const QColor accent = BrowseParts::color(AppTheme::Colors::primary);

    const QColor plainFill(0x11, 0x16, 0x1C);
    const QColor chosenFill(0x1E, 0x1C, 0x16);
    const QColor plainBorder(255, 255, 255, 26);
    const QColor litBorder(0xF5, 0xAD, 0x11, 0x8C);
    const QColor plainText(0xE3, 0xEA, 0xF2);

    // The highlight is blended in first and the accent over it, so a fully chosen option ends on
    // the pure accent. Halfway through choosing a hovered option, chosen is 0.5 and lit is 1 * (1
    // - 0.5) = 0.5.
    QColor border = mix(plainBorder, litBorder, lit);
    border = mix(border, accent, chosen);
    const QColor textColor = mix(plainText, accent, std::max(chosen, lit));

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = 1 + 0.6 * chosen;
    // The pen straddles its path, so the box is inset by half the pen width, 0.5 px when plain and
    // 0.8 px when chosen, to keep the border inside the widget.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setPen(QPen(border, width));
    p.setBrush(mix(plainFill, chosenFill, chosen));
    p.drawRoundedRect(box, 14, 14);

    p.setPen(textColor);
    p.setFont(font());
    const QRect textArea = rect().adjusted(14, 0, -14, 0);
    const QString shown = fontMetrics().elidedText(shownText(), Qt::ElideRight, textArea.width());
    QTextOption option(Qt::AlignCenter);
    // With a right-to-left base direction the check mark lands to the left of the label, even when
    // the label is made of Latin letters or digits.
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(textArea, shown, option);
    FocusRing::paintIfShown(p, this, 12);
}

// --- PlaySettingsDesktopScreen ---

PlaySettingsDesktopScreen::PlaySettingsDesktopScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)),
      m_state(new PlaySettingsDesktopScreenState({m_context.apiBase, m_context.api, m_context.session}, this))
{
    // m_state was created from m_context, not from the moved-from parameter; this relies on
    // m_context being declared before m_state.
    setObjectName(QStringLiteral("play-settings-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget();
    layout->addWidget(m_body);
    m_spinner = new StateView(StateView::Look::page, StateView::Kind::loading);
    m_stateSlot = new StateSlot();
    m_page = new WidthFittedScrollArea();
    m_page->setObjectName(QStringLiteral("playSettingsPage"));
    m_page->viewport()->setAutoFillBackground(false);
    // Sets m_column, m_status and m_buttons, which rebuild() and resizeEvent() use without a null
    // check, so it has to come before the signals are connected.
    m_page->setContent(buildSettingsPage());
    // A stacked widget shows the first page added to it, so the spinner is visible until rebuild()
    // chooses.
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_stateSlot);
    m_body->addWidget(m_page);
    connect(m_state, &PlaySettingsDesktopScreenState::changed, this, [this] { rebuild(); });
    connect(m_state, &PlaySettingsDesktopScreenState::noticeRequested, this,
            [this](const QString &text) { showSnack(text); });
    // Started after the connections, so that a change reported early still reaches rebuild().
    Detached::run(m_state, m_state->bootstrap());
}

PlaySettingsDesktopScreen::~PlaySettingsDesktopScreen() = default;

QWidget *PlaySettingsDesktopScreen::buildSettingsPage()
{
    const BrowseParts::CentredColumnPage page =
        BrowseParts::centredColumnPage(QStringLiteral("playSettingsColumn"), 32, 0);
    m_column = page.column;
    QVBoxLayout *column = page.layout;

    QLabel *title =
        makeTextBlock(QStringLiteral("تنظیمات پخش"), AppTheme::font(AppTheme::TextRole::headlineMedium, 26, 700),
                      BrowseParts::color(AppTheme::Colors::text));
    title->setObjectName(QStringLiteral("playSettingsTitle"));
    column->addWidget(title);
    column->addSpacing(8);
    m_status = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 500),
                                            statusColor(m_state->statusTone()));
    m_status->setObjectName(QStringLiteral("playSettingsStatus"));
    m_status->setText(m_state->statusText());
    column->addWidget(m_status);
    column->addSpacing(18);
    column->addWidget(new Divider());

    const QList<PlaySettingSection> &all = sections();
    for (qsizetype s = 0; s < all.size(); ++s) {
        const PlaySettingSection &section = all[s];
        column->addSpacing(20);
        QLabel *heading = makeTextBlock(section.title, AppTheme::font(AppTheme::TextRole::titleMedium, 17, 700),
                                        BrowseParts::color(AppTheme::Colors::text));
        heading->setObjectName(QStringLiteral("playSettingsSectionTitle"));
        column->addWidget(heading);
        column->addSpacing(12);
        QList<PlaySettingsOptionButton *> buttons;
        // At least one column, because a step of zero would keep the row loop from ever advancing.
        const int columns = std::max(1, section.columns);
        // Five options in two columns give rows starting at 0, 2 and 4, the last one with a single
        // empty cell.
        for (qsizetype first = 0; first < section.options.size(); first += columns) {
            // A row of equal cells, right to left; a short row is filled with empty cells.
            auto *cells = new QHBoxLayout();
            cells->setSpacing(12);
            for (int c = 0; c < columns; ++c) {
                const qsizetype at = first + c;
                if (at >= section.options.size()) {
                    // Has the same stretch and minimum width as a button, so the columns of a
                    // short row line up with those above.
                    auto *empty = new QWidget();
                    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                    empty->setMinimumWidth(48);
                    cells->addWidget(empty, 1);
                    continue;
                }
                // Setting and value are copied into the callback, which outlives this loop.
                const PlaySetting setting = section.setting;
                const QString value = section.options[at].value;
                auto *button = new PlaySettingsOptionButton(
                    section.options[at].label, [this, setting, value] { m_state->change(setting, value); });
                cells->addWidget(button, 1);
                // Empty cells are not recorded, so a button's position here equals its option's
                // index.
                buttons.append(button);
            }
            if (first > 0)
                column->addSpacing(12);
            column->addLayout(cells);
        }
        // Appended even for a section without options, to keep the section indexes in step.
        m_buttons.append(buttons);
        column->addSpacing(20);
        if (s + 1 < all.size())
            column->addWidget(new Divider());
    }
    column->addStretch(1);
    return page.content;
}

void PlaySettingsDesktopScreen::setContext(ScreenContext context)
{
    m_context = std::move(context);
    // The state gets the same context that the sign-in callback in rebuild() reads when it is
    // pressed.
    m_state->setParams({m_context.apiBase, m_context.api, m_context.session});
}

void PlaySettingsDesktopScreen::showSnack(const QString &text)
{
    if (MessageBar *bar = MessageBar::of(this))
        bar->showMessage(text);
}

void PlaySettingsDesktopScreen::rebuild()
{
    const PlaySettingsDesktopScreenState &state = *m_state;
    // The order sets the priority: loading hides everything else, and a missing sign-in is shown
    // before an error.
    if (state.loading()) {
        m_body->setCurrentWidget(m_spinner);
        return;
    }
    if (state.needsLogin()) {
        m_stateSlot->showState(StateView::Kind::refused, std::nullopt,
                               QStringLiteral("برای دسترسی به تنظیمات پخش، ابتدا وارد حساب شوید."),
                               QStringLiteral("ورود به حساب"), [this] { m_context.requireLogin(this); });
        m_body->setCurrentWidget(m_stateSlot);
        return;
    }
    // Text of only spaces counts as no error. Passing this test also proves the optional holds a
    // value, so it can be dereferenced below.
    if (!state.errorText().value_or(QString()).trimmed().isEmpty()) {
        m_stateSlot->showState(StateView::Kind::failed, std::nullopt, *state.errorText(), QStringLiteral("تلاش دوباره"),
                               [this] { Detached::run(m_state, m_state->bootstrap()); });
        m_body->setCurrentWidget(m_stateSlot);
        return;
    }
    const QList<PlaySettingSection> &all = sections();
    for (qsizetype s = 0; s < all.size() && s < m_buttons.size(); ++s) {
        const QString current = valueOf(state.playset(), all[s].setting);
        // Every option is told whether it matches, so the former choice is cleared in the same
        // pass that marks the new one.
        for (qsizetype o = 0; o < all[s].options.size() && o < m_buttons[s].size(); ++o)
            m_buttons[s][o]->setSelected(sameValue(all[s].setting, all[s].options[o].value, current));
    }
    m_status->setText(state.statusText());
    m_status->setColor(statusColor(state.statusTone()));
    m_column->setFixedWidth(BrowseParts::centredColumnWidth(width()));
    m_body->setCurrentWidget(m_page);
}

void PlaySettingsDesktopScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a restored window, and do not
    // reload. The first showing does get here, after the constructor has started bootstrap().
    if (!event->spontaneous())
        m_state->refresh();
}

void PlaySettingsDesktopScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The column has a fixed width, so it does not follow the screen by itself.
    m_column->setFixedWidth(BrowseParts::centredColumnWidth(width()));
}
