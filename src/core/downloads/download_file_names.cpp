#include "core/downloads/download_file_names.h"

#include "core/text/bidi_text.h"
#include "core/downloads/desktop_download_models.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>

namespace DownloadFileNames {

namespace {

bool isForbidden(QChar c)
{
    switch (c.unicode()) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
        return true;
    default:
        return false;
    }
}

bool isReservedDeviceName(const QString &stem)
{
    const QString s = stem.trimmed().toUpper();
    if (s == u"CON" || s == u"PRN" || s == u"AUX" || s == u"NUL")
        return true;
    if (s.size() == 4 && (s.startsWith(u"COM") || s.startsWith(u"LPT")))
        return s.at(3) >= u'1' && s.at(3) <= u'9';
    return false;
}

// "CON", "con.txt" and the like name devices on Windows: such a name gets a "_" in front.
void markDeviceName(QString &s)
{
    const qsizetype dot = s.indexOf(u'.');
    if (!s.isEmpty() && isReservedDeviceName(dot < 0 ? s : s.left(dot)))
        s.prepend(u'_');
}

QString trimTrailingDotsAndSpaces(QString s)
{
    while (!s.isEmpty() && (s.endsWith(u'.') || s.at(s.size() - 1).isSpace()))
        s.chop(1);
    return s;
}

qsizetype utf8Size(QStringView s)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// The end of a cut at a grapheme boundary, never after the first half of a pair: the boundary
// finder puts a break inside some pairs that follow a replaced character (U+FFFD).
qsizetype wholeCharacterEnd(const QString &s, qsizetype end)
{
    if (end > 0 && s.at(end - 1).isHighSurrogate())
        --end;
    return end;
}

// The stem cut on whole characters so that it and the rest of the name fit in kMaxNameBytes of
// UTF-8, never ending in a dot or a space; the stem unchanged when it fits already.
QString fitStem(const QString &stem, const QString &rest)
{
    const qsizetype budget = kMaxNameBytes - utf8Size(rest);
    if (utf8Size(stem) <= budget)
        return stem;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        bytes += utf8Size(QStringView(stem).mid(end, next - end));
        if (bytes > budget)
            break;
        end = next;
    }
    return trimTrailingDotsAndSpaces(stem.left(wholeCharacterEnd(stem, end)));
}

} // namespace

QString buildTaskId(qint64 microsSinceEpoch, quint32 randomValue)
{
    return QStringLiteral("dl_") + QString::number(microsSinceEpoch) + u'_'
        + QStringLiteral("%1").arg(randomValue % 16'777'215u, 6, 16, QLatin1Char('0'));
}

QString buildTaskId()
{
    const qint64 micros = DesktopDownloadFiles::nowLocal().toMSecsSinceEpoch() * 1000;
    return buildTaskId(micros, QRandomGenerator::global()->bounded(16'777'215u));
}

QString sanitizeFileName(const QString &text)
{
    // Built in one pass that stops soon after the bound, so a huge title costs no more than a short
    // one: controls left out (white space ones count as spaces), forbidden characters as spaces,
    // white space collapsed and trimmed.
    constexpr qsizetype kMaxLength = 120;
    constexpr qsizetype kEnough = kMaxLength + 16; // room to see where the last character ends
    QString s;
    s.reserve(std::min<qsizetype>(text.size(), kEnough + 2));
    bool space = false;
    for (qsizetype i = 0; i < text.size() && s.size() < kEnough; ++i) {
        const QChar c = text.at(i);
        if (!c.isSpace() && BidiText::isStrippedFromNames(c))
            continue;
        if (c.isSpace() || isForbidden(c)) {
            space = !s.isEmpty();
            continue;
        }
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (c.isSurrogate() && !pair)
            continue; // half a character
        if (space) {
            s.append(u' ');
            space = false;
        }
        s.append(c);
        if (pair)
            s.append(text.at(++i));
    }
    if (s.isEmpty())
        return s;
    // The prefix goes on before the cut, so the name stays within the bound, and again when the cut
    // left a device name behind.
    markDeviceName(s);
    if (s.size() > kMaxLength) {
        // Cut on whole characters: never inside a pair, never between a letter and its marks.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s);
        graphemes.setPosition(kMaxLength);
        if (!graphemes.isAtBoundary())
            graphemes.toPreviousBoundary();
        s.truncate(wholeCharacterEnd(s, std::max<qsizetype>(0, graphemes.position())));
        s = s.trimmed();
    }
    s = trimTrailingDotsAndSpaces(s);
    markDeviceName(s);
    return s;
}

QString extractExtensionFromUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    QString path = parsed.isValid() ? parsed.path() : url;
    const qsizetype q = path.indexOf(u'?');
    if (q >= 0)
        path.truncate(q);
    const qsizetype h = path.indexOf(u'#');
    if (h >= 0)
        path.truncate(h);
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= 0 || dot == path.size() - 1)
        return QString();
    const QString ext = path.mid(dot + 1).toLower();
    if (ext.size() < 2 || ext.size() > 5)
        return QString();
    for (QChar c : ext)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return QString();
    return ext;
}

QString buildFileName(const QDateTime &time, const QString &title, const QString &url)
{
    const QString ext = extractExtensionFromUrl(url);
    const QString dotExt = u'.' + (ext.isEmpty() ? QStringLiteral("bin") : ext);
    // A device-name prefix sits at the front, so the cut keeps it. A first character too long for
    // the bound on its own (a letter under hundreds of marks) leaves nothing.
    QString base = fitStem(sanitizeFileName(title), dotExt);
    if (base.isEmpty())
        base = QStringLiteral("دانلود_") + QString::number(time.toMSecsSinceEpoch());
    return base + dotExt;
}

QString cleanKeptFileName(const QString &fileName)
{
    const QString name = basename(fileName);
    const QString stem = sanitizeFileName(basenameWithoutExtension(name));
    const QString ext = sanitizeFileName(extensionOf(name));
    if (stem.isEmpty())
        return QString();
    const QString dotExt = ext.isEmpty() ? QString() : u'.' + ext;
    const QString fitted = fitStem(stem, dotExt);
    return fitted.isEmpty() ? QString() : fitted + dotExt;
}

QString basename(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.mid(slash + 1);
}

QString basenameWithoutExtension(const QString &path)
{
    const QString base = basename(path);
    const qsizetype dot = base.lastIndexOf(u'.');
    return dot > 0 ? base.left(dot) : base;
}

QString extensionOf(const QString &path)
{
    const QString base = basename(path);
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot <= 0 || dot == base.size() - 1)
        return QString();
    return base.mid(dot + 1);
}

QString resolveUniquePath(const QString &directory, const QString &fileName,
                          const std::function<bool(const QString &path)> &taken)
{
    const QString stem = basenameWithoutExtension(fileName);
    const QString ext = extensionOf(fileName);
    const QString dotExt = ext.isEmpty() ? QString() : u'.' + ext;
    for (int n = 0;; ++n) {
        QString name = fileName;
        if (n > 0 || utf8Size(fileName) > kMaxNameBytes) {
            // The number goes on after the stem, so the stem gives way to it.
            const QString suffix = n > 0 ? QStringLiteral(" (") + QString::number(n) + u')' : QString();
            name = fitStem(stem, suffix + dotExt) + suffix + dotExt;
        }
        const QString candidate = DesktopDownloadFiles::joinPath(directory, name);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace DownloadFileNames
