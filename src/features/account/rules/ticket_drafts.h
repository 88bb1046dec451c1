#pragma once

#include <QHash>
#include <QString>
#include <utility>

// What a user has typed in the support section and not sent yet: the reply box and the new-ticket
// dialog. Kept in memory only, for each user of each service address, so that a session the service
// forgets (or a sign-out) does not take the text with it, and the same user finds it again after
// signing in during this run. Another user never sees it.
class TicketDrafts
{
public:
    struct Draft
    {
        QString reply;
        QString ticketTitle;
        QString ticketText;
        int ticketDepartment = 1;

        bool hasNewTicket() const { return !ticketTitle.isEmpty() || !ticketText.isEmpty() || ticketDepartment != 1; }
    };

    // The key of a user: the trimmed service address and the user id.
    static QString keyOf(const QString &apiBase, qint64 userId)
    {
        return apiBase.trimmed() + QLatin1Char('#') + QString::number(userId);
    }

    Draft draft(const QString &key) const { return m_drafts.value(key); }

    void setReply(const QString &key, QString text)
    {
        m_drafts[key].reply = std::move(text);
        dropIfEmpty(key);
    }

    void setNewTicket(const QString &key, QString title, QString text, int department)
    {
        Draft &d = m_drafts[key];
        d.ticketTitle = std::move(title);
        d.ticketText = std::move(text);
        d.ticketDepartment = department;
        dropIfEmpty(key);
    }

    void clearNewTicket(const QString &key) { setNewTicket(key, QString(), QString(), 1); }

private:
    void dropIfEmpty(const QString &key)
    {
        const auto it = m_drafts.find(key);
        if (it != m_drafts.end() && it->reply.isEmpty() && !it->hasNewTicket())
            m_drafts.erase(it);
    }

    QHash<QString, Draft> m_drafts;
};
