/*
 * Takes pictures of the screen and of single windows and lists the windows that are up, through
 * Qt's grabWindow and, where XCB is compiled in, by asking the X server directly. captureWindow
 * tries the window's off-screen pixmap first; failing that, it checks the window list for anything
 * in front before it grabs from the screen. The constructor settles once, in m_composited, whether
 * off-screen pixmaps may be used, and the paths that read them give null images otherwise. The
 * member functions share Qt's own X connection, while the static grab keeps one for each calling
 * thread.
 */
#include "general/utils/QtScreenshotSource.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

// The centre decides which screen a rectangle belongs to, even when it spans two: with two screens
// 1920 wide side by side, one from x = 1800 and 400 wide has its centre at 2000 and counts as on
// the second. A centre outside every screen falls back on the primary one, which is null when
// there is no screen, so callers check the result.
QScreen *screenFor(const QRectF &rect)
{
    if (QScreen *screen = QGuiApplication::screenAt(rect.center().toPoint()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

QRectF QtScreenshotSource::mainScreenFrame() const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->geometry()) : QRectF();
}

QImage QtScreenshotSource::captureScreen(const QRectF &rect)
{
    QScreen *screen = screenFor(rect);
    // grabWindow takes a negative size to mean "up to the edge", so an empty rectangle has to be
    // turned away here.
    if (!screen || rect.isEmpty())
        return {};
    // With window 0, grabWindow counts from the screen's own corner: on a screen at (1920, 0), a
    // rectangle at (2000, 50) is asked for at (80, 50). toAlignedRect rounds outwards, so
    // fractional edges are kept.
    const QRect r = rect.toAlignedRect().translated(-screen->geometry().topLeft());
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

QImage QtScreenshotSource::captureWindow(quint32 windowId, const QRectF &rect)
{
    QScreen *screen = screenFor(rect);
    if (!screen || rect.isEmpty())
        return {};
    QImage own = redirectedContents(windowId, rect, screen);
    if (!own.isNull())
        return own;
    // From the screen, what covers the window would be in its picture: then there is none.
    const QList<ScreenWindowInfo> windows = onScreenWindows();
    // The list is front-most first, so the windows met before the wanted one are those in front of
    // it, and the rest cannot cover it. When the wanted window is not in the list, the loop runs
    // to the end and any window that touches the rectangle gives no picture.
    for (const ScreenWindowInfo &window : windows) {
        if (window.windowId == windowId)
            break;
        if (window.frame.intersects(rect))
            return {};
    }
    // grabWindow on a window counts from that window's corner, so the global corner is subtracted:
    // for a window at (300, 200), a rectangle at (310, 220) becomes (10, 20). If Qt cannot wrap
    // the id, the origin stays (0, 0).
    QPoint origin;
    if (std::unique_ptr<QWindow> foreign{QWindow::fromWinId(WId(windowId))})
        origin = foreign->mapToGlobal(QPoint(0, 0));
    const QRect r = rect.toAlignedRect().translated(-origin);
    return screen->grabWindow(WId(windowId), r.x(), r.y(), r.width(), r.height()).toImage();
}

#ifdef PEMVO_HAVE_XCB
#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// xcb hands out replies allocated with malloc, and the caller has to free them. The deleter is a
// function pointer, so each use passes &std::free along with the reply.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Qt owns this connection, so it must not be disconnected here. It is null before the application
// object exists and on a platform other than X11.
xcb_connection_t *x11Connection()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 1 is only_if_exists: a name that no client has interned gives XCB_ATOM_NONE instead of a
    // new atom, which tells managedStacking that no window manager publishes the list.
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // The root of the first X screen is taken; rem is 0 when the setup lists none.
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The stacking list of the window manager, bottom to top; empty without one.
QList<xcb_window_t> managedStacking(xcb_connection_t *c, xcb_window_t root)
{
    const xcb_atom_t stacking = atom(c, "_NET_CLIENT_LIST_STACKING");
    if (stacking == XCB_ATOM_NONE)
        return {};
    // The length is counted in 32-bit units, so up to 4096 window ids are read.
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr),
        &std::free);
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW)
        return {};
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    // The value's length is in bytes and an id takes four: 12 bytes are 3 windows. The ids lie
    // inside the reply, so they are copied into the list before the reply is freed.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return QList<xcb_window_t>(ids, ids + count);
}

// The root's children, bottom to top.
QList<xcb_window_t> rootChildren(xcb_connection_t *c, xcb_window_t root)
{
    XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!reply)
        return {};
    const xcb_window_t *ids = xcb_query_tree_children(reply.get());
    return QList<xcb_window_t>(ids, ids + xcb_query_tree_children_length(reply.get()));
}

bool isViewable(xcb_connection_t *c, xcb_window_t window)
{
    XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    // Viewable means that the window and all its ancestors are mapped. Input-only windows can be
    // mapped too but have no pixels, so they are left out.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE && reply->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

QString windowClass(xcb_connection_t *c, xcb_window_t window)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr),
        &std::free);
    if (!reply || reply->format != 8)
        return {};
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    // "instance\0class\0": the class names the application.
    const QList<QByteArray> parts = value.split('\0');
    // "a\0B\0" splits into "a", "B" and an empty part, which gives "B". Without a class the
    // instance name is used.
    return QString::fromUtf8(parts.size() > 1 && !parts[1].isEmpty() ? parts[1] : parts.value(0));
}

// The geometry's own x and y are relative to the parent, which is the window manager's frame for a
// managed window. The window's inner corner is therefore translated to the root, and only the size
// is taken from the geometry, which leaves the border out. A window that goes between the two
// requests gives nullopt.
std::optional<QRectF> rootFrame(xcb_connection_t *c, xcb_window_t root, xcb_window_t window)
{
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                &std::free);
    if (!geometry)
        return std::nullopt;
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr), &std::free);
    if (!origin)
        return std::nullopt;
    return QRectF(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// Qt keeps each screen's top-left corner where the X server has it and scales what lies on the
// screen by the screen's ratio: the X server counts screen pixels, the program its own units.
QRect toPixels(const QRectF &rect, const QScreen *screen)
{
    const QPointF corner = screen->geometry().topLeft();
    const qreal ratio = screen->devicePixelRatio();
    // Only the distance from the screen's corner is scaled. On a screen at (1920, 0) with ratio 2,
    // a rectangle at (2020, 100) of 300 by 200 becomes (2120, 200) of 600 by 400.
    const QPointF origin = corner + (rect.topLeft() - corner) * ratio;
    return QRect(QPoint(qRound(origin.x()), qRound(origin.y())),
                 QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)));
}

// The inverse of toPixels, except that the screen has to be found from pixels first: each screen's
// area is its corner plus its size times its ratio, and the one holding the centre wins. With the
// same screen at ratio 2, (2120, 200) of 600 by 400 gives (2020, 100) of 300 by 200. A centre on
// no screen uses the primary one's scale, and without any screen the pixels are returned
// unchanged.
QRectF fromPixels(const QRectF &pixels)
{
    const QScreen *found = nullptr;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRectF geometry = screen->geometry();
        if (QRectF(geometry.topLeft(), geometry.size() * screen->devicePixelRatio()).contains(pixels.center())) {
            found = screen;
            break;
        }
    }
    if (!found)
        found = QGuiApplication::primaryScreen();
    if (!found)
        return pixels;
    const QPointF corner = found->geometry().topLeft();
    const qreal ratio = found->devicePixelRatio();
    return QRectF(corner + (pixels.topLeft() - corner) / ratio, pixels.size() / ratio);
}

// Whether the server offers NameWindowPixmap (Composite 0.2 or later).
bool hasComposite(xcb_connection_t *c)
{
    // This answer is cached by the connection and belongs to it, so unlike the replies it must not
    // be freed.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_composite_id);
    if (!extension || !extension->present)
        return false;
    // The request names 0.4 as the client's version and the server answers with the one it will
    // speak: 0.1 is refused, 0.2 and 1.0 pass.
    XcbReply<xcb_composite_query_version_reply_t> version(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr), &std::free);
    return version && (version->major_version > 0 || version->minor_version >= 2);
}

// The child of the root that holds `window` (its frame under a window manager), or none.
xcb_window_t topLevelOf(xcb_connection_t *c, xcb_window_t root, xcb_window_t window)
{
    // Climbs from parent to parent until the parent is the root. The limit of 64 steps ends the
    // climb even if windows are being reparented meanwhile. The root itself has no parent and so
    // gives none.
    for (int depth = 0; depth < 64 && window != XCB_WINDOW_NONE; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == root)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

// An image of `size` from a Z-pixmap reply; none for a pixel format other than 24 or 32 bits deep.
QImage imageOf(const xcb_get_image_reply_t *reply, const QSize &size)
{
    const qsizetype bytes = xcb_get_image_data_length(reply);
    const qsizetype rowBytes = qsizetype(size.width()) * 4;
    // Rows are read as four bytes a pixel with no padding, so 100 by 50 needs at least 20000
    // bytes. A shorter reply is refused, as the copy below would read past its end.
    if ((reply->depth != 24 && reply->depth != 32) || bytes < rowBytes * size.height())
        return {};
    // At depth 24 the fourth byte carries no alpha, so the format has to be one that ignores it;
    // at depth 32 it is the window's transparency.
    QImage image(size, reply->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const uint8_t *data = xcb_get_image_data(reply);
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), data + y * rowBytes, size_t(rowBytes));
    return image;
}

// The window's contents within `area` (root coordinates) from its off-screen pixmap, placed at
// `area`'s origin; none when the window has no such pixmap or an unusual pixel format.
QImage windowContents(xcb_connection_t *c, xcb_window_t window, const QRect &frame, const QRect &area)
{
    // This only reserves an id; the pixmap gets its name from the request below. That request is
    // checked, so a refusal is seen here, and then there is nothing to free.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    if (xcb_generic_error_t *error =
            xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap))) {
        std::free(error);
        return {};
    }
    // The pixmap starts at the frame's outer corner: with the frame at (100, 100), an area at
    // (150, 120) is read from (50, 20). The area must lie within the frame, since the server
    // refuses to read outside a pixmap; both callers intersect the two first.
    const QRect part = area.translated(-frame.topLeft());
    XcbReply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, int16_t(part.x()), int16_t(part.y()),
                                          uint16_t(part.width()), uint16_t(part.height()), ~0u),
                            nullptr),
        &std::free);
    // Frees only the name taken above; the window goes on using its pixmap.
    xcb_free_pixmap(c, pixmap);
    return imageOf(reply.get(), part.size());
}

// The X connection of the calling thread's own, made on first use and again after it broke; none
// without an X server.
xcb_connection_t *threadConnection()
{
    struct Own
    {
        xcb_connection_t *c = nullptr;
        ~Own()
        {
            if (c)
                xcb_disconnect(c);
        }
    };
    // One holder per thread, whose destructor closes the connection when the thread ends. Since no
    // other thread uses it, no lock is needed.
    thread_local Own own;
    // An xcb connection in error does not recover, so it is closed and replaced by a new one.
    if (own.c && xcb_connection_has_error(own.c)) {
        xcb_disconnect(own.c);
        own.c = nullptr;
    }
    if (!own.c) {
        // xcb_connect always gives a connection, one in error where the server cannot be reached.
        own.c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(own.c)) {
            // A connection in error still has to be given back. With the pointer null again, the
            // next call makes a fresh attempt.
            xcb_disconnect(own.c);
            own.c = nullptr;
        }
    }
    return own.c;
}

} // namespace

QImage QtScreenshotSource::grabWindowOnThisThread(quint32 windowId)
{
    xcb_connection_t *c = threadConnection();
    if (!c)
        return {};
    const xcb_window_t window = windowId ? xcb_window_t(windowId) : rootWindow(c);
    if (window == XCB_WINDOW_NONE)
        return {};
    // Errors (a window gone) are taken with each reply: this connection's event queue is never
    // read, and would keep them.
    xcb_generic_error_t *error = nullptr;
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error), &std::free);
    // Freed and set back to null in one step, so that the same error cannot be freed again further
    // down.
    std::free(std::exchange(error, nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error),
                                                &std::free);
    std::free(std::exchange(error, nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0)
        return {};
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c,
                                                              xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                                            geometry->width, geometry->height, ~0u),
                                                              &error),
                                          &std::free);
    std::free(error);
    // The window may go after its geometry was read; the image request then fails and the picture
    // is null.
    return reply ? imageOf(reply.get(), QSize(geometry->width, geometry->height)) : QImage();
}

namespace {

} // namespace

QtScreenshotSource::QtScreenshotSource()
{
    // Every top-level window gets off-screen contents from now on, so that a window covered when a
    // picture is taken is still whole in it. The server keeps drawing the screen as before.
    xcb_connection_t *c = x11Connection();
    if (!c || !hasComposite(c))
        return;
    const xcb_window_t root = rootWindow(c);
    if (root == XCB_WINDOW_NONE)
        return;
    // The redirection covers the root's present children and later ones. The checked request waits
    // for the server's answer, so m_composited is set only once the redirection is known to hold;
    // each earlier return leaves it false.
    if (xcb_generic_error_t *error = xcb_request_check(
            c, xcb_composite_redirect_subwindows_checked(c, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC))) {
        std::free(error);
        return;
    }
    m_composited = true;
}

QImage QtScreenshotSource::captureScreenBelowWindow(quint32 windowId, const QRectF &rect)
{
    xcb_connection_t *c = x11Connection();
    QScreen *screen = screenFor(rect);
    if (!m_composited || !c || !screen || rect.isEmpty())
        return {};
    const xcb_window_t root = rootWindow(c);
    // The root's children are the window manager's frames, not the windows inside them, so the
    // given window is first traced to its frame; its own id would not be found in the stack.
    const xcb_window_t reference = topLevelOf(c, root, windowId);
    const QList<xcb_window_t> stack = rootChildren(c, root); // bottom to top
    const qsizetype below = stack.indexOf(reference);
    if (reference == XCB_WINDOW_NONE || below < 0)
        return {};
    const QRect area = toPixels(rect, screen);
    // Nothing drawn where no window is: the desktop's own background is not a window's.
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    // Stops short of the reference: in a stack A, B, C, D with C as the reference, below is 2, and
    // A and then B are painted, the higher one over the lower.
    for (qsizetype i = 0; i < below; ++i) {
        const xcb_window_t window = stack.at(i);
        if (!isViewable(c, window))
            continue;
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                    &std::free);
        if (!geometry)
            continue;
        // The pixmap holds the border too; the geometry's origin is the border's outer corner.
        const int border = geometry->border_width;
        const QRect frame(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
        const QRect visible = frame.intersected(area);
        if (visible.isEmpty())
            continue;
        const QImage contents = windowContents(c, window, frame, visible);
        // Offsets are taken from the area's corner: a visible part at (500, 300) in an area at
        // (400, 250) lands at (100, 50). A window whose contents come back null is passed over and
        // the others are still painted.
        if (!contents.isNull())
            painter.drawImage(visible.topLeft() - area.topLeft(), contents);
    }
    painter.end();
    // Set only after painting: a painter on an image with a ratio counts in scaled units, while
    // all the positions above are pixels.
    picture.setDevicePixelRatio(screen->devicePixelRatio());
    return picture;
}

QImage QtScreenshotSource::redirectedContents(quint32 windowId, const QRectF &rect, const QScreen *screen) const
{
    xcb_connection_t *c = x11Connection();
    if (!m_composited || !c)
        return {};
    const xcb_window_t root = rootWindow(c);
    // Only top-level windows are redirected: a managed window is read from its frame's pixmap.
    const xcb_window_t top = topLevelOf(c, root, windowId);
    if (top == XCB_WINDOW_NONE || !isViewable(c, top))
        return {};
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr),
                                                &std::free);
    // The window's own rectangle, without the frame's title bar and edges, which are in the same
    // pixmap.
    const std::optional<QRectF> inside = rootFrame(c, root, windowId);
    if (!geometry || !inside)
        return {};
    const int border = geometry->border_width;
    const QRect topFrame(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    const QRect area = toPixels(rect, screen);
    // The window's rectangle keeps the decorations out, and the frame's keeps the request inside
    // the pixmap.
    const QRect visible = area.intersected(inside->toRect()).intersected(topFrame);
    if (visible.isEmpty())
        return {};
    QImage contents = windowContents(c, top, topFrame, visible);
    if (contents.isNull())
        return {};
    // The caller gets the size it asked for. With an area of 800 by 600 at (0, 0) and a window of
    // 400 by 300 at (100, 50), the contents are drawn at (100, 50) in a clear picture of 800 by
    // 600.
    if (visible != area) {
        // Outside the window the picture is clear, as no window is there.
        QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        // The painter is a temporary that ends with this statement, before the picture is handed
        // on.
        QPainter(&picture).drawImage(visible.topLeft() - area.topLeft(), contents);
        contents = picture;
    }
    contents.setDevicePixelRatio(screen->devicePixelRatio());
    return contents;
}

QList<ScreenWindowInfo> QtScreenshotSource::onScreenWindows() const
{
    xcb_connection_t *c = x11Connection();
    if (!c)
        return {};
    const xcb_window_t root = rootWindow(c);
    if (root == XCB_WINDOW_NONE)
        return {};
    QList<xcb_window_t> stack = managedStacking(c, root);
    if (stack.isEmpty())
        stack = rootChildren(c, root);
    QList<ScreenWindowInfo> windows;
    // captureWindow relies on this order to tell what lies in front of a window.
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) { // front-most first
        if (!isViewable(c, *it))
            continue;
        const std::optional<QRectF> frame = rootFrame(c, root, *it);
        if (!frame || frame->isEmpty())
            continue;
        ScreenWindowInfo info;
        info.windowId = *it;
        info.applicationName = windowClass(c, *it);
        // The server's pixels are turned into Qt's units here, so that callers can compare the
        // frame with the rectangles they pass in.
        info.frame = fromPixels(*frame);
        windows.append(info);
    }
    return windows;
}

#else

QtScreenshotSource::QtScreenshotSource() = default;

// A null image sends captureWindow on to its grab from the screen.
QImage QtScreenshotSource::redirectedContents(quint32, const QRectF &, const QScreen *) const
{
    return {};
}

QImage QtScreenshotSource::captureScreenBelowWindow(quint32, const QRectF &)
{
    return {};
}

QImage QtScreenshotSource::grabWindowOnThisThread(quint32)
{
    return {};
}

// With an empty list captureWindow finds nothing in front of the window and goes straight to the
// grab.
QList<ScreenWindowInfo> QtScreenshotSource::onScreenWindows() const
{
    return {};
}

#endif
