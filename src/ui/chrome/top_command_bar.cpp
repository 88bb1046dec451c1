/*
 * Shows the top bar in a form picked from its width and forwards clicks to the callbacks in its
 * params. New params and resizes both lead to applyForm, which recomputes the form, pushes
 * heights, sizes and labels into the controls and only then positions them, since a pill's width
 * is asked after its label and inset are set. The category pill opens a menu instead of calling a
 * callback; the bar keeps hold of it to refresh its lists, to refuse a second one and to close it
 * on destruction.
 */
#include "ui/chrome/top_command_bar.h"
#include "ui/theme/app_theme.h"

#include "ui/chrome/category_mega_menu.h"
#include "ui/accessibility.h"
#include "ui/chrome/chrome_controls.h"
#include "ui/keyboard_navigation.h"

#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QtMath>

using namespace ChromeControls;

namespace {

// Lower bounds, inclusive: 1179 is compact, 1180 medium, 1320 wide.
constexpr qreal kMediumFrom = 1180;
constexpr qreal kWideFrom = 1320;
constexpr int kSubscriptionLabelMax = 168;
constexpr QRgb kBottomLine = AppTheme::withAlpha(AppTheme::Colors::veil, 0x14); // white at 8 %

} // namespace

QString compactSubscriptionLabel(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("اشتراک");
    // Renewal is tested before purchase, so a text holding both words becomes the renewal label. A
    // text with neither is returned trimmed but otherwise whole.
    if (trimmed.contains(QStringLiteral("تمدید")))
        return QStringLiteral("تمدید");
    if (trimmed.contains(QStringLiteral("خرید")))
        return QStringLiteral("خرید اشتراک");
    return trimmed;
}

TopCommandBarForm topCommandBarForm(qreal width, const QString &subscriptionLabel)
{
    TopCommandBarForm f;
    if (!(width >= kMediumFrom)) { // also a width that is not a number
        f.kind = TopCommandBarForm::Kind::compact;
        f.height = 80;
        f.marginHorizontal = 12;
        f.marginVertical = 12;
        f.logo = {132, 44};
        f.gapAfterLogo = 6;
        // U+200C is a zero-width non-joiner: it stops the letters around it from joining without
        // showing a space.
        f.categoryLabel = QStringLiteral("دسته\u200Cها");
        f.categoryInset = 12;
        f.gapAfterCategory = 6;
        // The compact form ignores the label passed in; only the wide form shows it in full.
        f.subscriptionLabel = QStringLiteral("اشتراک");
        f.subscriptionInset = 12;
        f.gapBeforeBack = 6;
        return f;
    }
    const bool wide = width >= kWideFrom;
    f.kind = wide ? TopCommandBarForm::Kind::wide : TopCommandBarForm::Kind::medium;
    f.height = 86;
    f.marginHorizontal = 16;
    f.marginVertical = 12;
    f.logo = {wide ? 168 : 148, 52};
    f.gapAfterLogo = 10;
    f.categoryLabel = QStringLiteral("دسته بندی ها");
    f.categoryInset = 16;
    f.gapAfterCategory = 8;
    f.subscriptionLabel = wide ? subscriptionLabel : compactSubscriptionLabel(subscriptionLabel);
    f.subscriptionInset = 16;
    f.gapBeforeBack = 8;
    return f;
}

TopCommandBar::TopCommandBar(TopCommandBarParams params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("topCommandBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_logo = new LogoBadge(this);
    // The handler is looked up at the moment of the click, so setParams can replace it without a
    // new connection.
    connect(m_logo, &QAbstractButton::clicked, this, [this] {
        if (m_params.onLogoTap)
            m_params.onLogoTap();
    });

    m_category = new Pill(Pill::Style::category, QStringLiteral("ic_category_grid"), this);
    m_category->setObjectName(QStringLiteral("topBarCategoryPill"));
    // The pill opens a menu: expanded while it is open.
    Accessibility::setRole(m_category, QAccessible::ButtonMenu);
    Accessibility::setExpanded(m_category, false);
    connect(m_category, &QAbstractButton::clicked, this, &TopCommandBar::openMegaMenu);

    m_search = new IconOnlyButton(QStringLiteral("ic_search"), QStringLiteral("جستجو"), 0, this);
    m_search->setObjectName(QStringLiteral("topBarSearch"));
    connect(m_search, &QAbstractButton::clicked, this, [this] {
        if (m_params.onSearch)
            m_params.onSearch();
    });

    m_subscription = new Pill(Pill::Style::action, QStringLiteral("ic_premium_badge"), this);
    m_subscription->setObjectName(QStringLiteral("topBarSubscription"));
    m_subscription->setMaxLabelWidth(kSubscriptionLabelMax);
    connect(m_subscription, &QAbstractButton::clicked, this, [this] {
        if (m_params.onSubscription)
            m_params.onSubscription();
    });

    // The back arrow of the right-to-left interface points right; turned by π it points at the
    // left edge where the button sits.
    m_back = new IconOnlyButton(QStringLiteral("ic_arrow_back"), QStringLiteral("بازگشت"), M_PI, this);
    m_back->setObjectName(QStringLiteral("topBarBack"));
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_params.onBack)
            m_params.onBack();
    });

    m_form = topCommandBarForm(width(), m_params.subscriptionLabel);
    applyParams();
}

TopCommandBar::~TopCommandBar()
{
    // The menu was opened against this bar and its pill, so one still up is closed before they are
    // destroyed.
    if (m_menu)
        m_menu->closeNow();
}

void TopCommandBar::setParams(TopCommandBarParams params)
{
    m_params = std::move(params);
    applyParams();
    if (m_menu)
        m_menu->refreshLists();
}

void TopCommandBar::applyParams()
{
    m_logo->setTappable(bool(m_params.onLogoTap));
    // No handler, no button. layoutControls tests the same handler, so the button's place and gap
    // vanish with it.
    m_back->setVisible(bool(m_params.onBack));
    applyForm();
}

void TopCommandBar::applyForm()
{
    m_form = topCommandBarForm(width(), m_params.subscriptionLabel);
    // Setting the height can bring on a resizeEvent and with it this method again; the test ends
    // that loop. The minimum is compared too, as a height that merely happens to match is not yet
    // fixed.
    if (height() != m_form.height || minimumHeight() != m_form.height)
        setFixedHeight(m_form.height);
    m_logo->setFixedSize(m_form.logo);
    m_category->setLabel(m_form.categoryLabel);
    m_category->setHorizontalInset(m_form.categoryInset);
    m_subscription->setLabel(m_form.subscriptionLabel);
    m_subscription->setHorizontalInset(m_form.subscriptionInset);
    layoutControls();
    update();
}

void TopCommandBar::layoutControls()
{
    const int w = width();
    const int top = m_form.marginVertical;
    const int inner = m_form.height - 2 * m_form.marginVertical;
    // Centres within the vertical margins: in the 86 form the inner height is 62, so the 52 logo
    // lands at 12 + 5 = 17.
    auto centred = [&](int h) { return top + (inner - h) / 2; };

    // From the right edge: logo, gap, category pill, gap, search.
    int x = w - m_form.marginHorizontal;
    // Plain coordinates, which Qt does not mirror for right-to-left. At width 1320 the logo starts
    // at 1320 - 16 - 168 = 1136 and the category pill ends at 1126.
    m_logo->move(x - m_form.logo.width(), centred(m_form.logo.height()));
    x -= m_form.logo.width() + m_form.gapAfterLogo;
    const int pillWidth = m_category->preferredWidth();
    m_category->setGeometry(x - pillWidth, centred(Pill::kHeight), pillWidth, Pill::kHeight);
    x -= pillWidth + m_form.gapAfterCategory;
    m_search->move(x - m_search->width(), centred(m_search->height()));

    // From the left edge: the back button (when offered), a gap, then the subscription pill.
    int left = m_form.marginHorizontal;
    // Without a back button the subscription pill starts right at the margin.
    if (m_params.onBack) {
        m_back->move(left, centred(m_back->height()));
        left += m_back->width() + m_form.gapBeforeBack;
    }
    const int subscriptionWidth = m_subscription->preferredWidth();
    m_subscription->setGeometry(left, centred(Pill::kHeight), subscriptionWidth, Pill::kHeight);
}

int TopCommandBar::heightForWidth(int width) const
{
    // Works out the form for the width asked about; m_form describes the current width and may
    // differ.
    return topCommandBarForm(width, m_params.subscriptionLabel).height;
}

QSize TopCommandBar::sizeHint() const
{
    return {1320, m_form.height};
}

QSize TopCommandBar::minimumSizeHint() const
{
    // A minimum width of 0 leaves the bar free to shrink into its compact form.
    return {0, m_form.height};
}

void TopCommandBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyForm();
}

void TopCommandBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(kBottomLine));
}

void TopCommandBar::keyPressEvent(QKeyEvent *event)
{
    // Only Left and Right go to the line navigation, told right to left because the reading order
    // starts at the right edge. Other keys, and arrows it does not take, go on to QWidget.
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        && KeyboardNavigation::handleLineKey(event, KeyboardNavigation::readingOrder(this), Qt::Horizontal,
                                             Qt::RightToLeft))
        return;
    QWidget::keyPressEvent(event);
}

void TopCommandBar::openMegaMenu()
{
    // A click while the menu is up does nothing, but one that is already closing does not block
    // opening the next.
    if (m_menu && !m_menu->isClosing())
        return;
    m_menu = CategoryMegaMenu::open(this, m_category);
    // Opening may yield no menu; the pill then stays marked as collapsed.
    if (!m_menu)
        return;
    Accessibility::setExpanded(m_category, true);
    // The pill is the connection's context object, so the connection ends with it and the captured
    // pointer is never used after its destruction.
    connect(m_menu, &CategoryMegaMenu::closed, m_category,
            [pill = m_category] { Accessibility::setExpanded(pill, false); });
}
