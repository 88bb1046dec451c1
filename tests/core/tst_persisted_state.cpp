/*
 * Checks how the saved state (API base, session, home payload) travels between memory and
 * .tarvio-desktop/config.json, and how .tarvio-windows/config.properties steps in when the former
 * is missing or cannot be read. Nearly all tests build a TestHome, put files under it, run a
 * store's load or save, and then compare the resulting state or the bytes on disk. Paths follow
 * HOME and USERPROFILE, so the TestHome has to be there before a store is used. Asynchronous calls
 * are run to their end by TestTasks::run; the last test uses loadNow and saveNow instead.
 */
#include "core/storage/atomic_file.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/kept_file_notices.h"
#include "core/storage/persisted_state_store.h"
#include "core/json/json_text.h"
#include "run_task.h"
#include "test_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

namespace {

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// the file exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The copies of config.json set aside so far, oldest first.
QStringList setAsideCopies(const TestHome &home)
{
    // Length is compared before text because plain text order would put "-10" before "-9".
    QStringList names =
        QDir(home.configDir()).entryList({QStringLiteral("config.json.bad-*")}, QDir::Files | QDir::Hidden);
    // "-2", "-3", … follow the plain name of the same second.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    return names;
}

// States made here differ only in their token, which lets a test tell which save it is reading
// back. The home payload is JSON kept as text, so its quotes are escaped once more when it is
// written.
PersistedState signedIn(const QString &token)
{
    PersistedState s;
    s.apiBase = QStringLiteral("https://api.example");
    s.session = Session{42, token, std::nullopt};
    s.homePayload = QStringLiteral("{\"rails\":[]}");
    return s;
}

} // namespace

// Qt Test calls a slot named with _data first and then runs its partner once for each row. There
// is no shared setup, so every test makes the home and stores it needs and can run alone.
class TestPersistedState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void homeFolderRule_data();
    void homeFolderRule();
    void noHomeFails();
    void roundTripKeepsKeyOrderAndIndent();
    void configFileIsOwnerOnly();
    void staleCopiesOfACutSaveGo();
    void loadsWhatItFinds_data();
    void loadsWhatItFinds();
    void homePayloadLimit();
    void invalidSessionIsWrittenAsNull();
    void legacyProperties_data();
    void legacyProperties();
    void unreadableConfigIsSetAside_data();
    void unreadableConfigIsSetAside();
};

void TestPersistedState::homeFolderRule_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("expected");
    QTest::newRow("home") << QByteArray("/h") << QByteArray("/p") << QStringLiteral("/h");
    // A HOME that is set but holds only blanks counts as missing.
    QTest::newRow("blank home uses profile") << QByteArray("   ") << QByteArray("/p") << QStringLiteral("/p");
    // Blanks matter only when deciding whether HOME is empty; a usable value is not trimmed. The
    // null profile here means that USERPROFILE is unset.
    QTest::newRow("home verbatim with blanks") << QByteArray(" /h ") << QByteArray() << QStringLiteral(" /h ");
}

void TestPersistedState::homeFolderRule()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, profile);
    QFETCH(QString, expected);
    TestHome guard; // restores the variables afterwards
    qputenv("HOME", home);
    // Null and empty differ here: only a null value removes the variable, while an empty one would
    // still set it.
    if (profile.isNull())
        qunsetenv("USERPROFILE");
    else
        qputenv("USERPROFILE", profile);
    QCOMPARE(DesktopAppPaths::homeDirectory(), expected);
    QCOMPARE(DesktopAppPaths::configFile(),
             DesktopAppPaths::join(DesktopAppPaths::join(expected, ".tarvio-desktop"), "config.json"));
}

// Having no home folder must be an error and not an empty state, which would look just like a
// first start. The exception has to come out through the awaited task.
void TestPersistedState::noHomeFails()
{
    TestHome guard;
    guard.write(".tarvio-windows/config.properties", "api.base=http://x\n");
    qunsetenv("HOME");
    qunsetenv("USERPROFILE");
    PersistedStateStore store;
    try {
        TestTasks::run(store.load());
        QFAIL("load without a home folder succeeded");
    } catch (const HomeDirNotFound &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("HOME_DIR_NOT_FOUND"));
    }
    // The path functions throw by themselves too, without a store in between.
    QVERIFY_THROWS_EXCEPTION(HomeDirNotFound, DesktopAppPaths::pendingBugReportsFile());
}

void TestPersistedState::roundTripKeepsKeyOrderAndIndent()
{
    TestHome home;
    PersistedStateStore store;
    PersistedState state;
    // The blanks around the values are there to be trimmed: the expected text below has none of
    // them, neither around the address, the token and the date nor around the payload.
    state.apiBase = QStringLiteral("  https://api.example/wp-json  ");
    state.session = Session{42, QStringLiteral(" tok "), QStringLiteral(" 2027-01-01 ")};
    state.homePayload = QStringLiteral(" {\"a\":\"سلام\"} ");
    TestTasks::run(store.save(state));

    const QByteArray written = home.read(".tarvio-desktop/config.json");
    // Compared byte for byte: keys in the order apiBase, session, homePayload, two spaces of
    // indent for each level, and no line break at the end. Letters outside ASCII are stored as
    // UTF-8, not as escapes.
    const QByteArray expected = "{\n"
                                "  \"apiBase\": \"https://api.example/wp-json\",\n"
                                "  \"session\": {\n"
                                "    \"userId\": 42,\n"
                                "    \"sessionToken\": \"tok\",\n"
                                "    \"expires\": \"2027-01-01\"\n"
                                "  },\n"
                                "  \"homePayload\": \"{\\\"a\\\":\\\""
        + QStringLiteral("سلام").toUtf8()
        + "\\\"}\"\n"
          "}";
    QCOMPARE(written, expected);

    const PersistedState loaded = TestTasks::run(store.load());
    QCOMPARE(loaded.apiBase, std::optional<QString>(QStringLiteral("https://api.example/wp-json")));
    QVERIFY(loaded.session.has_value());
    QCOMPARE(loaded.session->userId, 42);
    QCOMPARE(loaded.session->sessionToken, QStringLiteral("tok"));
    QCOMPARE(loaded.homePayload, std::optional<QString>(QStringLiteral("{\"a\":\"سلام\"}")));
}

void TestPersistedState::configFileIsOwnerOnly()
{
#ifdef Q_OS_UNIX
    TestHome home;
    PersistedStateStore store;
    TestTasks::run(store.save(PersistedState()));
    // The file can hold a session token, so group and others must not read it. An empty state is
    // enough for this check. On systems other than Unix the body is empty and the test passes.
    const auto perms = QFile::permissions(home.configDir() + "/config.json");
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(!(perms & QFileDevice::ReadGroup));
    QVERIFY(!(perms & QFileDevice::ReadOther));
#endif
}

// A save cut short (the program killed while writing) leaves its unfinished copy beside the file;
// the next run's first save removes the stale ones and nothing else.
void TestPersistedState::staleCopiesOfACutSaveGo()
{
    TestHome home;
    QVERIFY(QDir().mkpath(home.configDir()));
    // Twice the age limit keeps the stale files well past it, however long the test takes.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-2 * AtomicFile::kStaleCopySeconds);
    const auto place = [&](const QString &name, bool stale) {
        QFile file(home.configDir() + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"apiBase\":");
        // Flushed before the time is set, because data written out later, on closing, would make
        // the file look fresh again.
        QVERIFY(file.flush());
        if (stale)
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    };
    place(QStringLiteral("config.json.AbC123"), true); // a stale copy: goes
    place(QStringLiteral("config.json.Xy9z0Q"), false); // fresh: perhaps another running copy's save
    place(QStringLiteral("config.json.old"), true); // not a copy of a save
    // Old enough, but its ending has seven characters where the copy that goes has six.
    place(QStringLiteral("config.json.AbC1234"), true);
    place(QStringLiteral("downloads.json.AbC123"), true); // another file's, left to that file's save
    PersistedStateStore store;
    TestTasks::run(store.save(PersistedState()));
    QStringList left = QDir(home.configDir()).entryList(QDir::Files | QDir::Hidden);
    // Sorted so that the result does not depend on the folder's order. The sort is case-sensitive,
    // which puts AbC1234 and Xy9z0Q before old.
    left.sort();
    QCOMPARE(left,
             (QStringList{QStringLiteral("config.json"), QStringLiteral("config.json.AbC1234"),
                          QStringLiteral("config.json.Xy9z0Q"), QStringLiteral("config.json.old"),
                          QStringLiteral("downloads.json.AbC123")}));
}

void TestPersistedState::loadsWhatItFinds_data()
{
    // A null value in either of the first two columns means that the file is not written at all.
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("legacy");
    QTest::addColumn<QString>("apiBase");
    QTest::addColumn<qint64>("userId");

    const QByteArray legacy = "api.base=http://legacy\nsession.user_id=7\nsession.token=lt\n";
    // An array is valid JSON, so the legacy file is not asked, although it holds a session that
    // would have loaded.
    QTest::newRow("array is the empty state") << QByteArray("[]") << legacy << QString() << qint64(0);
    QTest::newRow("not JSON reads legacy")
        << QByteArray("{oops") << legacy << QStringLiteral("http://legacy") << qint64(7);
    QTest::newRow("missing reads legacy") << QByteArray() << legacy << QStringLiteral("http://legacy") << qint64(7);
    // The byte 0xFF cannot occur in UTF-8, so the whole file is refused rather than read with a
    // replacement character.
    QTest::newRow("bad UTF-8 reads legacy")
        << QByteArray("{\"apiBase\":\"\xff\"}") << legacy << QStringLiteral("http://legacy") << qint64(7);
    QTest::newRow("userId as text") << QByteArray(
        R"({"apiBase":"http://a","session":{"userId":"42","sessionToken":"t","expires":null}})")
                                    << QByteArray() << QStringLiteral("http://a") << qint64(42);
    QTest::newRow("userId 0 drops session")
        << QByteArray(R"({"apiBase":null,"session":{"userId":0,"sessionToken":"t"}})") << QByteArray() << QString()
        << qint64(0);
    QTest::newRow("blank token drops session")
        << QByteArray(R"({"session":{"userId":5,"sessionToken":"   "}})") << QByteArray() << QString() << qint64(0);
    QTest::newRow("neither file") << QByteArray() << QByteArray() << QString() << qint64(0);
}

void TestPersistedState::loadsWhatItFinds()
{
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, legacy);
    QFETCH(QString, apiBase);
    QFETCH(qint64, userId);
    TestHome home;
    if (!config.isNull())
        home.write(".tarvio-desktop/config.json", config);
    if (!legacy.isNull())
        home.write(".tarvio-windows/config.properties", legacy);
    const PersistedState state = TestTasks::run(PersistedStateStore().load());
    QCOMPARE(state.apiBase.value_or(QString()), apiBase);
    // Zero can stand for "no session" because a session with user id 0 is dropped on loading.
    QCOMPARE(state.session ? state.session->userId : 0, userId);
}

void TestPersistedState::homePayloadLimit()
{
    TestHome home;
    PersistedStateStore store;
    PersistedState state;
    // Parentheses, not braces, so that this is a length and a fill character. Exactly the limit is
    // still kept.
    state.homePayload = QString(PersistedState::kMaxHomePayloadLength, u'x');
    TestTasks::run(store.save(state));
    QCOMPARE(TestTasks::run(store.load()).homePayload->size(), PersistedState::kMaxHomePayloadLength);

    // One character over and the payload is dropped whole, not cut to fit. This round trip alone
    // does not show whether save or load drops it, so the file written by hand below tests load
    // separately.
    state.homePayload = QString(PersistedState::kMaxHomePayloadLength + 1, u'x');
    TestTasks::run(store.save(state));
    QVERIFY(!TestTasks::run(store.load()).homePayload.has_value());

    // A stored file with an overlong payload loads as none too.
    home.write(".tarvio-desktop/config.json",
               "{\"homePayload\":\"" + QByteArray(PersistedState::kMaxHomePayloadLength + 1, 'y') + "\"}");
    QVERIFY(!TestTasks::run(store.load()).homePayload.has_value());
}

void TestPersistedState::invalidSessionIsWrittenAsNull()
{
    TestHome home;
    PersistedState state;
    // The token is fine, so the id alone makes the session invalid. The key stays in the file with
    // null as its value.
    state.session = Session{0, QStringLiteral("t"), std::nullopt};
    TestTasks::run(PersistedStateStore().save(state));
    QVERIFY(home.read(".tarvio-desktop/config.json").contains("\"session\": null"));
}

void TestPersistedState::legacyProperties_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("apiBase");
    QTest::addColumn<qint64>("userId");
    QTest::newRow("colon separator") << QByteArray("api.base:http://c\n") << QStringLiteral("http://c") << qint64(0);
    QTest::newRow("equals wins over earlier colon")
        << QByteArray("api.base:x=http://no\napi.base=http://yes\n") << QStringLiteral("http://yes") << qint64(0);
    // A line starting with the separator has no key and is passed over, as are lines starting with
    // # or !. Blanks and the carriage return around the value are trimmed.
    QTest::newRow("leading equals skipped")
        << QByteArray("=api.base\n# c\n! c\napi.base = http://s \r\n") << QStringLiteral("http://s") << qint64(0);
    QTest::newRow("user id 0") << QByteArray("api.base=http://b\nsession.user_id=0\nsession.token=t\n")
                               << QStringLiteral("http://b") << qint64(0);
    // An id that is not a number ends like id 0: no session, while the address from the same file
    // is kept.
    QTest::newRow("user id abc") << QByteArray("api.base=http://b\nsession.user_id=abc\nsession.token=t\n")
                                 << QStringLiteral("http://b") << qint64(0);
    QTest::newRow("later line wins") << QByteArray("session.user_id=3\nsession.user_id=9\nsession.token=t\n")
                                     << QString() << qint64(9);
}

void TestPersistedState::legacyProperties()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, apiBase);
    QFETCH(qint64, userId);
    TestHome home;
    home.write(".tarvio-windows/config.properties", text);
    const PersistedState state = TestTasks::run(PersistedStateStore().load());
    QCOMPARE(state.apiBase.value_or(QString()), apiBase);
    QCOMPARE(state.session ? state.session->userId : 0, userId);
    QVERIFY(!state.homePayload);
    // The legacy file is never written; its values reach config.json with the next save.
    TestTasks::run(PersistedStateStore().save(state));
    QCOMPARE(home.read(".tarvio-windows/config.properties"), text);
    // This load finds the config.json just saved, so the address now comes from there and must be
    // the same as before.
    QCOMPARE(TestTasks::run(PersistedStateStore().load()).apiBase.value_or(QString()), apiBase);
}

// A config.json that load cannot read is set aside at once under a dated name, owner-only, and the
// user is told once; one damaged after the load is set aside by the save that replaces it, and a
// second damage keeps the first copy: a truncated file may still hold the whole session. A byte
// order mark is read, and a file that holds nothing is not kept.
void TestPersistedState::unreadableConfigIsSetAside_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<bool>("setAside");
    const QByteArray whole = JsonText::pretty(signedIn(QStringLiteral("the-session")).toJson());
    // Cut just after the quote that opens the homePayload key: the session is complete in the
    // text, but the JSON is not, so it cannot be parsed.
    QTest::newRow("truncated") << whole.left(whole.indexOf("homePayload")) << true;
    // The zero byte is added separately because a literal starting with one would convert to an
    // empty QByteArray.
    QTest::newRow("garbage") << (QByteArray(1, '\0') + "\x13PK\x03\x04 not a state \xff\xfe") << true;
    QTest::newRow("bad UTF-8") << QByteArray("{\"apiBase\":\"\xff\"}") << true;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + whole << false;
    QTest::newRow("blank") << QByteArray(" \n") << false;
    QTest::newRow("array") << QByteArray("[]") << false;
}

void TestPersistedState::unreadableConfigIsSetAside()
{
    QFETCH(QByteArray, damaged);
    QFETCH(bool, setAside);
    TestHome home;
    const QString config = home.write(".tarvio-desktop/config.json", damaged);
    QObject context;
    QStringList told;
    KeptFileNotices::listen(&context, [&told](const QString &text) { told.append(text); });
    PersistedStateStore store;
    const PersistedState loaded = store.loadNow();
    // Only this row has a state to compare: were the mark not skipped, the session would be lost.
    if (damaged.startsWith("\xEF\xBB\xBF"))
        QCOMPARE(loaded, PersistedStateStore::sanitize(signedIn(QStringLiteral("the-session"))));
    // Moved at the load, before anything is saved; loading again finds nothing new to tell.
    QCOMPARE(setAsideCopies(home).size(), setAside ? 1 : 0);
    // Set aside means moved, not copied: the original name is free afterwards.
    QCOMPARE(QFileInfo::exists(config), !setAside);
    store.loadNow();
    // Delivers events still waiting in the queue, since no event loop runs here. Two loads have
    // happened by now, yet exactly one notice may have arrived.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(told, setAside ? QStringList{KeptFileNotices::kConfigSetAsideText} : QStringList());
    store.saveNow(signedIn(QStringLiteral("first")));
    QCOMPARE(store.loadNow().session->sessionToken, QStringLiteral("first"));
    QStringList copies = setAsideCopies(home);
    // For rows that are not set aside, the save just made must not have left a copy either, and
    // the rest does not concern them.
    if (!setAside) {
        QCOMPARE(copies, QStringList());
        return;
    }
    // Still the one copy from the load: the save found no damaged file left to keep.
    QCOMPARE(copies.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^config\\.json\\.bad-\\d{8}-\\d{6}$")).match(copies[0]).hasMatch(),
             qPrintable(copies[0]));
    const QString first = home.configDir() + u'/' + copies[0];
    QCOMPARE(readFile(first), damaged);
#ifdef Q_OS_UNIX
    const auto perms = QFile::permissions(first);
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(!(perms
              & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)));
#endif
    // A save over a file that reads keeps no copy.
    store.saveNow(signedIn(QStringLiteral("second")));
    QCOMPARE(setAsideCopies(home).size(), 1);

    // Damaged again, within the same second: the first copy stays as it was.
    const QByteArray again = damaged + "\n#2";
    home.write(".tarvio-desktop/config.json", again);
    // No load comes between the damage and this save, so the save itself has to notice that the
    // file cannot be read and keep it before replacing it.
    store.saveNow(signedIn(QStringLiteral("third")));
    copies = setAsideCopies(home);
    QCOMPARE(copies.size(), 2);
    QCOMPARE(readFile(first), damaged);
    QCOMPARE(readFile(home.configDir() + u'/' + copies[1]), again);
    QCOMPARE(readFile(config),
             JsonText::pretty(PersistedStateStore::sanitize(signedIn(QStringLiteral("third"))).toJson()));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPersistedState)
#include "tst_persisted_state.moc"
