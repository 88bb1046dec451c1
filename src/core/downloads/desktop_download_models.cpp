/*
 * Turns the download list into JSON and back, and works out the counts, progress, folders and time
 * texts that go with it. Writing goes from encodeFile() through the snapshot's toJson() down to
 * its config and tasks. Reading goes down through the matching fromJson() functions, which put a
 * default in place of what they cannot use or drop a single task, so one bad entry does not cost
 * the whole list. For tasks and snapshots, copyWith() leaves the original alone and puts a new
 * time on the copy. Both directions share the time functions at the end, so formatTime() must keep
 * to a form that parseTime() reads.
 */
#include "core/downloads/desktop_download_models.h"

#include "core/json/json_text.h"
#include "core/json/lenient.h"
#include "core/time/scheduler.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace json = boost::json;

namespace {

// The statuses that reading tries by name. One that is missing here would still be written to the
// file but would come back as paused.
constexpr DesktopDownloadStatus kStatuses[] = {DesktopDownloadStatus::downloading, DesktopDownloadStatus::completed,
                                               DesktopDownloadStatus::paused, DesktopDownloadStatus::failed};

// None becomes a JSON null, so the key is present in the file even when there is no value.
json::value optionalText(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    return JsonText::toJsonString(*text);
}

// A missing or unreadable time does not reject the record: it gets the current time instead, which
// then differs from one load to the next.
QDateTime timeOr(const json::object &object, std::string_view key)
{
    const auto text = Lenient::readText(object, key);
    if (text)
        if (auto t = DesktopDownloadFiles::parseTime(*text))
            return *t;
    return DesktopDownloadFiles::nowLocal();
}

QChar separator()
{
#ifdef Q_OS_WIN
    return u'\\';
#else
    return u'/';
#endif
}

// Both signs count on every platform, so a path typed with the other system's separator is trimmed
// as well.
bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// A change of a copy: the field takes the new value when one is given.
template<typename Field, typename Value>
void takeIfSet(Field &field, std::optional<Value> change)
{
    // What a given value can do depends on the types. With a plain QString for an optional field,
    // as for posterUrl, it can set the field but not clear it; with a nested optional, as for
    // errorMessage, an inner none is assigned and clears it.
    if (change)
        field = std::move(*change);
}

int countWith(const QList<DesktopDownloadTask> &tasks, DesktopDownloadStatus status)
{
    return int(std::count_if(tasks.begin(), tasks.end(),
                             [status](const DesktopDownloadTask &t) { return t.status == status; }));
}

// The first of HOME and USERPROFILE that is set and not blank, trimmed.
std::optional<QString> homeFromEnvironment()
{
    for (const char *name : {"HOME", "USERPROFILE"}) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

} // namespace

// These names are also the stored form that fromJson() compares with, so changing one makes tasks
// in existing lists read back as paused.
QString desktopDownloadStatusName(DesktopDownloadStatus status)
{
    switch (status) {
    case DesktopDownloadStatus::downloading:
        return QStringLiteral("downloading");
    case DesktopDownloadStatus::completed:
        return QStringLiteral("completed");
    case DesktopDownloadStatus::paused:
        return QStringLiteral("paused");
    case DesktopDownloadStatus::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumeration; it agrees with the status fromJson() falls
    // back to.
    return QStringLiteral("paused");
}

QString desktopDownloadStatusText(DesktopDownloadStatus status)
{
    return QStringLiteral("DesktopDownloadStatus.") + desktopDownloadStatusName(status);
}

// --- task ---

DesktopDownloadTask DesktopDownloadTask::copyWith(const QDateTime &newUpdatedAt, const Changes &c) const
{
    DesktopDownloadTask t = *this;
    takeIfSet(t.title, c.title);
    takeIfSet(t.posterUrl, c.posterUrl);
    takeIfSet(t.status, c.status);
    takeIfSet(t.downloadedBytes, c.downloadedBytes);
    takeIfSet(t.totalBytes, c.totalBytes);
    takeIfSet(t.speedBytesPerSec, c.speedBytesPerSec);
    takeIfSet(t.etaSeconds, c.etaSeconds);
    takeIfSet(t.manualPaused, c.manualPaused);
    takeIfSet(t.localPath, c.localPath);
    takeIfSet(t.errorMessage, c.errorMessage);
    takeIfSet(t.validator, c.validator);
    takeIfSet(t.weakEtag, c.weakEtag);
    // Set on every copy, even when no other field changes.
    t.updatedAt = newUpdatedAt;
    return t;
}

std::optional<double> DesktopDownloadTask::progress() const
{
    // The total is -1 while it is unknown, and 0 would divide by zero, so neither has a progress.
    if (totalBytes <= 0)
        return std::nullopt;
    // The clamp keeps the result in range when more bytes are counted than the total says: 120 of
    // 100 gives 1.0, not 1.2.
    return std::clamp(double(downloadedBytes) / double(totalBytes), 0.0, 1.0);
}

int DesktopDownloadTask::progressTenths() const
{
    const auto p = progress();
    if (!p)
        return 0;
    // Rounded to the nearest tenth: 1 of 3 bytes gives 333. 999,999 of 1,000,000 already gives
    // 1000, so a full value does not prove that the download is complete; the status tells that.
    return std::clamp(int(std::round(*p * 1000.0)), 0, 1000);
}

json::object DesktopDownloadTask::toJson() const
{
    json::object o;
    o["taskId"] = JsonText::toJsonString(taskId);
    o["url"] = JsonText::toJsonString(url);
    o["title"] = JsonText::toJsonString(title);
    o["posterUrl"] = optionalText(posterUrl);
    o["status"] = JsonText::toJsonString(desktopDownloadStatusName(status));
    o["downloadedBytes"] = downloadedBytes;
    o["totalBytes"] = totalBytes;
    o["speedBytesPerSec"] = speedBytesPerSec;
    o["etaSeconds"] = etaSeconds;
    o["manualPaused"] = manualPaused;
    o["localPath"] = optionalText(localPath);
    o["fileName"] = JsonText::toJsonString(fileName);
    o["errorMessage"] = optionalText(errorMessage);
    o["updatedAt"] = JsonText::toJsonString(DesktopDownloadFiles::formatTime(updatedAt));
    o["validator"] = optionalText(validator);
    o["weakEtag"] = optionalText(weakEtag);
    return o;
}

std::optional<DesktopDownloadTask> DesktopDownloadTask::fromJson(const json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const json::object &o = value.get_object();
    DesktopDownloadTask t;
    t.taskId = Lenient::readText(o, "taskId").value_or(QString());
    t.url = Lenient::readText(o, "url").value_or(QString());
    t.title = Lenient::readText(o, "title").value_or(QString());
    t.fileName = Lenient::readText(o, "fileName").value_or(QString());
    // The reader of the snapshot skips a task refused here and goes on with the next entry.
    if (t.taskId.isEmpty() || t.url.isEmpty() || t.title.isEmpty() || t.fileName.isEmpty())
        return std::nullopt;
    // Stays in force when the stored name is missing or matches none of the known statuses.
    t.status = DesktopDownloadStatus::paused;
    const QString status = Lenient::readText(o, "status").value_or(QString());
    for (DesktopDownloadStatus s : kStatuses)
        if (status == desktopDownloadStatusName(s))
            t.status = s;
    t.updatedAt = timeOr(o, "updatedAt");
    t.posterUrl = Lenient::readText(o, "posterUrl");
    t.localPath = Lenient::readText(o, "localPath");
    t.errorMessage = Lenient::readText(o, "errorMessage");
    // Missing in lists of earlier versions.
    t.validator = Lenient::readText(o, "validator");
    t.weakEtag = Lenient::readText(o, "weakEtag");
    t.downloadedBytes = Lenient::readInt(JsonText::find(o, "downloadedBytes")).value_or(0);
    t.speedBytesPerSec = Lenient::readInt(JsonText::find(o, "speedBytesPerSec")).value_or(0);
    // -1 stands for unknown, as in a new task, and makes progress() give none; 0 would claim a
    // known size or time left.
    t.totalBytes = Lenient::readInt(JsonText::find(o, "totalBytes")).value_or(-1);
    t.etaSeconds = Lenient::readInt(JsonText::find(o, "etaSeconds")).value_or(-1);
    const json::value *paused = JsonText::find(o, "manualPaused");
    // Only a JSON true counts; a number or the text "true" reads as false.
    t.manualPaused = paused && paused->is_bool() && paused->get_bool();
    return t;
}

// --- config ---

json::object DesktopDownloadConfig::toJson() const
{
    json::object o;
    o["downloadDirectory"] = JsonText::toJsonString(downloadDirectory);
    return o;
}

DesktopDownloadConfig DesktopDownloadConfig::fromJson(const json::value &value)
{
    // A folder that is not a whole path (an earlier version took typed ones as they were) would
    // lie wherever the client is started from: the default folder instead.
    if (value.is_object())
        if (auto dir = Lenient::readText(value.get_object(), "downloadDirectory"); dir && QDir::isAbsolutePath(*dir))
            return {*dir};
    return {DesktopDownloadFiles::defaultDownloadDirectory()};
}

// --- snapshot ---

DesktopDownloadSnapshot DesktopDownloadSnapshot::copyWith(const QDateTime &newLastUpdatedAt,
                                                          std::optional<DesktopDownloadConfig> newConfig,
                                                          std::optional<QList<DesktopDownloadTask>> newTasks) const
{
    // QList shares its data until one side changes it, so copying a snapshot does not copy each
    // task.
    DesktopDownloadSnapshot s = *this;
    takeIfSet(s.config, std::move(newConfig));
    takeIfSet(s.tasks, std::move(newTasks));
    s.lastUpdatedAt = newLastUpdatedAt;
    return s;
}

int DesktopDownloadSnapshot::activeCount() const
{
    return countWith(tasks, DesktopDownloadStatus::downloading);
}

int DesktopDownloadSnapshot::doneCount() const
{
    return countWith(tasks, DesktopDownloadStatus::completed);
}

int DesktopDownloadSnapshot::stoppedCount() const
{
    // Paused and failed tasks together, found as what remains: 5 tasks with 1 downloading and 2
    // completed leave 2. A new status would be counted here too unless it is subtracted.
    return totalCount() - activeCount() - doneCount();
}

DesktopDownloadSnapshot DesktopDownloadSnapshot::defaultSnapshot(const QDateTime &now)
{
    DesktopDownloadSnapshot s;
    s.config.downloadDirectory = DesktopDownloadFiles::defaultDownloadDirectory();
    s.lastUpdatedAt = now;
    return s;
}

json::object DesktopDownloadSnapshot::toJson() const
{
    json::object o;
    o["config"] = config.toJson();
    json::array list;
    list.reserve(size_t(tasks.size()));
    // The array keeps the order of the list, and fromJson() appends in the same order, so newest
    // first survives a save and a load.
    for (const auto &t : tasks)
        list.push_back(t.toJson());
    o["tasks"] = std::move(list);
    o["lastUpdatedAt"] = JsonText::toJsonString(DesktopDownloadFiles::formatTime(lastUpdatedAt));
    return o;
}

DesktopDownloadSnapshot DesktopDownloadSnapshot::fromJson(const json::value &value)
{
    if (!value.is_object())
        return defaultSnapshot(DesktopDownloadFiles::nowLocal());
    const json::object &o = value.get_object();
    DesktopDownloadSnapshot s;
    // A missing or wrongly typed list gives no tasks, while the folder and time are still read.
    // Entries are not compared with each other, so repeated ids are kept.
    if (const json::value *list = JsonText::find(o, "tasks"); list && list->is_array())
        for (const auto &item : list->get_array())
            if (auto t = DesktopDownloadTask::fromJson(item))
                s.tasks.append(std::move(*t));
    s.lastUpdatedAt = timeOr(o, "lastUpdatedAt");
    const json::value *config = JsonText::find(o, "config");
    // Without a config a null value is passed on, which is not an object and so leads to the
    // default folder.
    s.config = DesktopDownloadConfig::fromJson(config ? *config : json::value());
    return s;
}

QByteArray DesktopDownloadSnapshot::encodeFile() const
{
    return JsonText::pretty(toJson());
}

// --- files ---

namespace DesktopDownloadFiles {

QDateTime nowLocal()
{
    return Scheduler::current().nowUtc().toLocalTime();
}

// Example on Linux: "/home/a/", a blank part and "Downloads" give "/home/a/Downloads". The parts
// "/" and "tmp" give "/tmp", the first one only setting the root mark.
QString joinPath(const QStringList &parts)
{
    QStringList kept;
    bool rooted = false;
    for (const QString &part : parts) {
        // Blankness is judged on the trimmed text, but a part that is kept goes in with its own
        // spaces, since they may belong to a folder's name.
        if (part.trimmed().isEmpty())
            continue;
        qsizetype end = part.size();
        while (end > 0 && isSeparator(part.at(end - 1)))
            --end;
        if (end == 0) {
            // A part of separators alone: the root folder when it comes first.
            if (kept.isEmpty())
                rooted = true;
            continue;
        }
        kept.append(part.left(end));
    }
    QString out = kept.join(separator());
    // The root sign is added only when the first kept part does not bring its own, so "/" and
    // "/tmp" give "/tmp" and not "//tmp". With "/" alone nothing is kept and the result is the
    // root itself.
    if (rooted && (kept.isEmpty() || !isSeparator(kept.first().at(0))))
        out.prepend(separator());
    return out;
}

std::optional<QString> normalizeOptional(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QString homeDirectory()
{
    return homeFromEnvironment().value_or(QDir::currentPath());
}

QString configRootDirectory()
{
    // Unlike homeDirectory(), this does not fall back to the current folder's full path; the
    // relative name is resolved wherever the process stands when the file is used.
    if (const std::optional<QString> home = homeFromEnvironment())
        return joinPath(*home, QStringLiteral(".tarvio-desktop"));
    return QStringLiteral(".tarvio-desktop");
}

QString stateFile()
{
    return joinPath(configRootDirectory(), QStringLiteral("downloads.json"));
}

QString defaultDownloadDirectory()
{
    return joinPath(homeDirectory(), QStringLiteral("Downloads"), QStringLiteral("TarvioDownloads"));
}

QString formatTime(const QDateTime &time)
{
    // Converted before the range check, because the year that gets written is the local one. The
    // text carries no zone, so a list read on a machine in another zone keeps the clock reading,
    // not the moment.
    QDateTime local = time.toLocalTime();
    // Only years the reader takes (0001..9999) are written.
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::LocalTime);
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    // An invalid time is written as the first moment, 0001-01-01T00:00:00.000, so the text can
    // always be read back.
    if (!local.isValid() || local < first)
        local = first;
    else if (local > last)
        local = last;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

std::optional<QDateTime> parseTime(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 7 the hour, minute, second and fraction, and 8 the zone.
    // The anchors refuse text with anything left over.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?)?"
                       "(Z|z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only the digits; QDate refuses days that do not exist, such as February
    // 30, and the year 0000.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int msec = 0;
    // Two zeros are added before cutting to three digits, so the fraction reads as milliseconds:
    // "5" becomes "500", "05" becomes "050" (50 ms), and "123456" is cut to 123 without rounding.
    if (!m.captured(7).isEmpty())
        msec = QString(m.captured(7) + QStringLiteral("00")).left(3).toInt();
    // Absent parts count as zero, so a date alone means midnight. QTime then refuses values such
    // as hour 24 or second 60.
    const QTime time(m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(),
                     m.captured(5).isEmpty() ? 0 : m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(), msec);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    int offset = 0;
    if (zone != u"Z" && zone != u"z") {
        // Without the sign and colon, "+03:30", "+0330" and "+03" are read alike. The first gives
        // "0330": 3 * 3600 + 30 * 60 = 12600 seconds.
        const QString digits = QString(zone.mid(1)).remove(u':');
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        offset = digits.left(2).toInt() * 3600 + minutes * 60;
        // Zones reach from -14:00 to +14:00; another offset is no zone.
        if (minutes > 59 || offset > 14 * 3600)
            return std::nullopt;
        // The sign is applied last, so the limit above is checked on the size alone and holds for
        // both directions.
        if (zone.startsWith(u'-'))
            offset = -offset;
    }
    // Returned in local time like the result without a zone, so callers get one kind of time from
    // either form.
    return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
}

} // namespace DesktopDownloadFiles
