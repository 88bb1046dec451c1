#pragma once

#include "features/account/auth_desktop_screen_state.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
namespace Motion {
class Tween;
}

// The controls of the account page and its views (sign-in and registration forms, password
// recovery, easy login, the signed-in card): the form field, the two button kinds, the tab button,
// the header row and the message line.
namespace AuthControls {

// The tone of the page's one message line.
using MessageTone = AuthDesktopScreenState::MessageTone;

struct ToneColors
{
    QColor fill;
    QColor border;
    QColor text;
};
ToneColors toneColors(MessageTone tone);

// What kind of text a field takes (the keyboard a touch device would offer).
enum class Keyboard { text, email, phone, number };

struct FieldOptions
{
    QString label;
    QString hint;
    QString svgIcon; // an asset path; empty: no icon
    bool isPassword = false;
    Keyboard keyboard = Keyboard::text;
    bool readOnly = false;
};

// A one-line, right-to-left text field with its label above it, a hint, a border in the primary
// colour while focused and the icon at its start. A password field hides its text with "•" and
// has an eye button at its end that shows and hides it (not on a read-only field).
class FormFieldBox : public QWidget
{
    Q_OBJECT
public:
    explicit FormFieldBox(FieldOptions options, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    void clear();
    void setReadOnly(bool readOnly);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleObscure();
    void applyEcho();

    FieldOptions m_options;
    bool m_obscure;
    QLabel *m_label;
    QLineEdit *m_edit;
    QAbstractButton *m_eye = nullptr;
};

// A filled button with a bold centred label: the primary colour with an action, a dimmed brown
// without one, dark red with a white label when it stands for a dangerous action.
class PrimaryButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PrimaryButton(const QString &label, bool danger = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_danger;
};

// A dark outlined button; drawn at 0.55 opacity while disabled.
class SecondaryButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SecondaryButton(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One tab of the sign-in and registration strip: filled with the primary colour (dark label)
// when selected, transparent otherwise; the fill changes over 220 ms.
class TabButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TabButton(const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A click leaves the check (the selection, for assistive technology) to setSelected.
    void nextCheckState() override { }

private:
    bool m_selected = false;
    Motion::Tween *m_fill;
};

// The message line: the text at the right in a box coloured by its tone; hidden while blank.
class InlineMessage : public QWidget
{
    Q_OBJECT
public:
    explicit InlineMessage(QWidget *parent = nullptr);
    // A blank text hides the line.
    void setMessage(const QString &text, MessageTone tone);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    MessageTone m_tone = MessageTone::info;
};

// The page's header: its title in bold at the right and a close button.
class HeaderRow : public QWidget
{
    Q_OBJECT
public:
    explicit HeaderRow(QWidget *parent = nullptr);
    void setTitle(const QString &title);

Q_SIGNALS:
    void closeRequested();

private:
    QLabel *m_title;
};

// Keeps a field and the state's text of it the same both ways: what is typed goes to the state,
// and the state's own changes of the text are shown.
void bindField(FormFieldBox *box, AuthDesktopScreenState &state, AuthDesktopScreenState::Field field);

// A muted, right-aligned line of explanation.
QLabel *makeMutedLine(const QString &text, QWidget *parent = nullptr);

// A rounded bordered card on the panel surface, holding a vertical layout with the given margins.
class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(int padding = 22, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace AuthControls
