// The player page's subtitles: the choice fitted to each source, the libmpv track, the style the
// video view draws the text in, and the subtitle sheet.
#include "ui/theme/app_theme.h"
#include "features/player/views/player_subtitle_view.h"
#include "features/player/views/single_player_screen.h"
#include "core/async/guarded.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

using PlayerSubtitles::Choice;

namespace {

// The slider reaches less far than the page, which accepts offsets up to 150
// (syncSubtitleBottomPadding). With a stored offset of 120 the sheet's label reads "120 px" while
// the handle rests at 80.
constexpr int kOffsetSliderMax = 80;

// The seven colours fill %1 to %7 in order, and %4 stands for both the text and the border of a
// checked chip. The disabled rule comes last because it weighs the same as the checked one: a chip
// that is both, such as Persian chosen for a source with only English, then looks disabled.
QString chipStyle()
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                          " border-radius: 18px; padding: 7px 16px; }"
                          " QPushButton:checked { color: %4; border: 1px solid %4; }"
                          " QPushButton:disabled { color: %5; background: %6;"
                          " border: 1px solid %7; }")
        .arg(AppTheme::cssColor(AppTheme::Colors::onSurface),
             AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 18)),
             AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 40)),
             AppTheme::cssColor(AppTheme::Colors::highlight),
             AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 102)),
             AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 7)),
             AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 16)));
}

QLabel *sectionTitle(const QString &text, QWidget *parent, qreal size = 13, int weight = 500)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps a label from being read as markup, whatever characters it holds.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTheme::font(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::cssColor(AppTheme::Colors::onSurface)));
    label->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    return label;
}

// The subtitle sheet. It reads the page's state on every refresh, and every chip and the slider
// hand their choice to the state.
class SubtitleSheet final : public QWidget
{
public:
    SubtitleSheet(SinglePlayerScreenState *page, QWidget *parent = nullptr) : QWidget(parent), m_page(page)
    {
        setObjectName(QStringLiteral("playerSubtitleSheet"));
        setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 10, 16, 18);
        column->setSpacing(10);
        column->addWidget(sectionTitle(QStringLiteral("تنظیمات زیرنویس"), this, 17, 700));

        column->addWidget(sectionTitle(QStringLiteral("زیرنویس"), this));
        auto *choices = row(column);
        m_off = chip(choices, QStringLiteral("subtitleChoiceOff"), QStringLiteral("خاموش"),
                     [this] { m_page->chooseSubtitle(Choice::off); });
        // The label stays empty here because it depends on the source; refresh() fills it in.
        m_fa = chip(choices, QStringLiteral("subtitleChoiceFa"), QString(),
                    [this] { m_page->chooseSubtitle(Choice::fa); });
        m_en = chip(choices, QStringLiteral("subtitleChoiceEn"), QStringLiteral("انگلیسی"),
                    [this] { m_page->chooseSubtitle(Choice::en); });
        m_note = sectionTitle(
            QStringLiteral(
                "فایل VTT جداگانه موجود نیست؛ زیرنویس داخلی فایل فعال می‌شود."),
            this, 11.5, 400);
        m_note->setObjectName(QStringLiteral("subtitleNoExternalNote"));
        m_note->setWordWrap(true);
        column->addWidget(m_note);

        column->addWidget(sectionTitle(QStringLiteral("فاصله زیرنویس از پایین"), this));
        auto *offsetRow = row(column);
        m_offsetValue = sectionTitle(QString(), this);
        m_offsetValue->setObjectName(QStringLiteral("subtitleOffsetValue"));
        m_offsetValue->setStyleSheet(QStringLiteral("color: %1; background: %2;"
                                                    " border-radius: 8px; padding: 4px 10px;")
                                         .arg(AppTheme::cssColor(AppTheme::Colors::onSurface),
                                              AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 18))));
        // The row's last item is its stretch, so inserting at count() - 1 puts each widget after
        // the earlier ones but before the stretch. The caption therefore comes first and the value
        // second, both packed at the right-hand start of the row.
        offsetRow->insertWidget(offsetRow->count() - 1, sectionTitle(QStringLiteral("مقدار"), this));
        offsetRow->insertWidget(offsetRow->count() - 1, m_offsetValue);
        m_offset = new QSlider(Qt::Horizontal, this);
        m_offset->setObjectName(QStringLiteral("subtitleOffsetSlider"));
        Rtl::forceLeftToRight(m_offset);
        m_offset->setRange(0, kOffsetSliderMax);
        m_offset->setSingleStep(1);
        // Reached by the user's drag and also by setValue() inside refresh(). Only the drag may
        // write to the page, hence the m_refreshing test. The refresh() that follows ends by
        // itself: once the slider holds the page's value, setValue() emits nothing more.
        connect(m_offset, &QSlider::valueChanged, this, [this](int value) {
            if (!m_refreshing && m_page)
                m_page->setSubtitleOffset(value);
            refresh();
        });
        column->addWidget(m_offset);

        column->addWidget(sectionTitle(QStringLiteral("اندازه زیرنویس"), this));
        m_sizes = chips(column, QStringLiteral("subtitleSizeChip"), PlayerSubtitles::sizeOptions(),
                        [this](const QString &v) { m_page->chooseSubtitleSize(v); });
        column->addWidget(sectionTitle(QStringLiteral("رنگ زیرنویس"), this));
        m_colors = chips(column, QStringLiteral("subtitleColorChip"), PlayerSubtitles::colorOptions(),
                         [this](const QString &v) { m_page->chooseSubtitleColor(v); });
        column->addWidget(sectionTitle(QStringLiteral("پس‌زمینه زیرنویس"), this));
        m_backgrounds = chips(column, QStringLiteral("subtitleBackgroundChip"), PlayerSubtitles::backgroundOptions(),
                              [this](const QString &v) { m_page->chooseSubtitleBackground(v); });
        // Must stay last: refresh() uses the chips, the note, the offset label and the slider
        // without null checks, so they all have to exist by now.
        refresh();
    }

    // Brings every control in line with the page, which holds the only copy of the choices. It
    // runs once at construction and again after each click or slider move, so the sheet shows what
    // the page accepted rather than what was pressed.
    void refresh()
    {
        if (!m_page)
            return;
        // Set before the slider is moved below. Without it, a stored offset of 120 would be
        // clamped to 80 for the slider and then written back to the page as 80.
        m_refreshing = true;
        const std::optional<DesktopPlayerSource> source = m_page->currentSource();
        // With no current source both flags are false, the same as for a source without separate
        // subtitles.
        const bool fa = source && PlayerSubtitles::hasPersian(*source);
        const bool en = source && PlayerSubtitles::hasEnglish(*source);
        const Choice choice = m_page->subtitleChoice();
        m_off->setChecked(choice == Choice::off);
        // With neither language on offer this chip becomes the "default" one and shares the sheet
        // with the note, yet a click still hands over Choice::fa.
        m_fa->setText(fa || en ? QStringLiteral("فارسی") : QStringLiteral("پیش‌فرض"));
        // Disabled in one case only: English is there and Persian is not. With Persian, or with
        // neither, it can be picked.
        m_fa->setEnabled(fa || !(fa || en));
        m_fa->setChecked(choice == Choice::fa);
        m_en->setEnabled(en);
        m_en->setChecked(choice == Choice::en);
        m_note->setVisible(!(fa || en));
        const int offset = m_page->subtitleBottomOffset();
        m_offsetValue->setText(QString::number(offset) + QStringLiteral(" px"));
        m_offset->setValue(std::clamp(offset, 0, kOffsetSliderMax));

        int sizeIndex = 1; // "متوسط" when no option matches
        // Sizes are compared as numbers with a tolerance of 0.01, so a page size 0.005 away from
        // an option still selects it. An option whose value does not parse is passed over.
        for (int i = 0; i < PlayerSubtitles::sizeOptions().size(); ++i) {
            const auto value = PlayerSubtitles::parseSize(PlayerSubtitles::sizeOptions()[i].value);
            if (value && std::abs(*value - m_page->subtitleSize()) <= 0.01) {
                sizeIndex = i;
                break;
            }
        }
        for (int i = 0; i < m_sizes.size(); ++i)
            m_sizes[i]->setChecked(i == sizeIndex);
        // Unlike the sizes, colours and backgrounds have no fallback: when the page's value equals
        // no option, no chip in that group is checked.
        mark(m_colors, PlayerSubtitles::colorOptions(), m_page->subtitleColor());
        mark(m_backgrounds, PlayerSubtitles::backgroundOptions(), m_page->subtitleBackground());
        m_refreshing = false;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The shape runs 18 px past the bottom edge, where the widget clips it, so only the top
        // corners look round. At a height of 400 it is 418 tall and its lower curves start at 400,
        // just out of sight.
        shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 18), 18, 18);
        p.fillPath(shape, AppTheme::color(AppTheme::Colors::playerPopupFill));
    }

private:
    // Adds an empty row whose only item is a stretch. Callers must insert before that stretch to
    // keep their widgets together at the start of the row.
    QHBoxLayout *row(QVBoxLayout *column)
    {
        auto *host = new QWidget(this);
        auto *layout = new QHBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addStretch(1);
        column->addWidget(host);
        return layout;
    }

    // A click toggles a checkable button by itself, so pressing the chip already chosen would
    // uncheck it; the refresh() after the action sets it from the page again. That refresh cannot
    // trigger actions in turn, since setChecked() does not emit clicked.
    template<typename Action>
    QPushButton *chip(QHBoxLayout *row, const QString &name, const QString &label, Action action)
    {
        auto *button = new QPushButton(label, row->parentWidget());
        button->setObjectName(name);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        QFont font = AppTheme::font(13, 500);
        // Qt tries font families in order, so IranSansX is preferred and the theme's families
        // serve as fallback.
        font.setFamilies(QStringList{QStringLiteral("IranSansX")} + AppTheme::fontFamilies());
        button->setFont(font);
        button->setStyleSheet(chipStyle());
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (m_page)
                action();
            refresh();
        });
        row->insertWidget(row->count() - 1, button);
        return button;
    }

    // Makes one chip per option, in option order, with the index appended to the object name:
    // subtitleSizeChip0, subtitleSizeChip1 and so on. Refreshing relies on that order to match
    // chips with options.
    template<typename Choose>
    QList<QPushButton *> chips(QVBoxLayout *column, const QString &name, const QList<PlayerSubtitles::Option> &options,
                               Choose choose)
    {
        QHBoxLayout *line = row(column);
        QList<QPushButton *> out;
        for (int i = 0; i < options.size(); ++i) {
            // Copied into the handler, which runs long after this loop has ended.
            const QString value = options[i].value;
            out << chip(line, name + QString::number(i), options[i].label, [choose, value] { choose(value); });
        }
        return out;
    }

    // The buttons must have been built from the same list of options, as one index serves both.
    // Case is ignored, so "#ffffff" matches "#FFFFFF".
    static void mark(const QList<QPushButton *> &buttons, const QList<PlayerSubtitles::Option> &options,
                     const QString &current)
    {
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setChecked(options[i].value.compare(current, Qt::CaseInsensitive) == 0);
    }

    // Turns null if the state is destroyed while the sheet is still open; the handlers and
    // refresh() test it before each use.
    QPointer<SinglePlayerScreenState> m_page;
    QPushButton *m_off;
    QPushButton *m_fa;
    QPushButton *m_en;
    QLabel *m_note;
    QLabel *m_offsetValue;
    QSlider *m_offset;
    QList<QPushButton *> m_sizes;
    QList<QPushButton *> m_colors;
    QList<QPushButton *> m_backgrounds;
    bool m_refreshing = false;
};

} // namespace

// Builds the whole style afresh from the state and passes it on in one call, so it can be repeated
// at any time, as rebuild() does. Choosing "off" hides the text through the style alone; the text
// itself reaches the view by its own signal.
void SinglePlayerScreen::applySubtitleStyle()
{
    const SinglePlayerScreenState &state = *m_state;
    PlayerSubtitleView::Style style;
    style.visible = state.subtitleChoice() != Choice::off;
    style.color = PlayerSubtitles::colorFromRaw(state.subtitleColor(), AppTheme::color(AppTheme::Colors::onSurface));
    style.background = PlayerSubtitles::colorFromRaw(
        state.subtitleBackground(), QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x80)));
    // Keeps an out-of-range size drawable: 100 becomes 84, and 5 becomes 12.
    style.size = std::clamp(state.subtitleSize(), 12.0, 84.0);
    style.family = PlayerSubtitles::fontFamily(state.subtitleFont());
    m_subtitleView->setStyle(style);
}

void SinglePlayerScreen::syncSubtitleBottomPadding(bool animated)
{
    if (m_subtitleView)
        m_subtitleView->setBottomInset(std::clamp(m_state->subtitleBottomOffset(), 0, 150), animated);
}

// The state is prepared before the sheet is built, because the sheet reads it in its constructor.
// The coroutine then sleeps until the sheet closes.
QCoro::Task<> SinglePlayerScreen::showSubtitleSettingsSheet()
{
    m_state->prepareSubtitleSheet();
    const Guarded guard(this);
    auto *sheet = new SubtitleSheet(m_state.get());
    const ResultCompletion closed = OverlayHost::of(this)->open(sheet, OverlayOptions::bottomSheet());
    co_await closed;
    // The page may have been destroyed during the wait, taking m_state with it, so no member may
    // be touched before this test.
    if (guard.alive())
        m_state->showControls();
}
