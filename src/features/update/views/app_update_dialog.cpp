/*
 * Draws the update card and turns taps, Escape and outside clicks into calls on its state object
 * or into closing the overlay. showAppUpdateDialog() opens the card in the overlay host, lets it
 * watch its layer and waits for the answer. The constructor builds the widgets once; after that
 * each changed() from the state leads to refresh(), which redraws progress, error and buttons and
 * fits the card to its new height. Closing goes through closeWith(), whose answer is either empty
 * or the notice text left by the launch. The state is not a child of the card, so a download can
 * outlast it.
 */
#include "features/update/views/app_update_dialog.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "ui/overlay_host.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Made on first use and shared by all dialogs; an empty handler means the normal application exit.
AppUpdateDialog::ExitHandler &exitHandler()
{
    static AppUpdateDialog::ExitHandler h;
    return h;
}

QString rgb(QRgb argb)
{
    // HexRgb leaves out the alpha part, so colours passed through here are opaque in the style
    // sheets.
    return AppTheme::color(argb).name(QColor::HexRgb);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Shown literally: markup in a changelog or an error message is not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // AlignAbsolute keeps the text on the right; without it Qt mirrors AlignRight to the left in a
    // right-to-left layout.
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

// The service is passed on, not owned, and must outlive any download started here, which may run
// longer than the dialog.
AppUpdateDialog::AppUpdateDialog(AppUpdateInfo info, AppUpdateService *service, QWidget *parent)
    : QWidget(parent), m_state(new AppUpdateDialogState(std::move(info), service))
{
    setObjectName(QStringLiteral("appUpdateDialog"));
    setLayoutDirection(Qt::RightToLeft);
    // A plain QWidget subclass needs this attribute for Qt to paint the background and border from
    // the style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#appUpdateDialog { background: %1; border-radius: 16px; border: 1px solid %2; }")
                      .arg(rgb(AppTheme::Colors::surface), rgb(AppTheme::Colors::divider)));
    setMaximumWidth(kMaxWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(14);

    auto *title = plainLabel(QStringLiteral("بروزرسانی اپلیکیشن"), this);
    title->setObjectName(QStringLiteral("appUpdateTitle"));
    title->setFont(AppTheme::font(AppTheme::TextRole::titleLarge));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(AppTheme::Colors::text)));
    column->addWidget(title);

    auto *description = plainLabel(AppUpdateDialogState::buildDescription(m_state->info()), this);
    description->setObjectName(QStringLiteral("appUpdateDescription"));
    description->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge));
    description->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(AppTheme::Colors::text)));
    column->addWidget(description);

    // A missing changelog and one of blanks are treated alike: no panel is made.
    const QString changelog = m_state->info().changelog.value_or(QString()).trimmed();
    if (!changelog.isEmpty()) {
        auto *panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("appUpdateChangelogPanel"));
        panel->setStyleSheet(QStringLiteral("#appUpdateChangelogPanel { background: %1; border-radius: 10px; }")
                                 .arg(rgb(AppTheme::Colors::changelogFill)));
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(14, 12, 14, 12);
        auto *text = plainLabel(changelog, panel);
        text->setObjectName(QStringLiteral("appUpdateChangelog"));
        text->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(AppTheme::Colors::changelogText)));
        text->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
        auto *scroll = new QScrollArea(panel);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Both bars are hidden, but a text taller than the 200 pixel limit below can still be
        // scrolled, for example with the wheel.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("background: transparent;"));
        scroll->setWidget(text);
        scroll->setMaximumHeight(200);
        panelLayout->addWidget(scroll);
        column->addWidget(panel);
    }

    m_progressSection = new QWidget(this);
    m_progressSection->setObjectName(QStringLiteral("appUpdateProgress"));
    auto *progressLayout = new QVBoxLayout(m_progressSection);
    progressLayout->setContentsMargins(0, 4, 0, 0);
    progressLayout->setSpacing(8);
    m_progressBar = new QProgressBar(m_progressSection);
    m_progressBar->setObjectName(QStringLiteral("appUpdateProgressBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    m_progressBar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                                "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                                     .arg(rgb(AppTheme::Colors::divider), rgb(AppTheme::Colors::primary)));
    progressLayout->addWidget(m_progressBar);
    m_progressLabel = plainLabel(QString(), m_progressSection);
    m_progressLabel->setObjectName(QStringLiteral("appUpdateProgressLabel"));
    m_progressLabel->setFont(AppTheme::font(AppTheme::TextRole::bodySmall));
    m_progressLabel->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(AppTheme::Colors::progressText)));
    progressLayout->addWidget(m_progressLabel);
    column->addWidget(m_progressSection);

    m_error = plainLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("appUpdateError"));
    m_error->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(AppTheme::Colors::error)));
    column->addWidget(m_error);

    // Needs the column layout from above, to which it adds the button row as the last item.
    buildActionButtons();
    connect(m_state, &AppUpdateDialogState::changed, this, &AppUpdateDialog::refresh);
    // The notice is only stored here. The state emits it before closeRequested(), whose slot then
    // closes with it as the answer; without a notice the answer stays empty.
    connect(m_state, &AppUpdateDialogState::noticeRequested, this,
            [this](const QString &text) { m_answer = QVariant(text); });
    connect(m_state, &AppUpdateDialogState::closeRequested, this, [this] { closeWith(m_answer); });
    // Also once the dialog has gone: the installer was started and must replace the application.
    connect(m_state, &AppUpdateDialogState::exitRequested, m_state, [] { exitApplication(); });
    // Comes last because it touches the progress section, the error label and the buttons, all of
    // which must exist by now.
    refresh();
}

AppUpdateDialog::~AppUpdateDialog()
{
    // Released, not deleted: with a download under way the state lives on until that has ended.
    m_state->release();
    if (m_layer)
        m_layer->removeEventFilter(this);
}

QSize AppUpdateDialog::sizeHint() const
{
    // The labels wrap, so the height depends on the width; the layout is asked for the height it
    // needs at the full card width.
    const int width = kMaxWidth;
    const int height = layout()
        ? layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->sizeHint().height()
        : QWidget::sizeHint().height();
    return QSize(width, height);
}

void AppUpdateDialog::setExitHandler(ExitHandler handler)
{
    // An empty handler brings back the normal exit.
    exitHandler() = std::move(handler);
}

void AppUpdateDialog::exitApplication()
{
    // The handler replaces the exit entirely: when one is set, QCoreApplication::exit() is not
    // called.
    if (exitHandler()) {
        exitHandler()(0);
        return;
    }
    QCoreApplication::exit(0);
}

QPushButton *AppUpdateDialog::actionButton(const QString &label, bool primary, std::function<void()> action)
{
    auto *button = new QPushButton(label, this);
    button->setFixedHeight(kButtonHeight);
    button->setMinimumWidth(120);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppTheme::font(AppTheme::TextRole::labelLarge));
    if (primary)
        button->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: %1; color: %2; border: none; border-radius: 12px; padding: 0 22px; }"
                "QPushButton:disabled { background: %3; color: %4; }")
                .arg(rgb(AppTheme::Colors::primary), rgb(AppTheme::Colors::onPrimary),
                     rgb(AppTheme::Colors::updateButtonDisabled), rgb(AppTheme::Colors::updateButtonDisabledText)));
    else
        button->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 12px; padding: 0 22px; }"
                "QPushButton:disabled { color: %3; border-color: %4; }")
                .arg(rgb(AppTheme::Colors::text), rgb(AppTheme::Colors::updateOutline),
                     rgb(AppTheme::Colors::updateDisabledText), rgb(AppTheme::Colors::updateDisabledOutline)));
    button->setProperty("primary", primary);
    if (action)
        connect(button, &QPushButton::clicked, this, [action] { action(); });
    else
        button->setEnabled(false);
    m_buttons.append(button);
    return button;
}

void AppUpdateDialog::buildActionButtons()
{
    // The buttons are chosen once, as the offer does not change while the dialog is open. In the
    // right-to-left row the first action stands at the right, so an optional update shows the
    // update button with the later button to its left; the stretch at the end takes up the
    // remaining width.
    auto *row = new QHBoxLayout();
    row->setSpacing(12);
    for (const AppUpdateDialogState::Action action : m_state->actions()) {
        QPushButton *b = nullptr;
        switch (action) {
        case AppUpdateDialogState::Action::closeApp:
            b = actionButton(QStringLiteral("بستن برنامه"), true, [] { exitApplication(); });
            b->setObjectName(QStringLiteral("appUpdateCloseApp"));
            break;
        case AppUpdateDialogState::Action::ok:
            b = actionButton(QStringLiteral("باشه"), true, [this] { closeWith(QVariant()); });
            b->setObjectName(QStringLiteral("appUpdateOk"));
            break;
        case AppUpdateDialogState::Action::update:
            b = actionButton(QStringLiteral("بروزرسانی"), true, [this] {
                // A tap that arrives once closing has begun starts no download. A second tap
                // during a download is turned away by startUpdate() itself.
                if (!m_closed)
                    Detached::run(m_state, m_state->startUpdate());
            });
            b->setObjectName(QStringLiteral("appUpdateStart"));
            break;
        case AppUpdateDialogState::Action::later:
            b = actionButton(QStringLiteral("بعدا"), false, [this] { closeWith(QVariant()); });
            b->setObjectName(QStringLiteral("appUpdateLater"));
            break;
        }
        row->addWidget(b);
    }
    row->addStretch(1);
    // The cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

void AppUpdateDialog::refresh()
{
    const std::optional<AppUpdateDownloadProgress> &progress = m_state->progress();
    const bool showProgress = m_state->showsProgress();
    m_progressSection->setVisible(showProgress);
    if (showProgress) {
        if (progress && progress->totalBytes > 0) {
            // A thousand steps move the bar more smoothly than whole percents: 5 MB of 20 MB sets
            // 250. The clamp below keeps the value in range when more is received than announced.
            m_progressBar->setRange(0, 1000);
            const double ratio = double(progress->receivedBytes) / double(progress->totalBytes);
            m_progressBar->setValue(int(std::clamp(ratio, 0.0, 1.0) * 1000));
        } else {
            m_progressBar->setRange(0, 0); // runs indeterminately
        }
        m_progressLabel->setText(AppUpdateDialogState::progressText(progress, true));
    }
    // No failure becomes an empty text, which hides the label, so a new attempt also removes the
    // previous error.
    const QString error = m_state->errorMessage().value_or(QString());
    m_error->setText(error);
    m_error->setVisible(!error.trimmed().isEmpty());
    // Applies to the later button too, so a running download cannot be left through the buttons.
    for (QPushButton *b : std::as_const(m_buttons))
        b->setEnabled(!m_state->downloading());
    updateGeometry();
    // The card grows or shrinks with what it shows (the progress section, an error) at its bottom
    // edge: its top stays where it was placed, so that nothing the user is reading moves, unless
    // the taller card would no longer fit in its layer.
    if (QWidget *layer = parentWidget(); layer && m_layer == layer) {
        // The size and the horizontal place come from the centred rectangle; its top is replaced
        // on the next line.
        QRect card = OverlayOptions::centred(layer->rect(), sizeHint());
        // The top may go no lower than lets the whole card fit. With a layer 700 high and a card
        // grown to 500, a top of 250 moves up to 200. A card taller than its layer starts at 0.
        card.moveTop(std::clamp(geometry().top(), 0, std::max(0, layer->height() - card.height())));
        setGeometry(card);
    }
}

void AppUpdateDialog::closeWith(const QVariant &answer)
{
    if (m_closed)
        return;
    // Set before the host is called, so that a second request arriving during the close is
    // ignored. If the host does not close the overlay, the flag is taken back and a later attempt
    // can succeed. After a successful close no member is touched any more.
    m_closed = true;
    if (!OverlayHost::closeOverlay(this, answer))
        m_closed = false;
}

void AppUpdateDialog::dismiss()
{
    // Common gate for Escape and outside clicks: a forced update or a running download keeps the
    // dialog open. The buttons do not pass through it.
    if (m_state->canDismiss())
        closeWith(QVariant());
}

void AppUpdateDialog::watchLayer()
{
    // Must be called after the host has opened the dialog, since it is built without a parent.
    // Until then refresh() leaves the geometry alone, because there is no layer to place the card
    // in.
    m_layer = parentWidget();
    if (m_layer)
        m_layer->installEventFilter(this);
}

bool AppUpdateDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_layer) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // The layer is the dialog's parent, so the mouse position and geometry() share the
            // same coordinates and need no mapping. The release is not consumed and goes on to the
            // layer.
            if (mouse->button() == Qt::LeftButton && !geometry().contains(mouse->position().toPoint()))
                dismiss();
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            dismiss();
            // Escape is consumed even when the dialog refuses to close, so that the layer does not
            // act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppUpdateDialog::keyPressEvent(QKeyEvent *event)
{
    // Handles Escape when the key reaches the dialog itself and not the layer. It is accepted
    // whether or not the dialog closes, which keeps it from travelling on to the parent.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Completes when the dialog has closed. The result is the notice the launch left for the user, or
// nothing when the dialog was closed without one.
QCoro::Task<std::optional<QString>> showAppUpdateDialog(QWidget *context, AppUpdateInfo info, AppUpdateService *service)
{
    OverlayHost *host = OverlayHost::of(context);
    // Without a host no dialog is shown, and the caller gets the same empty result as after a
    // dismissal.
    if (!host)
        co_return std::nullopt;
    auto *dialog = new AppUpdateDialog(std::move(info), service);
    // The dialog decides itself when Escape or a click outside may close it.
    OverlayOptions options = OverlayOptions::dialog();
    options.barrierDismissible = false;
    const ResultCompletion done = host->open(dialog, options);
    dialog->watchLayer();
    const QVariant answer = co_await done;
    // The ok and later buttons and a dismissal answer with an invalid QVariant, so the type test
    // separates them from a notice.
    if (answer.typeId() == QMetaType::QString)
        co_return answer.toString();
    co_return std::nullopt;
}
