#pragma once

#include <QObject>

class QAbstractScrollArea;

// The scroll behaviour of every page: scrollable areas draw no scrollbars, while wheel, keyboard and
// touch-drag scrolling keep working. Installed once on the application (AppTheme::apply); it turns
// the bars off for every scroll area as it is polished.
class NoScrollbarBehavior final : public QObject
{
    Q_OBJECT
public:
    explicit NoScrollbarBehavior(QObject *parent = nullptr);

    // Installs one behaviour on the application (repeated calls do nothing).
    static void install();
    // Applies the behaviour to one scroll area now.
    static void applyTo(QAbstractScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
