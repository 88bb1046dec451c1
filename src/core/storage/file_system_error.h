#pragma once

#include <QString>
#include <stdexcept>

// A file-system failure (create a folder, write or rename a file), with a readable message.
class FileSystemError : public std::runtime_error
{
public:
    explicit FileSystemError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
