#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class ElidedText;
class PanelSurfaceCard;

// What a state view says and what its button does.
struct StateContent
{
    QString message = {};
    // The action's label; the looks of a fixed retry label ignore it.
    QString actionLabel = {};
    std::function<void()> action = {};
    std::optional<QString> title = {};
    // The spinner of a loading page.
    int spinnerSize = 36;
};

// What a screen shows in place of its content: that it is loading, that it has nothing to show,
// that its load failed (with a retry) or that it is refused (with a message and the way on, such
// as signing in). Every text is plain text.
//
// One look for each kind of place the view stands in, so that each place keeps its own drawing:
// - page: the browse screens. A centred column at most 520 px wide: an optional bold title, the
//   muted message and, when the label is not blank, a filled primary button; loading is a spinner
//   (spinnerSize) centred in the place.
// - history: the watch history. A centred column at most 520 px wide: the message (16 px) and,
//   when the label is not blank, a filled 44 px button.
// - card, compactCard: the account panel. The message centred and, when there is both an action
//   label and an action, one primary button; at most 460 px wide inside a dashed card (padding
//   26 × 24, compact 18) that is centred in the space it is given.
// - tab: the title page's tabs, the episodes sheet. Failed: the message with a "تلاش مجدد" button
//   at its right; empty: a muted line in a band 120 high; loading: a thin indefinite bar in such
//   a band.
// - overlay: the player. The page dimmed and, in its centre, a box (at most 420 px) with the
//   message over four lines at most and a "تلاش مجدد" button.
// - startup: the start-up gate. A 600 px column: the title as a heading, the message and a
//   "تلاش مجدد" button.
// - menu: the category menu. An icon, the title and the message as a hint, painted in a faint
//   rounded box centred in the place.
// - archive: the archive's results. A centred column at most 540 px wide: the muted message
//   (15 px) and, when the label is not blank, a filled primary button (15 px bold, 12 px corners).
class StateView : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { loading, empty, failed, refused };
    enum class Look { page, history, card, compactCard, tab, overlay, startup, menu, archive };

    using Content = StateContent;

    // The widest the card looks' content grows.
    static constexpr int kMaxCardContentWidth = 460;
    // The start-up look's column.
    static constexpr int kStartupColumnWidth = 600;

    StateView(Look look, Kind kind, Content content = {}, QWidget *parent = nullptr);

    Look look() const { return m_look; }
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    // Shows another message (the overlay's message changes with each failure).
    void setMessage(const QString &message);
    // The action button (nullptr when none is shown).
    QAbstractButton *actionButton() const { return m_button; }
    // The card looks' column and card (nullptr in the others).
    QWidget *content() const { return m_content; }
    PanelSurfaceCard *card() const { return m_card; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildPage(const Content &content);
    void buildHistory(const Content &content);
    void buildCard(const Content &content);
    void buildTab();
    void buildOverlay();
    void buildStartup(const Content &content);
    void buildArchive(const Content &content);
    // Sizes the card's column for the width it has: the text's own width, at most 460 px.
    void fitCard();
    // Centres the overlay's box.
    void placeOverlayBox();
    void paintMenu();

    Look m_look;
    Kind m_kind;
    QString m_message;
    std::optional<QString> m_title;
    std::function<void()> m_action;
    QAbstractButton *m_button = nullptr;
    QLabel *m_messageLabel = nullptr;
    ElidedText *m_messageText = nullptr;
    QWidget *m_content = nullptr;
    PanelSurfaceCard *m_card = nullptr;
    QWidget *m_box = nullptr;
};

// A place that shows one page state view at a time (each show replaces the previous one).
class StateSlot final : public QWidget
{
public:
    explicit StateSlot(QWidget *parent = nullptr);
    void showState(StateView::Kind kind, const std::optional<QString> &title, const QString &message,
                   const QString &actionLabel, std::function<void()> action);

private:
    QWidget *m_view = nullptr;
};
