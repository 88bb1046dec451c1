/*
 * Asks the X server about its top-level windows through libxcb functions looked up at run time, so
 * this code needs the xcb header to build but no link to the library. mappedTopLevels() and
 * close() each open a Connection, ask on it and drop it on return; of() and stackingIndex() work
 * on the list that mappedTopLevels() reads afresh. Only the function table outlives a call. Built
 * for another platform or without the header, the same four functions give empty answers.
 */
#include "x_windows.h"

#if defined(Q_OS_LINUX) && __has_include(<xcb/xcb.h>)
#define TARVIO_X_WINDOWS 1
#endif

#ifdef TARVIO_X_WINDOWS

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <xcb/xcb.h>

namespace {

// The few libxcb calls the helpers make, looked up once in the library the platform plug-in uses.
struct Xcb
{
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) rootsIterator = nullptr;
    decltype(&xcb_query_tree) queryTree = nullptr;
    decltype(&xcb_query_tree_reply) queryTreeReply = nullptr;
    decltype(&xcb_query_tree_children) treeChildren = nullptr;
    decltype(&xcb_query_tree_children_length) treeChildrenLength = nullptr;
    decltype(&xcb_get_window_attributes) getAttributes = nullptr;
    decltype(&xcb_get_window_attributes_reply) getAttributesReply = nullptr;
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) propertyValueLength = nullptr;
    decltype(&xcb_send_event) sendEvent = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    bool ok = false;

    // The first call loads the library and later calls get the same table, a failed one included:
    // a library missing at the first call is not looked for again.
    static const Xcb &get()
    {
        static const Xcb xcb = load();
        return xcb;
    }

private:
    template<typename F>
    static bool bind(void *lib, const char *name, F &out)
    {
        // F comes from the field's declared type, so the untyped address gets the signature that
        // the xcb header gives that function.
        out = reinterpret_cast<F>(dlsym(lib, name));
        return out != nullptr;
    }

    static Xcb load()
    {
        Xcb x;
        // The handle is never closed, as the pointers in the table are valid only while the
        // library stays loaded.
        void *lib = dlopen("libxcb.so.1", RTLD_NOW);
        if (!lib)
            return x;
        // The chain stops at the first name not found and leaves the rest null, so no pointer may
        // be called unless ok is true.
        x.ok = bind(lib, "xcb_connect", x.connect) && bind(lib, "xcb_disconnect", x.disconnect)
            && bind(lib, "xcb_connection_has_error", x.hasError) && bind(lib, "xcb_get_setup", x.getSetup)
            && bind(lib, "xcb_setup_roots_iterator", x.rootsIterator) && bind(lib, "xcb_query_tree", x.queryTree)
            && bind(lib, "xcb_query_tree_reply", x.queryTreeReply)
            && bind(lib, "xcb_query_tree_children", x.treeChildren)
            && bind(lib, "xcb_query_tree_children_length", x.treeChildrenLength)
            && bind(lib, "xcb_get_window_attributes", x.getAttributes)
            && bind(lib, "xcb_get_window_attributes_reply", x.getAttributesReply)
            && bind(lib, "xcb_intern_atom", x.internAtom) && bind(lib, "xcb_intern_atom_reply", x.internAtomReply)
            && bind(lib, "xcb_get_property", x.getProperty) && bind(lib, "xcb_get_property_reply", x.getPropertyReply)
            && bind(lib, "xcb_get_property_value", x.propertyValue)
            && bind(lib, "xcb_get_property_value_length", x.propertyValueLength)
            && bind(lib, "xcb_send_event", x.sendEvent) && bind(lib, "xcb_flush", x.flush);
        return x;
    }
};

// One connection for one question.
class Connection
{
public:
    Connection() : m_xcb(Xcb::get())
    {
        if (!m_xcb.ok)
            return;
        m_c = m_xcb.connect(nullptr, nullptr);
        // xcb_connect reports failure through the connection's error state, not by a null result,
        // and even a failed connection has to be disconnected to free it. The null left in m_c is
        // what ok() tests.
        if (m_xcb.hasError(m_c)) {
            m_xcb.disconnect(m_c);
            m_c = nullptr;
            return;
        }
        // Only the root of the first screen is taken, so windows on further screens are not seen.
        m_root = m_xcb.rootsIterator(m_xcb.getSetup(m_c)).data->root;
    }
    ~Connection()
    {
        if (m_c)
            m_xcb.disconnect(m_c);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool ok() const { return m_c != nullptr; }

    xcb_atom_t atom(const char *name) const
    {
        // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE here means
        // that no answer came. Replies are allocated by xcb and freed by the caller.
        auto *reply = m_xcb.internAtomReply(m_c, m_xcb.internAtom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return a;
    }

    QByteArray property(xcb_window_t w, xcb_atom_t name) const
    {
        // The length counts 32-bit units: 1024 of them read at most 4096 bytes, and a longer value
        // is cut there.
        auto *reply = m_xcb.getPropertyReply(
            m_c, m_xcb.getProperty(m_c, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(static_cast<const char *>(m_xcb.propertyValue(reply)), m_xcb.propertyValueLength(reply));
        std::free(reply);
        return value;
    }

    QList<XWindows::Window> mapped() const
    {
        QList<XWindows::Window> out;
        auto *tree = m_xcb.queryTreeReply(m_c, m_xcb.queryTree(m_c, m_root), nullptr);
        if (!tree)
            return out;
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
        const xcb_window_t *children = m_xcb.treeChildren(tree);
        const int count = m_xcb.treeChildrenLength(tree);
        for (int i = 0; i < count; ++i) {
            // A window can vanish between the tree's answer and this one; its null reply counts as
            // not viewable.
            auto *attributes = m_xcb.getAttributesReply(m_c, m_xcb.getAttributes(m_c, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            XWindows::Window w;
            w.id = children[i];
            const QByteArray pid = property(children[i], pidAtom);
            // The value is copied out as a 32-bit number; a missing or shorter property leaves pid
            // at 0.
            if (pid.size() >= 4) {
                quint32 value = 0;
                std::memcpy(&value, pid.constData(), sizeof value);
                w.pid = value;
            }
            w.title = QString::fromUtf8(property(children[i], nameAtom));
            // The property holds two strings, each ended by a zero byte: "app\0App\0" becomes
            // {"app", "App"}, and the empty part after the last zero is skipped.
            w.windowClass =
                QString::fromLatin1(property(children[i], XCB_ATOM_WM_CLASS)).split(QChar(0), Qt::SkipEmptyParts);
            out.append(w);
        }
        std::free(tree);
        return out;
    }

    bool close(xcb_window_t w) const
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server sends the event to the client that created the
        // window.
        m_xcb.sendEvent(m_c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        if (m_xcb.flush(m_c) <= 0)
            return false;
        // A request with an answer after it, before the connection closes: a busy server that finds
        // the connection closed can drop the requests it had not yet carried out, and the event with
        // them. The answer comes once the event has been sent.
        return atom("WM_DELETE_WINDOW") != XCB_ATOM_NONE;
    }

private:
    const Xcb &m_xcb;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace

namespace XWindows {

QList<Window> mappedTopLevels()
{
    const Connection c;
    return c.ok() ? c.mapped() : QList<Window>();
}

QList<Window> of(qint64 pid)
{
    QList<Window> out;
    // Windows that gave no process id have pid 0, so of(0) would return those.
    for (const Window &w : mappedTopLevels())
        if (w.pid == pid)
            out.append(w);
    return out;
}

int stackingIndex(quint32 id)
{
    const QList<Window> all = mappedTopLevels();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].id == id)
            return i;
    return -1;
}

bool close(quint32 id)
{
    const Connection c;
    // True means that the request reached the server; the window's program may still take its time
    // to close, or refuse.
    return c.ok() && c.close(id);
}

} // namespace XWindows

#else

namespace XWindows {

QList<Window> mappedTopLevels()
{
    return {};
}

QList<Window> of(qint64)
{
    return {};
}

int stackingIndex(quint32)
{
    return -1;
}

bool close(quint32)
{
    return false;
}

} // namespace XWindows

#endif
