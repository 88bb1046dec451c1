/*
 * Builds the title page's tab bar and the widget that stands under it for the active tab.
 * buildSingleTabView chooses by values.activeTab, and the helpers above it lay out posters,
 * information rows, cast cards or user-list cards, or a StateView message where there is nothing
 * to show. The cards and names are buttons whose lambdas hold copies of the handler and of the
 * item, so a tap still works once the values and handlers passed in are gone. Nothing here
 * refreshes a finished view: new data or another selected tab needs a new call.
 */
#include "features/title/views/single_tab_views.h"
#include "core/text/shown_text.h"
#include "ui/key_activation.h"

#include "ui/theme/app_theme.h"
#include "ui/state_view.h"
#include "features/title/views/title_controls.h"
#include "ui/chrome/chrome_controls.h"
#include "ui/elided_text.h"
#include "ui/cards/network_cover_image.h"
#include "ui/cards/poster_tile.h"
#include "ui/flow_layout.h"
#include "features/title/views/horizontal_strip.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace TitleDisplay;
using TitleControls::alpha;
using TitleControls::PaintedTap;

namespace {

// One entry of the tab bar.
class TabEntry final : public PaintedTap
{
public:
    // The selection is fixed when the entry is made and no method changes it, so moving the
    // underline to another tab takes a new bar built with another selected value.
    TabEntry(SingleTab tab, bool selected, std::function<void()> onTap)
        : PaintedTap(std::move(onTap)), m_selected(selected)
    {
        // The name carries the enumerator's number, so reordering SingleTab renames these objects
        // for whatever looks them up.
        setObjectName(QStringLiteral("singleTab%1").arg(int(tab)));
        setText(tabLabel(tab));
        setFont(AppTheme::font(AppTheme::TextRole::titleSmall, 16, selected ? 600 : 500));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setSelectedState(selected);
    }
    bool selected() const { return m_selected; }
    // Measured with the entry's own font, so the heavier weight of the selected tab is counted in.
    // The 32 px leave 16 on each side: a text 60 wide gives an entry of 92, with an underline of
    // 68 starting at x = 12.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 32, 50}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font());
        p.setPen(m_selected ? AppTheme::color(AppTheme::Colors::onSurface)
                            : alpha(AppTheme::Colors::veil, hovered() ? 0.8 : 0.55));
        // The bottom 6 px stay out of the text's rectangle to keep the centred text clear of the
        // underline: in an entry 50 high the text centres on y = 22 and the underline covers 46 to
        // 49.
        p.drawText(rect().adjusted(0, 0, 0, -6), Qt::AlignCenter, text());
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::color(AppTheme::Colors::primary));
            p.drawRoundedRect(QRectF(12, height() - 4, width() - 24, 3), 1.5, 1.5);
        }
    }

private:
    bool m_selected;
};

// A name of a more-information row that opens the archive (or plain text without a tap).
class InlineArchiveText final : public PaintedTap
{
public:
    // The linked flag picks the colour only; whether the name can be tapped depends on onTap,
    // which PaintedTap checks.
    InlineArchiveText(const QString &text, bool linked, std::function<void()> onTap)
        : PaintedTap(std::move(onTap)), m_linked(linked)
    {
        setText(text);
        setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 2, 26}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = font();
        // The hand cursor serves as the sign that there is a tap, since PaintedTap sets it only
        // when it gets a callback. A name without one is therefore never underlined under the
        // pointer.
        f.setUnderline(hovered() && isEnabled() && cursor().shape() == Qt::PointingHandCursor);
        p.setFont(f);
        p.setPen(m_linked ? AppTheme::color(AppTheme::Colors::primary) : AppTheme::color(TitleControls::kLight));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_linked;
};

// The label comes back without a parent; the layout it is added to gives it one.
QLabel *plainText(const QString &text, QRgb color, AppTheme::TextRole role = AppTheme::TextRole::bodyMedium)
{
    QLabel *label = makePlainLabel(text);
    label->setFont(AppTheme::font(role));
    TitleControls::setTextColor(label, AppTheme::color(color));
    return label;
}

QWidget *relatedTab(const QList<SingleRelatedItem> &items, const SingleTabHandlers &h, double width)
{
    if (items.isEmpty())
        return new StateView(StateView::Look::tab, StateView::Kind::empty,
                             {QStringLiteral("آیتم مرتبطی برای این عنوان ثبت نشده است.")});
    auto *strip = new HorizontalStrip(16);
    strip->setObjectName(QStringLiteral("relatedRow"));
    // One width serves the whole strip, worked out from the width offered to the tab and not from
    // the number of items.
    const double tile = relatedTileWidth(width);
    for (const SingleRelatedItem &item : items) {
        // Copied out of h, because h is a reference that may end long before the tile is tapped.
        // An unset handler is checked at the tap, which then does nothing.
        auto open = h.onOpenRelated;
        strip->addItem(new PosterTile(
            relatedTileCard(item),
            [open, item] {
                if (open)
                    open(item);
            },
            tile, 300));
    }
    return strip;
}

// One more-information row: the label in a fixed column, then the value standing at the left end.
QWidget *moreInfoRow(const MoreInfoLine &line, const SingleTabHandlers &h)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("moreInfoRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(18, 10, 18, 10);
    layout->setSpacing(16);
    QLabel *label = plainText(line.label, TitleControls::kMuted);
    label->setFixedWidth(120);
    layout->addWidget(label, 0, Qt::AlignTop);
    // Only a label that archiveFieldForLabel maps to a field has its value split into names. For
    // other labels items stays empty and the plain-text branch below takes over, as it does when a
    // mapped value splits into nothing.
    const OptionalText field = archiveFieldForLabel(line.label);
    const QStringList items = field ? splitArchiveItems(line.value) : QStringList();
    if (items.isEmpty()) {
        QLabel *value = TitleControls::textBlock(line.value, AppTheme::font(AppTheme::TextRole::bodyMedium),
                                                 line.linked ? AppTheme::color(AppTheme::Colors::primary)
                                                             : AppTheme::color(TitleControls::kLight));
        // AlignAbsolute holds the text at the physical left; without it Qt mirrors AlignLeft to
        // the right in a right-to-left layout.
        value->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        layout->addWidget(value, 1);
        return row;
    }
    auto *values = new QWidget;
    auto *flow = new FlowLayout(values, 4, 4);
    // Every run of names reads right to left, as the page does: the first at the right of the run,
    // each next one to its left, as the hero's chips of the same names and the cast cards do.
    Rtl::forceRightToLeft(values);
    flow->setLeftToRight(false);
    for (int i = 0; i < items.size(); ++i) {
        const QString item = items[i];
        // The tap reports the mapped archive field, not the label shown in the row, together with
        // the one name. Both are copied because field and items end with this function.
        const QString fieldName = *field;
        auto open = h.onOpenArchiveField;
        flow->addWidget(new InlineArchiveText(item, line.linked, [open, fieldName, item] {
            if (open)
                open(fieldName, item);
        }));
        // A comma follows every name but the last, so three names make five widgets. It is a label
        // of its own, which keeps it out of the tappable and underlined part.
        if (i + 1 < items.size())
            flow->addWidget(plainText(QStringLiteral("،"), TitleControls::kLight));
    }
    // The run as wide as it needs (wrapping when the row is narrower), standing at the left end
    // like every other value.
    auto *end = new QWidget;
    // Only this wrapper runs left to right: its first widget, the run of names, then sits at the
    // left and the stretch takes the remaining width. The names inside keep the right-to-left
    // order forced on values above.
    Rtl::forceLeftToRight(end);
    auto *endRow = new QHBoxLayout(end);
    endRow->setContentsMargins(0, 0, 0, 0);
    endRow->addWidget(values);
    endRow->addStretch(1);
    layout->addWidget(end, 1);
    return row;
}

// A cast member: the photo in a circle (a person icon without one), the name and the role.
class CastCard final : public PaintedTap
{
public:
    // The children show all the content and let mouse events through, so the whole card hovers and
    // clicks as one button. Its own text() stays empty, which is why the name is also given as the
    // accessible name.
    CastCard(const SingleCastItem &cast, std::function<void()> onTap) : PaintedTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("castCard"));
        setAccessibleName(ShownText::capped(cast.name.trimmed(), ShownText::kNameLength));
        setFixedWidth(128);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        // An absent photo and one of blanks alone both end up as an empty string here, and both
        // lead to the placeholder.
        const QString photo = cast.photoUrl.value_or(QString()).trimmed();
        if (!photo.isEmpty()) {
            // The radius of 48 is half the 96 px side, which is what makes the square a circle;
            // the two have to change together, here and in the placeholder.
            auto *image = new NetworkCoverImage(photo, CornerRadii::all(48), nullptr, Qt::AlignCenter);
            image->setFixedSize(96, 96);
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(image, 0, Qt::AlignHCenter);
        } else {
            auto *circle = new TitleControls::OutlinedBox(48, AppTheme::color(AppTheme::Colors::castAvatarFill),
                                                          AppTheme::color(AppTheme::Colors::clear));
            circle->setObjectName(QStringLiteral("castPlaceholder"));
            circle->setFixedSize(96, 96);
            auto *iconRow = new QHBoxLayout(circle);
            auto *icon = new QLabel;
            icon->setPixmap(SvgIcon::pixmap(ChromeControls::iconPath(QStringLiteral("ic_sidebar_user")), QSize(40, 40),
                                            AppTheme::color(TitleControls::kMuted), devicePixelRatioF()));
            iconRow->addWidget(icon, 0, Qt::AlignCenter);
            // This attribute also covers a widget's children, so the icon label inside needs no
            // setting of its own.
            circle->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(circle, 0, Qt::AlignHCenter);
        }
        auto *name = new ElidedText(cast.name.trimmed(), 2);
        name->setAlignment(Qt::AlignHCenter);
        name->setColor(AppTheme::color(TitleControls::kLight));
        name->setFont(AppTheme::font(AppTheme::TextRole::labelLarge));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(name);
        const QString role = cast.role.value_or(QString()).trimmed();
        if (TitleDisplay::hasValue(role)) {
            auto *roleText = new ElidedText(role, 2);
            roleText->setAlignment(Qt::AlignHCenter);
            roleText->setColor(AppTheme::color(TitleControls::kMuted));
            roleText->setFont(AppTheme::font(AppTheme::TextRole::bodySmall));
            roleText->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(roleText);
        }
        // Takes up spare height, so a card with a short name or no role keeps its photo at the top
        // when it is given more room than it needs.
        column->addStretch(1);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so even a card that paints nothing needs
    // one. The focus ring still shows, because PaintedTap::event draws it after this returns.
    void paintEvent(QPaintEvent *) override { }
};

QWidget *moreInfoTab(const SingleDisplayValues &v, const SingleTabHandlers &h)
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("moreInfoTab"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // The rows below are just what moreInfoLines makes of these copies, so a value not copied here
    // cannot appear in the box. Note that voteCount travels under the name imdbVotes.
    MoreInfoValues values;
    values.episodeLabel = v.episodeLabel;
    values.seasonLabel = v.seasonLabel;
    values.broadcastDays = v.broadcastDays;
    values.seriesStatus = v.seriesStatus;
    values.network = v.network;
    values.country = v.country;
    values.year = v.year;
    values.genres = v.genres;
    values.language = v.language;
    values.imdbRate = v.imdbRate;
    values.imdbVotes = v.voteCount;
    values.stars = v.stars;
    values.ageRating = v.ageRating;
    values.awards = v.awards;
    const QList<MoreInfoLine> lines = moreInfoLines(values);
    // The message replaces the box only; the cast heading and what belongs to it follow in either
    // case.
    if (lines.isEmpty()) {
        column->addWidget(new StateView(StateView::Look::tab, StateView::Kind::empty,
                                        {QStringLiteral("اطلاعات تکمیلی برای این عنوان ثبت نشده است.")}));
    } else {
        auto *box = new TitleControls::OutlinedBox(14, alpha(AppTheme::Colors::veil, 0.03),
                                                   alpha(AppTheme::Colors::veil, 0.10));
        box->setObjectName(QStringLiteral("moreInfoBox"));
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        for (int i = 0; i < lines.size(); ++i) {
            // Dividers stand between rows and not at the edges: four rows get three of them.
            if (i > 0)
                rows->addWidget(TitleControls::sectionDivider());
            rows->addWidget(moreInfoRow(lines[i], h));
        }
        column->addWidget(box);
    }
    column->addWidget(
        plainText(QStringLiteral("لیست بازیگران"), AppTheme::Colors::onSurface, AppTheme::TextRole::titleMedium));
    auto *cast = new HorizontalStrip(18);
    cast->setObjectName(QStringLiteral("castRow"));
    for (const SingleCastItem &member : v.cast) {
        if (!TitleDisplay::hasValue(member.name))
            continue;
        auto open = h.onOpenArchiveField;
        // Trimmed just as CastCard does it, so the handler receives the name that the card shows.
        const QString name = member.name.trimmed();
        cast->addItem(new CastCard(member, [open, name] {
            if (open)
                open(QStringLiteral("ستارگان"), name);
        }));
    }
    // Counted after the loop, so a cast whose members were all skipped gets the same message as an
    // empty one. The strip has no parent yet at this point, so nothing else would delete it.
    if (cast->itemCount() == 0) {
        delete cast;
        column->addWidget(new StateView(StateView::Look::tab, StateView::Kind::empty,
                                        {QStringLiteral("بازیگری برای این عنوان ثبت نشده است.")}));
    } else {
        column->addWidget(cast);
    }
    return tab;
}

// A user list that holds the title: a 3 × 2 grid of its previews from the right, its title with a
// chevron, its author and date; the outline turns amber with a soft glow under the pointer.
class UserListCard final : public PaintedTap
{
public:
    UserListCard(const SingleUserListItem &list, double width, std::function<void()> onTap)
        : PaintedTap(std::move(onTap)),
          m_hover(new Motion::Tween(0, std::chrono::milliseconds(140), Motion::easeOutCubic(), this))
    {
        setObjectName(QStringLiteral("userListCard"));
        setAccessibleName(ShownText::capped(list.title.trimmed(), ShownText::kNameLength));
        setFixedWidth(qRound(width));
        // Every step of the tween asks for a repaint, and paintEvent then reads the current value;
        // qOverload<> selects the update() that takes no arguments.
        connect(m_hover, &Motion::Tween::valueChanged, this, qOverload<>(&QWidget::update));
        connect(this, &QAbstractButton::pressed, this, [] {});
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(10);
        auto *grid = new QGridLayout;
        grid->setSpacing(6);
        // The 24 are the column's two side margins and the 12 the two gaps between three cells. A
        // card 360 wide leaves 324, so cells are 108 wide and qRound(83.08) = 83 high. Changing
        // the margins or the grid spacing means changing these numbers too.
        const int cellW = (qRound(width) - 24 - 12) / 3;
        const int cellH = qRound(cellW / 1.3);
        // Six cells are made whatever the number of previews: with four, the last two become empty
        // boxes, and previews past the sixth are not shown. The index gives the place, so i = 4
        // lands in row 1, column 1.
        for (int i = 0; i < 6; ++i) {
            QWidget *cell;
            if (i < list.previews.size()) {
                auto *image = new NetworkCoverImage(list.previews[i].posterUrl.value_or(QString()), CornerRadii::all(8),
                                                    nullptr, Qt::AlignCenter);
                image->setObjectName(QStringLiteral("listPreview"));
                cell = image;
            } else {
                cell = new TitleControls::OutlinedBox(8, AppTheme::color(AppTheme::Colors::infoCellFill),
                                                      AppTheme::color(AppTheme::Colors::clear));
                cell->setObjectName(QStringLiteral("listEmptyCell"));
            }
            cell->setFixedSize(cellW, cellH);
            cell->setAttribute(Qt::WA_TransparentForMouseEvents);
            grid->addWidget(cell, i / 3, i % 3);
        }
        column->addLayout(grid);
        auto *titleRow = new QHBoxLayout;
        auto *title = new ElidedText(list.title, 1);
        title->setColor(AppTheme::color(AppTheme::Colors::onSurface));
        title->setFont(AppTheme::font(AppTheme::TextRole::titleSmall));
        titleRow->addWidget(title, 1);
        auto *chevron = new QLabel;
        chevron->setPixmap(SvgIcon::pixmap(ChromeControls::iconPath(QStringLiteral("ic_chevron_left")), QSize(18, 18),
                                           AppTheme::color(TitleControls::kMuted), devicePixelRatioF()));
        titleRow->addWidget(chevron);
        column->addLayout(titleRow);
        auto *metaRow = new QHBoxLayout;
        metaRow->setSpacing(6);
        auto *person = new QLabel;
        person->setPixmap(SvgIcon::pixmap(ChromeControls::iconPath(QStringLiteral("ic_sidebar_user")), QSize(16, 16),
                                          AppTheme::color(TitleControls::kMuted), devicePixelRatioF()));
        metaRow->addWidget(person);
        // The check has to come before the arrow, which needs an optional that holds a value. The
        // dash keeps the author and date places filled.
        const auto orDash = [](const OptionalText &t) {
            return TitleDisplay::hasValue(t) ? t->trimmed() : QStringLiteral("-");
        };
        auto *author = new ElidedText(orDash(list.author), 1);
        author->setObjectName(QStringLiteral("listAuthor"));
        author->setColor(AppTheme::color(TitleControls::kMuted));
        metaRow->addWidget(author, 1);
        QLabel *date = plainText(orDash(list.date), TitleControls::kMuted, AppTheme::TextRole::bodySmall);
        date->setObjectName(QStringLiteral("listDate"));
        metaRow->addWidget(date);
        column->addLayout(metaRow);
        // Has to stay after the last addLayout: widgets in a row become children of the card only
        // when that row joins the card's layout, and findChildren would miss them earlier. A label
        // added later would swallow clicks meant for the card.
        for (QWidget *w : findChildren<QWidget *>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void enterEvent(QEnterEvent *e) override
    {
        // PaintedTap keeps its hover flag in this handler, so the base call has to remain beside
        // the tween.
        PaintedTap::enterEvent(e);
        m_hover->set(1);
    }
    void leaveEvent(QEvent *e) override
    {
        PaintedTap::leaveEvent(e);
        m_hover->set(0);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal t = m_hover->value();
        // The inset makes room for the glow: its widest pen is 6 px, of which 3 fall outside the
        // box, leaving half a pixel to the widget's edge. A wider glow needs a larger inset or it
        // is cut off.
        const QRectF box = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
        if (t > 0) {
            // Widest and faintest first: at t = 1 the pens are 6, 4 and 2 px wide with alpha 0.06,
            // 0.12 and 0.18. They overlap, so the glow is strongest at the outline and fades
            // outward.
            for (int i = 3; i >= 1; --i) {
                p.setPen(QPen(alpha(AppTheme::Colors::primary, 0.06 * t * (4 - i)), i * 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(box, 14, 14);
            }
        }
        QColor outline = alpha(AppTheme::Colors::veil, 0.10);
        const QColor amber = AppTheme::color(AppTheme::Colors::primary);
        // Colour and opacity move together from the faint veil to solid amber; half-way, at t =
        // 0.5, the alpha is 0.10 + 0.45 = 0.55.
        outline = QColor::fromRgbF(outline.redF() + (amber.redF() - outline.redF()) * t,
                                   outline.greenF() + (amber.greenF() - outline.greenF()) * t,
                                   outline.blueF() + (amber.blueF() - outline.blueF()) * t, 0.10 + 0.9 * t);
        p.setPen(QPen(outline, 1));
        p.setBrush(alpha(AppTheme::Colors::veil, 0.03));
        p.drawRoundedRect(box, 14, 14);
    }

private:
    Motion::Tween *m_hover;
};

QWidget *userListsTab(const QList<SingleUserListItem> &lists, const SingleTabHandlers &h, double width)
{
    if (lists.isEmpty())
        return new StateView(StateView::Look::tab, StateView::Kind::empty,
                             {QStringLiteral("این عنوان هنوز در لیست کاربران ثبت نشده است.")});
    auto *strip = new HorizontalStrip(12);
    strip->setObjectName(QStringLiteral("userListsRow"));
    const double cardWidth = userListCardWidth(width);
    for (const SingleUserListItem &list : lists) {
        auto open = h.onOpenList;
        // The handler takes the whole item, so the lambda keeps a copy of it instead of a
        // reference into lists.
        strip->addItem(new UserListCard(list, cardWidth, [open, list] {
            if (open)
                open(list);
        }));
    }
    return strip;
}

} // namespace

SingleTabBar::SingleTabBar(const QList<SingleTab> &tabs, SingleTab selected, std::function<void(SingleTab)> onSelect,
                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("singleTabBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *strip = new HorizontalStrip(4);
    QList<QWidget *> entries;
    for (SingleTab tab : tabs) {
        // Each entry holds its own copy of onSelect, and the bar does not redraw its selection on
        // a tap; that is left to whoever receives the call.
        auto *entry = new TabEntry(tab, tab == selected, [onSelect, tab] {
            if (onSelect)
                onSelect(tab);
        });
        entries << entry;
        strip->addItem(entry);
    }
    // The entries are listed in the order they entered the strip, so the order for the arrow keys
    // matches the order of tabs.
    KeyActivation::moveAlongOnArrows(entries);
    column->addWidget(strip);
    column->addWidget(TitleControls::sectionDivider());
}

double relatedTileWidth(double offeredWidth)
{
    // For 1200 offered this gives 1122 / 7.5 = 149.6. Below 1128 the result would drop under 140
    // and is held there; a width of zero or less, not yet known, gives 188.
    const double t = offeredWidth > 0 ? (offeredWidth - 78) / 7.5 : 188;
    return std::max(t, 140.0);
}

double userListCardWidth(double offeredWidth)
{
    // For 2000 offered this gives 1955.2 / 4.2, about 465.5. Widths under 1556.8 end at 360 and
    // those over 2228.8 at 520; zero or less gives 470.
    const double k = offeredWidth > 0 ? (offeredWidth - 44.8) / 4.2 : 470;
    return std::clamp(k, 360.0, 520.0);
}

// The result is a new widget without a parent, except when downloadView or commentsView is handed
// back: that one belongs to the caller already, so the result must not be deleted blindly when the
// tab changes.
QWidget *buildSingleTabView(const SingleDisplayValues &values, const SingleTabHandlers &handlers, bool downloadLoading,
                            const std::optional<QString> &downloadError, double offeredWidth, QWidget *commentsView,
                            QWidget *downloadView)
{
    switch (values.activeTab) {
    case SingleTab::related:
        return relatedTab(values.related, handlers, offeredWidth);
    case SingleTab::download:
        // The order of these checks sets what wins: a ready view hides everything else, and
        // loading hides an error, so an old error does not show while a retry runs with
        // downloadLoading set.
        if (downloadView)
            return downloadView;
        if (downloadLoading)
            return new StateView(StateView::Look::tab, StateView::Kind::loading);
        if (downloadError)
            return new StateView(StateView::Look::tab, StateView::Kind::failed,
                                 {*downloadError, {}, handlers.onRetryDownloads});
        return new StateView(StateView::Look::tab, StateView::Kind::empty,
                             {QStringLiteral("برای دریافت باکس دانلود، این تب را دوباره باز کنید.")});
    case SingleTab::moreInfo:
        return moreInfoTab(values, handlers);
    case SingleTab::userLists:
        return userListsTab(values.lists, handlers, offeredWidth);
    case SingleTab::comments:
        if (commentsView)
            return commentsView;
        return new StateView(StateView::Look::tab, StateView::Kind::empty,
                             {QStringLiteral("هنوز دیدگاهی برای این عنوان ثبت نشده است.")});
    }
    // Reached only with a value outside the enumerators above; the empty widget means the caller
    // never has to deal with null.
    return new QWidget;
}
