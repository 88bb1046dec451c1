#pragma once

#include "core/models/session.h"
#include "ui/chrome/top_command_bar_types.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ChromePageFrame;
class DesktopApiService;
class PurchaseDesktopScreen;

// What an opener hands the purchase page, in its order.
struct PurchaseStandaloneScreenParams
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    // The purchase section's sign-in request; each opener decides what it does.
    std::function<void()> onRequireLogin;
    // Title pages pass none: the section then acts for the stored session.
    std::optional<Session> session;
    bool hasSession = false;
    QString accountLabel;
    // The opener's sign-in action (the sidebar's easy login, its account action without a session).
    std::function<void()> onOpenLogin;
    std::function<void(int)> onSidebarSelected;
    std::function<void()> onOpenSearch;
    std::function<void()> onOpenArchive;
    std::function<void(TopCommandMenuAction)> onTopMenuAction;
    std::function<void(const TopCommandArchiveSelection &)> onTopArchiveSelection;
    QList<TopCommandArchiveSelection> categoryItems;
    QList<TopCommandArchiveSelection> movieGenreItems;
    QList<TopCommandArchiveSelection> seriesGenreItems;
    QList<TopCommandArchiveSelection> countryItems;
    QList<TopCommandArchiveSelection> languageItems;
    QString title = QStringLiteral("خرید اشتراک");
};

// The purchase section as a page of its own, pushed over the shell in the window chrome. What the
// chrome asks for goes back to the opener and the shell; leaving for another section returns to the
// shell, and the back arrow closes this page alone.
class PurchaseStandaloneScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PurchaseStandaloneScreen(PurchaseStandaloneScreenParams params, QWidget *parent = nullptr);

    PurchaseDesktopScreen *section() const { return m_section; }
    ChromePageFrame *frame() const { return m_frame; }

    void handleSidebarSelected(int index);
    void openAccountFromSidebar();
    void openPlaySettingsFromSidebar();
    void handleTopMenuAction(TopCommandMenuAction action);
    void handleTopArchiveSelection(const TopCommandArchiveSelection &selection);

private:
    void rebuildChrome();

    PurchaseStandaloneScreenParams m_params;
    ChromePageFrame *m_frame;
    PurchaseDesktopScreen *m_section;
};
