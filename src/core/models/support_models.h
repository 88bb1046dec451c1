#pragma once

#include <QString>

// The signed-in user's tickets, content requests and payments.

struct SupportTicketSummary
{
    qint64 ticketId = 0;
    QString title; // never empty
    int status = 0; // 1 open, 2 in progress, 3 answered, 4 closed; 0 unknown
    int department = 0; // 1 technical, 2 financial, 3 other; 0 unknown
    QString createdAt; // or "-"
};

struct SupportTicketMessage
{
    qint64 messageId = 0;
    QString text;
    qint64 senderUserId = 0;
    QString createdAt; // or "-"
};

struct ContentRequestRecord
{
    QString name; // never empty
    QString release;
    QString imdbId;
    QString message;
    int status = 0; // 1 done, 2 rejected, otherwise pending
    QString createdAt; // or "-"
};

struct ContentRequestSearchResult
{
    QString name; // never empty
    QString release;
    QString imdbId; // never empty
    QString imageUrl;
};

// One payment, as display-ready texts.
struct PaymentHistoryRecord
{
    QString paymentNo;
    QString amountText;
    QString gateway;
    QString statusKey;
    QString statusLabel;
    QString dateText;
};
