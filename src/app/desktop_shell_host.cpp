#include "app/desktop_shell_host.h"

#include <QAbstractItemView>
#include <QCalendar>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QUrl>
#include <QWindow>
#include <memory>
#include <stdexcept>

#include <QCoroSignal>

namespace {

QCoro::Task<bool> openWebAddress(QString address)
{
    const QString text = address.trimmed();
    if (!DesktopShell::isOpenableWebAddress(text))
        co_return false;
    // Through the system shell's opener, whose verdict (the opener's exit) says whether a browser
    // or a player took the address.
    const QUrl url(text);
    co_return co_await DesktopSystemShell::launcher().openWithDesktopOpener(url.toString(QUrl::FullyEncoded));
}

} // namespace

DesktopShellHost::DesktopShellHost(QWidget *window) : QObject(window), m_window(window)
{
    MethodChannels::registerHandler(DesktopShell::kChannel, this);
    DesktopSystemShell::setFolderPicker(this);
}

DesktopShellHost::~DesktopShellHost()
{
    MethodChannels::unregisterHandler(DesktopShell::kChannel, this);
    if (DesktopSystemShell::folderPicker() == this)
        DesktopSystemShell::setFolderPicker(nullptr);
}

QCoro::Task<QVariant> DesktopShellHost::handleMethodCall(QString method, QVariant argument)
{
    if (method == u"launchExternalUrl")
        co_return co_await openWebAddress(argument.toString());
    co_return call(method, argument);
}

QVariant DesktopShellHost::call(const QString &method, const QVariant &argument)
{
    QWidget *window = m_window;
    if (!window)
        throw std::runtime_error("no window");
    if (method == u"startDrag") {
        if (QWindow *handle = window->windowHandle())
            return handle->startSystemMove();
        return false;
    }
    if (method == u"toggleMaximize") {
        if (window->isMaximized())
            window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
        else
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        return window->isMaximized();
    }
    if (method == u"isMaximized")
        return window->isMaximized();
    if (method == u"setFullscreen") {
        const bool wanted = argument.toBool();
        if (wanted != window->isFullScreen()) {
            // Leaving full screen keeps a maximised window maximised.
            window->setWindowState(wanted ? (window->windowState() | Qt::WindowFullScreen)
                                          : (window->windowState() & ~Qt::WindowFullScreen));
        }
        return window->isFullScreen();
    }
    if (method == u"isFullscreen")
        return window->isFullScreen();
    if (method == u"minimize") {
        window->showMinimized();
        return QVariant();
    }
    if (method == u"close") {
        window->close();
        return QVariant();
    }
    throw std::runtime_error("method not implemented");
}

namespace {

// The folder dialog's size: room for the places list, the folder list and the path fields,
// inside the screen the window is on.
constexpr QSize kFolderPickerSize(900, 580);
constexpr int kFolderPickerScreenMargin = 40;

// The toolkit's folder dialog opens small, with a places list that cuts its entries: it gets the
// size above and a places list as wide as its longest entry.
void fitFolderPicker(QFileDialog *dialog, const QWidget *window)
{
    QSize size = kFolderPickerSize;
    if (const QScreen *screen = window ? window->screen() : dialog->screen()) {
        const QSize room =
            screen->availableGeometry().size() - QSize(2 * kFolderPickerScreenMargin, 2 * kFolderPickerScreenMargin);
        size = size.boundedTo(room).expandedTo(dialog->minimumSizeHint());
    }
    dialog->resize(size);
    auto *places = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
    auto *splitter = dialog->findChild<QSplitter *>(QStringLiteral("splitter"));
    if (places && splitter && splitter->count() == 2) {
        const int wanted = places->sizeHintForColumn(0) + 2 * places->frameWidth()
            + places->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
        const int total = size.width();
        const int placesWidth = qMin(wanted, total / 3);
        splitter->setSizes({placesWidth, total - placesWidth});
    }
}

// A path is left-to-right text: laid out in the right-to-left dialog, its leading slash goes to the
// far end ("tmp/x/") and a Persian folder name swaps the parts around it. The look-in list holds
// its paths in a left-to-right embedding (the list goes to a folder by the folder's address, never
// by this text, so what is picked has no marks); the rest of the dialog stays right to left.
constexpr QChar kLeftToRightEmbedding(0x202A);
constexpr QChar kPopDirectionalFormatting(0x202C);

void markPathsLeftToRight(QAbstractItemModel *model, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model->index(row, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.startsWith(kLeftToRightEmbedding) || !QDir::isAbsolutePath(QDir::fromNativeSeparators(text)))
            continue;
        model->setData(index, QString(kLeftToRightEmbedding + text + kPopDirectionalFormatting), Qt::DisplayRole);
    }
}

void showPathsLeftToRight(QFileDialog *dialog)
{
    if (auto *lookIn = dialog->findChild<QComboBox *>(QStringLiteral("lookInCombo"))) {
        QAbstractItemModel *model = lookIn->model();
        markPathsLeftToRight(model, 0, model->rowCount() - 1);
        // The dialog fills the list anew as it moves between folders and opens the list.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, lookIn,
                         [model](const QModelIndex &parent, int first, int last) {
                             if (!parent.isValid())
                                 markPathsLeftToRight(model, first, last);
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, lookIn,
                         [model](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                             if (!topLeft.parent().isValid())
                                 markPathsLeftToRight(model, topLeft.row(), bottomRight.row());
                         });
    }
}

// The dates of the picker's list in Persian, on the Persian calendar: the toolkit writes them in
// the system's locale, which on many systems gives English month names that the right-to-left
// list turns around ("Dec …2:35:37 18").
class PersianDatesModel final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        constexpr int kDateColumn = 3;
        if (role == Qt::DisplayRole && index.column() == kDateColumn)
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                if (modified.isValid())
                    return QLocale(QLocale::Persian, QLocale::Iran)
                        .toString(modified, QLocale::ShortFormat, QCalendar(QCalendar::System::Jalali));
            }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

QCoro::Task<std::optional<QString>> DesktopShellHost::pickFolder(QString title, QString startFolder)
{
    QPointer<QFileDialog> dialog = new QFileDialog(m_window, title, startFolder);
    dialog->setObjectName(QStringLiteral("downloadFolderPicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setProxyModel(new PersianDatesModel(dialog));
    fitFolderPicker(dialog, m_window);
    showPathsLeftToRight(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}
