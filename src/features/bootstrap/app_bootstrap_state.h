#pragma once

#include <QObject>
#include <QString>

// How far the window's start-up got, apart from the gate's widgets: loading (the splash), home (the
// feed loaded and the home view shown) or error (the load failed; its message, and a retry). Each
// load has its number: a load that ends after a newer one began (a retry) changes nothing.
class AppBootstrapState final : public QObject
{
    Q_OBJECT
public:
    enum class Phase { loading, home, error };

    explicit AppBootstrapState(QObject *parent = nullptr) : QObject(parent) { }

    Phase phase = Phase::loading;
    // The failed load's message, shown by the error view; empty otherwise.
    QString errorMessage;

    // A new load: back to loading, the message cleared. Returns the load's number.
    int startLoad();
    // Whether the load with this number is the latest.
    bool isCurrent(int load) const { return load == m_load; }
    // The latest load ended with the feed: the home view is shown.
    void showHome();
    // The latest load failed with this message.
    void fail(QString message);
    // A retry is possible only from the error view.
    bool canRetry() const { return phase == Phase::error; }

Q_SIGNALS:
    void changed();

private:
    int m_load = 0;
};
