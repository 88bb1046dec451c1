#include "core/downloads/download_transfer.h"

#include "core/network/http_client.h"
#include "core/storage/atomic_file.h"
#include "core/time/scheduler.h"

#include <QFileInfo>

namespace {

// The largest single write to a download's file. Writes of a few hundred KiB keep the kernel's
// page-cache work cheap; single writes of 1-2 MiB were measured up to several times slower.
constexpr qint64 kWriteBlock = 256 * 1024;

bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

DownloadTransfer::DownloadTransfer(HttpClient *client, Report report,
                                   std::shared_ptr<std::atomic<qint64>> lastActivityMs)
    : m_client(client), m_report(std::move(report)), m_lastActivityMs(std::move(lastActivityMs))
{ }

DownloadTransfer::~DownloadTransfer()
{
    releaseReply();
    if (m_file)
        m_file->close();
}

void DownloadTransfer::start(QNetworkRequest request, qint64 readBufferBytes)
{
    DownloadTransferEvent failed;
    failed.kind = DownloadTransferEvent::Kind::End;
    failed.ending = DownloadTransferEvent::Ending::NetworkError;
    failed.error = QNetworkReply::UnknownNetworkError;
    if (!m_client) {
        failed.detail = QStringLiteral("the download thread has ended");
        finish(failed);
        return;
    }
    DownloadTransferEvent started;
    started.kind = DownloadTransferEvent::Kind::Started;
    m_report(started);
    try {
        m_reply = m_client->start(request, "GET");
    } catch (const std::exception &e) {
        failed.error = QNetworkReply::ProtocolUnknownError;
        failed.detail = QString::fromStdString(e.what());
        finish(failed);
        return;
    }
    QNetworkReply *reply = m_reply.data();
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        DownloadTransferEvent sent;
        sent.kind = DownloadTransferEvent::Kind::RequestSent;
        m_report(sent);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { checkHead(); });
    connect(reply, &QNetworkReply::readyRead, this, &DownloadTransfer::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &DownloadTransfer::onFinished);
}

void DownloadTransfer::checkHead()
{
    if (m_headReported || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect that is being followed is not the answer; a finished one is.
    if (!status.isValid() || (isFollowedRedirect(status.toInt()) && !m_reply->isFinished()))
        return;
    m_headReported = true;
    DownloadTransferEvent head;
    head.kind = DownloadTransferEvent::Kind::Head;
    head.status = status.toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 n = length.toLongLong(&ok);
    head.contentLength = length.isValid() && ok && n >= 0 ? n : -1;
    if (m_reply->hasRawHeader("Content-Range"))
        head.contentRange = m_reply->rawHeader("Content-Range");
    if (m_reply->hasRawHeader("ETag"))
        head.etag = m_reply->rawHeader("ETag");
    if (m_reply->hasRawHeader("Last-Modified"))
        head.lastModified = m_reply->rawHeader("Last-Modified");
    m_report(head);
}

void DownloadTransfer::beginBody(DownloadBodyPlan plan)
{
    if (m_ended)
        return;
    m_received = plan.received;
    m_lastTickMs = plan.lastTickMs;
    m_intervalMs = plan.progressIntervalMs;
    m_file = std::make_unique<QFile>(plan.path);
    // A new file is made afresh and exclusively (a download from the start replaces its own file),
    // and never through a link that someone put in its place.
    if (!plan.append)
        QFile::remove(plan.path);
    const QIODevice::OpenMode mode = plan.append ? QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered
                                                 : QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered;
    if (QFileInfo(plan.path).isSymLink() || !m_file->open(mode)) {
        DownloadTransferEvent failed;
        failed.kind = DownloadTransferEvent::Kind::End;
        failed.ending = DownloadTransferEvent::Ending::FileError;
        failed.fileMessage = QStringLiteral("Cannot open file");
        failed.path = plan.path;
        failed.detail = m_file->errorString();
        finish(failed);
        return;
    }
    // One block reused for the whole body.
    m_block.reset(new char[kWriteBlock]);
    m_bodyStarted = true;
    m_lastActivityMs->store(Scheduler::current().monotonicMs());
    DownloadTransferEvent started;
    started.kind = DownloadTransferEvent::Kind::BodyStarted;
    m_report(started);
    if (drain() && m_replyFinished)
        onFinished();
}

void DownloadTransfer::onReadyRead()
{
    if (!m_ended && m_bodyStarted)
        drain();
}

bool DownloadTransfer::drain()
{
    if (!m_reply)
        return false;
    // The time the piece arrived, before writing it: the time spent writing does not count.
    const Scheduler &clock = Scheduler::current();
    const qint64 arrivedMs = clock.monotonicMs();
    const bool due = arrivedMs - m_lastTickMs >= m_intervalMs;
    const QDateTime arrivedUtc = due ? clock.nowUtc() : QDateTime();
    bool wrote = false;
    // Everything that has arrived goes to the file now. What fits in a block is written as the
    // network layer holds it: asking for exactly what it has hands over its piece with no copy. A
    // larger backlog is written block by block, in writes that end on block boundaries of the
    // file, not in one large write.
    while (true) {
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            break;
        QByteArray piece;
        const char *bytes = m_block.get();
        qint64 n = 0;
        if (available <= kWriteBlock) {
            piece = m_reply->read(available);
            bytes = piece.constData();
            n = piece.size();
        } else {
            n = m_reply->read(m_block.get(), kWriteBlock - m_received % kWriteBlock);
        }
        if (n <= 0)
            break;
        // A full disk first shows as a short write with no error; the rest names it.
        if (const auto failure = AtomicFile::writeAll(*m_file, bytes, n)) {
            DownloadTransferEvent failed;
            failed.kind = DownloadTransferEvent::Kind::End;
            failed.ending = DownloadTransferEvent::Ending::FileError;
            failed.fileMessage = QStringLiteral("Cannot write file");
            failed.path = m_file->fileName();
            failed.detail = failure->reason;
            finish(failed);
            return false;
        }
        m_received += n;
        wrote = true;
    }
    if (!wrote)
        return true;
    m_lastActivityMs->store(clock.monotonicMs());
    if (due) {
        DownloadTransferEvent progress;
        progress.kind = DownloadTransferEvent::Kind::Progress;
        progress.received = m_received;
        progress.atMs = arrivedMs;
        progress.atUtc = arrivedUtc;
        m_lastTickMs = arrivedMs;
        m_report(progress);
    }
    return true;
}

void DownloadTransfer::onFinished()
{
    if (m_ended || !m_reply)
        return;
    m_replyFinished = true;
    checkHead();
    DownloadTransferEvent end;
    end.kind = DownloadTransferEvent::Kind::End;
    if (!m_headReported) {
        end.ending = DownloadTransferEvent::Ending::NetworkError;
        end.error = m_reply->error();
        end.detail = m_reply->errorString();
        finish(end);
        return;
    }
    // Before the body has begun its bytes wait in the reply; beginBody writes them and ends.
    if (!m_bodyStarted || !drain())
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        end.ending = DownloadTransferEvent::Ending::NetworkError;
        end.error = m_reply->error();
        end.detail = m_reply->errorString();
    }
    finish(end);
}

void DownloadTransfer::stop()
{
    if (m_ended)
        return;
    DownloadTransferEvent end;
    end.kind = DownloadTransferEvent::Kind::End;
    end.ending = DownloadTransferEvent::Ending::Stopped;
    finish(end);
}

void DownloadTransfer::abandon()
{
    m_ended = true;
    releaseReply();
    if (m_file)
        m_file->close();
    deleteLater();
}

void DownloadTransfer::finish(DownloadTransferEvent end)
{
    m_ended = true;
    releaseReply();
    if (m_file)
        m_file->close();
    end.received = m_received;
    m_report(end);
}

void DownloadTransfer::releaseReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply.data();
    m_reply = nullptr;
    QObject::disconnect(reply, nullptr, this, nullptr);
    // The connection ends now, not when the reply is deleted (one that has failed is ending already).
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
        reply->abort();
    if (m_client)
        m_client->release(reply);
    else
        reply->deleteLater();
}
