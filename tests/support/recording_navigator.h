#pragma once

#include "app/shell_navigator.h"

#include <QList>
#include <QString>
#include <functional>

// The window's navigator without a shell, recording what a page asks of the shell: the pages it
// pushes are the real ones (on the page stack of the page that asks), the shell's places and the
// sign-in requests are written down. `onRequireLogin`, when set, stands for the sign-in page (its
// task completes when that page would have closed). With `recordTitles` set, a title page asked
// for is written down in `titles` and not pushed.
class RecordingNavigator : public ShellNavigator
{
public:
    explicit RecordingNavigator(QString apiBase = QString(), QObject *parent = nullptr)
        : ShellNavigator(std::move(apiBase), parent)
    { }

    QList<Section> sections;
    QList<TopCommandMenuAction> menuActions;
    QList<TopCommandArchiveSelection> menuSelections;
    QList<ArchiveLaunchSeed> archives;
    QStringList archiveSearches;
    QList<QPair<QString, QString>> artists;
    QList<qint64> userLists;
    int loginRequests = 0;
    QList<bool> loginEasy;
    std::function<QCoro::Task<>()> onRequireLogin;
    ShellMenus menus;

    void openSection(Section section) override { sections << section; }
    void openMenuAction(TopCommandMenuAction action) override { menuActions << action; }
    void openMenuSelection(const TopCommandArchiveSelection &entry) override { menuSelections << entry; }
    // The shell's own ways into the purchase, play settings and user panel sections.
    QList<Section> shellOpened;
    void openPurchaseSection() override { shellOpened << Section::purchase; }
    void openPlaySettingsSection() override { shellOpened << Section::playSettings; }
    void openUserPanelSection() override { shellOpened << Section::userPanel; }
    void openArchive(ArchiveLaunchSeed seed) override { archives << seed; }
    void openArchiveBySearch(const QString &query) override { archiveSearches << query; }
    void openArchiveByArtist(const QString &name, const QString &displayName) override
    {
        artists << qMakePair(name, displayName);
    }
    void openArchiveByUserList(qint64 listId) override { userLists << listId; }
    QCoro::Task<> requireLogin(bool openEasyLogin = false) override
    {
        ++loginRequests;
        loginEasy << openEasyLogin;
        if (onRequireLogin) {
            QCoro::Task<> closed = onRequireLogin();
            co_await std::move(closed);
        }
    }
    bool recordTitles = false;
    QList<TitleRef> titles;
    QCoro::Task<> openTitle(QWidget *from, TitleRef title, PageOpener opener) override
    {
        if (recordTitles) {
            titles << title;
            co_return;
        }
        QCoro::Task<> closed = ShellNavigator::openTitle(from, std::move(title), std::move(opener));
        co_await std::move(closed);
    }
    PageOpener shellOpener() override
    {
        PageOpener opener = ShellNavigator::shellOpener();
        opener.menus = menus;
        return opener;
    }
};
