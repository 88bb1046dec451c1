#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// What a transfer tells the manager's thread, in the order it happens.
struct DownloadTransferEvent
{
    enum class Kind {
        Started, // the request goes to the network layer now, which has a connection free for it
        RequestSent, // the request has been written out
        Head, // the answer's status and headers (after any redirect)
        BodyStarted, // the file is open; the body goes into it from now on
        Progress, // one progress report (at most one per interval)
        End, // the last event of a transfer
    };
    enum class Ending {
        Completed, // the body ended normally; the file is closed
        NetworkError, // the connection or the answer failed
        FileError, // the file could not be opened or written
        Stopped, // stopped on request
    };
    Kind kind = Kind::RequestSent;

    // Head.
    int status = 0;
    qint64 contentLength = -1;
    std::optional<QByteArray> contentRange;
    std::optional<QByteArray> etag;
    std::optional<QByteArray> lastModified;

    // Progress and End: the bytes in the file; Progress: when the piece that was counted last arrived.
    qint64 received = 0;
    qint64 atMs = 0;
    QDateTime atUtc;

    // End.
    Ending ending = Ending::Completed;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString detail; // the reply's or the file's error text
    QString fileMessage; // FileError: what failed
    QString path; // FileError
};

// How the body is written, decided on the manager's thread once the head is known.
struct DownloadBodyPlan
{
    QString path;
    bool append = false; // after the bytes on disk, or replacing the file
    qint64 received = 0; // the bytes the file holds when appending (0 otherwise)
    qint64 lastTickMs = 0;
    qint64 progressIntervalMs = 700;
};

// One streamed GET and the file its body goes into, on a download thread: the reply lives here,
// every read and write of the body happens here, and only reports go to the manager's thread. Each
// of its functions runs on its own thread; the time of the last piece of the body is shared so that
// the manager's thread can watch for silence.
class DownloadTransfer final : public QObject
{
    Q_OBJECT
public:
    using Report = std::function<void(DownloadTransferEvent)>;

    DownloadTransfer(HttpClient *client, Report report, std::shared_ptr<std::atomic<qint64>> lastActivityMs);
    ~DownloadTransfer() override;

    void start(QNetworkRequest request, qint64 readBufferBytes);
    void beginBody(DownloadBodyPlan plan);
    // Ends now: the connection is aborted and the file closed; reports Stopped.
    void stop();
    // Ends without a report and deletes itself.
    void abandon();

private:
    void checkHead();
    void onReadyRead();
    void onFinished();
    // Writes what has arrived; false when a write failed (the transfer has ended).
    bool drain();
    void finish(DownloadTransferEvent end);
    void releaseReply();

    QPointer<HttpClient> m_client;
    Report m_report;
    std::shared_ptr<std::atomic<qint64>> m_lastActivityMs;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_file; // made on the download thread
    std::unique_ptr<char[]> m_block;
    qint64 m_received = 0;
    qint64 m_lastTickMs = 0;
    qint64 m_intervalMs = 700;
    bool m_headReported = false;
    bool m_bodyStarted = false;
    bool m_replyFinished = false;
    bool m_ended = false;
};
