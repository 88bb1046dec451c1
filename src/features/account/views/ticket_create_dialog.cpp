/*
 * Builds the new-ticket form and keeps it in step with its state object. Typing and chip clicks
 * flow into the state; its changed signal redraws chips, buttons and notice through render(),
 * fieldsReset writes title and text back into the fields, and accepted closes the dialog with
 * true. The cross, the cancel button and an accepted ticket all end in close(), which drops the
 * draft before it answers the overlay. While a ticket is being sent, render() takes the actions
 * away from the buttons.
 */
#include "features/account/views/ticket_create_dialog.h"

#include "ui/key_activation.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "features/account/rules/ticket_drafts.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/panel_tone.h"
#include "core/async/guarded.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// The white rounded cross that closes the dialog.
class CloseCross final : public QAbstractButton
{
public:
    explicit CloseCross(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        KeyActivation::pressOnReturn(this);
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        // The button has no text, so assistive tools need this name to announce it.
        setAccessibleName(QStringLiteral("بستن"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The opacity holds for everything painted after it, so a disabled button fades its
        // background and cross together.
        p.setOpacity(isEnabled() ? 1.0 : 0.55);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::Colors::veil, underMouse() ? 30 : 16));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        p.setPen(QPen(argb(AppTheme::Colors::text), 2.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        // In the 36 px square the centre is (18, 18), so both strokes run between 12 and 24 on
        // each axis.
        p.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
        p.drawLine(c + QPointF(6, -6), c + QPointF(-6, 6));
    }
};

QLabel *mutedLabel(const QString &text)
{
    QLabel *label = panelLabel(text, AppTheme::font(13, 600), AppTheme::Colors::panelText);
    label->setWordWrap(false);
    return label;
}

} // namespace

CreateTicketDialog::CreateTicketDialog(QString apiBase, DesktopApiService *api, Session session, QWidget *parent)
    : QWidget(parent), m_state(new CreateTicketDialogState(std::move(apiBase), api, std::move(session), this))
{
    // A plain changed does not touch the text fields. Typing makes its way to the state through
    // textChanged, and writing it back on each change could disturb the cursor; fieldsReset is the
    // one signal that fills them.
    connect(m_state, &CreateTicketDialogState::changed, this, [this] { render(); });
    connect(m_state, &CreateTicketDialogState::fieldsReset, this, [this] { fillFields(); });
    connect(m_state, &CreateTicketDialogState::accepted, this, [this] { close(true); });
    setObjectName(QStringLiteral("createTicketDialog"));
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    auto *heading = makePlainLabel(QStringLiteral("ثبت تیکت جدید"));
    heading->setFont(AppTheme::font(18, 700));
    heading->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    top->addWidget(heading, 1);
    m_close = new CloseCross();
    m_close->setObjectName(QStringLiteral("createTicketClose"));
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(false); });
    top->addWidget(m_close);
    column->addLayout(top);

    m_title = new PanelTextField(
        panelInputDecoration(QStringLiteral("عنوان تیکت"), QStringLiteral("مثلا مشکل تمدید اشتراک")));
    m_title->setObjectName(QStringLiteral("createTicketTitle"));
    connect(m_title, &PanelTextField::textChanged, m_state, &CreateTicketDialogState::setTitle);
    column->addWidget(m_title);

    column->addWidget(mutedLabel(QStringLiteral("دپارتمان")));
    auto *chips = new QHBoxLayout();
    chips->setSpacing(10);
    const QStringList departments{QStringLiteral("پشتیبانی فنی"), QStringLiteral("مالی"), QStringLiteral("سایر")};
    // The department number is the chip's index plus one, so the first chip sets 1 and the third
    // 3. Reordering the list changes the number that each name stands for.
    for (int i = 0; i < departments.size(); ++i) {
        auto *chip = new PanelChoiceBox(departments[i]);
        chip->setObjectName(QStringLiteral("createTicketDepartment%1").arg(i + 1));
        connect(chip, &QAbstractButton::clicked, m_state, [this, i] { m_state->setDepartment(i + 1); });
        chips->addWidget(chip, 1);
        m_chips.append(chip);
    }
    column->addLayout(chips);

    m_text = new PanelTextField(
        panelInputDecoration(QStringLiteral("متن پیام"), QStringLiteral("جزئیات کامل مشکل یا درخواست را بنویس...")),
        PanelFieldLines{7, 11});
    m_text->setObjectName(QStringLiteral("createTicketText"));
    connect(m_text, &PanelTextField::textChanged, m_state, &CreateTicketDialogState::setText);
    column->addWidget(m_text);

    auto *actions = new QWidget();
    // The row is fixed left to right so that the buttons stay at its left end. Children inherit
    // that direction, which is why the buttons and the notice are each set back to right to left
    // for their Persian text.
    Rtl::forceLeftToRight(actions);
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(10);
    // Both action buttons start with an empty action; the render() call that ends the constructor
    // gives them theirs.
    m_send =
        new PanelActionButton(QStringLiteral("ارسال تیکت"), {}, QStringLiteral("assets/icons/ic_panel_support.svg"));
    m_send->setObjectName(QStringLiteral("createTicketSend"));
    Rtl::forceRightToLeft(m_send);
    m_cancel = new PanelActionButton(QStringLiteral("انصراف"), {}, std::nullopt, PanelActionButton::Variant::secondary);
    m_cancel->setObjectName(QStringLiteral("createTicketCancel"));
    Rtl::forceRightToLeft(m_cancel);
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_noticeLabel = panelLabel(QString(), AppTheme::font(14, 600), AppTheme::Colors::statusError);
    m_noticeLabel->setObjectName(QStringLiteral("createTicketNotice"));
    Rtl::forceRightToLeft(m_noticeLabel);
    // The notice has twice the stretch of the empty space before it; when it is hidden, that space
    // takes the rest of the row.
    row->addWidget(m_noticeLabel, 2);
    column->addWidget(actions);

    PanelCardLook look;
    look.dashed = true;
    look.radius = 24;
    look.padding = QMargins(24, 20, 24, 22);
    look.backgroundColor = argb(AppTheme::Colors::panelSurface);
    auto *card = new PanelSurfaceCard(content, look);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    render();
}

int CreateTicketDialog::heightForWidth(int width) const
{
    // The labels may wrap, so the height depends on the width and the layout is asked for it. A
    // layout without such items falls back to its size hint.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
}

// The blockers last until the function returns, so setText() sends no textChanged and the state is
// not handed its own values as if they were new input.
void CreateTicketDialog::fillFields()
{
    // Filling the fields is not typing.
    const QSignalBlocker quietTitle(m_title);
    const QSignalBlocker quietText(m_text);
    m_title->setText(m_state->title());
    m_text->setText(m_state->text());
}

namespace {

// The notice's colour: warning while under way, success for a success, else error.
QRgb noticeColor(const QString &text)
{
    // Pending is tested first, so a text that reads both as pending and as a success gets the
    // warning colour.
    if (PanelText::readsAsPending(text))
        return AppTheme::Colors::statusWarning;
    if (PanelText::readsAsSuccess(text))
        return AppTheme::Colors::statusSuccess;
    return AppTheme::Colors::statusError;
}

} // namespace

void CreateTicketDialog::render()
{
    const bool sending = m_state->isSending();
    // The list is typed as QAbstractButton, but the constructor puts nothing except PanelChoiceBox
    // objects into it; the cast relies on that.
    for (int i = 0; i < m_chips.size(); ++i)
        static_cast<PanelChoiceBox *>(m_chips[i])->setSelected(m_state->department() == i + 1);
    m_send->setLabel(sending ? QStringLiteral("در حال ارسال...") : QStringLiteral("ارسال تیکت"));
    if (sending) {
        // With empty actions a second click can neither submit the ticket again nor close the
        // dialog while the request runs.
        m_send->setOnTap({});
        m_cancel->setOnTap({});
    } else {
        // Nothing waits for the result here: it comes back through the state's changed and
        // accepted signals.
        m_send->setOnTap([this] { Detached::run(m_state, m_state->submit()); });
        m_cancel->setOnTap([this] { close(false); });
    }
    m_close->setEnabled(!sending);
    m_close->update();
    // An absent notice becomes an empty string. The trimmed text decides whether the label shows,
    // while the colour is read from the untrimmed one.
    const QString held = m_state->notice().value_or(QString());
    const QString notice = held.trimmed();
    m_noticeLabel->setVisible(!notice.isEmpty());
    setPlainText(m_noticeLabel, notice);
    panelSetLabelColor(m_noticeLabel, noticeColor(held));
}

void CreateTicketDialog::close(bool answer)
{
    // When closeOverlay() returns false, the dialog removes itself. It uses deleteLater() because
    // this runs inside a signal from one of its own children or its state, which must not be
    // deleted during the call.
    m_state->dropDraft();
    if (!OverlayHost::closeOverlay(this, answer))
        deleteLater();
}
