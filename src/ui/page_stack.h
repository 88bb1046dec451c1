#pragma once

#include "core/async/completion.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

// The pages of the window, one above the other: only the top one is shown, the pages below stay
// alive (with their state and scroll positions) until they are popped. push() returns an awaitable
// that completes with the page's result when that page is popped (an empty QVariant when it was
// popped without one, by popToFirst or because the stack went away).
//
//   QVariant answer = co_await PageStack::of(this)->push(new TitlePage(...));
//
// A page finds its stack with PageStack::of(page) and closes itself with pop(result). The page shown
// takes the focus (so that its keys reach it), and at a pop the control that had the focus on the
// page below gets it back.
class PageStack final : public QWidget
{
    Q_OBJECT
public:
    explicit PageStack(QWidget *parent = nullptr);
    ~PageStack() override;

    // The stack that holds widget (or one of its ancestors); nullptr when none does.
    static PageStack *of(const QWidget *widget);

    // Puts page on top (the stack takes ownership) and returns the awaitable of its result. The
    // first page pushed is the root page: it is never popped.
    ResultCompletion push(QWidget *page);
    // Pops the top page (never the root); returns false when only the root is left.
    bool pop(const QVariant &result = {});
    // Pops page when it is the top page; false otherwise (a page pops itself only once).
    bool pop(QWidget *page, const QVariant &result = {});
    // Takes page off the stack wherever it stands, also beneath other pages (never the root);
    // false when it is not on the stack. A page that finishes its work while covered leaves this way.
    bool remove(QWidget *page, const QVariant &result = {});
    // Pops every page above the root.
    void popToFirst();

    int depth() const { return int(m_entries.size()); }
    QWidget *top() const;
    QWidget *root() const;
    QList<QWidget *> pages() const;

Q_SIGNALS:
    // The page shown now, after every push and pop.
    void currentChanged(QWidget *page);

private:
    struct Entry
    {
        QPointer<QWidget> page;
        const QWidget *raw; // identifies the entry while the page is being destroyed
        ResultCompletion result;
        // What had the focus on the page below when this one was pushed: it gets it back at the pop.
        QPointer<QWidget> opener;
        QByteArray openerClass;
        QString openerName;
    };
    void popTop(const QVariant &result);
    // The control on `page` that takes the focus back when the entry above it goes, null for none.
    static QWidget *openerOn(QWidget *page, const Entry &entry);
    void pageDestroyed(const QObject *page);
    void showPage(QWidget *page);

    QStackedLayout *m_layout;
    QList<Entry> m_entries;
};
