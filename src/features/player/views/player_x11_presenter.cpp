/*
 * Puts frames from shared memory onto an X11 window over an xcb connection of its own. create()
 * tests the platform and the server first and returns null unless shared-memory puts can work;
 * otherwise it returns a presenter that owns the connection. Buffers must come from the
 * presenter's allocate(), since present() finds the server's segment by the pixel address. For
 * each frame, present() settles the window and its graphics context, sends up to two clipped puts,
 * then waits for the server's answers. Nothing here locks the buffer map or the window state, so
 * calls on one presenter must not overlap.
 */
#include "features/player/views/player_x11_presenter.h"

#ifdef TARVIO_XCB_SHM
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSysInfo>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#endif

#ifdef TARVIO_XCB_SHM
namespace {
Q_LOGGING_CATEGORY(lcX11Present, "tarvio.player.video")

// The frames are 32-bit words 0x..RRGGBB: what a 24-bit TrueColor window takes as it is.
constexpr quint8 kDepth = 24;

// xcb hands out replies and errors as malloc'ed blocks that the caller must free; Reply does so on
// every return path.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Shared memory means the same machine: the connection is a local socket.
bool isLocal(xcb_connection_t *connection)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    // A display reached over TCP, even through a local port, gives an internet address family and
    // is turned down.
    return getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr *>(&address), &length) == 0
        && address.ss_family == AF_UNIX;
}

// The server reads 24-bit pixels as this machine's 32-bit words, lines unpadded past 32 bits.
bool takesOurPixels(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int order =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != order)
        return false;
    // Only the depth 24 entry counts: a server that packs it into 24 bits per pixel, or doesn't
    // list it, is turned down.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == kDepth)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    return false;
}

// Owns the connection, every segment still in the map and one graphics context at a time. A pixel
// pointer it gave out is valid until release() or the presenter's end, whichever comes first.
class ShmPresenter final : public SoftwareFrameWorker::Presenter
{
public:
    explicit ShmPresenter(xcb_connection_t *connection) : m_connection(connection) { }

    ~ShmPresenter() override
    {
        // Buffers never released are let go here. The graphics context needs no call of its own,
        // as the server frees it when the connection closes.
        for (const auto &[pixels, segment] : m_segments) {
            xcb_shm_detach(m_connection, segment);
            shmdt(pixels);
        }
        xcb_disconnect(m_connection);
    }

    uchar *allocate(size_t bytes) override
    {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return nullptr;
        void *at = shmat(id, nullptr, 0);
        // shmat reports failure as -1, not null. The segment must then be removed by hand, or the
        // kernel would keep it after the process ends.
        if (at == reinterpret_cast<void *>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return nullptr;
        }
        const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
        // The last argument attaches the segment read-only for the server. The check waits for the
        // server's answer, so the id is marked for removal only after the server has attached it
        // or refused.
        const Reply<xcb_generic_error_t> error(
            xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, segment, id, 1)));
        // Removed once both sides let it go, however this process ends.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            qCWarning(lcX11Present) << "the X server took no shared memory:" << error->error_code;
            shmdt(at);
            return nullptr;
        }
        auto *pixels = static_cast<uchar *>(at);
        m_segments.emplace(pixels, segment);
        return pixels;
    }

    void release(uchar *pixels) override
    {
        const auto it = m_segments.find(pixels);
        // Null or an address not from allocate() is ignored.
        if (it == m_segments.end())
            return;
        xcb_shm_detach(m_connection, it->second);
        // Without the flush the detach could sit in xcb's buffer until a later request, and the
        // server would hold the old memory meanwhile.
        xcb_flush(m_connection);
        shmdt(pixels);
        m_segments.erase(it);
    }

    bool present(const uchar *pixels, const uchar *composed, QSize size, qsizetype stride,
                 const SoftwareFrameWorker::Target &target) override
    {
        dropEvents();
        if (!useWindow(xcb_window_t(target.window)))
            return false;
        std::optional<xcb_void_cookie_t> puts[2];
        // The frame fills the uncovered parts and the composed picture the covered ones. Both
        // share one size and stride; a null layer is skipped.
        const std::pair<const uchar *, const QList<QRect> *> layers[] = {{pixels, &target.parts},
                                                                         {composed, &target.covered}};
        for (size_t i = 0; i < 2; ++i) {
            if (!layers[i].first)
                continue;
            const auto segment = m_segments.find(const_cast<uchar *>(layers[i].first));
            if (segment == m_segments.end())
                return false;
            // Both puts go out before either answer is awaited, so the second doesn't have to wait
            // for the first.
            puts[i] = put(segment->second, size, stride, *layers[i].second, target);
        }
        // The answers come once the server has copied the pictures: the memory is free again.
        bool refused = false;
        for (const std::optional<xcb_void_cookie_t> &cookie : puts) {
            if (!cookie)
                continue;
            const Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, *cookie));
            if (error && !refused)
                qCWarning(lcX11Present) << "a frame could not be put on the window:" << error->error_code;
            refused = refused || error;
        }
        if (refused) {
            // Remembering the window makes later frames for it fail at once in useWindow(),
            // without another request or warning.
            forgetWindow();
            m_refused = target.window;
            return false;
        }
        return true;
    }

private:
    // A graphics context for the window, made once per window; false for a window whose pixels
    // are not ours (another depth) or that refused a frame.
    bool useWindow(xcb_window_t window)
    {
        if (window == m_window)
            return true;
        // The old context goes before the new window is tested, so none is left over when that
        // window is turned down.
        forgetWindow();
        if (window == m_refused)
            return false;
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        if (!geometry || geometry->depth != kDepth) {
            m_refused = window;
            return false;
        }
        m_gc = xcb_generate_id(m_connection);
        const quint32 values[] = {0};
        xcb_create_gc(m_connection, m_gc, window, XCB_GC_GRAPHICS_EXPOSURES, values);
        m_window = window;
        return true;
    }

    // Puts the parts of the frame in `segment` on the window; none when no part is on it.
    std::optional<xcb_void_cookie_t> put(xcb_shm_seg_t segment, QSize size, qsizetype stride, const QList<QRect> &parts,
                                         const SoftwareFrameWorker::Target &target)
    {
        std::vector<xcb_rectangle_t> clip;
        clip.reserve(size_t(parts.size()));
        const QRect frame(QPoint(0, 0), size);
        for (const QRect &part : parts) {
            // Parts are in frame pixels, the clip in window pixels. With an offset of (-10, 0), a
            // part at x 0 and 100 wide lands at -10 and is cut to x 0, width 90. The bound of
            // 32768 keeps x and y within the signed 16 bits of an X rectangle.
            const QRect r = part.intersected(frame).translated(target.offset).intersected(QRect(0, 0, 32768, 32768));
            if (!r.isEmpty())
                clip.push_back(xcb_rectangle_t{qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
        }
        // An empty clip list would let nothing through, so the put is left out.
        if (clip.empty())
            return std::nullopt;
        xcb_set_clip_rectangles(m_connection, XCB_CLIP_ORDERING_UNSORTED, m_gc, 0, 0, quint32(clip.size()),
                                clip.data());
        // The whole frame is put and the clip picks the parts. The total width comes from the
        // stride, so padded lines stay aligned: a stride of 4096 bytes is 1024 pixels, of which a
        // 1000-pixel frame uses the first 1000.
        return xcb_shm_put_image_checked(m_connection, m_window, m_gc, quint16(stride / 4), quint16(size.height()), 0,
                                         0, quint16(size.width()), quint16(size.height()), qint16(target.offset.x()),
                                         qint16(target.offset.y()), kDepth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    }

    void forgetWindow()
    {
        if (m_window == 0)
            return;
        xcb_free_gc(m_connection, m_gc);
        m_window = 0;
        m_gc = 0;
    }

    // Errors of requests not waited for (a window gone meanwhile) come as events nobody reads.
    void dropEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    xcb_connection_t *m_connection;
    // Keyed by the address allocate() returned.
    std::map<uchar *, xcb_shm_seg_t> m_segments;
    // 0 while no window is in use; m_gc is valid only when this is set.
    xcb_window_t m_window = 0;
    // Holds just the last window turned down: once another is refused, the earlier one would be
    // tried again.
    xcb_window_t m_refused = 0;
    xcb_gcontext_t m_gc = 0;
};

} // namespace
#endif

std::unique_ptr<SoftwareFrameWorker::Presenter> X11FramePresenter::create()
{
#ifdef TARVIO_XCB_SHM
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    // A connection of the drawing thread's own, to the server the window is on.
    const QByteArray display = qgetenv("DISPLAY");
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and it still has to be disconnected to be
        // freed.
        xcb_disconnect(connection);
        return nullptr;
    }
    const Reply<xcb_shm_query_version_reply_t> shm(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    // The missing reply is tested first: without the extension xcb shuts the connection down, and
    // the other two tests need a working one.
    if (!shm || !isLocal(connection) || !takesOurPixels(connection)) {
        qCInfo(lcX11Present) << "video frames go through the window: the X server shares no memory with it";
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<ShmPresenter>(connection);
#else
    return nullptr;
#endif
}
