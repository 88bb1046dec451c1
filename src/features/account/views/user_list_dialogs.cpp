/*
 * Builds three right-to-left dialogs for user lists: a form that creates or edits one, a search
 * that adds a title to one, and a confirmation before one is deleted. In the first two a state
 * object holds the data: typing and taps go to it, and its changed signal runs rebuild(), which
 * brings the widgets in line. Their constructors also end with a rebuild(), which sets the first
 * visible state. The dialogs close themselves through OverlayHost::closeOverlay(), with true after
 * a save, an added title or a confirmed deletion, and false when the user backs out.
 */
#include "features/account/views/user_list_dialogs.h"
#include "ui/spinner.h"

#include "ui/theme/app_theme.h"
#include "ui/cards/network_cover_image.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/panel_tone.h"
#include "ui/list_screen_parts.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace ListScreenParts;

namespace {

const QString kListsIcon = QStringLiteral("assets/icons/ic_panel_lists.svg");
const QString kTitleLabel = QStringLiteral("عنوان لیست");
const QString kTitleHint = QStringLiteral("مثلا فیلم\u200Cهای مورد علاقه");
const QString kDescriptionLabel = QStringLiteral("توضیح لیست");
const QString kDescriptionHint = QStringLiteral("توضیح کوتاهی درباره این لیست بنویس...");
const QString kTypeLabel = QStringLiteral("نوع لیست");
const QString kMovies = QStringLiteral("فیلم");
const QString kSeries = QStringLiteral("سریال");
const QString kCreate = QStringLiteral("ساخت لیست");
const QString kSaveEdit = QStringLiteral("ذخیره تغییرات");
const QString kSavingBusy = QStringLiteral("در حال ذخیره...");
const QString kCancel = QStringLiteral("انصراف");
const QString kSearchLabel = QStringLiteral("جست\u200Cوجوی عنوان");
const QString kSearchHint = QStringLiteral("مثلا Dune یا Severance");
const QString kTypeMore = QStringLiteral("حداقل ۲ حرف بنویس تا نتایج جست\u200Cوجو نمایش داده شود.");
const QString kAdd = QStringLiteral("افزودن");
const QString kDeleteList = QStringLiteral("حذف لیست");
const QString kDeleteWarning =
    QStringLiteral("این عمل قابل بازگشت نیست و همه آیتم\u200Cهای این لیست از نمای کاربری حذف می\u200Cشوند.");

QColor muted()
{
    return QColor::fromRgba(AppTheme::Colors::panelText);
}

// The colour of the form's status line.
QColor statusColor(const QString &text)
{
    // Pending is tested first, so a text that reads as both pending and successful gets the
    // warning colour. Whatever matches neither test is shown as an error, so a new kind of status
    // text must be known to one of the two tests to avoid red.
    if (PanelText::readsAsPending(text))
        return QColor::fromRgba(AppTheme::Colors::statusWarning);
    if (PanelText::readsAsSuccess(text))
        return QColor::fromRgba(AppTheme::Colors::statusSuccess);
    return QColor::fromRgba(AppTheme::Colors::statusError);
}

// A dashed panel card holding a dialog's column.
PanelSurfaceCard *dialogCard(QWidget *body)
{
    PanelCardLook look;
    look.dashed = true;
    return new PanelSurfaceCard(body, look);
}

// One of the two kinds: amber tint and border when selected, else plain with a muted label.
class TypeChip final : public TapButton
{
public:
    TypeChip(const QString &label, std::function<void()> onTap) : TapButton(std::move(onTap))
    {
        setText(label);
        setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 600));
        // Expanding width lets the two chips share their row equally, while the fixed policy holds
        // the height at the 46 of sizeHint().
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Changes the look alone and does not run the tap callback, so rebuild() can call it without
    // sending the type back to the state.
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(160, 46); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor amber = QColor::fromRgba(AppTheme::Colors::highlight);
        QColor tint = amber;
        // 0x24 of 255 is about 14 percent, so the selected chip's fill stays faint while its
        // border keeps the full colour.
        tint.setAlpha(0x24);
        p.setPen(QPen(m_selected ? amber : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x24)), 1));
        p.setBrush(m_selected ? tint : AppTheme::color(AppTheme::Colors::veil, underMouse() ? 0x0C : 0x05));
        p.drawRoundedRect(box, 14, 14);
        p.setPen(m_selected ? QColor::fromRgba(AppTheme::Colors::text) : muted());
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_selected = false;
};

// The green check circle of a title already in the list.
class CheckCircle final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(QColor::fromRgba(AppTheme::Colors::statusSuccess), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
        const QPointF c = box.center();
        p.setPen(
            QPen(QColor::fromRgba(AppTheme::Colors::statusSuccess), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick is laid out around the centre, not scaled. At the 26 by 26 size used below, the
        // centre is (13, 13) and the stroke runs from (7.5, 13) through (11.5, 17) to (18.5, 8.5);
        // a much smaller widget would cut it off.
        p.drawPolyline(QPolygonF{c + QPointF(-5.5, 0), c + QPointF(-1.5, 4), c + QPointF(5.5, -4.5)});
    }
};

// A found title: poster, title and meta line, and the add button (or a check when it is in the list).
class ArchiveSearchResultCard final : public TapButton
{
public:
    // A click on the card adds the title too, unless it is being added or already in the list.
    ArchiveSearchResultCard(const QueryMediaItem &item, bool adding, bool alreadyInList,
                            const std::function<void()> &onAdd)
        : TapButton(adding || alreadyInList ? std::function<void()>() : onAdd), m_alreadyIn(alreadyInList)
    {
        setObjectName(QStringLiteral("listSearchResult"));
        // paintEvent() draws no text, so this does not show twice; the visible title is the label
        // in the column below.
        setText(item.title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        auto *poster =
            new NetworkCoverImage(item.imageUrl.value_or(QString()), CornerRadii::all(10), nullptr, Qt::AlignCenter);
        poster->setFixedSize(72, 102);
        // Lets a click on the poster fall through to the card, which then adds the title.
        poster->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(poster);
        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        column->addStretch(1);
        column->addWidget(textLabel(item.title, AppTheme::font(AppTheme::TextRole::titleSmall, 15, 700),
                                    QColor::fromRgba(AppTheme::Colors::text)));
        const QFont small = AppTheme::font(AppTheme::TextRole::bodySmall, 12, 400);
        const auto year = extractArchiveResultReleaseYear(item.subtitle);
        const auto rate = extractArchiveResultImdbRate(item.subtitle);
        // With neither a year nor a rating found in the subtitle, the line shows the trimmed
        // subtitle itself, and for a missing or blank one the post id. A title with the id 42 and
        // no subtitle thus still has 42 to tell it apart from others of the same name.
        if (!year && !rate) {
            const QString subtitle = item.subtitle.value_or(QString()).trimmed();
            QLabel *line =
                textLabel(subtitle.isEmpty() ? QStringLiteral("شناسه: ") + QString::number(item.postId) : subtitle,
                          small, muted());
            line->setObjectName(QStringLiteral("listSearchMeta"));
            column->addWidget(line);
        } else {
            auto *meta = new FlowRow(14);
            if (year) {
                QLabel *y = textLabel(QStringLiteral("سال: ") + *year, small, muted(), {}, false);
                y->setObjectName(QStringLiteral("listSearchYear"));
                meta->add(y);
            }
            if (rate) {
                // The isolation keeps the Latin label and its number in left-to-right order inside
                // the right-to-left row.
                QLabel *r =
                    textLabel(Rtl::isolateLeftToRight(QStringLiteral("IMDB: ") + *rate), small, muted(), {}, false);
                r->setObjectName(QStringLiteral("listSearchRate"));
                meta->add(r);
            }
            column->addWidget(meta);
        }
        column->addStretch(1);
        // Makes the texts click-through like the poster. The stretches have no widget and are
        // passed over, and the attribute also covers a widget's children, so setting it on the
        // meta row is enough for the year and rating labels.
        for (int i = 0; i < column->count(); ++i)
            if (QWidget *w = column->itemAt(i)->widget())
                w->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addLayout(column, 1);
        if (alreadyInList) {
            auto *check = new CheckCircle;
            check->setObjectName(QStringLiteral("listSearchInList"));
            check->setFixedSize(26, 26);
            row->addWidget(check);
        } else {
            // The button stays open to the mouse, unlike the texts, and carries the same callback
            // as the card. While the title is being added both get an empty function, so neither
            // can start a second request.
            auto *add =
                new PanelActionButton(adding ? QStringLiteral("...") : kAdd, adding ? std::function<void()>() : onAdd);
            add->setObjectName(QStringLiteral("listSearchAdd"));
            row->addWidget(add);
        }
    }
    bool isAlreadyIn() const { return m_alreadyIn; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::Colors::hairline), 1));
        p.setBrush(AppTheme::color(AppTheme::Colors::veil, isActive() && underMouse() ? 0x10 : 0x07));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    bool m_alreadyIn;
};

} // namespace

// --- Create or edit ---

EditUserListDialog::EditUserListDialog(QString apiBase, DesktopApiService *api, Session session,
                                       std::optional<UserManagedList> list, QWidget *parent)
    : QWidget(parent),
      m_state(new EditUserListDialogState(std::move(apiBase), api, std::move(session), std::move(list), this))
{
    setObjectName(QStringLiteral("editUserListDialog"));
    setLayoutDirection(Qt::RightToLeft);
    // Holds a list when one is being edited and nothing when a new one is made; the save button's
    // wording follows from this.
    const std::optional<UserManagedList> &edited = m_state->list();
    m_close = new CloseMark([this] { OverlayHost::closeOverlay(this, false); });
    m_close->setObjectName(QStringLiteral("listDialogClose"));
    auto *body = new QWidget;
    QVBoxLayout *column = dialogColumn(body, m_close);
    m_title = new PanelTextField(panelInputDecoration(kTitleLabel, kTitleHint));
    m_title->setObjectName(QStringLiteral("listTitleField"));
    // The text is filled in before the signal is connected, so the starting value is not reported
    // back to the state as if the user had typed it. The description below keeps the same order.
    m_title->setText(m_state->title());
    connect(m_title, &PanelTextField::textChanged, m_state, &EditUserListDialogState::setTitle);
    column->addWidget(m_title);
    m_description =
        new PanelTextField(panelInputDecoration(kDescriptionLabel, kDescriptionHint), PanelFieldLines{4, 6});
    m_description->setObjectName(QStringLiteral("listDescriptionField"));
    m_description->setText(m_state->description());
    connect(m_description, &PanelTextField::textChanged, m_state, &EditUserListDialogState::setDescription);
    column->addWidget(m_description);
    column->addWidget(textLabel(kTypeLabel, AppTheme::font(AppTheme::TextRole::labelMedium, 13, 500), muted()));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(10);
    auto *movies = new TypeChip(kMovies, [this] { m_state->setType(UserManagedListType::movies); });
    movies->setObjectName(QStringLiteral("listTypeMovies"));
    auto *series = new TypeChip(kSeries, [this] { m_state->setType(UserManagedListType::series); });
    series->setObjectName(QStringLiteral("listTypeSeries"));
    // The members have a more general type than TypeChip, which is private to this source file.
    // rebuild() casts them back, so nothing but a TypeChip may be stored here.
    m_movieChip = movies;
    m_seriesChip = series;
    // Right to left: the films chip at the right.
    chips->addWidget(movies, 1);
    chips->addWidget(series, 1);
    column->addLayout(chips);
    m_statusLine = textLabel(QString(), AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 500), muted());
    m_statusLine->setObjectName(QStringLiteral("listStatusLine"));
    column->addWidget(m_statusLine);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // Cancel and save start with empty actions and get their real ones from the rebuild() at the
    // end of the constructor.
    m_cancel = new PanelActionButton(kCancel, {}, std::nullopt, PanelActionButton::Variant::secondary);
    m_cancel->setObjectName(QStringLiteral("listDialogCancel"));
    m_save = new PanelActionButton(edited ? kSaveEdit : kCreate, {}, kListsIcon);
    m_save->setObjectName(QStringLiteral("listDialogSave"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dialogCard(body));
    connect(m_state, &EditUserListDialogState::changed, this, [this] { rebuild(); });
    connect(m_state, &EditUserListDialogState::saved, this, [this] { OverlayHost::closeOverlay(this, true); });
    // Must come after all the widgets are made, since rebuild() uses the chips, the status line
    // and the three buttons without checking them for null.
    rebuild();
}

// Reads the same flag that takes the actions away from the buttons in rebuild(), so the two agree
// on when the form is busy.
bool EditUserListDialog::requestUnderWay() const
{
    return m_state->saving();
}

// Runs at each change of the state. It leaves the title and description fields alone: text flows
// from them to the state, and writing it back here could disturb the cursor during typing.
void EditUserListDialog::rebuild()
{
    const EditUserListDialogState &state = *m_state;
    static_cast<TypeChip *>(m_movieChip)->setSelected(state.type() == UserManagedListType::movies);
    static_cast<TypeChip *>(m_seriesChip)->setSelected(state.type() == UserManagedListType::series);
    const QString status = state.status().value_or(QString());
    // A blank status hides the line altogether. The colour set for it below is then the error one,
    // which does not matter while nothing is shown.
    m_statusLine->setVisible(!status.trimmed().isEmpty());
    m_statusLine->setText(status);
    setLabelColor(m_statusLine, statusColor(status));
    const bool saving = state.saving();
    m_save->setLabel(saving ? kSavingBusy : (state.list() ? kSaveEdit : kCreate));
    // While a save runs, save, cancel and close all get empty actions: the form cannot be
    // submitted twice, nor closed from its own buttons before the result is known. When the save
    // ends without success, the next rebuild() gives the actions back.
    m_save->setOnTap(saving ? std::function<void()>() : [this] { m_state->submit(); });
    m_cancel->setOnTap(saving ? std::function<void()>() : [this] { OverlayHost::closeOverlay(this, false); });
    m_close->setOnTap(saving ? std::function<void()>() : [this] { OverlayHost::closeOverlay(this, false); });
}

// --- Add a title ---

AddListItemDialog::AddListItemDialog(QString apiBase, DesktopApiService *api, Session session, UserManagedList list,
                                     QSet<qint64> existingPostIds, QWidget *parent)
    : QWidget(parent), m_state(new AddListItemDialogState(std::move(apiBase), api, std::move(session), std::move(list),
                                                          std::move(existingPostIds), this))
{
    setObjectName(QStringLiteral("addListItemDialog"));
    setLayoutDirection(Qt::RightToLeft);
    m_close = new CloseMark([this] { OverlayHost::closeOverlay(this, false); });
    m_close->setObjectName(QStringLiteral("listDialogClose"));
    auto *body = new QWidget;
    QVBoxLayout *column = dialogColumn(body, m_close);
    m_search = new PanelTextField(panelInputDecoration(kSearchLabel, kSearchHint));
    m_search->setObjectName(QStringLiteral("listSearchField"));
    // Titles are typed left to right here, as in the hint's examples, although the dialog itself
    // runs right to left.
    m_search->setTextLeftToRight(true);
    connect(m_search, &PanelTextField::textChanged, this,
            [this](const QString &text) { m_state->onSearchChanged(text); });
    column->addWidget(m_search);
    // The dialog opens to be typed into: its focus is the search field's.
    setFocusProxy(m_search->editor());
    // The order of the pages matters, because rebuild() selects them by number: 0 is the spinner,
    // 1 the scrolling results, 2 the centred text.
    m_area = new QStackedWidget;
    m_area->addWidget(centred(panelSpinner(30)));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Clears the backgrounds of the scroll area, its viewport and the rows widget, so that the
    // dialog card shows through behind the results.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *rows = new QWidget;
    m_resultsLayout = new QVBoxLayout(rows);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(10);
    scroll->setWidget(rows);
    m_area->addWidget(scroll);
    m_areaText =
        textLabel(QString(), AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400), muted(), Qt::AlignCenter);
    m_areaText->setObjectName(QStringLiteral("listSearchAreaText"));
    m_area->addWidget(m_areaText);
    // Reserves at least 320 for the area whichever page is up, so that a short text or a single
    // result does not squeeze it.
    m_area->setMinimumHeight(320);
    column->addWidget(m_area, 1);
    m_messageLine = textLabel(QString(), AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 500),
                              QColor::fromRgba(AppTheme::Colors::statusError));
    m_messageLine->setObjectName(QStringLiteral("listSearchMessage"));
    column->addWidget(m_messageLine);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dialogCard(body));
    connect(m_state, &AddListItemDialogState::changed, this, [this] { rebuild(); });
    connect(m_state, &AddListItemDialogState::added, this, [this] { OverlayHost::closeOverlay(this, true); });
    rebuild();
}

// Adding a title counts as a request here, a running search does not.
bool AddListItemDialog::requestUnderWay() const
{
    return m_state->addingPostId().has_value();
}

void AddListItemDialog::rebuild()
{
    const AddListItemDialogState &state = *m_state;
    // The cards are made anew from the state at each rebuild, so no pointer to one should be kept.
    // Clearing comes before the choice of page because the layout also holds the stretch of the
    // last round; without it, rows would pile up below the old ones.
    clearLayout(m_resultsLayout);
    const QString message = state.message().value_or(QString());
    // A running search goes before results, so any the state still holds are not shown while the
    // spinner turns.
    if (state.searching()) {
        m_area->setCurrentIndex(0);
    } else if (!state.results().isEmpty()) {
        for (const QueryMediaItem &item : state.results()) {
            // An empty optional equals no id, so with nothing being added every card is idle.
            // While 42 is being added, the card of post 42 alone shows the dots, and the others
            // keep their add button unless already in the list.
            const bool adding = state.addingPostId() == item.postId;
            // The item is captured by value: the callback outlives the loop, and must not depend
            // on the state's result list staying unchanged until the tap.
            m_resultsLayout->addWidget(new ArchiveSearchResultCard(item, adding, state.alreadyInList(item.postId),
                                                                   [this, item] { m_state->addItem(item); }));
        }
        // Takes up the height left over, so that a few results stay at the top instead of
        // spreading out.
        m_resultsLayout->addStretch(1);
        m_area->setCurrentIndex(1);
    } else {
        // Without results a message takes the whole area, and the typing hint stands in when there
        // is none.
        m_areaText->setText(message.isEmpty() ? kTypeMore : message);
        m_area->setCurrentIndex(2);
    }
    // The line under the area is for messages that come while results are on show, such as one
    // about a title that was tapped. In the other cases it is hidden, so the text of page 2 does
    // not appear twice.
    m_messageLine->setVisible(!message.trimmed().isEmpty() && !state.searching() && !state.results().isEmpty());
    m_messageLine->setText(message);
    // Closing is off while a title is being added and comes back with the rebuild that follows the
    // end of the request.
    m_close->setOnTap(state.addingPostId() ? std::function<void()>()
                                           : [this] { OverlayHost::closeOverlay(this, false); });
}

// --- Confirm the deletion ---

ConfirmDeleteListDialog::ConfirmDeleteListDialog(const UserManagedList &list, QWidget *parent) : QWidget(parent)
{
    // Deletes nothing itself: it only reports the answer through the overlay's result. The list is
    // read for its title during construction and not kept, so it need not outlive this call.
    setObjectName(QStringLiteral("confirmDeleteListDialog"));
    setLayoutDirection(Qt::RightToLeft);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(textLabel(QStringLiteral("حذف ") + list.title,
                                AppTheme::font(AppTheme::TextRole::titleMedium, 18, 700),
                                QColor::fromRgba(AppTheme::Colors::text)));
    column->addWidget(textLabel(kDeleteWarning, AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400), muted()));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *confirm = new PanelActionButton(
        kDeleteList, [this] { OverlayHost::closeOverlay(this, true); }, std::nullopt,
        PanelActionButton::Variant::danger);
    confirm->setObjectName(QStringLiteral("listDeleteConfirm"));
    auto *cancel = new PanelActionButton(
        kCancel, [this] { OverlayHost::closeOverlay(this, false); }, std::nullopt,
        PanelActionButton::Variant::secondary);
    cancel->setObjectName(QStringLiteral("listDeleteCancel"));
    // From the right: delete, then cancel.
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    // The stretch comes last, which in a right-to-left row is the left end, and so holds both
    // buttons together at the right.
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dialogCard(body));
}
