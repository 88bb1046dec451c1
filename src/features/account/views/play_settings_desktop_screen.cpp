#include "features/account/views/play_settings_desktop_screen.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "ui/browse_controls.h"
#include "ui/browse_painted.h"
#include "ui/browse_page.h"
#include "core/async/guarded.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "ui/state_view.h"
#include "ui/width_fitted_scroll_area.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTextOption>
#include <QVBoxLayout>

using namespace PlaySettingsRules;

namespace {

const QString kAutoSaveText = QStringLiteral("هر تغییر به\u200Cصورت خودکار ذخیره می\u200Cشود.");
const QString kLoadFallback = QStringLiteral("دریافت تنظیمات پخش ناموفق بود");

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
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), BrowseParts::color(AppTheme::Colors::hairline)); }
};

} // namespace

// --- PlaySettingsOptionButton ---

PlaySettingsOptionButton::PlaySettingsOptionButton(QString label, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_label(std::move(label)), m_onTap(std::move(onTap)),
      m_selection(new Motion::Tween(0, kTransition, Motion::easeOutCubic(), this)),
      m_highlight(new Motion::Tween(0, kTransition, Motion::easeOutCubic(), this))
{
    setObjectName(QStringLiteral("playSettingsOption"));
    setText(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 600));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kMinHeight);
    connect(m_selection, &Motion::Tween::valueChanged, this, [this] { update(); });
    connect(m_highlight, &Motion::Tween::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

void PlaySettingsOptionButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setText(shownText());
    retarget();
}

QString PlaySettingsOptionButton::shownText() const
{
    return m_selected ? m_label + QStringLiteral(" \u2713") : m_label;
}

QSize PlaySettingsOptionButton::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(shownText()) + 36, kMinHeight);
}

QSize PlaySettingsOptionButton::minimumSizeHint() const
{
    return QSize(48, kMinHeight);
}

void PlaySettingsOptionButton::retarget()
{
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
    const double chosen = m_selection->value();
    // The highlight of an option under the mouse fades out as it becomes the chosen one.
    const double lit = m_highlight->value() * (1 - chosen);
    const QColor accent = BrowseParts::color(AppTheme::Colors::primary);

    const QColor plainFill(0x11, 0x16, 0x1C);
    const QColor chosenFill(0x1E, 0x1C, 0x16);
    const QColor plainBorder(255, 255, 255, 26);
    const QColor litBorder(0xF5, 0xAD, 0x11, 0x8C);
    const QColor plainText(0xE3, 0xEA, 0xF2);

    QColor border = mix(plainBorder, litBorder, lit);
    border = mix(border, accent, chosen);
    const QColor textColor = mix(plainText, accent, std::max(chosen, lit));

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = 1 + 0.6 * chosen;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setPen(QPen(border, width));
    p.setBrush(mix(plainFill, chosenFill, chosen));
    p.drawRoundedRect(box, 14, 14);

    p.setPen(textColor);
    p.setFont(font());
    const QRect textArea = rect().adjusted(14, 0, -14, 0);
    const QString shown = fontMetrics().elidedText(shownText(), Qt::ElideRight, textArea.width());
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(textArea, shown, option);
}

// --- PlaySettingsDesktopScreen ---

PlaySettingsDesktopScreen::PlaySettingsDesktopScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_statusText(kAutoSaveText)
{
    setObjectName(QStringLiteral("play-settings-screen"));
    m_saves.reset(m_playset);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget();
    layout->addWidget(m_body);
    m_spinner = new StateView(StateView::Look::page, StateView::Kind::loading);
    m_stateSlot = new StateSlot();
    m_page = new WidthFittedScrollArea();
    m_page->setObjectName(QStringLiteral("playSettingsPage"));
    m_page->viewport()->setAutoFillBackground(false);
    m_page->setContent(buildSettingsPage());
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_stateSlot);
    m_body->addWidget(m_page);
    Detached::run(this, bootstrap());
}

PlaySettingsDesktopScreen::~PlaySettingsDesktopScreen() = default;

QWidget *PlaySettingsDesktopScreen::buildSettingsPage()
{
    const BrowseParts::CentredColumnPage page = BrowseParts::centredColumnPage(QStringLiteral("playSettingsColumn"), 32, 0);
    m_column = page.column;
    QVBoxLayout *column = page.layout;

    QLabel *title = makeTextBlock(QStringLiteral("تنظیمات پخش"), AppTheme::font(AppTheme::TextRole::headlineMedium, 26, 700),
                                  BrowseParts::color(AppTheme::Colors::text));
    title->setObjectName(QStringLiteral("playSettingsTitle"));
    column->addWidget(title);
    column->addSpacing(8);
    m_status = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 500),
                                            QColor::fromRgba(m_statusColor));
    m_status->setObjectName(QStringLiteral("playSettingsStatus"));
    m_status->setText(m_statusText);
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
        const int columns = std::max(1, section.columns);
        for (qsizetype first = 0; first < section.options.size(); first += columns) {
            // A row of equal cells, right to left; a short row is filled with empty cells.
            auto *cells = new QHBoxLayout();
            cells->setSpacing(12);
            for (int c = 0; c < columns; ++c) {
                const qsizetype at = first + c;
                if (at >= section.options.size()) {
                    auto *empty = new QWidget();
                    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                    empty->setMinimumWidth(48);
                    cells->addWidget(empty, 1);
                    continue;
                }
                const PlaySetting setting = section.setting;
                const QString value = section.options[at].value;
                auto *button = new PlaySettingsOptionButton(section.options[at].label, [this, setting, value] {
                    change(setting, value);
                });
                cells->addWidget(button, 1);
                buttons.append(button);
            }
            if (first > 0)
                column->addSpacing(12);
            column->addLayout(cells);
        }
        m_buttons.append(buttons);
        column->addSpacing(20);
        if (s + 1 < all.size())
            column->addWidget(new Divider());
    }
    column->addStretch(1);
    return page.content;
}

bool PlaySettingsDesktopScreen::sameSession(const std::optional<Session> &a, const std::optional<Session> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->userId == b->userId && a->sessionToken.trimmed() == b->sessionToken.trimmed()
           && a->isValid() == b->isValid();
}

void PlaySettingsDesktopScreen::setContext(ScreenContext context)
{
    m_context.apiBase = std::move(context.apiBase);
    m_context.api = context.api;
    m_context.navigator = context.navigator;
    if (sameSession(context.session, m_context.session))
        return;
    m_context.session = std::move(context.session);
    // Whatever was on its way belongs to the previous session.
    ++m_generation;
    m_errorText.reset();
    if (m_context.session && m_context.session->isValid()) {
        m_effectiveSession = m_context.session;
        m_loading = true;
        m_needsLogin = false;
        rebuild();
        Detached::run(this, loadPlayset(m_generation));
        return;
    }
    m_effectiveSession.reset();
    m_loading = false;
    m_needsLogin = true;
    rebuild();
}

QCoro::Task<> PlaySettingsDesktopScreen::bootstrap()
{
    const int generation = ++m_generation;
    m_loading = true;
    m_errorText.reset();
    m_needsLogin = false;
    rebuild();
    if (m_context.session && m_context.session->isValid()) {
        m_effectiveSession = m_context.session;
        co_await loadPlayset(generation);
        co_return;
    }
    const Guarded guard(this);
    try {
        QCoro::Task<PersistedState> stored = m_store.load();
        const std::optional<PersistedState> state = co_await guard(std::move(stored));
        if (!state || generation != m_generation)
            co_return;
        if (state->session && state->session->isValid()) {
            m_effectiveSession = state->session;
        } else {
            m_effectiveSession.reset();
            m_loading = false;
            m_needsLogin = true;
            rebuild();
            co_return;
        }
    } catch (const std::exception &error) {
        if (!guard || generation != m_generation)
            co_return;
        failLoad(error);
        co_return;
    }
    co_await loadPlayset(generation);
}

QCoro::Task<> PlaySettingsDesktopScreen::loadPlayset(int generation)
{
    if (!m_effectiveSession || !m_effectiveSession->isValid()) {
        m_loading = false;
        m_needsLogin = true;
        rebuild();
        co_return;
    }
    const Guarded guard(this);
    try {
        QCoro::Task<std::optional<PlaysetState>> request = m_context.api->fetchPlayset(m_context.apiBase, *m_effectiveSession);
        const std::optional<std::optional<PlaysetState>> answer = co_await guard(std::move(request));
        // Gone, or a newer session took over meanwhile.
        if (!answer || generation != m_generation)
            co_return;
        m_playset = answer->value_or(PlaysetState());
        m_saves.reset(m_playset);
        m_loading = false;
        m_needsLogin = false;
        m_errorText.reset();
        m_statusText = kAutoSaveText;
        m_statusColor = kStatusIdle;
    } catch (const std::exception &error) {
        if (!guard || generation != m_generation)
            co_return;
        failLoad(error);
        co_return;
    }
    rebuild();
}

void PlaySettingsDesktopScreen::failLoad(const std::exception &error)
{
    m_loading = false;
    m_errorText = desktopFriendlyError(error, kLoadFallback);
    rebuild();
}

void PlaySettingsDesktopScreen::change(PlaySetting setting, const QString &value)
{
    if (sameValue(setting, valueOf(m_playset, setting), value))
        return;
    m_playset = withValue(m_playset, setting, value);
    rebuild();
    if (!m_effectiveSession || !m_effectiveSession->isValid()) {
        m_playset = withValue(m_playset, setting, m_saves.accepted(setting));
        rebuild();
        showSnack(QStringLiteral("ذخیره تنظیمات ممکن نشد."));
        return;
    }
    if (const std::optional<QString> now = m_saves.choose(setting, value))
        startSave(setting, *now);
}

void PlaySettingsDesktopScreen::startSave(PlaySetting setting, const QString &value)
{
    setSavingState(QStringLiteral("در حال ذخیره..."), kStatusSaving);
    Detached::run(this, savePlaysetChange(setting, value, m_generation));
}

QCoro::Task<> PlaySettingsDesktopScreen::savePlaysetChange(PlaySetting setting, QString value, int generation)
{
    const Guarded guard(this);
    bool ok = false;
    bool threw = false;
    try {
        QCoro::Task<bool> request = m_context.api->savePlaysetByKey(m_context.apiBase, keyOf(setting), value, *m_effectiveSession);
        const std::optional<bool> answer = co_await guard(std::move(request));
        if (!answer)
            co_return;
        ok = *answer;
    } catch (const std::exception &) {
        if (!guard)
            co_return;
        threw = true;
    }
    // A save for a session that has since been replaced: the screen has loaded anew.
    if (generation != m_generation)
        co_return;
    finishSave(setting, ok, threw);
}

void PlaySettingsDesktopScreen::finishSave(PlaySetting setting, bool ok, bool failedWithError)
{
    if (ok) {
        if (const std::optional<QString> next = m_saves.succeeded(setting)) {
            startSave(setting, *next);
            return;
        }
        if (!m_saves.anySending())
            setSavingState(QStringLiteral("تنظیمات ذخیره شد."), kStatusSaved);
        return;
    }
    m_playset = withValue(m_playset, setting, m_saves.failed(setting));
    rebuild();
    if (failedWithError) {
        setSavingState(QStringLiteral("خطا در ذخیره تنظیمات."), kStatusFailed);
        showSnack(QStringLiteral("خطا در ذخیره تنظیمات."));
    } else {
        setSavingState(QStringLiteral("ذخیره ناموفق بود."), kStatusFailed);
        showSnack(QStringLiteral("ذخیره تنظیمات ناموفق بود."));
    }
}

void PlaySettingsDesktopScreen::setSavingState(const QString &text, QRgb color)
{
    m_statusText = text;
    m_statusColor = color;
    m_status->setText(text);
    m_status->setColor(QColor::fromRgba(color));
}

void PlaySettingsDesktopScreen::showSnack(const QString &text)
{
    if (MessageBar *bar = MessageBar::of(this))
        bar->showMessage(text);
}

PlaySettingsOptionButton *PlaySettingsDesktopScreen::optionButton(PlaySetting setting, int index) const
{
    const auto &row = m_buttons.value(qsizetype(setting));
    return index >= 0 && index < row.size() ? row[index] : nullptr;
}

void PlaySettingsDesktopScreen::rebuild()
{
    if (m_loading) {
        m_body->setCurrentWidget(m_spinner);
        return;
    }
    if (m_needsLogin) {
        m_stateSlot->showState(StateView::Kind::refused, std::nullopt, QStringLiteral("برای دسترسی به تنظیمات پخش، ابتدا وارد حساب شوید."),
                               QStringLiteral("ورود به حساب"), [this] { m_context.requireLogin(this); });
        m_body->setCurrentWidget(m_stateSlot);
        return;
    }
    if (!m_errorText.value_or(QString()).trimmed().isEmpty()) {
        m_stateSlot->showState(StateView::Kind::failed, std::nullopt, *m_errorText, QStringLiteral("تلاش دوباره"),
                               [this] { Detached::run(this, bootstrap()); });
        m_body->setCurrentWidget(m_stateSlot);
        return;
    }
    const QList<PlaySettingSection> &all = sections();
    for (qsizetype s = 0; s < all.size() && s < m_buttons.size(); ++s) {
        const QString current = valueOf(m_playset, all[s].setting);
        for (qsizetype o = 0; o < all[s].options.size() && o < m_buttons[s].size(); ++o)
            m_buttons[s][o]->setSelected(sameValue(all[s].setting, all[s].options[o].value, current));
    }
    m_status->setText(m_statusText);
    m_status->setColor(QColor::fromRgba(m_statusColor));
    m_column->setFixedWidth(BrowseParts::centredColumnWidth(width()));
    m_body->setCurrentWidget(m_page);
}

void PlaySettingsDesktopScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_column->setFixedWidth(BrowseParts::centredColumnWidth(width()));
}
