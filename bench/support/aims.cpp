/*
 * Loads one benchmark's entry from the JSON table when constructed, then holds each reported
 * figure against the bound found there by its key. A report prints its line and leaves a mark that
 * the key was checked, and a miss is remembered. The final call walks the entry's aims, reports
 * those without a mark as missed, and turns the result into an exit code of 0 or 1. A table that
 * can't be read, or a key it doesn't hold, ends the process with 2 instead.
 */
#include "aims.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void stop(const QString &why)
{
    std::fprintf(stderr, "aims: %s\n", qPrintable(why));
    std::exit(2);
}

} // namespace

BenchAims::BenchAims(const char *benchmark) : m_name(QString::fromLatin1(benchmark))
{
    const QString path = QStringLiteral(TARVIO_BENCH_AIMS_FILE);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        stop(QStringLiteral("cannot read %1").arg(path));
    QJsonParseError error;
    const QJsonDocument table = QJsonDocument::fromJson(file.readAll(), &error);
    if (!table.isObject())
        stop(QStringLiteral("%1: %2").arg(path, error.errorString()));
    const QJsonValue entry = table.object().value(QStringLiteral("benchmarks")).toObject().value(m_name);
    if (!entry.isObject() || !entry.toObject().value(QStringLiteral("aims")).isArray())
        stop(QStringLiteral("%1 has no aims for %2").arg(path, m_name));
    m_entry = entry.toObject();
}

// The first entry with the key wins. An unknown key doesn't return, so callers need no check for
// an empty object.
QJsonObject BenchAims::aim(const char *key) const
{
    const QString wanted = QString::fromLatin1(key);
    for (const QJsonValue a : m_entry.value(QStringLiteral("aims")).toArray())
        if (a.toObject().value(QStringLiteral("key")).toString() == wanted)
            return a.toObject();
    stop(QStringLiteral("no aim %1 for %2").arg(wanted, m_name));
}

double BenchAims::bound(const char *key) const
{
    const QJsonObject a = aim(key);
    // at_least wins if an aim has both; check() picks its comparison by the same test, so the two
    // must stay in step.
    return a.contains(QStringLiteral("at_least")) ? a.value(QStringLiteral("at_least")).toDouble()
                                                  : a.value(QStringLiteral("at_most")).toDouble();
}

bool BenchAims::check(const char *key, double figure, const QString &detail)
{
    const QJsonObject a = aim(key);
    const bool atLeast = a.contains(QStringLiteral("at_least"));
    const double limit = bound(key);
    const QString unit = a.value(QStringLiteral("unit")).toString();
    const auto number = [&unit](double v) {
        return (unit.isEmpty() ? QString::number(v, 'f', 2) : QString::number(v, 'f', 2) + u' ' + unit);
    };
    // A figure equal to the limit meets the aim. For at_most 50 a figure of 60 prints 1.20, and
    // for at_least 50 a figure of 40 prints 50 / 40 = 1.25; both are OVER.
    const bool met = atLeast ? figure >= limit : figure <= limit;
    // Above 1 misses the aim, either way round.
    const double against = atLeast ? (figure > 0 ? limit / figure : 0) : (limit > 0 ? figure / limit : 0);
    const QString shown = detail.isEmpty() ? number(figure) : number(figure) + QStringLiteral(" (") + detail + u')';
    std::printf("aim | %s | %s | %s %s | %s | %.2f | %s\n", qPrintable(m_name),
                qPrintable(a.value(QStringLiteral("what")).toString()),
                atLeast ? ">=" : "<=", qPrintable(number(limit)), qPrintable(shown), against, met ? "ok" : "OVER");
    std::fflush(stdout);
    m_checked.insert(QString::fromLatin1(key));
    // A miss sticks: a later figure that meets its aim doesn't clear it.
    m_missed = m_missed || !met;
    return met;
}

void BenchAims::unmeasured(const char *key, const QString &why)
{
    const QJsonObject a = aim(key);
    const bool atLeast = a.contains(QStringLiteral("at_least"));
    const QString unit = a.value(QStringLiteral("unit")).toString();
    std::printf("aim | %s | %s | %s %s%s | not measured: %s | - | OVER\n", qPrintable(m_name),
                qPrintable(a.value(QStringLiteral("what")).toString()),
                atLeast ? ">=" : "<=", qPrintable(QString::number(bound(key), 'f', 2)),
                qPrintable(unit.isEmpty() ? unit : u' ' + unit), qPrintable(why));
    std::fflush(stdout);
    // Marked as checked so that finish() doesn't report the key a second time.
    m_checked.insert(QString::fromLatin1(key));
    m_missed = true;
}

int BenchAims::finish()
{
    for (const QJsonValue a : m_entry.value(QStringLiteral("aims")).toArray()) {
        const QByteArray key = a.toObject().value(QStringLiteral("key")).toString().toLatin1();
        if (!m_checked.contains(QString::fromLatin1(key)))
            unmeasured(key.constData(), QStringLiteral("the run ended before it"));
    }
    return m_missed ? 1 : 0;
}
