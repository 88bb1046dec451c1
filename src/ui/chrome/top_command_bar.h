#pragma once

#include "core/models/navigation_types.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class CategoryMegaMenu;

namespace ChromeControls {
class LogoBadge;
class Pill;
class IconOnlyButton;
} // namespace ChromeControls

// The three forms of the bar, chosen by the width it is given.
struct TopCommandBarForm
{
    enum class Kind { compact, medium, wide };
    Kind kind = Kind::wide;
    int height = 86;
    int marginHorizontal = 16;
    int marginVertical = 12;
    QSize logo{168, 52};
    int gapAfterLogo = 10;
    QString categoryLabel;
    int categoryInset = 16;
    int gapAfterCategory = 8;
    QString subscriptionLabel;
    int subscriptionInset = 16;
    int gapBeforeBack = 8;
};

// What every owner hands the bar; absent optional actions are empty functions.
struct TopCommandBarParams
{
    std::function<void()> onBack; // optional: no back button without it
    std::function<void()> onSearch;
    std::function<void()> onLogoTap; // optional: an inert logo without it
    std::function<void()> onOpenArchive; // accepted, never raised by the bar
    std::function<void(TopCommandMenuAction)> onMenuAction;
    std::function<void(const TopCommandArchiveSelection &)> onArchiveSelection;
    std::function<void()> onSubscription;
    QString subscriptionLabel;
    ShellMenus menus; // the category menu's five lists
};

// The form for a width (below 1180 compact, below 1320 medium, else wide), with the subscription
// text that form shows for the owner's label.
TopCommandBarForm topCommandBarForm(qreal width, const QString &subscriptionLabel);
// The subscription text of the medium form.
QString compactSubscriptionLabel(const QString &text);

// The bar under the window caption: logo, category pill (opens the mega menu), search, subscription
// pill and, when the owner offers one, a back button. Its row runs right to left whatever the
// surrounding direction. It owns no data: every control raises one of the owner's callbacks.
class TopCommandBar : public QWidget
{
    Q_OBJECT
public:
    explicit TopCommandBar(TopCommandBarParams params, QWidget *parent = nullptr);
    ~TopCommandBar() override;

    // Rebuilds the bar with new parameters (label, lists, back action appearing or going).
    void setParams(TopCommandBarParams params);
    const TopCommandBarParams &params() const { return m_params; }

    // The category pill's action: opens the mega menu under the pill over the window. Does nothing
    // while one is open (not closing) or when the bar is not shown in a window.
    void openMegaMenu();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Left and Right move along the bar's controls in its direction.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyParams();
    void applyForm();
    void layoutControls();

    TopCommandBarParams m_params;
    TopCommandBarForm m_form;
    ChromeControls::LogoBadge *m_logo = nullptr;
    ChromeControls::Pill *m_category = nullptr;
    ChromeControls::IconOnlyButton *m_search = nullptr;
    ChromeControls::Pill *m_subscription = nullptr;
    ChromeControls::IconOnlyButton *m_back = nullptr;
    QPointer<CategoryMegaMenu> m_menu;
};
