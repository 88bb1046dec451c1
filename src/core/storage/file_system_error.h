#pragma once

#include <QString>
#include <stdexcept>

// A file-system failure (create a folder, write or rename a file), with a readable message; noSpace
// when the disk (or the user's share of it) was full.
class FileSystemError : public std::runtime_error
{
public:
    explicit FileSystemError(const QString &message, bool noSpace = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_noSpace(noSpace)
    { }
    QString message() const { return m_message; }
    bool noSpace() const { return m_noSpace; }

private:
    QString m_message;
    bool m_noSpace;
};
