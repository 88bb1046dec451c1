#pragma once

#include "features/account/views/panel_fields.h"
#include "features/account/views/user_list_dialogs.h"
#include "manual_scheduler.h"
#include "run_task.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <chrono>

// Searches the add-title dialog for query as the user types it (the search waits its 360 ms on the
// manual clock) and clicks the first title found. False when no title was found in time.
inline bool addFirstFoundTitle(AddListItemDialog *dialog, const QString &query)
{
    using namespace std::chrono_literals;
    ManualScheduler clock;
    auto *field = dialog->findChild<PanelTextField *>(QStringLiteral("listSearchField"));
    if (!field)
        return false;
    field->findChild<QLineEdit *>(QStringLiteral("panelFieldLine"))->setText(query);
    clock.advance(360ms);
    if (!TestTasks::waitUntil([dialog] { return !dialog->state().results().isEmpty(); }))
        return false;
    auto *result = dialog->findChild<QAbstractButton *>(QStringLiteral("listSearchResult"));
    if (!result)
        return false;
    result->click();
    return true;
}
