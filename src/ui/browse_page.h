#pragma once

#include <QString>
#include <QStringList>

class QScrollBar;
class QVBoxLayout;
class QWidget;

// The page frame that the browse screens (downloads, watchlist, charts, lists, artists, questions,
// play settings) and the account's list screens share: the centred column, the loading-more pill,
// the shell's inputs and the scroll left below the view.
namespace BrowseParts {

// The width of the centred content column for an available width W: W less side margins of
// max(0.12 × W, 56), clamped to 320 … 860.
int centredColumnWidth(int availableWidth);

// A scrolling page's content holding one centred column, which the screen sizes with
// centredColumnWidth; the column's vertical layout has no margins and the given spacing.
struct CentredColumnPage
{
    QWidget *content;
    QWidget *column;
    QVBoxLayout *layout;
};
CentredColumnPage centredColumnPage(const QString &columnName, int verticalPadding, int spacing);

// A dark rounded pill holding a small spinner and a text ("در حال بارگیری بیشتر...").
QWidget *loadingPill(const QString &text, QWidget *parent = nullptr);

// What the shell last handed a browse screen: the API base and the paths of its section. The first
// inputs, another trimmed base or another path list start the screen over.
class ShellInputs
{
public:
    // Keeps the inputs; true when the screen starts (over) with them.
    bool take(const QString &apiBase, const QStringList &paths = {});
    const QString &apiBase() const { return m_apiBase; }
    const QStringList &paths() const { return m_paths; }

private:
    bool m_started = false;
    QString m_apiBase;
    QStringList m_paths;
};

// What is left to scroll below the view: max(0, maximum − value).
int remainingScroll(const QScrollBar *bar);

} // namespace BrowseParts
