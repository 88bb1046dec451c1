/*
 * Loads the list of questions and tracks which answers are open. load() empties the state,
 * announces it and starts runLoad() with a new generation number; when the answer arrives,
 * runLoad() stores it only if that number is still the latest. view() then derives the one view to
 * show from the loading flag, the error and the entries.
 */
#include "features/browse/faq_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"

FaqDesktopScreenState::FaqDesktopScreenState(QObject *parent) : QObject(parent)
{ }

void FaqDesktopScreenState::setInputs(PublicScreenInputs inputs)
{
    // Compared before the move, while m_inputs still holds the previous inputs.
    const bool startOver = !m_started || inputs.startsOverFrom(m_inputs);
    m_inputs = std::move(inputs);
    m_started = true;
    if (startOver)
        load();
}

void FaqDesktopScreenState::load()
{
    // No service before the first inputs: nothing to ask.
    if (!m_inputs.api)
        return;
    m_loading = true;
    m_error.reset();
    m_entries.clear();
    m_expanded.clear();
    ++m_entriesRevision;
    Q_EMIT changed();
    Detached::run(this, runLoad(++m_generation));
}

QCoro::Task<> FaqDesktopScreenState::runLoad(quint64 generation)
{
    const Guarded guard(this);
    try {
        const std::optional<QList<FaqEntry>> entries =
            co_await guard(m_inputs.api->fetchFaqs(m_inputs.apiBase, m_inputs.paths));
        // Gone, or overtaken by a newer load.
        if (!entries || generation != m_generation)
            co_return;
        m_entries = *entries;
        ++m_entriesRevision;
    } catch (const std::exception &error) {
        // An overtaken load that fails must stay silent too, or its error would replace the newer
        // load's spinner or questions.
        if (!guard || generation != m_generation)
            co_return;
        m_error = desktopFriendlyError(error, QStringLiteral("خطا در دریافت سوالات متداول"));
    }
    m_loading = false;
    Q_EMIT changed();
}

void FaqDesktopScreenState::toggle(const QString &question)
{
    const QString key = question.trimmed();
    if (m_expanded.contains(key))
        m_expanded.remove(key);
    else
        m_expanded.insert(key);
    Q_EMIT changed();
}

FaqDesktopScreenState::View FaqDesktopScreenState::view() const
{
    if (m_loading)
        return View::spinner;
    // A blank error text counts as none, so the empty view appears in place of an error without
    // words.
    if (m_error && !m_error->trimmed().isEmpty())
        return View::error;
    if (m_entries.isEmpty())
        return View::empty;
    return View::list;
}
