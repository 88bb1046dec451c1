/*
 * Backs two dialogs without touching widgets: one creates or edits a list, the other searches the
 * archive and adds a title to a list. User actions are checked locally first, then a coroutine
 * started through Detached::run marks the state busy, emits changed() and awaits the service. The
 * form and the add request share awaitRequest(), whose result tells apart a state that is gone, an
 * accepted request and a text to show. The search guards its own await because it brings back
 * results, not a plain outcome.
 */
#include "features/account/user_list_dialog_states.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"
#include "core/text/digits.h"

#include <QRegularExpression>

namespace {

// The minimum named in this text repeats the limit tested in submit(), so the two have to change
// together.
const QString kTitleTooShort = QStringLiteral("عنوان لیست باید حداقل ۲ کاراکتر باشد.");
const QString kCreating = QStringLiteral("در حال ساخت لیست...");
const QString kSavingEdit = QStringLiteral("در حال ذخیره تغییرات...");
const QString kSaveFailed = QStringLiteral("ذخیره لیست ناموفق بود.");
const QString kNoResults = QStringLiteral("نتیجه\u200Cای پیدا نشد.");
const QString kSearchFailed = QStringLiteral("خطا در جست\u200Cوجو");
const QString kAlreadyIn = QStringLiteral("این عنوان از قبل داخل لیست وجود دارد.");
const QString kAddFailed = QStringLiteral("افزودن آیتم ناموفق بود.");

// Awaits a dialog's request on behalf of its state: true once the service accepted it, else the
// text to show (the service's message, the failure's reason, or the fallback); none once the state
// is gone.
QCoro::Task<std::optional<std::optional<QString>>>
awaitRequest(const QObject *state, QCoro::Task<SimpleActionResult> request, QString fallback)
{
    const Guarded guard(state);
    try {
        const std::optional<SimpleActionResult> result = co_await guard(std::move(request));
        if (!result)
            co_return std::nullopt;
        // The typed empty optional fills the outer one and means accepted; a plain std::nullopt
        // here would empty the outer one and read as a state that is gone.
        if (result->ok)
            co_return std::optional<QString>();
        const QString text = result->message.value_or(QString());
        // A blank message counts as none, while one that has text is passed on untrimmed.
        co_return std::optional<QString>(text.trimmed().isEmpty() ? fallback : text);
    } catch (...) {
        if (!guard)
            co_return std::nullopt;
        co_return std::optional<QString>(desktopFriendlyError(std::current_exception(), fallback));
    }
}

} // namespace

std::optional<QString> extractArchiveResultReleaseYear(const std::optional<QString> &subtitle)
{
    // The text is matched as it came, so the class takes ASCII and Persian digits; the four
    // captured are converted afterwards, and "سال: ۱۴۰۲" gives "1402".
    static const QRegularExpression pattern(QStringLiteral("سال\\s*:\\s*([0-9\u06F0-\u06F9]{4})"));
    const QRegularExpressionMatch m = pattern.match(subtitle.value_or(QString()));
    if (!m.hasMatch())
        return std::nullopt;
    QString digits;
    for (const QChar c : Digits::toAscii(m.captured(1), Digits::kPersianOnly))
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    digits = digits.left(4);
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

std::optional<QString> extractArchiveResultImdbRate(const std::optional<QString> &subtitle)
{
    static const QRegularExpression pattern(QStringLiteral("IMDB\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)"));
    // Here the digits are converted before matching, so the pattern needs ASCII ones only: "IMDB:
    // ۸.۵/10" gives "8.5", and "IMDB: 8" gives "8" because the fraction is optional.
    const QRegularExpressionMatch m =
        pattern.match(Digits::toAscii(subtitle.value_or(QString()), Digits::kPersianOnly));
    if (!m.hasMatch())
        return std::nullopt;
    const QString rate = m.captured(1).trimmed();
    if (rate.isEmpty())
        return std::nullopt;
    return rate;
}

OrderedTextMap addListItemQuery(UserManagedListType type, const QString &query)
{
    // Every kind but series is asked for as "post". The query is fixed to page 1 with 12 entries,
    // so a title beyond those is reached only by a narrower search text.
    const QString kind = type == UserManagedListType::series ? QStringLiteral("series") : QStringLiteral("post");
    return {{QStringLiteral("page"), QStringLiteral("1")},
            {QStringLiteral("per_page"), QStringLiteral("12")},
            {QStringLiteral("postsperpage"), QStringLiteral("12")},
            {QStringLiteral("order"), QStringLiteral("newest")},
            {QStringLiteral("str"), query},
            {QStringLiteral("post_type"), kind},
            {QStringLiteral("type"), kind}};
}

// --- Create or edit ---

EditUserListDialogState::EditUserListDialogState(QString apiBase, DesktopApiService *api, Session session,
                                                 std::optional<UserManagedList> list, QObject *parent)
    : QObject(parent), m_apiBase(std::move(apiBase)), m_api(api), m_session(std::move(session)), m_list(std::move(list))
{
    // Editing starts from the list's present values; a new list keeps the empty texts and the
    // movies kind set in the class.
    if (m_list) {
        m_title = m_list->title;
        m_description = m_list->description;
        m_type = m_list->type;
    }
}

void EditUserListDialogState::setType(UserManagedListType type)
{
    m_type = type;
    Q_EMIT changed();
}

void EditUserListDialogState::submit()
{
    const QString title = m_title.trimmed();
    const QString description = m_description.trimmed();
    // The trimmed title is measured in UTF-16 units: " a " has size 1 and is turned down before
    // any request is made.
    if (title.size() < 2) {
        m_status = kTitleTooShort;
        Q_EMIT changed();
        return;
    }
    Detached::run(this, runSubmit(title, description));
}

QCoro::Task<> EditUserListDialogState::runSubmit(QString title, QString description)
{
    m_saving = true;
    m_status = m_list ? kSavingEdit : kCreating;
    Q_EMIT changed();
    const auto failure = co_await awaitRequest(
        this,
        m_list ? m_api->editUserManagedList(m_apiBase, description, m_list->listId, title, m_type, m_session)
               : m_api->createUserManagedList(m_apiBase, description, title, m_type, m_session),
        kSaveFailed);
    // The state is gone, so no member may be touched here, not even m_saving.
    if (!failure)
        co_return;
    // An empty inner value means accepted. m_saving stays true on this path, as saved() has the
    // dialog close.
    if (!*failure) {
        Q_EMIT saved();
        co_return;
    }
    m_saving = false;
    m_status = **failure;
    Q_EMIT changed();
}

// --- Add a title ---

AddListItemDialogState::AddListItemDialogState(QString apiBase, DesktopApiService *api, Session session,
                                               UserManagedList list, QSet<qint64> existingPostIds, QObject *parent)
    : QObject(parent), m_apiBase(std::move(apiBase)), m_api(api), m_session(std::move(session)),
      m_list(std::move(list)), m_existing(std::move(existingPostIds))
{ }

AddListItemDialogState::~AddListItemDialogState()
{
    // The waiting callback holds this, so it must not fire once the state is being destroyed.
    m_debounce.cancel();
}

void AddListItemDialogState::onSearchChanged(const QString &text)
{
    m_searchText = text;
    // Each change drops the search still waiting, so a run of quick keystrokes leads to one
    // request, for the last text.
    m_debounce.cancel();
    const QString query = text.trimmed();
    if (query.size() >= 2) {
        m_debounce =
            Scheduler::current().singleShot(kDebounce, this, [this, query] { Detached::run(this, runSearch(query)); });
        return;
    }
    // A request already sent is not stopped, but its answer no longer matches the text and returns
    // without clearing m_searching, so the flag is cleared here.
    m_searching = false;
    m_message.reset();
    m_results.clear();
    Q_EMIT changed();
}

QCoro::Task<> AddListItemDialogState::runSearch(QString query)
{
    m_searching = true;
    m_message.reset();
    Q_EMIT changed();
    const Guarded guard(this);
    try {
        auto found = co_await guard(m_api->fetchArchiveQuery(m_apiBase, addListItemQuery(m_list.type, query)));
        // The guard's result is tested first, since m_searchText can be read only while the state
        // lives. Trimmed texts are compared, so going from "ab" to "ab " still accepts the answer
        // for "ab".
        if (!found || m_searchText.trimmed() != query)
            co_return;
        m_searching = false;
        m_results = *found;
        if (found->isEmpty())
            m_message = kNoResults;
        Q_EMIT changed();
    } catch (...) {
        if (!guard)
            co_return;
        m_searching = false;
        m_message = desktopFriendlyError(std::current_exception(), kSearchFailed);
        m_results.clear();
        Q_EMIT changed();
    }
}

void AddListItemDialogState::addItem(const QueryMediaItem &item)
{
    // Titles known to be in the list are answered from the set handed to the constructor, without
    // a request.
    if (m_existing.contains(item.postId)) {
        m_message = kAlreadyIn;
        Q_EMIT changed();
        return;
    }
    Detached::run(this, runAdd(item));
}

QCoro::Task<> AddListItemDialogState::runAdd(QueryMediaItem item)
{
    m_addingPostId = item.postId;
    m_message.reset();
    Q_EMIT changed();
    const auto failure = co_await awaitRequest(
        this, m_api->addUserManagedListItem(m_apiBase, item.postId, m_list.listId, m_session), kAddFailed);
    if (!failure)
        co_return;
    // m_addingPostId stays set after success, because added() closes the dialog; only a failure
    // resets it so that the user can try again.
    if (!*failure) {
        Q_EMIT added();
        co_return;
    }
    m_addingPostId.reset();
    m_message = **failure;
    Q_EMIT changed();
}
