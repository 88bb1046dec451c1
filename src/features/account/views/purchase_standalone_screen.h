#pragma once

#include "core/models/session.h"
#include "core/models/navigation_types.h"
#include "features/account/purchase_standalone_screen_state.h"
#include "ui/navigation/screen_context.h"
#include "ui/navigation/navigator.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ChromePageFrame;
class PurchaseDesktopScreen;

// The purchase page works with its opener's request (navigator.h): the opener (the API base, the
// account view, the category lists, and the navigator that the sections and menu choices go to)
// and the opener's own actions.
using PurchaseStandaloneScreenParams = PurchasePageRequest;

// The purchase section as a page of its own, pushed over the shell in the window chrome. What the
// chrome asks for goes back to the opener and the shell; leaving for another section returns to the
// shell, and the back arrow closes this page alone. The sidebar and the section follow the stored
// session (PurchaseStandaloneScreenState).
class PurchaseStandaloneScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PurchaseStandaloneScreen(PurchaseStandaloneScreenParams params, QWidget *parent = nullptr);

    void handleSidebarSelected(Section section);
    void openAccountFromSidebar();
    void openPlaySettingsFromSidebar();
    void handleTopMenuAction(TopCommandMenuAction action);
    void handleTopArchiveSelection(const TopCommandArchiveSelection &selection);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildChrome();
    ScreenContext sectionContext() const;
    void handOff(Section section, PurchaseStandaloneScreenState::HandOff step);

    PurchaseStandaloneScreenParams m_params;
    PurchaseStandaloneScreenState *m_state;
    PurchaseDesktopScreen *m_section;
    ChromePageFrame *m_frame;
};
