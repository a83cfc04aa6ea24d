#include "general/utils/QtScreenshotSource.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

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
    if (!screen || rect.isEmpty())
        return {};
    const QRect r = rect.toAlignedRect().translated(-screen->geometry().topLeft());
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

QImage QtScreenshotSource::captureWindow(quint32 windowId, const QRectF &rect)
{
    QScreen *screen = screenFor(rect);
    if (!screen || rect.isEmpty())
        return {};
    // What covers the window on screen would be in its picture: then there is none.
    const QList<ScreenWindowInfo> windows = onScreenWindows();
    for (const ScreenWindowInfo &window : windows) {
        if (window.windowId == windowId)
            break;
        if (window.frame.intersects(rect))
            return {};
    }
    QPoint origin;
    if (std::unique_ptr<QWindow> foreign{QWindow::fromWinId(WId(windowId))})
        origin = foreign->mapToGlobal(QPoint(0, 0));
    const QRect r = rect.toAlignedRect().translated(-origin);
    return screen->grabWindow(WId(windowId), r.x(), r.y(), r.width(), r.height()).toImage();
}

QImage QtScreenshotSource::captureScreenBelowWindow(quint32, const QRectF &rect)
{
    return captureScreen(rect);
}

#ifdef PEMVO_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t *x11Connection()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The stacking list of the window manager, bottom to top; empty without one.
QList<xcb_window_t> managedStacking(xcb_connection_t *c, xcb_window_t root)
{
    const xcb_atom_t stacking = atom(c, "_NET_CLIENT_LIST_STACKING");
    if (stacking == XCB_ATOM_NONE)
        return {};
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr),
        &std::free);
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW)
        return {};
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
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
    return QString::fromUtf8(parts.size() > 1 && !parts[1].isEmpty() ? parts[1] : parts.value(0));
}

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

} // namespace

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
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) { // front-most first
        if (!isViewable(c, *it))
            continue;
        const std::optional<QRectF> frame = rootFrame(c, root, *it);
        if (!frame || frame->isEmpty())
            continue;
        ScreenWindowInfo info;
        info.windowId = *it;
        info.applicationName = windowClass(c, *it);
        info.frame = *frame;
        windows.append(info);
    }
    return windows;
}

#else

QList<ScreenWindowInfo> QtScreenshotSource::onScreenWindows() const
{
    return {};
}

#endif
