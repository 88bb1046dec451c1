/*
 * Builds and paints the controls of the account screens, with colours and fonts taken from
 * AppTheme. FormFieldBox puts a frameless QLineEdit into a plain box widget, whose frame is drawn
 * by an event filter that also repaints it when the focus moves. The text buttons derive from
 * QAbstractButton and draw their fill, label and focus ring in paintEvent(), reading the enabled,
 * hover or selection state at that moment. InlineMessage takes its colours from toneColors(), and
 * bindField() ties a field to the screen state in both directions.
 */
#include "features/account/views/auth_desktop_controls.h"

#include "ui/focus_ring.h"
#include "ui/key_activation.h"

#include "ui/theme/app_theme.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace AuthControls {

namespace {

constexpr int kFieldHeight = 50;
constexpr int kButtonHeight = 48;
constexpr int kIconSize = 20;

// fromRgba() keeps the alpha byte, whereas constructing a QColor straight from a QRgb ignores it
// and gives an opaque colour.
QColor rgba(QRgb argb)
{
    return QColor::fromRgba(argb);
}

// A button that only shows an icon, drawn by SvgIcon (the eye of password fields, the close button).
class IconButton : public QToolButton
{
public:
    IconButton(const QString &asset, const QString &tooltip, int size, QWidget *parent)
        : QToolButton(parent), m_size(size)
    {
        KeyActivation::pressOnReturn(this);
        setToolTip(tooltip);
        // The button has no text, so the tooltip also serves as the name read out by assistive
        // technology.
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
        // Tab reaches the button but a click does not move the focus to it, so pressing the eye
        // leaves the cursor in the password field.
        setFocusPolicy(Qt::TabFocus);
        // Leaves 7 px on each side of the icon: a size of 20 gives a 34 px button, and
        // paintEvent() centres the icon at (34 - 20) / 2 = 7.
        setFixedSize(size + 14, size + 14);
        setAsset(asset);
    }
    void setAsset(const QString &asset)
    {
        m_asset = asset;
        update();
    }
    QString asset() const { return m_asset; }

protected:
    // Replaces the style's drawing entirely: the base class is not called, so only the hover plate
    // and the tinted icon appear.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x12)));
            p.drawRoundedRect(rect(), 10, 10);
        }
        const QColor tint = isEnabled() ? rgba(AppTheme::Colors::textMuted)
                                        : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x3C));
        const QRectF r((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
        SvgIcon::paint(p, r, m_asset, tint);
    }

private:
    QString m_asset;
    int m_size;
};

// Plain text breaks out to the shared return. Without a default label, a compiler that checks
// switches can point out a Keyboard value added later without a case.
Qt::InputMethodHints hintsFor(Keyboard keyboard)
{
    switch (keyboard) {
    case Keyboard::email:
        return Qt::ImhEmailCharactersOnly;
    case Keyboard::phone:
        return Qt::ImhDialableCharactersOnly;
    case Keyboard::number:
        return Qt::ImhDigitsOnly;
    case Keyboard::text:
        break;
    }
    return Qt::ImhNone;
}

const QString kEyeOff = QStringLiteral("assets/icons/ic_password_eye_off.svg");
const QString kEyeOn = QStringLiteral("assets/icons/ic_password_eye_on.svg");

} // namespace

ToneColors toneColors(MessageTone tone)
{
    switch (tone) {
    case MessageTone::error:
        // The border is the danger colour at alpha 0x44, that is 68 of 255 or about 27% opaque.
        return {rgba(AppTheme::Colors::messageErrorFill), rgba(AppTheme::withAlpha(AppTheme::Colors::danger, 0x44)),
                rgba(AppTheme::Colors::messageErrorText)};
    case MessageTone::success:
        return {rgba(AppTheme::Colors::messageSuccessFill), rgba(AppTheme::Colors::messageSuccessBorder),
                rgba(AppTheme::Colors::messageSuccessText)};
    // Info uses the colours after the switch, which also serve as the fallback for a value without
    // a case.
    case MessageTone::info:
        break;
    }
    return {rgba(AppTheme::Colors::messageInfoFill), rgba(AppTheme::Colors::messageInfoBorder),
            rgba(AppTheme::Colors::messageInfoText)};
}

// --- FormFieldBox ---

FormFieldBox::FormFieldBox(FieldOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_obscure(m_options.isPassword)
{
    // The initialiser list reads m_options and not the moved-from parameter, which works because
    // m_options is declared before m_obscure.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_label = makePlainLabel(m_options.label);
    m_label->setFont(AppTheme::font(AppTheme::TextRole::labelMedium));
    m_label->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    QPalette lp = m_label->palette();
    lp.setColor(QPalette::WindowText, rgba(AppTheme::Colors::textMuted));
    m_label->setPalette(lp);
    column->addWidget(m_label);

    // A plain widget with no paint code of its own; its frame is drawn by eventFilter(), installed
    // on it at the end of this constructor.
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("fieldBox"));
    box->setFixedHeight(kFieldHeight);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 0, 8, 0);
    row->setSpacing(10);
    if (!m_options.svgIcon.isEmpty()) {
        auto *icon = new QLabel();
        icon->setFixedSize(kIconSize, kIconSize);
        // Rendered at the device pixel ratio to stay sharp on scaled screens; the ratio is read
        // once, at construction.
        icon->setPixmap(SvgIcon::pixmap(m_options.svgIcon, QSize(kIconSize, kIconSize),
                                        rgba(AppTheme::Colors::textMuted), devicePixelRatioF()));
        row->addWidget(icon);
    }
    m_edit = new QLineEdit();
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(m_options.hint);
    m_edit->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    m_edit->setLayoutDirection(Qt::RightToLeft);
    m_edit->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge));
    m_edit->setAccessibleName(m_options.label);
    // Watched for focus changes, since the border of the surrounding box depends on the focus of
    // this edit.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    if (m_options.isPassword) {
        auto *eye = new IconButton(kEyeOff, QStringLiteral("نمایش رمز عبور"), kIconSize, box);
        eye->setObjectName(QStringLiteral("passwordEye"));
        connect(eye, &QToolButton::clicked, this, &FormFieldBox::toggleObscure);
        // Kept as the base type because IconButton is local to this source; applyEcho() casts it
        // back, which holds as long as nothing else is assigned to m_eye.
        m_eye = eye;
        row->addWidget(eye);
    }
    column->addWidget(box);
    box->installEventFilter(this);
    // Both calls need the finished field: applyEcho() sets up the eye as well as the edit, and
    // setReadOnly() changes the edit's focus policy, palette and style sheet.
    applyEcho();
    setReadOnly(m_options.readOnly);
}

QString FormFieldBox::text() const
{
    return m_edit->text();
}

void FormFieldBox::setText(const QString &text)
{
    m_edit->setText(text);
}

void FormFieldBox::clear()
{
    m_edit->clear();
}

void FormFieldBox::setReadOnly(bool readOnly)
{
    m_options.readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    // A read-only field whose text is hidden allows no selection.
    m_edit->setFocusPolicy(readOnly && m_obscure ? Qt::NoFocus : Qt::StrongFocus);
    // The context menu goes together with the focus, as it would otherwise still offer actions on
    // the hidden text.
    m_edit->setContextMenuPolicy(readOnly && m_obscure ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    QPalette p = m_edit->palette();
    p.setColor(QPalette::Text,
               readOnly ? AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::text, 0x78))
                        : rgba(AppTheme::Colors::text));
    m_edit->setPalette(p);
    // A style sheet colour takes precedence over the palette, so the text colour is given here as
    // well; 120 is the 0x78 used above. 8226 is the code point of the bullet that masks a
    // password.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                                         " lineedit-password-character: 8226; }")
                              .arg(readOnly ? AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::text, 120))
                                            : AppTheme::cssColor(AppTheme::Colors::text)));
    update();
}

void FormFieldBox::toggleObscure()
{
    // Blocking the toggle also means that m_obscure cannot change while the field is read-only, so
    // the focus and menu policies chosen by setReadOnly() stay right. An editable field gets the
    // same policies whether its text is hidden or not.
    if (m_options.readOnly)
        return;
    m_obscure = !m_obscure;
    applyEcho();
}

void FormFieldBox::applyEcho()
{
    // Only plain fields use the keyboard option; a password field takes the fixed hints below
    // instead.
    if (!m_options.isPassword) {
        m_edit->setEchoMode(QLineEdit::Normal);
        m_edit->setInputMethodHints(hintsFor(m_options.keyboard));
        return;
    }
    m_edit->setEchoMode(m_obscure ? QLineEdit::Password : QLineEdit::Normal);
    // No prediction or smart punctuation while the text is hidden.
    m_edit->setInputMethodHints(m_obscure ? Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData
                                          : Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    if (auto *eye = static_cast<IconButton *>(m_eye)) {
        // The icon shows the present state while the tooltip names what a click will do: hidden
        // text has the struck-out eye and the offer to show the password.
        eye->setAsset(m_obscure ? kEyeOff : kEyeOn);
        eye->setToolTip(m_obscure ? QStringLiteral("نمایش رمز عبور") : QStringLiteral("پنهان کردن رمز عبور"));
        eye->setAccessibleName(eye->toolTip());
    }
}

bool FormFieldBox::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on two objects only, the edit and the box, so whatever is not m_edit
    // is the box. Watching a third widget would need a stricter test here.
    if (watched != m_edit && event->type() == QEvent::Paint) {
        auto *box = static_cast<QWidget *>(watched);
        QPainter p(box);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = m_edit->hasFocus();
        p.setPen(QPen(focused ? rgba(AppTheme::Colors::primary)
                              : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x22)),
                      focused ? 1.6 : 1.0));
        p.setBrush(m_options.readOnly ? AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x06))
                                      : rgba(AppTheme::Colors::panelFill));
        // The inset of 0.8 is half of the 1.6 px focus pen, which keeps the stroke inside the box.
        // The thin border uses the same inset, so the frame does not shift when the focus arrives.
        p.drawRoundedRect(QRectF(box->rect()).adjusted(0.8, 0.8, -0.8, -0.8), 14, 14);
        // Ends the handling of the box's paint event; the children still receive paint events of
        // their own and appear on top.
        return true;
    }
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The layout has made the box the parent of the edit. The event then goes on to the edit,
        // which needs it for its cursor and selection.
        if (QWidget *box = m_edit->parentWidget())
            box->update();
    }
    return QWidget::eventFilter(watched, event);
}

// --- PrimaryButton ---

PrimaryButton::PrimaryButton(const QString &label, bool danger, QWidget *parent)
    : QAbstractButton(parent), m_danger(danger)
{
    KeyActivation::pressOnReturn(this);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 700));
    setMinimumHeight(kButtonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PrimaryButton::sizeHint() const
{
    // Adds 24 px on each side of the label: a text 100 px wide asks for 148 px.
    return {fontMetrics().horizontalAdvance(text()) + 48, kButtonHeight};
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    QColor label;
    // Danger is decided first, so such a button keeps its own pair of colours when disabled and
    // takes no hover highlight.
    if (m_danger) {
        fill = isEnabled() ? AppTheme::color(AppTheme::Colors::dangerButton)
                           : AppTheme::color(AppTheme::Colors::dangerButtonDisabled);
        label = isEnabled() ? AppTheme::color(AppTheme::Colors::onSurface)
                            : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0xAA));
    } else if (isEnabled()) {
        fill = rgba(AppTheme::Colors::primary);
        // A factor of 110 makes the fill 10% brighter.
        if (underMouse())
            fill = fill.lighter(110);
        label = rgba(AppTheme::Colors::onAccent);
    } else {
        fill = AppTheme::color(AppTheme::Colors::primaryBusy);
        label = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::onAccent, 0xC8));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    p.setPen(label);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    // Painted last, so that the fill does not cover the ring.
    FocusRing::paintIfShown(p, this, 12);
}

// --- SecondaryButton ---

SecondaryButton::SecondaryButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    KeyActivation::pressOnReturn(this);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(AppTheme::TextRole::labelMedium, 14, 500));
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SecondaryButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 40, 44};
}

void SecondaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opacity applies to what is painted after it, so border, fill and label fade together. The
    // hover colours below also require the button to be enabled.
    p.setOpacity(isEnabled() ? 1.0 : 0.55);
    p.setPen(QPen(underMouse() && isEnabled() ? AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x46))
                                              : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x28)),
                  1));
    p.setBrush(underMouse() && isEnabled() ? AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0E))
                                           : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x06)));
    // Moving in by half a pixel centres the 1 px pen within the outermost row of pixels, so the
    // line is neither cut off nor smeared over two rows.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(rgba(AppTheme::Colors::text));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    FocusRing::paintIfShown(p, this, 12);
}

// --- TabButton ---

TabButton::TabButton(const QString &label, QWidget *parent)
    : QAbstractButton(parent),
      m_fill(new Motion::Tween(0.0, std::chrono::milliseconds(220), Motion::easeOutCubic(), this))
{
    KeyActivation::pressOnReturn(this);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 700));
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Needed for setSelected(), because setChecked() has no effect on a button that is not
    // checkable.
    setCheckable(true);
    // Drives the animation: each new value schedules a repaint, in which paintEvent() reads the
    // tween again. qOverload picks the update() that takes no arguments.
    connect(m_fill, &Motion::Tween::valueChanged, this, qOverload<>(&QWidget::update));
}

void TabButton::setSelected(bool selected)
{
    // Repeated calls with the same value do not touch the tween. A new tab is unselected and its
    // tween starts at 0.0, so the two agree from the beginning.
    if (m_selected == selected)
        return;
    m_selected = selected;
    setChecked(selected);
    m_fill->set(selected ? 1.0 : 0.0);
    update();
}

QSize TabButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 40, 44};
}

void TabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_fill->value();
    QColor fill = rgba(AppTheme::Colors::primary);
    // setAlphaF() expects 0.0 to 1.0, which are the two ends the tween moves between; an easing
    // that overshoots would leave that range.
    fill.setAlphaF(t);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    const QColor light = rgba(AppTheme::Colors::textMuted);
    const QColor dark = rgba(AppTheme::Colors::onAccent);
    // Mixes each channel in step with the fill. With light 0.6, dark 0.2 and t 0.5 a channel
    // becomes 0.6 + (0.2 - 0.6) * 0.5 = 0.4.
    const QColor label = QColor::fromRgbF(light.redF() + (dark.redF() - light.redF()) * t,
                                          light.greenF() + (dark.greenF() - light.greenF()) * t,
                                          light.blueF() + (dark.blueF() - light.blueF()) * t);
    p.setPen(label);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    FocusRing::paintIfShown(p, this, 12);
}

// --- InlineMessage ---

InlineMessage::InlineMessage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("authMessage"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    m_label = makeTextBlock(QString(), AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 500),
                            rgba(AppTheme::Colors::messageInfoText));
    m_label->setObjectName(QStringLiteral("authMessageText"));
    row->addWidget(m_label);
    // An explicit hide() means that showing the parent does not reveal the line; it waits for
    // setMessage() with a text.
    hide();
}

void InlineMessage::setMessage(const QString &text, MessageTone tone)
{
    // Kept for paintEvent(), which looks up the border and fill by it, so that they match the text
    // colour set here.
    m_tone = tone;
    setPlainText(m_label, text);
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, toneColors(tone).text);
    m_label->setPalette(p);
    // Text and colour are in place before the line appears. Trimming makes a text of spaces alone
    // count as blank.
    setVisible(!text.trimmed().isEmpty());
    update();
}

void InlineMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ToneColors c = toneColors(m_tone);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// --- HeaderRow ---

HeaderRow::HeaderRow(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_title = makePlainLabel();
    m_title->setObjectName(QStringLiteral("authTitle"));
    m_title->setFont(AppTheme::font(AppTheme::TextRole::headlineMedium, 26, 700));
    m_title->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, rgba(AppTheme::Colors::text));
    m_title->setPalette(p);
    auto *close = new IconButton(QStringLiteral("assets/icons/ic_window_close.svg"), QStringLiteral("بستن"), 20, this);
    close->setObjectName(QStringLiteral("authClose"));
    close->setFocusPolicy(Qt::TabFocus);
    // The row closes nothing itself; whoever owns it decides what the signal does.
    connect(close, &QToolButton::clicked, this, &HeaderRow::closeRequested);
    // Right to left: the title first (at the right), the close button at the left end.
    row->addWidget(m_title, 1);
    row->addWidget(close);
}

void HeaderRow::setTitle(const QString &title)
{
    setPlainText(m_title, title);
}

void bindField(FormFieldBox *box, AuthDesktopScreenState &state, AuthDesktopScreenState::Field field)
{
    // Filled before the connections exist, so this first text is not sent back to the state as if
    // it had been typed.
    box->setText(state.field(field));
    // The state is the context object of this connection, so the lambda and its captured reference
    // are dropped when the state is destroyed. The connection below uses the box in the same way
    // to protect its pointer.
    QObject::connect(box->edit(), &QLineEdit::textChanged, &state,
                     [&state, field](const QString &text) { state.setField(field, text); });
    QObject::connect(&state, &AuthDesktopScreenState::changed, box, [box, &state, field] {
        const QString text = state.field(field);
        // The comparison stops the two connections from answering each other. It also leaves the
        // edit alone while the user types, since setText() would move the cursor to the end and
        // clear the undo history.
        if (box->text() != text)
            box->setText(text);
    });
}

QLabel *makeMutedLine(const QString &text, QWidget *parent)
{
    return makeTextBlock(text, AppTheme::font(AppTheme::TextRole::bodyMedium), rgba(AppTheme::Colors::textMuted),
                         parent);
}

// --- Card ---

Card::Card(int padding, QWidget *parent) : QWidget(parent)
{
    // No member keeps this column, so the card's contents are added through layout().
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);
}

// Draws only the surface and its border; the children are painted afterwards, above it.
void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1A)), 1));
    p.setBrush(rgba(AppTheme::Colors::panelSurface));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
}

} // namespace AuthControls
