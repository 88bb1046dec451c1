// The Debian package as a user gets it: made by cpack from this build, unpacked into a scratch
// folder, its files, its control fields, its desktop entry, metadata and icons checked with the
// desktop's own tools, and the unpacked client run with the build folder out of its way.
#include "core/version/build_config.h"
#include "sample_api.h"
#include "wait_for.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {

// This id names the desktop entry, the metadata file and the icons, and is also the expected
// window class, so the checks below build their paths from it.
const QString kAppId = QString::fromLatin1(BuildConfig::desktopId());
// Each size stands for one PNG in the package. files() compares the whole file list, so a size
// added here must also be installed by the package, and the other way round.
const QList<int> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

// What is left of a program that was run. The flag finished says whether it ended by itself within
// the limit; exitCode stays -1 for one that crashed or was killed.
struct Run
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and blocks the test meanwhile. Output is collected in full and read
// only after the end, so this suits tools that stop by themselves, not the client, which is
// started separately below.
Run run(const QString &program, const QStringList &args, std::chrono::milliseconds limit = 60s)
{
    QProcess p;
    p.start(program, args);
    Run r;
    r.finished = p.waitForFinished(int(limit.count()));
    if (!r.finished)
        p.kill();
    // Killing only sends the signal, so this second wait lets the process really end before its
    // status and output are read. After a normal end nothing is running and it returns at once.
    p.waitForFinished();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray described(const QString &program, const Run &r)
{
    return program.toUtf8() + " ended with " + QByteArray::number(r.exitCode) + ": " + r.out + r.err;
}

// A file that cannot be opened reads as empty, so callers see a missing file as one without
// content and fail on the value they look for.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The keys of a desktop entry's [Desktop Entry] group.
QHash<QString, QString> desktopEntryKeys(const QString &path)
{
    // Only lines after the exact group header count, and the next header of another group ends it,
    // so the keys of an action group cannot replace the main ones. A line is cut at its first
    // equals sign: "Exec=a --b=c" gives the key "Exec" and the value "a --b=c".
    QHash<QString, QString> keys;
    bool inGroup = false;
    for (const QString &line : QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Mean difference of two images of one size, per channel of the premultiplied colours, 0 to 1.
double meanDifference(const QImage &a, const QImage &b)
{
    // In premultiplied form a fully transparent pixel is zero in all channels, so colours hidden
    // under transparency do not count as a difference.
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    // The loops take their bounds from the first image, so the second must be of the same size;
    // icons() compares the sizes before it calls this.
    for (int y = 0; y < pa.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(pa.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x)
            total += std::abs(qRed(la[x]) - qRed(lb[x])) + std::abs(qGreen(la[x]) - qGreen(lb[x]))
                + std::abs(qBlue(la[x]) - qBlue(lb[x])) + std::abs(qAlpha(la[x]) - qAlpha(lb[x]));
    }
    // Divides by the largest possible sum, four channels of 255 for each pixel. Opaque white
    // against full transparency gives 1; opaque white against opaque black gives 0.75, since their
    // alpha is equal.
    return total / (4.0 * 255.0 * pa.width() * pa.height());
}

// The files a process has mapped (its libraries among them).
QStringList mappedFiles(qint64 pid)
{
    QStringList files;
    const QString maps = QString::fromUtf8(readAll(QStringLiteral("/proc/%1/maps").arg(pid)));
    for (const QString &line : maps.split(QLatin1Char('\n'))) {
        // A line of the maps file has addresses, rights and numbers first and the path last, so
        // the path starts at the first slash. Mappings without a file, such as the heap, have no
        // slash and are left out. A library is mapped in several pieces, hence the check for
        // duplicates.
        const qsizetype slash = line.indexOf(QLatin1Char('/'));
        if (slash >= 0 && !files.contains(line.mid(slash)))
            files.append(line.mid(slash));
    }
    return files;
}

} // namespace

// initTestCase() makes and unpacks the package once; the tests after it only read m_deb and
// m_root, so they do not depend on each other's order.
class TestDebianPackage : public QObject
{
    Q_OBJECT

private:
    // Holds the made package and the unpacked tree, and removes both when the test object goes.
    QTemporaryDir m_scratch;
    QString m_deb;
    QString m_root; // the package unpacked
    QString path(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }

private Q_SLOTS:
    // A failure here keeps Qt Test from running the other functions, so they can rely on both
    // paths being set.
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        const QString out = m_scratch.filePath(QStringLiteral("out"));
        // The option -B sends the package to the empty scratch folder, so one left in the build
        // folder by an earlier run cannot be taken for this one. Packing gets 200 seconds in place
        // of the usual 60.
        const Run made = run(QStringLiteral(TARVIO_CPACK_COMMAND),
                             {QStringLiteral("--config"), QStringLiteral(TARVIO_BINARY_DIR "/CPackConfig.cmake"),
                              QStringLiteral("-B"), out},
                             200s);
        QVERIFY2(made.finished && made.exitCode == 0, described(QStringLiteral("cpack"), made).constData());
        const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one package is expected; this also makes the call of first() below valid.
        QCOMPARE(debs.size(), 1);
        m_deb = QDir(out).filePath(debs.first());
        m_root = m_scratch.filePath(QStringLiteral("root"));
        // Unpacking with -x installs nothing, runs no package scripts and needs no root rights.
        // The files on disk may therefore belong to the user running the test, which is why
        // files() reads the owners from the archive's listing.
        const Run unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(unpacked.exitCode == 0, described(QStringLiteral("dpkg-deb -x"), unpacked).constData());
    }

    // Its name and version are the build's, and its dependencies those of what it links and loads.
    void controlFields()
    {
        const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb});
        QVERIFY2(fields.exitCode == 0, described(QStringLiteral("dpkg-deb -f"), fields).constData());
        // With no field named, dpkg-deb prints all of them. Lines that start with a space continue
        // the field above, as in a long description, and are skipped; the others are cut at the
        // first colon and space.
        QHash<QString, QString> control;
        for (const QString &line : QString::fromUtf8(fields.out).split(QLatin1Char('\n')))
            if (!line.startsWith(QLatin1Char(' ')) && line.contains(QLatin1String(": ")))
                control.insert(line.section(QLatin1String(": "), 0, 0), line.section(QLatin1String(": "), 1));
        QCOMPARE(control.value(QStringLiteral("Package")), QStringLiteral("tarvio"));
        QCOMPARE(control.value(QStringLiteral("Version")), QString::fromLatin1(BuildConfig::versionText()));
        const Run arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
        QCOMPARE(control.value(QStringLiteral("Architecture")), QString::fromLatin1(arch.out.trimmed()));

        // Reduces each dependency to its bare name: "libc6 (>= 2.36)" becomes "libc6". Of
        // alternatives joined by a bar only the first is kept.
        QStringList depends;
        for (const QString &entry : control.value(QStringLiteral("Depends")).split(QLatin1Char(',')))
            depends.append(entry.trimmed().section(QLatin1Char(' '), 0, 0));
        // libmpv is loaded at run time: no link names it, the control file must.
        for (const char *package : {"libmpv2", "libqt6widgets6", "libqt6svg6", "libqt6network6", "libqt6openglwidgets6",
                                    "libboost-json1.81.0", "libqcoro6core0", "libqrencode4", "libc6"})
            QVERIFY2(depends.contains(QLatin1String(package)),
                     qPrintable(QStringLiteral("Depends lacks %1: %2")
                                    .arg(QLatin1String(package), depends.join(QLatin1String(", ")))));
        // Users need the run-time packages only; a development package in the list would pull in
        // headers and link files.
        for (const QString &package : depends)
            QVERIFY2(!package.endsWith(QLatin1String("-dev")), qPrintable(package));
        QVERIFY(control.value(QStringLiteral("Recommends")).contains(QLatin1String("qt6-image-formats-plugins")));
    }

    // The client and what the desktop needs of it, owned by root, and nothing of the build's
    // other programs (the sample API, tests, benchmarks, fuzz targets).
    void files()
    {
        // This is the complete list, not a minimum: the comparison below fails for a file too many
        // as well as for one missing. A newly installed file has to be added here.
        QStringList expected{QStringLiteral("usr/bin/tarvio"),
                             QStringLiteral("usr/" TARVIO_PRIVATE_LIBDIR "/libtarvio_core.so"),
                             QStringLiteral("usr/" TARVIO_PRIVATE_LIBDIR "/libtarvio_ui.so"),
                             QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId),
                             QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId),
                             QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId),
                             QStringLiteral("usr/share/doc/tarvio/copyright"),
                             QStringLiteral("usr/share/doc/tarvio/changelog.gz")};
        for (int size : kIconSizes)
            expected.append(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId));
        QStringList found;
        // Hidden and system entries are asked for too, so that a stray dot file or a broken link
        // shows up. Folders themselves are not listed.
        QDirIterator it(m_root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(QDir(m_root).relativeFilePath(it.next()));
        // The iterator promises no order, so both lists are sorted before they are compared.
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);

        const Run listed = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb});
        QVERIFY2(listed.exitCode == 0, described(QStringLiteral("dpkg-deb -c"), listed).constData());
        // Each line of the listing gives rights, then owner and group, then size, date and path;
        // the spaces around the pair make it match as a whole column.
        for (const QByteArray &line : listed.out.trimmed().split('\n'))
            QVERIFY2(line.contains(" root/root "), line.constData());
        QVERIFY(QFileInfo(path(QStringLiteral("usr/bin/tarvio"))).isExecutable());
    }

    void desktopEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("name") << "Name"
                              << "Tarvio";
        QTest::newRow("Persian name") << "Name[fa]" << QStringLiteral("تارویو");
        QTest::newRow("program") << "Exec"
                                 << "tarvio";
        QTest::newRow("icon") << "Icon" << kAppId;
        // The window's class (X11) is the id too: the desktop ties the window to this entry.
        QTest::newRow("window class") << "StartupWMClass" << kAppId;
        QTest::newRow("one window") << "SingleMainWindow"
                                    << "true";
        QTest::newRow("categories") << "Categories"
                                    << "AudioVideo;Video;Player;";
    }

    // The entry passes the desktop's validator and names the program, the icon and the window.
    void desktopEntry()
    {
        // Runs once for each data row, so the checks below the key comparison are repeated with
        // every row.
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString entry = path(QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId));
        // A key that is absent yields an empty string, which differs from each of the expected
        // values.
        QCOMPARE(desktopEntryKeys(entry).value(key), value);
        // The first word of Exec is the program, so "tarvio" must be an executable file at
        // usr/bin/tarvio in the unpacked tree.
        const QString exec = desktopEntryKeys(entry).value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
        QVERIFY(QFileInfo(path(QStringLiteral("usr/bin/")) + exec).isExecutable());
        for (const char *translated : {"GenericName", "GenericName[fa]", "Comment", "Comment[fa]"})
            QVERIFY2(!desktopEntryKeys(entry).value(QLatin1String(translated)).isEmpty(), translated);

        const Run validated = run(QStringLiteral("desktop-file-validate"), {entry});
        // The exit code need not be 0, because an older validator also fails the entry for the
        // newer keys. Only a crash or a timeout is refused here; the messages are judged one by
        // one below.
        QVERIFY2(validated.finished && validated.exitCode >= 0,
                 described(QStringLiteral("desktop-file-validate"), validated).constData());
        // A validator older than version 1.5 of the desktop entry format (Debian 12's knows 1.4) reports the
        // two things that came with 1.5, the version and SingleMainWindow, and nothing else may be.
        const Run help = run(QStringLiteral("desktop-file-validate"), {QStringLiteral("--help")});
        // Its help names the format's version it checks against: "… the Desktop Entry <word> 1.4."
        static const QRegularExpression knownVersion(QStringLiteral("Desktop Entry \\S+ (\\d+)\\.(\\d+)"));
        // The version is compared as a pair of numbers, not as text: 1.4 is below (1, 5), while
        // 1.5 and 1.10 are not. If the help text does not match, no message is excused.
        const QRegularExpressionMatch known = knownVersion.match(QString::fromUtf8(help.out));
        const bool knowsOnly14 =
            known.hasMatch() && std::pair(known.captured(1).toInt(), known.captured(2).toInt()) < std::pair(1, 5);
        QStringList complaints;
        for (const QString &line : QString::fromUtf8(validated.out + validated.err).split(QLatin1Char('\n'))) {
            if (line.trimmed().isEmpty())
                continue;
            // The validator puts the file's path before its message, so only the end of the line
            // is compared.
            const bool newerThanTheValidator = knowsOnly14
                && (line.endsWith(
                        QLatin1String("error: value \"1.5\" for key \"Version\" in group \"Desktop Entry\" is "
                                      "not a known version"))
                    || line.endsWith(QLatin1String("error: file contains key \"SingleMainWindow\" in group \"Desktop "
                                                   "Entry\", but keys extending the format should start with \"X-\"")));
            if (!newerThanTheValidator)
                complaints.append(line);
        }
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
    }

    // The AppStream metadata passes its validator (anything above its pedantic hints fails) and
    // carries the build's version as its release.
    void metainfo()
    {
        const QString file = path(QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId));
        const Run validated =
            run(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--strict"), file});
        QVERIFY2(validated.exitCode == 0, described(QStringLiteral("appstreamcli validate"), validated).constData());

        QXmlStreamReader xml(readAll(file));
        QHash<QString, QString> found;
        const QStringList texts{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("summary"),
                                QStringLiteral("launchable")};
        // Walks the start tags and keeps the values checked below. The release's version and the
        // rating's type are attributes; the other values are element text.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString name = xml.name().toString();
            const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
            // Translations get their language as a suffix, so a name element marked "fa" is stored
            // as "name.fa" and does not replace the plain "name".
            const QString key = lang.isEmpty() ? name : name + QLatin1Char('.') + lang;
            if (name == QLatin1String("release"))
                found.insert(name, xml.attributes().value(QStringLiteral("version")).toString());
            else if (name == QLatin1String("content_rating"))
                found.insert(name, xml.attributes().value(QStringLiteral("type")).toString());
            else if (texts.contains(name))
                found.insert(key, xml.readElementText().simplified());
        }
        // The loop also ends at a parse error, so this tells a complete read from a broken one.
        // Child elements inside one of the text elements count as such an error.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(found.value(QStringLiteral("id")), kAppId);
        QCOMPARE(found.value(QStringLiteral("launchable")), kAppId + QStringLiteral(".desktop"));
        QCOMPARE(found.value(QStringLiteral("release")), QString::fromLatin1(BuildConfig::versionText()));
        QCOMPARE(found.value(QStringLiteral("name.fa")), QStringLiteral("تارویو"));
        QVERIFY(!found.value(QStringLiteral("summary.fa")).isEmpty());
        QCOMPARE(found.value(QStringLiteral("content_rating")), QStringLiteral("oars-1.1"));
    }

    // The theme's look-up finds the icon under the entry's name at every size, and it is the
    // picture of the logo the window shows.
    void icons()
    {
        // The theme's folders as the system's hicolor theme (hicolor-icon-theme) lists them.
        QVERIFY(QFile::exists(QStringLiteral("/usr/share/icons/hicolor/index.theme")));
        // Both folders are needed: the package brings the icons but no index.theme, and without
        // the system's index the look-up would not know the size folders. The setting holds for
        // the whole process.
        QIcon::setThemeSearchPaths({path(QStringLiteral("usr/share/icons")), QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        const QIcon icon = QIcon::fromTheme(kAppId);
        QVERIFY(!icon.isNull());
        for (int size : kIconSizes) {
            // Checks the picture's real size, since the folder's name alone proves nothing; the
            // line after the next checks that the theme look-up offers that size too.
            const QImage image(path(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId)));
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        }
        const QImage logo(QStringLiteral(TARVIO_SOURCE_DIR "/assets/images/app_logo.png"));
        QVERIFY(!logo.isNull());
        // The logo's own width picks the icon to compare, so no scaling blurs the result. The logo
        // must be square and as wide as one of the icon sizes; otherwise the size check below
        // fails.
        const QImage drawn(
            path(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(logo.width()).arg(kAppId)));
        QCOMPARE(drawn.size(), logo.size());
        const double difference = meanDifference(drawn, logo);
        // The limit of 0.015 is a mean of about 4 steps out of 255 per channel, which leaves room
        // for small drawing differences but not for another picture.
        QVERIFY2(difference < 0.015, qPrintable(QStringLiteral("differs from the logo by %1 %").arg(difference * 100)));
    }

    // The unpacked client, with the build folder out of its way (no library path, a scratch folder
    // to run in, a fresh home), fetches the home feed and loads nothing of the build or source
    // folders; the libmpv it loads is the package it depends on.
    void unpackedClientFetchesTheHomeFeed()
    {
        SampleApi::Options options;
        options.quiet = true;
        SampleApi::Server sample(options);
        QVERIFY(sample.start() > 0);
        // An empty home means that the config file read below can only have been written by this
        // run.
        QTemporaryDir home;
        QVERIFY(home.isValid());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test's environment is copied, then freed of variables that could lead the loader to
        // other libraries or the client to other settings than those given here.
        for (const char *name :
             {"LD_LIBRARY_PATH", "LD_PRELOAD", "LIBMPV_LIBRARY_PATH", "TARVIO_ADDRESS_URL", "USERPROFILE"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("TARVIO_API_BASE"), QString::fromStdString(sample.baseUrl()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess client;
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(m_scratch.path());
        client.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        // Output is gathered as it arrives, because the failure messages below show it while the
        // client is still running.
        connect(&client, &QProcess::readyRead, &client, [&] { output += client.readAll(); });
        client.start(path(QStringLiteral("usr/bin/tarvio")), {});
        QVERIFY(client.waitForStarted(10'000));
        // A failed check returns from the function early, so the guard ends the client on every
        // path. It is declared after output and so runs before output is destroyed, while the
        // lambda above may still append to it.
        const auto stop = qScopeGuard([&] {
            client.kill();
            client.waitForFinished(10'000);
        });

        // The log is shared with the running server, so it is read under the server's mutex. The
        // search starting at position 0 and compared with 0 is a test for a prefix.
        const auto askedForHome = [&sample] {
            const std::lock_guard lock(sample.state().mutex);
            for (const std::string &request : sample.state().requestLog)
                if (request.rfind("GET /homePage", 0) == 0)
                    return true;
            return false;
        };
        const QString config = home.filePath(QStringLiteral(".tarvio-desktop/config.json"));
        // Both conditions are needed: the request shows that the client asked, the stored payload
        // that it also took in the answer. Until the config file exists it reads as empty and the
        // wait goes on.
        WAIT_FOR2_WITH_LIMIT(askedForHome() && readAll(config).contains("\"homePayload\""), output.constData(), 60s);
        QVERIFY2(client.state() == QProcess::Running, output.constData());

        const auto libmpvLoaded = [&client] {
            return !mappedFiles(client.processId())
                        .filter(QRegularExpression(QStringLiteral("/libmpv\\.so")))
                        .isEmpty();
        };
        // The library is opened at run time, possibly after the feed has arrived, so this waits
        // for it. The list taken next must contain it, or first() below would have nothing to
        // return.
        WAIT_FOR2_WITH_LIMIT(libmpvLoaded(), output.constData(), 30s);
        const QStringList mapped = mappedFiles(client.processId());
        for (const QString &file : mapped) {
            // The slash at the end limits the match to the folder itself, so a neighbour whose
            // name merely begins the same way is not caught.
            QVERIFY2(!file.startsWith(QStringLiteral(TARVIO_BINARY_DIR "/")), qPrintable(file));
            QVERIFY2(!file.startsWith(QStringLiteral(TARVIO_SOURCE_DIR "/")), qPrintable(file));
        }
        // The client's own libraries must come from the unpacked tree by full path; a copy of the
        // same name from elsewhere does not count.
        for (const char *library : {"libtarvio_core.so", "libtarvio_ui.so"})
            QVERIFY2(mapped.contains(path(QStringLiteral("usr/" TARVIO_PRIVATE_LIBDIR "/")) + QLatin1String(library)),
                     qPrintable(mapped.join(QLatin1Char('\n'))));
        const QString libmpv = mapped.filter(QRegularExpression(QStringLiteral("/libmpv\\.so"))).first();
        // Asks dpkg which installed package owns the file, with links resolved because the package
        // lists the real file. The answer starts with the package's name and a colon.
        const Run owner = run(QStringLiteral("dpkg"), {QStringLiteral("-S"), QFileInfo(libmpv).canonicalFilePath()});
        QVERIFY2(owner.out.startsWith("libmpv2:"), described(QStringLiteral("dpkg -S"), owner).constData());
    }

    // lintian, Debian's own check of packages, finds no error.
    void lintian()
    {
        const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
        // A missing tool fails the test rather than skipping it, so a run without lintian cannot
        // pass unnoticed.
        QVERIFY2(!lintian.isEmpty(), "lintian is not installed (scripts/setup installs it)");
        // Only findings of the level error change the exit code here; warnings leave it at 0. The
        // check gets 120 seconds.
        const Run checked = run(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error"), m_deb}, 120s);
        QVERIFY2(checked.finished && checked.exitCode == 0, described(QStringLiteral("lintian"), checked).constData());
    }
};

QTEST_MAIN(TestDebianPackage)
#include "tst_debian_package.moc"
