#pragma once

#include "core/storage/file_system_error.h"

#include <QString>
#include <exception>
#include <stdexcept>

// A file-system failure of the download engine, with the path and the operating system's error.
class DownloadFileSystemError : public FileSystemError
{
public:
    DownloadFileSystemError(const QString &message, const QString &path, const QString &osError)
        : FileSystemError(message), m_path(path), m_osError(osError)
    { }
    QString path() const { return m_path; }
    QString osError() const { return m_osError; }
    // Message, path and operating-system error, as one line.
    QString fullDescription() const;

private:
    QString m_path;
    QString m_osError;
};

// An answer whose status is not a success; message is the Persian text for the status.
class DownloadHttpError : public std::runtime_error
{
public:
    explicit DownloadHttpError(const QString &message) : std::runtime_error(message.toStdString()), message(message) { }
    QString message;
};

// A failure of the connection or of the answer's form.
class DownloadTransportError : public std::runtime_error
{
public:
    enum class Kind { Tls, Format, Timeout, Protocol, Socket };
    DownloadTransportError(Kind kind, const QString &message, const QString &osError = QString())
        : std::runtime_error(message.toStdString()), kind(kind), message(message), osError(osError)
    { }
    Kind kind;
    QString message;
    QString osError;
};

// A download's file that is not as its run left it, or is not free for it; path is the file's.
class DownloadFileStateError : public std::runtime_error
{
public:
    DownloadFileStateError(const char *what, const QString &path) : std::runtime_error(what), path(path) { }
    QString path;
};

// The body was received but the file is not at its path with the bytes written (it or its folder
// was removed or moved while the download ran).
class DownloadFileMissingError : public DownloadFileStateError
{
public:
    explicit DownloadFileMissingError(const QString &path)
        : DownloadFileStateError("the downloaded file is not at its path", path)
    { }
};

// The body was received but the file at its path no longer holds what was written: another
// program wrote into it while the download ran.
class DownloadFileChangedError : public DownloadFileStateError
{
public:
    explicit DownloadFileChangedError(const QString &path)
        : DownloadFileStateError("the downloaded file was changed at its path", path)
    { }
};

// Another run (of this client or of another one started with the same folders) is writing the
// download's file: this run leaves it alone.
class DownloadFileBusyError : public DownloadFileStateError
{
public:
    explicit DownloadFileBusyError(const QString &path)
        : DownloadFileStateError("the download file is being written by another run", path)
    { }
};

// How a failed download is told to the user.
namespace DownloadErrorTexts {

QString mapDownloadError(std::exception_ptr error);
QString httpErrorMessage(int status);
// message and the operating-system error, matched against the word groups.
QString socketErrorMessage(const QString &message, const QString &osError);
QString safeUserMessage(const QString &text, const QString &fallback);
bool isPermissionError(const QString &fullDescription);
bool isPathUnavailableError(const QString &fullDescription);
bool isNoSpaceError(const QString &message, const QString &osError);

} // namespace DownloadErrorTexts
