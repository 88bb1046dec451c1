/*
 * Keeps a window's pages as a list of entries beside a QStackedLayout, with the shown page at the
 * end of the list. push() adds a page together with its awaitable result and a note of which
 * control had the focus. The pop paths take the entry out first, then detach and delete the page,
 * show the one below and complete the result last. Pages deleted from elsewhere are noticed
 * through pageDestroyed(), so a deliberate removal first disconnects from the page.
 */
#include "ui/page_stack.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStackedLayout>
#include <QTimer>
#include <utility>

PageStack::PageStack(QWidget *parent) : QWidget(parent), m_layout(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("pageStack"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setStackingMode(QStackedLayout::StackOne);
}

PageStack::~PageStack()
{
    // Whoever still waits for a page is answered with nothing, from the event loop (not from inside
    // this destructor): its coroutine then sees that its widgets are gone and ends.
    const QList<Entry> entries = std::exchange(m_entries, {});
    // The list is already empty here, so code that runs while a page dies finds an empty stack.
    for (const Entry &e : entries) {
        if (e.page) {
            // Without this the delete would call pageDestroyed() on a stack that is being
            // destroyed.
            e.page->disconnect(this);
            delete e.page.data();
        }
        // The lambda holds its own copy and is tied to the application, since the entry and this
        // stack are gone when it runs.
        ResultCompletion result = e.result;
        if (!result.isDone())
            QTimer::singleShot(0, QCoreApplication::instance(), [result] { result.complete(QVariant()); });
    }
}

PageStack *PageStack::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(const_cast<QWidget *>(w)))
            return stack;
    }
    return nullptr;
}

ResultCompletion PageStack::push(QWidget *page)
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *below = top();
    Entry entry{page, page, ResultCompletion(), nullptr, {}, {}};
    // Only a focus inside the page below can be given back. Class and name are noted as well, so
    // that openerOn() can look for a replacement once the widget itself is deleted.
    if (below && below->isAncestorOf(focus)) {
        entry.opener = focus;
        entry.openerClass = focus->metaObject()->className();
        entry.openerName = focus->accessibleName();
    }
    // Without a page there is nothing to wait for: the caller gets a result already answered, and
    // the stack stays as it was.
    if (!page) {
        entry.result.complete(QVariant());
        return entry.result;
    }
    m_entries.append(entry);
    connect(page, &QObject::destroyed, this, &PageStack::pageDestroyed);
    m_layout->addWidget(page);
    showPage(page);
    return entry.result;
}

bool PageStack::pop(const QVariant &result)
{
    if (m_entries.size() <= 1)
        return false;
    popTop(result);
    return true;
}

bool PageStack::pop(QWidget *page, const QVariant &result)
{
    if (m_entries.size() <= 1 || !page || m_entries.last().page != page)
        return false;
    popTop(result);
    return true;
}

bool PageStack::remove(QWidget *page, const QVariant &result)
{
    if (!page || m_entries.size() <= 1 || m_entries.first().page == page)
        return false;
    if (m_entries.last().page == page) {
        popTop(result);
        return true;
    }
    // A covered page: with A, B and C on the stack, removing B takes index 1 and leaves C showing,
    // so no focus moves and currentChanged is not emitted.
    for (qsizetype i = 1; i < m_entries.size(); ++i) {
        if (m_entries[i].page != page)
            continue;
        Entry entry = m_entries.takeAt(i);
        page->disconnect(this);
        m_layout->removeWidget(page);
        page->hide();
        page->deleteLater();
        // The page shown stays as it is.
        entry.result.complete(result);
        return true;
    }
    return false;
}

void PageStack::popToFirst()
{
    while (m_entries.size() > 1)
        popTop(QVariant());
}

void PageStack::popTop(const QVariant &result)
{
    Entry entry = m_entries.takeLast();
    if (QWidget *page = entry.page) {
        page->disconnect(this);
        m_layout->removeWidget(page);
        page->hide();
        // Deleted later, because a page that pops itself still has its own code running.
        page->deleteLater();
    }
    if (QWidget *next = top()) {
        showPage(next);
        // showPage() has just focused the page itself; an opener that is found takes the focus
        // over from it.
        if (QWidget *opener = openerOn(next, entry))
            opener->setFocus(Qt::OtherFocusReason);
    }
    // The opener continues after the stack is consistent again (it may push at once).
    entry.result.complete(result);
}

// A page deleted by someone else leaves the stack as if popped without a result.
void PageStack::pageDestroyed(const QObject *page)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].raw != page)
            continue;
        const bool wasTop = i == m_entries.size() - 1;
        Entry entry = m_entries.takeAt(i);
        if (wasTop) {
            if (QWidget *next = top())
                showPage(next);
        }
        entry.result.complete(QVariant());
        return;
    }
}

QWidget *PageStack::openerOn(QWidget *page, const Entry &entry)
{
    const auto usable = [page](const QWidget *w) {
        return page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    };
    // While the original opener lives it is the only candidate: if it is hidden or has left the
    // page, no twin is searched for.
    if (entry.opener)
        return page->isAncestorOf(entry.opener) && entry.opener->isVisible() ? entry.opener.data() : nullptr;
    // The opener was built again meanwhile (a card of a list laid out anew): its twin, the control
    // of the same kind and name, takes the focus.
    if (entry.openerClass.isEmpty() || entry.openerName.isEmpty())
        return nullptr;
    const auto all = page->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (w->accessibleName() == entry.openerName && entry.openerClass == w->metaObject()->className() && usable(w))
            return w;
    }
    return nullptr;
}

void PageStack::showPage(QWidget *page)
{
    m_layout->setCurrentWidget(page);
    page->setFocus(Qt::OtherFocusReason);
    Q_EMIT currentChanged(page);
}

QWidget *PageStack::top() const
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it->page)
            return it->page;
    }
    return nullptr;
}

QWidget *PageStack::root() const
{
    return m_entries.isEmpty() ? nullptr : m_entries.first().page.data();
}

QList<QWidget *> PageStack::pages() const
{
    QList<QWidget *> out;
    for (const Entry &e : m_entries) {
        if (e.page)
            out.append(e.page);
    }
    return out;
}
