#pragma once

#include "core/models/catalogue_models.h"
#include "ui/browse_page.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class QVBoxLayout;
class WidthFittedScrollArea;

// The frequently asked questions: a centred column of question cards under a heading; a click on
// a card opens or closes its answer. Public: no session is sent.
class FaqDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    // Nothing loads before the first setContext.
    FaqDesktopScreen(ScreenContext context, QString title, QWidget *parent = nullptr);
    ~FaqDesktopScreen() override;

    // New inputs from the shell: the first ones, another trimmed base or another path list load again.
    void setContext(ScreenContext context, const QStringList &paths);

    // The width of the centred column for an available width.
    static int columnWidth(int availableWidth);

    const QList<FaqEntry> &entries() const { return m_entries; }
    void toggle(const QString &question);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadFaqs();
    QCoro::Task<> runLoad(int generation);
    void rebuild();
    void syncCards();

    ScreenContext m_context;
    QString m_title;
    BrowseParts::ShellInputs m_inputs;
    int m_generation = 0;
    QList<FaqEntry> m_entries;
    QSet<QString> m_expanded;
    bool m_loading = false;
    std::optional<QString> m_error;

    BrowseParts::StateStack *m_body;
    WidthFittedScrollArea *m_list;
    QWidget *m_column;
    QVBoxLayout *m_cards;
};
