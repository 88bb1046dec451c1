#pragma once

#include "features/browse/faq_desktop_screen_state.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QVBoxLayout;
class WidthFittedScrollArea;

// The frequently asked questions: a centred column of question cards under a heading; a click on
// a card opens or closes its answer. Public: no session is sent. Its state (the questions, the
// answers open, the load) is a FaqDesktopScreenState.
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

    FaqDesktopScreenState &state() { return *m_state; }
    const FaqDesktopScreenState &state() const { return *m_state; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void syncCards();

    QString m_title;
    FaqDesktopScreenState *m_state;
    // The questions the cards were built for.
    std::optional<quint64> m_cardsRevision;

    BrowseParts::StateStack *m_body;
    WidthFittedScrollArea *m_list;
    QWidget *m_column;
    QVBoxLayout *m_cards;
};
