/*
 * Runs the window shell's calls against a live frameless window, so that the answers come from a
 * real host and not from a stub. Calls go out through DesktopShell, or straight to the handler
 * registered for its channel, and the tests compare both the answer and the state the window is
 * left in. A fresh window with its own host is built before each test and deleted after it. The
 * folder picker tests start the pick as a coroutine, find the dialog it opens under the window,
 * work its widgets and then wait for the coroutine's answer. The chosen shell variant and the
 * application's layout direction are shared by the whole process, so a test that changes one puts
 * it back.
 */
#include "app/desktop_shell_host.h"
#include "app/tarvio_app.h"
#include "core/platform/desktop_shell.h"
#include "core/platform/desktop_system_shell.h"
#include "fake_opener.h"
#include "run_task.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <QtTest>

namespace {

// Starts the folder picker of the system shell and waits for its dialog.
struct PickerRun
{
    // Two levels of "empty": the outer optional stays empty while the pick is still running, the
    // inner one is empty when the pick ended without a folder. A cancelled pick therefore has a
    // value, and that value is nullopt.
    std::optional<std::optional<QString>> answer;
    // Declared after the answer on purpose: members are built in this order, and the coroutine
    // begins to run as soon as it is called, with the address of the answer in hand. For the same
    // reason a PickerRun has to stay where it was made until the answer is in.
    QCoro::Task<> task;

    // Takes the folder by value, so the coroutine's frame keeps its own copy; a reference could
    // outlive the caller's temporary string once the coroutine is suspended.
    static QCoro::Task<> pick(QString current, std::optional<std::optional<QString>> *out)
    {
        *out = co_await DesktopSystemShell::pickDirectory(current);
    }
    explicit PickerRun(const QString &current) : task(pick(current, &answer)) { }
};

// The dialog appears some time after the pick has begun, so the search is repeated until one is
// both found and visible. It has to be a descendant of the given window to be found. Null when the
// wait ends with no such dialog, which callers check first.
QFileDialog *openPicker(QWidget *window)
{
    QFileDialog *dialog = nullptr;
    TestTasks::waitUntil([&] {
        dialog = window->findChild<QFileDialog *>(QStringLiteral("downloadFolderPicker"));
        return dialog && dialog->isVisible();
    });
    return dialog;
}

// The ink of a text as a label's text is drawn (a painter starts in the application's
// direction), cut to its bounds: two texts that read the same give the same picture.
QImage inkOf(const QString &text, const QFont &font, Qt::LayoutDirection direction)
{
    // The text is drawn on one line in a strip 1560 px wide (1600 less 20 at either side); what
    // goes beyond it is cut off and takes no part in the comparison.
    QImage image(1600, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setLayoutDirection(direction);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // AlignLeft alone is mirrored under a right-to-left painter. AlignAbsolute keeps both
    // directions starting from the same left edge, so a difference in the pictures comes from the
    // order of the glyphs and not from where they were placed.
    painter.drawText(image.rect().adjusted(20, 0, -20, 0), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, text);
    painter.end();
    // Grows from an empty rectangle to the bounds of the pixels that are not pure white. With no
    // ink at all it stays null, and copying a null rectangle gives the whole white image.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
    return image.copy(ink);
}

// A text without its direction marks.
QString unmarked(QString text)
{
    // Covers the marks, embeddings, overrides and isolates. The zero-width non-joiner (U+200C) is
    // not in the set, because it is part of the Persian folder names used below and must survive
    // for the paths to compare equal.
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return text.remove(marks);
}

} // namespace

// Drives the real host side of the window shell on a real window.
class TestDesktopShellHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void toggleMaximise();
    void fullScreenInAndOut();
    void refusesNonWebAddresses();
    void webAddressAnswerIsTheOpenersExit_data();
    void webAddressAnswerIsTheOpenersExit();
    void folderPickerOpensInTheGivenFolder_data();
    void folderPickerOpensInTheGivenFolder();
    void folderPickerSpeaksPersianWhereTheSystemHasIt();
    void folderPickerShowsItsPlacesWhole();
    void folderPickerShowsPathsLeftToRight();
    void unknownMethodFailsAndHostLeavesWithWindow();

private:
    // Owned by the test object and valid between init and cleanup. A test that deletes the window
    // itself must set this to null, or cleanup would delete it a second time.
    QWidget *m_window = nullptr;
};

void TestDesktopShellHost::init()
{
    m_window = new QWidget();
    m_window->setWindowFlag(Qt::FramelessWindowHint);
    m_window->resize(640, 400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Not kept in a variable: the host is tied to the window, and the last test checks that its
    // channel handler goes when the window is deleted.
    new DesktopShellHost(m_window);
}

void TestDesktopShellHost::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

// The toggle answers with the state it has just reached, not with success or failure: from a
// normal window the first call gives true, the second false.
void TestDesktopShellHost::toggleMaximise()
{
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), false);
    QCOMPARE(TestTasks::run(DesktopShell::toggleMaximizeWindow()), true);
    QVERIFY(m_window->isMaximized());
    WAIT_FOR(m_window->windowState().testFlag(Qt::WindowMaximized));
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), true);

    QCOMPARE(TestTasks::run(DesktopShell::toggleMaximizeWindow()), false);
    QVERIFY(!m_window->isMaximized());
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), false);
    QVERIFY(m_window->isVisible());
}

// The answer is the full screen state after the call, so false on leaving is the expected result
// and not a refusal. The widget's state and that of its native window handle are checked
// separately, as the two are held apart.
void TestDesktopShellHost::fullScreenInAndOut()
{
    QCOMPARE(TestTasks::run(DesktopShell::isWindowFullscreen()), false);
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(true)), true);
    QVERIFY(m_window->isFullScreen());
    QVERIFY(m_window->windowHandle()->windowStates().testFlag(Qt::WindowFullScreen));
    QCOMPARE(TestTasks::run(DesktopShell::isWindowFullscreen()), true);
    // Asking again changes nothing.
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(true)), true);

    // A maximised window that leaves full screen is maximised again.
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(false)), false);
    // Order matters here: the window is maximised first, then goes into full screen and out again.
    // The last three checks then tell "back to maximised" from "back to normal size".
    QCOMPARE(TestTasks::run(DesktopShell::toggleMaximizeWindow()), true);
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(true)), true);
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(false)), false);
    QCOMPARE(TestTasks::run(DesktopShell::isWindowFullscreen()), false);
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), true);
    QVERIFY(!m_window->windowHandle()->windowStates().testFlag(Qt::WindowFullScreen));
}

void TestDesktopShellHost::refusesNonWebAddresses()
{
    MethodChannelHandler *host = MethodChannels::handler(DesktopShell::kChannel);
    QVERIFY(host);
    // Asked of the handler directly, so the refusal is the host's own. The empty address belongs
    // to the refused ones too, and the answer has to be a real false, since an empty QVariant
    // would not compare equal.
    for (const QString &address : {QStringLiteral("file:///etc/hosts"), QStringLiteral("javascript:void(0)"),
                                   QStringLiteral("mailto:a@b.example"), QString()}) {
        const QVariant answer = TestTasks::run(host->handleMethodCall(QStringLiteral("launchExternalUrl"), address));
        QCOMPARE(answer, QVariant(false));
    }
}

void TestDesktopShellHost::webAddressAnswerIsTheOpenersExit_data()
{
    // The opener's exit code decides the answer: 0 counts as opened, while 3 and 4 both count as
    // not opened.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a browser took it") << 0 << true;
    QTest::newRow("no browser") << 3 << false;
    QTest::newRow("the browser failed") << 4 << false;
}

void TestDesktopShellHost::webAddressAnswerIsTheOpenersExit()
{
    QFETCH(int, exitCode);
    QFETCH(bool, opened);
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
    FakeOpener opener(exitCode);
    const QString address = QStringLiteral("https://pay.example/buy?plan=3&userID=42");
    // The address is sent with a leading space and is expected at the opener without it.
    QCOMPARE(TestTasks::run(DesktopShell::openExternalUrl(QStringLiteral(" ") + address)), opened);
    // One run with one argument: the "?" and "&" of the query reach the opener inside that single
    // argument, neither split nor escaped.
    QCOMPARE(opener.runs(), QList<QStringList>{{address}});
    DesktopSystemShell::setVariant(std::nullopt);
}

void TestDesktopShellHost::folderPickerOpensInTheGivenFolder_data()
{
    QTest::addColumn<QString>("current"); // below a temporary folder
    QTest::addColumn<QString>("opensIn");
    QTest::addColumn<bool>("choose");
    QTest::newRow("the download folder, cancelled") << "دانلود‌ها/Tarvio"
                                                    << "دانلود‌ها/Tarvio" << false;
    QTest::newRow("the download folder, chosen") << "دانلود‌ها/Tarvio"
                                                 << "دانلود‌ها/Tarvio" << true;
    // Neither "gone" nor "deeper" is created by the test, so the picker has to climb two levels to
    // reach a folder that exists.
    QTest::newRow("a removed folder: its parent") << "دانلود‌ها/gone/deeper"
                                                  << "دانلود‌ها" << true;
}

void TestDesktopShellHost::folderPickerOpensInTheGivenFolder()
{
    QFETCH(QString, current);
    QFETCH(QString, opensIn);
    QFETCH(bool, choose);
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("دانلود‌ها/Tarvio"))));
    PickerRun run(dir.filePath(current));
    QFileDialog *dialog = openPicker(m_window);
    QVERIFY(dialog);
    QCOMPARE(dialog->directory().absolutePath(), dir.filePath(opensIn));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("انتخاب مسیر دانلود"));
    QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    // Found by its role in the button box and not by its words, which change with the translation:
    // the toolkit labels the Open button of a folder dialog "Choose".
    QAbstractButton *press = buttons->button(choose ? QDialogButtonBox::Open : QDialogButtonBox::Cancel);
    QVERIFY(press && press->isEnabled());
    press->click();
    WAIT_FOR(run.answer.has_value());
    // No entry is selected before the press, so Open gives the folder the dialog stands in. In the
    // third row that is the existing folder, not the missing path that was passed in.
    QCOMPARE(*run.answer, choose ? std::optional<QString>(dir.filePath(opensIn)) : std::nullopt);
    DesktopSystemShell::setVariant(std::nullopt);
}

// The picker's own words (its labels and buttons) come from the toolkit's Persian translation.
void TestDesktopShellHost::folderPickerSpeaksPersianWhereTheSystemHasIt()
{
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(translations + QStringLiteral("/qtbase_fa.qm")))
        QSKIP("the toolkit's Persian translation is not installed");
    QVERIFY(TarvioApplication::installToolkitTranslation(*qApp));
    const QString choose = QCoreApplication::translate("QFileDialog", "&Choose");
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    // translate() gives the source text back when it finds no translation, so a result equal to
    // the English words means that the entry is missing.
    QVERIFY2(choose != QStringLiteral("&Choose"), qPrintable(choose));
    QVERIFY2(cancel != QStringLiteral("Cancel"), qPrintable(cancel));
    QVERIFY2(lookIn != QStringLiteral("Look in:"), qPrintable(lookIn));

    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Tarvio"))));
    PickerRun run(dir.path());
    QFileDialog *dialog = openPicker(m_window);
    QVERIFY(dialog);
    // Hidden and empty widgets are left out, as the user doesn't see them. Button texts keep their
    // "&" mnemonic, which is why they can be compared with the translated strings as they are.
    QStringList shown;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty())
            shown << label->text();
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        if (button->isVisible() && !button->text().isEmpty())
            shown << button->text();
    QVERIFY(shown.contains(lookIn));
    QVERIFY(shown.contains(choose));
    QVERIFY(shown.contains(cancel));
    // No English word is left among them.
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    // Two Latin letters in a row count as a word; a lone one, such as a shortcut letter, is let
    // through.
    for (const QString &text : shown)
        QVERIFY2(!latin.match(text).hasMatch(), qPrintable(text));
    // The list of folders: each one's kind and date in Persian too (the toolkit's translation
    // lacks the kind; the date is written in the system's locale unless told otherwise).
    auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
    QVERIFY(list);
    // The toolkit's file model reads folders in the background, so the rows and their dates arrive
    // after the dialog is visible. Column 2 holds the kind and column 3 the date.
    WAIT_FOR(list->model()->rowCount(list->rootIndex()) > 0
             && !list->model()->index(0, 3, list->rootIndex()).data().toString().isEmpty());
    QCOMPARE(list->model()->index(0, 2, list->rootIndex()).data().toString(), QStringLiteral("پوشه"));
    const QString date = list->model()->index(0, 3, list->rootIndex()).data().toString();
    // Stricter than the check of the labels: a single ASCII digit fails, so the date needs Persian
    // digits as well as Persian words.
    static const QRegularExpression latinOrAsciiDigits(QStringLiteral("[A-Za-z0-9]"));
    QVERIFY2(!latinOrAsciiDigits.match(date).hasMatch(), qPrintable(date));
    // The pick is ended and its answer awaited before leaving, because the coroutine writes into
    // the local run.
    dialog->reject();
    WAIT_FOR(run.answer.has_value());
    DesktopSystemShell::setVariant(std::nullopt);
}

// The places list shows its entries whole, and the dialog has room for them on the screen.
void TestDesktopShellHost::folderPickerShowsItsPlacesWhole()
{
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
    m_window->setLayoutDirection(Qt::RightToLeft);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("دانلود‌ها/Tarvio"))));
    PickerRun run(dir.filePath(QStringLiteral("دانلود‌ها/Tarvio")));
    QFileDialog *dialog = openPicker(m_window);
    QVERIFY(dialog);
    // Qt doesn't hand a widget's layout direction down to child windows, so the dialog's own
    // direction is checked rather than taken from the parent.
    QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
    auto *places = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
    // The row count is part of the check, or the loop below would pass on an empty list.
    QVERIFY(places && places->isVisible() && places->model()->rowCount() > 0);
    for (int row = 0; row < places->model()->rowCount(); ++row) {
        const QModelIndex index = places->model()->index(row, 0);
        // The size hint is the width the entry wants when nothing is shortened. It is held against
        // the viewport, which leaves out the frame and a scroll bar: a hint of 180 in a viewport
        // of 170 would fail.
        const int needed = places->sizeHintForIndex(index).width();
        QVERIFY2(places->viewport()->width() >= needed,
                 qPrintable(QStringLiteral("%1: %2 < %3")
                                .arg(index.data().toString())
                                .arg(places->viewport()->width())
                                .arg(needed)));
    }
    // The available geometry leaves out panels and docks. The dialog must be at least 800 x 520
    // and still fit in it, so the test needs a screen with that much room.
    const QRect room = m_window->screen()->availableGeometry();
    QVERIFY2(dialog->width() >= 800 && dialog->height() >= 520,
             qPrintable(QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height())));
    QVERIFY(dialog->width() <= room.width() && dialog->height() <= room.height());
    dialog->reject();
    WAIT_FOR(run.answer.has_value());
    DesktopSystemShell::setVariant(std::nullopt);
}

// In the right-to-left application a path still reads from left to right: the look-in list's
// shown entry and its entries as the list opens, and the name field. A folder chosen from the list
// is picked as its own path.
void TestDesktopShellHost::folderPickerShowsPathsLeftToRight()
{
    qApp->setLayoutDirection(Qt::RightToLeft);
    // A failed QVERIFY returns from the function at once; the guard restores the direction on that
    // way out too, so that later tests don't inherit it.
    const auto restore = qScopeGuard([] { qApp->setLayoutDirection(Qt::LeftToRight); });
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
    m_window->setLayoutDirection(Qt::RightToLeft);
    QTemporaryDir dir;
    const QString parent = dir.filePath(QStringLiteral("دانلود‌ها"));
    const QString folder = parent + QStringLiteral("/Tarvio");
    QVERIFY(QDir().mkpath(folder));
    PickerRun run(folder);
    QFileDialog *dialog = openPicker(m_window);
    QVERIFY(dialog);
    QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);

    auto *lookIn = dialog->findChild<QComboBox *>(QStringLiteral("lookInCombo"));
    QVERIFY(lookIn && lookIn->isVisible());
    QCOMPARE(unmarked(lookIn->currentText()), folder);
    // The shown text may carry direction marks, so equal strings are not enough: drawn right to
    // left with its marks, it must look like the bare path drawn left to right. Without marks the
    // leading "/" would take the right-to-left direction and move to the other end.
    QVERIFY(inkOf(lookIn->currentText(), lookIn->font(), qApp->layoutDirection())
            == inkOf(folder, lookIn->font(), Qt::LeftToRight));

    // The name field starts its text at its left end, as a left-to-right field does.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name && name->isVisible());
    name->setText(folder);
    QVERIFY(!name->text().isEmpty());
    const QImage field = name->grab().toImage();
    // The background colour is sampled near the top of the field, at half its width, above where
    // the text is expected.
    const QRgb fill = field.pixel(field.width() / 2, 3);
    int textStart = -1;
    // Scans column by column from the left, 4 px inside the edges to miss the frame, for a pixel
    // whose grey differs from the background by more than 60. The break leaves just the inner
    // loop; the outer one stops because textStart is no longer negative.
    for (int x = 4; x < field.width() - 4 && textStart < 0; ++x)
        for (int y = 4; y < field.height() - 4; ++y)
            if (qAbs(qGray(field.pixel(x, y)) - qGray(fill)) > 60) {
                textStart = x;
                break;
            }
    // In a field 400 px wide the text has to begin before x = 100. Text aligned to the right would
    // begin further on.
    QVERIFY2(textStart >= 0 && textStart < field.width() / 4,
             qPrintable(QStringLiteral("%1 of %2").arg(textStart).arg(field.width())));
    // The path was typed for the picture alone. It is removed so that Open, pressed at the end,
    // goes by the folder chosen from the list.
    name->clear();

    lookIn->showPopup();
    QAbstractItemView *list = lookIn->view();
    WAIT_FOR(list->isVisible());
    QModelIndex parentEntry;
    int paths = 0;
    for (int row = 0; row < lookIn->count(); ++row) {
        const QModelIndex index = lookIn->model()->index(row, 0);
        const QString shown = index.data().toString();
        const QString path = unmarked(shown);
        // Entries that are not absolute paths, such as named places, are passed over.
        if (!path.startsWith(u'/'))
            continue;
        ++paths;
        QVERIFY2(inkOf(shown, list->font(), qApp->layoutDirection()) == inkOf(path, list->font(), Qt::LeftToRight),
                 qPrintable(path));
        if (path == parent)
            parentEntry = index;
    }
    // Makes sure the comparison above ran on several paths; with none in the list the loop would
    // have passed without checking anything.
    QVERIFY2(paths >= 3, qPrintable(QString::number(paths)));
    QVERIFY(parentEntry.isValid());
    // visualRect is in viewport coordinates, and an item view takes its mouse events there, so the
    // click goes to the viewport and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(parentEntry).center());
    WAIT_FOR(dialog->directory().absolutePath() == parent);
    QVERIFY(inkOf(lookIn->currentText(), lookIn->font(), qApp->layoutDirection())
            == inkOf(parent, lookIn->font(), Qt::LeftToRight));

    QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
    buttons->button(QDialogButtonBox::Open)->click();
    WAIT_FOR(run.answer.has_value());
    // An exact comparison, without unmarked(): direction marks added for display must not end up
    // in the picked path.
    QCOMPARE(*run.answer, std::optional<QString>(parent));
    DesktopSystemShell::setVariant(std::nullopt);
}

void TestDesktopShellHost::unknownMethodFailsAndHostLeavesWithWindow()
{
    MethodChannelHandler *host = MethodChannels::handler(DesktopShell::kChannel);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             TestTasks::run(host->handleMethodCall(QStringLiteral("explode"), QVariant())));
    // Minimising and closing leave the widget alive, which is why its state can still be read
    // after them; closing merely hides it.
    TestTasks::run(DesktopShell::minimizeWindow());
    QVERIFY(m_window->isMinimized());
    TestTasks::run(DesktopShell::closeWindow());
    QVERIFY(!m_window->isVisible());
    // Deleted here and not in cleanup, to see the channel without its window. The handler fetched
    // above must not be used from this point on.
    delete m_window;
    m_window = nullptr;
    QVERIFY(!MethodChannels::handler(DesktopShell::kChannel));
    // With no host on the channel the question is still answered, with false, and doesn't throw.
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), false);
}

QTEST_MAIN(TestDesktopShellHost)
#include "tst_desktop_shell_host.moc"
