#pragma once

#include "features/account/user_list_dialog_states.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class DesktopApiService;
class PanelActionButton;
class PanelTextField;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
namespace ListScreenParts {
class CloseMark;
}

// The dialogs of the user's lists screen: creating or editing a list, adding a title to a list, and
// confirming a list's deletion. Each is shown as a panel dialog and answers true only after its
// request succeeded (the screen then reloads); false from its close and cancel controls.

// Creates a list (without one) or edits the given list: title, description and kind.
class EditUserListDialog final : public QWidget
{
    Q_OBJECT
public:
    EditUserListDialog(QString apiBase, DesktopApiService *api, Session session, std::optional<UserManagedList> list,
                       QWidget *parent = nullptr);

    EditUserListDialogState &state() { return *m_state; }
    // The list is being saved.
    bool requestUnderWay() const;

private:
    void rebuild();

    EditUserListDialogState *m_state;

    PanelTextField *m_title = nullptr;
    PanelTextField *m_description = nullptr;
    QWidget *m_movieChip = nullptr;
    QWidget *m_seriesChip = nullptr;
    QLabel *m_statusLine = nullptr;
    ListScreenParts::CloseMark *m_close = nullptr;
    PanelActionButton *m_save = nullptr;
    PanelActionButton *m_cancel = nullptr;
};

// Searches the catalogue (360 ms after the last change, at least 2 characters, titles of the list's
// kind) and adds one title to the list; what it finds and adds is its state's.
class AddListItemDialog final : public QWidget
{
    Q_OBJECT
public:
    AddListItemDialog(QString apiBase, DesktopApiService *api, Session session, UserManagedList list,
                      QSet<qint64> existingPostIds, QWidget *parent = nullptr);

    AddListItemDialogState &state() { return *m_state; }
    // A title is being added.
    bool requestUnderWay() const;

private:
    void rebuild();

    AddListItemDialogState *m_state;

    ListScreenParts::CloseMark *m_close = nullptr;
    PanelTextField *m_search = nullptr;
    QStackedWidget *m_area = nullptr;
    QLabel *m_areaText = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QLabel *m_messageLine = nullptr;
};

// "حذف " and the list's title, the warning, and the delete and cancel buttons.
class ConfirmDeleteListDialog final : public QWidget
{
    Q_OBJECT
public:
    explicit ConfirmDeleteListDialog(const UserManagedList &list, QWidget *parent = nullptr);
};
