#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

// The aims of one benchmark, read from bench/aims.json (the one table of every benchmark's aims).
// A benchmark checks each of its figures against its aim here; each check prints one line
//
//   aim | <benchmark> | <what> | <aim> | <figure> | <figure against the aim> | ok or OVER
//
// (scripts/bench gathers these lines into its table), and finish() is non-zero when an aim was
// missed or not measured at all.
class BenchAims
{
public:
    // Stops the program when the table has no entry for the benchmark.
    explicit BenchAims(const char *benchmark);

    // The aim's bound (an upper bound, or a lower one for "at_least"), in the table's unit.
    double bound(const char *key) const;

    // Checks a figure against its aim and prints its line; detail (the anchor's figure, the number
    // of runs) goes into the figure's column. True when the aim is met.
    bool check(const char *key, double figure, const QString &detail = QString());
    // The figure could not be measured (no run showed it): the aim is missed.
    void unmeasured(const char *key, const QString &why);

    // The program's exit code: 0 when every aim of the benchmark was checked and met, 1 otherwise
    // (an aim left unchecked is printed as not measured).
    int finish();

private:
    QJsonObject aim(const char *key) const;

    QString m_name;
    QJsonObject m_entry;
    QSet<QString> m_checked;
    bool m_missed = false;
};
