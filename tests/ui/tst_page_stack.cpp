#include "run_task.h"
#include "wait_for.h"
#include "ui/motion.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

namespace {

QCoro::Task<QVariant> awaitResult(ResultCompletion completion)
{
    co_return co_await completion;
}

QCoro::Task<> waitInto(ResultCompletion completion, std::optional<QVariant> *out)
{
    out->emplace(co_await completion);
}

QWidget *page(const QString &name)
{
    auto *w = new QLabel(name);
    w->setObjectName(name);
    return w;
}

} // namespace

class TestPageStack : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Motion::setDurationScale(0); }

    void pushAndPopCompleteWithResults()
    {
        PageStack stack;
        stack.resize(400, 300);
        stack.show();
        QSignalSpy changed(&stack, &PageStack::currentChanged);
        stack.push(page("root"));
        QWidget *a = page("a");
        std::optional<QVariant> answerA;
        auto waitA = waitInto(stack.push(a), &answerA);
        QCOMPARE(stack.depth(), 2);
        QCOMPARE(stack.top(), a);
        QVERIFY(!answerA);

        // The page below stays alive (hidden) while another is on top.
        QWidget *b = page("b");
        std::optional<QVariant> answerB;
        auto waitB = waitInto(stack.push(b), &answerB);
        QPointer<QWidget> aAlive(a);
        QVERIFY(aAlive);
        QVERIFY(!a->isVisible());
        QVERIFY(b->isVisible());

        QVERIFY(stack.pop(QVariant(QStringLiteral("from b"))));
        QCOMPARE(answerB, std::optional<QVariant>(QStringLiteral("from b")));
        QVERIFY(!answerA);
        QCOMPARE(stack.top(), a);
        QVERIFY(a->isVisible());

        // A page pops itself once; the second time (or when it is not on top) nothing happens.
        QVERIFY(stack.pop(a, 7));
        QVERIFY(!stack.pop(a, 8));
        QCOMPARE(answerA, std::optional<QVariant>(7));
        QCOMPARE(stack.depth(), 1);
        QVERIFY(!stack.pop());
        QCOMPARE(stack.top()->objectName(), QStringLiteral("root"));
        QCOMPARE(changed.count(), 5);

        // Popped pages are deleted afterwards.
        QPointer<QWidget> bGone(b);
        WAIT_FOR(!bGone);
    }

    void awaitedThroughACoroutine()
    {
        PageStack stack;
        stack.push(page("root"));
        QWidget *detail = page("detail");
        ResultCompletion result = stack.push(detail);
        QTimer::singleShot(0, detail, [detail] { PageStack::of(detail)->pop(detail, QStringLiteral("done")); });
        QCOMPARE(TestTasks::run(awaitResult(result)).toString(), QStringLiteral("done"));
    }

    void popToFirstAnswersEveryPageWithNothing()
    {
        PageStack stack;
        stack.push(page("root"));
        std::optional<QVariant> a, b, c;
        auto ta = waitInto(stack.push(page("a")), &a);
        auto tb = waitInto(stack.push(page("b")), &b);
        auto tc = waitInto(stack.push(page("c")), &c);
        stack.popToFirst();
        QCOMPARE(stack.depth(), 1);
        QVERIFY(a && b && c);
        QVERIFY(!a->isValid() && !b->isValid() && !c->isValid());
        QCOMPARE(stack.top(), stack.root());
    }

    // An opener may push the next page as soon as it is answered.
    void pushFromTheAnswer()
    {
        PageStack stack;
        stack.push(page("root"));
        ResultCompletion first = stack.push(page("first"));
        bool pushedNext = false;
        auto follow = [](PageStack *s, ResultCompletion c, bool *flag) -> QCoro::Task<> {
            co_await c;
            s->push(page("second"));
            *flag = true;
        };
        auto task = follow(&stack, first, &pushedNext);
        stack.pop();
        QVERIFY(pushedNext);
        QCOMPARE(stack.depth(), 2);
        QCOMPARE(stack.top()->objectName(), QStringLiteral("second"));
    }

    // A covered page that finishes leaves from beneath: the top page stays shown, its opener is
    // answered; the root and pages not on the stack are refused.
    void removeTakesAPageFromBeneath()
    {
        PageStack stack;
        stack.resize(400, 300);
        stack.show();
        stack.push(page("root"));
        QWidget *a = page("a");
        std::optional<QVariant> answerA;
        auto waitA = waitInto(stack.push(a), &answerA);
        QWidget *b = page("b");
        stack.push(b);
        QSignalSpy changed(&stack, &PageStack::currentChanged);
        QVERIFY(stack.remove(a, 3));
        QCOMPARE(answerA, std::optional<QVariant>(3));
        QCOMPARE(stack.depth(), 2);
        QCOMPARE(stack.top(), b);
        QVERIFY(b->isVisible());
        QCOMPARE(changed.count(), 0);
        QVERIFY(!stack.remove(a));
        QVERIFY(!stack.remove(stack.root()));
        QPointer<QWidget> aGone(a);
        WAIT_FOR(!aGone);
        // The top page leaves as a pop does.
        QVERIFY(stack.remove(b));
        QCOMPARE(stack.top(), stack.root());
        QCOMPARE(changed.count(), 1);
    }

    void pageDeletedElsewhereLeavesTheStack()
    {
        PageStack stack;
        stack.push(page("root"));
        QWidget *a = page("a");
        std::optional<QVariant> answer;
        auto t = waitInto(stack.push(a), &answer);
        delete a;
        QVERIFY(answer && !answer->isValid());
        QCOMPARE(stack.depth(), 1);
    }

    void stackGoneAnswersLater()
    {
        auto *stack = new PageStack;
        stack->push(page("root"));
        std::optional<QVariant> answer;
        auto t = waitInto(stack->push(page("a")), &answer);
        delete stack;
        QVERIFY(!answer); // not from inside the destructor
        WAIT_FOR(answer.has_value());
        QVERIFY(!answer->isValid());
    }

    void pushedPagesAreRightToLeft()
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        PageStack stack;
        stack.push(page("root"));
        QWidget *p = page("pushed");
        stack.push(p);
        QCOMPARE(p->layoutDirection(), Qt::RightToLeft);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The page shown holds the focus (its keys reach it); a pop gives the focus back to the control
    // of the page below that had it.
    void popGivesTheFocusBack()
    {
        PageStack stack;
        QWidget *root = page("root");
        auto *opener = new QPushButton(QStringLiteral("open"), root);
        stack.push(root);
        stack.resize(400, 300);
        stack.show();
        QVERIFY(QTest::qWaitForWindowActive(&stack));
        opener->setFocus(Qt::TabFocusReason);
        QWidget *pushed = page("pushed");
        stack.push(pushed);
        QVERIFY(pushed->hasFocus());
        QVERIFY(stack.pop());
        QVERIFY(opener->hasFocus());
    }

    // An opener built again while the page above was shown (a card laid out anew): its twin, of the
    // same kind and name, has the focus back.
    void popGivesTheFocusToTheOpenersTwin()
    {
        PageStack stack;
        QWidget *root = page("root");
        auto *column = new QVBoxLayout(root);
        column->addWidget(new QPushButton(QStringLiteral("other"), root));
        auto *opener = new QPushButton(QStringLiteral("open"), root);
        opener->setAccessibleName(QStringLiteral("card"));
        column->addWidget(opener);
        stack.push(root);
        stack.resize(400, 300);
        stack.show();
        QVERIFY(QTest::qWaitForWindowActive(&stack));
        opener->setFocus(Qt::TabFocusReason);
        stack.push(page("pushed"));
        delete opener;
        auto *twin = new QPushButton(QStringLiteral("open"), root);
        twin->setAccessibleName(QStringLiteral("card"));
        column->addWidget(twin);
        QVERIFY(stack.pop());
        QVERIFY(twin->hasFocus());
    }
};

QTEST_MAIN(TestPageStack)
#include "tst_page_stack.moc"
