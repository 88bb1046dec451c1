#pragma once

#include "ui/navigation/navigator.h"

#include <QPointer>

class HomeScreen;

// The navigator of the window: the home shell's places go to the shell, and the pages the screens
// ask for are built here and pushed on the window's page stack. Without a shell (a page shown on
// its own) the shell's places are not there and the sign-in request completes at once.
class ShellNavigator : public Navigator
{
    Q_OBJECT
public:
    explicit ShellNavigator(HomeScreen *shell, QObject *parent = nullptr);
    // A navigator with no shell behind it, for pages opened on their own; pages it opens get `apiBase`.
    explicit ShellNavigator(QString apiBase, QObject *parent = nullptr);

    void openSection(Section section) override;
    void openMenuAction(TopCommandMenuAction action) override;
    void openMenuSelection(const TopCommandArchiveSelection &entry) override;
    void openPurchaseSection() override;
    void openPlaySettingsSection() override;
    void openUserPanelSection() override;
    void openArchive(ArchiveLaunchSeed seed) override;
    void openArchiveBySearch(const QString &query) override;
    void openArchiveByArtist(const QString &name, const QString &displayName) override;
    void openArchiveByUserList(qint64 listId) override;
    QCoro::Task<> requireLogin(bool openEasyLogin = false) override;
    PageOpener shellOpener() override;

    QCoro::Task<> openTitle(QWidget *from, TitleRef title, PageOpener opener) override;
    QCoro::Task<> openArchivePage(QWidget *from, ArchiveLaunchSeed seed, PageOpener opener) override;
    QCoro::Task<> openPurchasePage(QWidget *from, PurchasePageRequest request) override;
    QCoro::Task<> openPlayer(QWidget *from, SinglePlayerParams params) override;
    void openLiveSearch(QWidget *over, QString apiBase, DesktopApiService *api, LiveSearchChoices choices) override;

private:
    QCoro::Task<> pushOver(QWidget *from, QWidget *page);

    QPointer<HomeScreen> m_shell;
    QString m_apiBase;
};
