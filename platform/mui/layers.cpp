/*
 * Decides whether a window is covered by asking the X server how the root window's children are
 * stacked. WindowLayerHidden settles what Qt can answer first, then climbs from the widget's
 * native window to the root's direct child, because stacking order compares siblings, and tests
 * the rectangles of the siblings above it. A failed query about the window itself or the root's
 * children counts as hidden, while a sibling that cannot be queried is passed over.
 */
#include "mui/layers.h"

#include "mui/window.h"

#include <QApplication>
#include <QRect>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

void LockLayerInfo(Screen *) {}
void UnlockLayerInfo(Screen *) {}

namespace
{

// The child of the root that holds window (its frame under a window manager), or 0.
xcb_window_t topAncestor(xcb_connection_t *c, xcb_window_t window, xcb_window_t &root)
{
    // Each turn is a round trip to the server. The bound ends the climb after 64 levels, and the 0
    // returned then makes the caller answer TRUE.
    for (int depth = 0; depth < 64; ++depth) {
        xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!t)
            return 0;
        root = t->root;
        const xcb_window_t parent = t->parent;
        std::free(t);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return window;
        window = parent;
    }
    return 0;
}

bool viewableRect(xcb_connection_t *c, xcb_window_t w, QRect &rect)
{
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    // Unmapped and input-only windows draw nothing, so they cannot cover another. A failed query
    // leaves a null and counts the same way.
    const bool viewable =
        a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    std::free(a);
    if (!viewable)
        return false;
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g)
        return false;
    // X gives the size without the border, which lies on both sides: a width of 100 with a border
    // of 2 covers 104.
    rect = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return true;
}

} // namespace

BOOL WindowLayerHidden(Window *window)
{
    QWidget *w = window && window->MUIWindow ? muiWindowWidget(window->MUIWindow) : nullptr;
    if (!w || !w->isVisible() || w->isMinimized())
        return TRUE;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return FALSE; // no shared display to ask (offscreen, Wayland): a shown window counts as seen
    xcb_window_t root = 0;
    const xcb_window_t mineTop = topAncestor(c, static_cast<xcb_window_t>(w->winId()), root);
    if (!mineTop)
        return TRUE;
    // Our window's inner area on the root; a frame's decoration may be covered without harm.
    xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(w->winId()), root, 0, 0), nullptr);
    if (!at)
        return TRUE;
    const QRect mine(at->dst_x, at->dst_y, w->width(), w->height());
    std::free(at);
    xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!t)
        return TRUE;
    const xcb_window_t *kids = xcb_query_tree_children(t);
    const int n = xcb_query_tree_children_length(t);
    BOOL hidden = FALSE;
    bool passed = false; // children come bottom first: only those after ours lie above it
    for (int i = 0; i < n && !hidden; ++i) {
        if (kids[i] == mineTop) {
            passed = true;
            continue;
        }
        QRect r;
        if (passed && viewableRect(c, kids[i], r) && r.intersects(mine))
            hidden = TRUE;
    }
    std::free(t);
    return hidden;
}
