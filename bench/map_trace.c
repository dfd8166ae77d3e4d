// Prints the map, unmap and destroy events of the display's top-level windows, one line each:
// "<milliseconds> map|unmap|destroy <window id> <title>", for as long as it runs. Used by
// start_trace.sh to count how often a program's window is mapped while it starts.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <xcb/xcb.h>

static double nowMs(void) {
    struct timeval t;
    gettimeofday(&t, NULL);
    return t.tv_sec * 1e3 + t.tv_usec / 1e3;
}

static void titleOf(xcb_connection_t* c, xcb_window_t w, char* out, size_t size) {
    out[0] = '\0';
    xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, NULL);
    if (!reply) return;
    int length = xcb_get_property_value_length(reply);
    if ((size_t)length >= size) length = (int)size - 1;
    memcpy(out, xcb_get_property_value(reply), (size_t)length);
    out[length] = '\0';
    free(reply);
}

int main(void) {
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "map_trace: no display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    printf("ready\n");
    fflush(stdout);
    xcb_generic_event_t* e;
    char title[256];
    while ((e = xcb_wait_for_event(c))) {
        switch (e->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                xcb_map_notify_event_t* m = (xcb_map_notify_event_t*)e;
                titleOf(c, m->window, title, sizeof title);
                printf("%.1f map 0x%x %s\n", nowMs(), m->window, title);
                break;
            }
            case XCB_UNMAP_NOTIFY:
                printf("%.1f unmap 0x%x\n", nowMs(), ((xcb_unmap_notify_event_t*)e)->window);
                break;
            case XCB_DESTROY_NOTIFY:
                printf("%.1f destroy 0x%x\n", nowMs(), ((xcb_destroy_notify_event_t*)e)->window);
                break;
            default: break;
        }
        fflush(stdout);
        free(e);
    }
    return 0;
}
