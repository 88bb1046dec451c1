#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

// A desktop opener of the test's own, first on PATH for its lifetime: a script named xdg-open that
// records the arguments of each run and ends with the exit code it was given. A held opener first
// marks that it runs and then keeps running until released, as an opener does that runs the program
// it opened in its own foreground.
class FakeOpener
{
public:
    explicit FakeOpener(int exitCode, bool held = false);
    ~FakeOpener();
    FakeOpener(const FakeOpener &) = delete;
    FakeOpener &operator=(const FakeOpener &) = delete;

    // The arguments of every run so far, in order.
    QList<QStringList> runs() const;
    // Whether a held opener is running now (it started and was not released).
    bool running() const;
    void release();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
