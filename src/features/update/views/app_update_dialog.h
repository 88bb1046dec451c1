#pragma once

#include "core/services/update/app_update_service.h"
#include "features/update/app_update_dialog_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class QLabel;
class QProgressBar;
class QPushButton;
class QFrame;

// Shows the update dialog over the window of `context` and completes when it closes: with the
// launch result's message, or none. The service stays the caller's.
QCoro::Task<std::optional<QString>> showAppUpdateDialog(QWidget *context, AppUpdateInfo info,
                                                        AppUpdateService *service);

// The dialog's card: the version on offer, its size, whether it is mandatory, the change log, the
// download's progress and the buttons. It closes itself through the window's overlay host.
class AppUpdateDialog final : public QWidget
{
    Q_OBJECT
public:
    AppUpdateDialog(AppUpdateInfo info, AppUpdateService *service, QWidget *parent = nullptr);
    ~AppUpdateDialog() override;

    static constexpr int kMaxWidth = 520;
    static constexpr int kButtonHeight = 46;

    // How the dialog ends the application (exit code 0): QCoreApplication::exit unless another
    // handler is set.
    using ExitHandler = std::function<void(int)>;
    static void setExitHandler(ExitHandler handler);

    // Watches the overlay layer the dialog sits in, for Escape and clicks outside the card.
    void watchLayer();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildActionButtons();
    void refresh();
    void dismiss();
    void closeWith(const QVariant &answer);
    static void exitApplication();
    QPushButton *actionButton(const QString &label, bool primary, std::function<void()> action);

    // Not owned: released when the dialog goes (it outlives it while a download runs).
    AppUpdateDialogState *m_state;
    // The text the dialog completes with, once the state has one.
    QVariant m_answer;

    QWidget *m_progressSection = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_error = nullptr;
    QList<QPushButton *> m_buttons;
    QPointer<QWidget> m_layer;
    bool m_closed = false;
};
