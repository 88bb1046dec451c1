#pragma once

#include "core/models/catalogue_models.h"
#include "features/browse/public_screen_inputs.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

#include <QCoroTask>

// The questions' state, apart from its widgets: the inputs the shell handed in, the questions of
// the last load and the answers open, by trimmed question (two entries with one question open and
// close together). Public: no session is sent. The screen draws from it and rebuilds on changed().
class FaqDesktopScreenState final : public QObject
{
    Q_OBJECT
public:
    enum class View { spinner, error, list, empty };

    explicit FaqDesktopScreenState(QObject *parent = nullptr);

    // New inputs from the shell: the first ones, another trimmed base or another path list load
    // again. Nothing loads before the first.
    void setInputs(PublicScreenInputs inputs);
    const PublicScreenInputs &inputs() const { return m_inputs; }

    // Starts from nothing (no questions, every answer closed) and asks for the questions: the
    // action of the error and empty views. The answer of an earlier load still under way is dropped.
    // Nothing before the first inputs.
    void load();

    // Opens a question's answer, or closes it when open.
    void toggle(const QString &question);
    bool isExpanded(const QString &question) const { return m_expanded.contains(question.trimmed()); }

    View view() const;
    const QList<FaqEntry> &entries() const { return m_entries; }
    const std::optional<QString> &error() const { return m_error; }
    // Counts the changes of the questions held (a load's start and its answer), so the screen builds
    // its cards again only for new questions and otherwise only opens or closes them.
    quint64 entriesRevision() const { return m_entriesRevision; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runLoad(quint64 generation);

    PublicScreenInputs m_inputs;
    bool m_started = false;
    quint64 m_generation = 0;
    quint64 m_entriesRevision = 0;
    QList<FaqEntry> m_entries;
    QSet<QString> m_expanded;
    bool m_loading = false;
    std::optional<QString> m_error;
};
