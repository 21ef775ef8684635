/* x_event_flood: floods one X window with real (XTest) and synthetic (XSendEvent) input of every kind SDL reads. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Usage: x_event_flood WINDOW COUNT [KIND,...] [--hold-left]
 *
 * Sends COUNT X events of each kind below (or of the kinds named), interleaved round by round so that every kind
 * is present from the flood's start to its end, waits until the server has processed them all and prints one
 * "KIND N" line per kind.  Real input (XTest) reaches the window the way a user's does; the synthetic events go
 * to the window's owner (an empty event mask in XSendEvent).  Nothing here sends Escape or WM_DELETE_WINDOW.
 * The pointer ends on the window's centre; with --hold-left the left button is then pressed and stays held.
 */

static Display* display;
static Window window;
static int screen, left, top, width, height, screenWidth, screenHeight;
static int minKeycode, maxKeycode;
static KeyCode escape;
static unsigned buttons;
static Atom protocols, takeFocus, deleteWindow;

static void sendSynthetic(XEvent* event) {
    event->xany.display = display;
    event->xany.window = window;
    event->xany.send_event = True;
    XSendEvent(display, window, False, NoEventMask, event);
}

/* Keys: every keycode the server knows except Escape's, pressed (even i) and released (odd i) in turn. */
static void sendKey(long i) {
    const int span = maxKeycode - minKeycode;
    int keycode = minKeycode + (int)((i / 2) % span);
    if (keycode >= escape) ++keycode;
    XTestFakeKeyEvent(display, (unsigned)keycode, !(i & 1), CurrentTime);
}

/* Every button of the pointer (4 to 7 are the wheels), pressed and released in turn. */
static void sendButton(long i) {
    XTestFakeButtonEvent(display, 1 + (unsigned)((i / 2) % buttons), !(i & 1), CurrentTime);
}

/* Motion between the screen's corners and the window's, out of the window and back. */
static void sendMotion(long i) {
    const int xs[4] = {0, screenWidth - 1, left, left + width - 1};
    const int ys[4] = {0, screenHeight - 1, top + height - 1, top};
    XTestFakeMotionEvent(display, screen, xs[i % 4], ys[(i / 4) % 4], CurrentTime);
}

/* Resize notifications as a window manager would send them, from 1 x 1 to 65535 x 65535. */
static void sendConfigure(long i) {
    static const int SIZES[] = {1, 65535, 32, 257, 255, 1024};
    XEvent event;
    memset(&event, 0, sizeof event);
    event.type = ConfigureNotify;
    event.xconfigure.event = window;
    event.xconfigure.window = window;
    event.xconfigure.x = (int)(i % 7) - 3;
    event.xconfigure.y = (int)(i % 5) - 2;
    event.xconfigure.width = SIZES[i % 6];
    event.xconfigure.height = SIZES[(i / 6) % 6];
    sendSynthetic(&event);
}

static void sendFocus(long i) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.type = (i & 1) ? FocusOut : FocusIn;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    sendSynthetic(&event);
}

static void sendCrossing(long i) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.type = (i & 1) ? LeaveNotify : EnterNotify;
    event.xcrossing.root = DefaultRootWindow(display);
    event.xcrossing.x = (i & 2) ? width - 1 : 0;
    event.xcrossing.y = (i & 2) ? 0 : height - 1;
    event.xcrossing.mode = NotifyNormal;
    event.xcrossing.detail = NotifyNonlinear;
    event.xcrossing.same_screen = True;
    sendSynthetic(&event);
}

/* The window being iconified and restored. */
static void sendMap(long i) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.type = (i & 1) ? MapNotify : UnmapNotify;
    event.xmap.event = window;
    event.xmap.window = window;
    sendSynthetic(&event);
}

/* Exposures, each the last of its series (count 0). */
static void sendExpose(long i) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.type = Expose;
    event.xexpose.x = (int)(i % width);
    event.xexpose.y = (int)(i % height);
    event.xexpose.width = width;
    event.xexpose.height = height;
    sendSynthetic(&event);
}

/* Keyboard state reports with all keys down or all up.  Escape is never reported down: SDL takes the report as
 * the keys held, and on the next focus loss it releases every key it believes held, Escape included. */
static void sendKeymap(long i) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.type = KeymapNotify;
    memset(event.xkeymap.key_vector, (i & 1) ? 0xff : 0x00, sizeof event.xkeymap.key_vector);
    event.xkeymap.key_vector[escape / 8] &= (char)~(1 << (escape % 8));
    sendSynthetic(&event);
}

/* Window-manager messages of both formats that are not WM_DELETE_WINDOW. */
static void sendClientMessage(long i) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.type = ClientMessage;
    event.xclient.message_type = protocols;
    event.xclient.format = (i & 1) ? 32 : 8;
    event.xclient.data.l[0] = (i & 2) ? (long)takeFocus : (long)i;
    if (event.xclient.data.l[0] == (long)deleteWindow) event.xclient.data.l[0] = (long)takeFocus;
    sendSynthetic(&event);
}

static const struct {
    const char* name;
    void (*send)(long i);
} KINDS[] = {
    {"key", sendKey},       {"button", sendButton}, {"motion", sendMotion},     {"configure", sendConfigure},
    {"focus", sendFocus},   {"crossing", sendCrossing}, {"map", sendMap},       {"expose", sendExpose},
    {"keymap", sendKeymap}, {"client-message", sendClientMessage},
};
#define KIND_COUNT (sizeof KINDS / sizeof KINDS[0])

static int wanted(const char* list, const char* kind) {
    if (!list) return 1;
    const size_t length = strlen(kind);
    for (const char* k = list; *k;) {
        const size_t n = strcspn(k, ",");
        if (n == length && strncmp(k, kind, n) == 0) return 1;
        k += n;
        if (*k == ',') ++k;
    }
    return 0;
}

int main(int argc, char** argv) {
    const char* list = NULL;
    int holdLeft = 0;
    int positional = 0;
    long count = 0;
    for (int a = 1; a < argc; ++a) {
        if (strcmp(argv[a], "--hold-left") == 0) {
            holdLeft = 1;
        } else if (positional == 0) {
            window = (Window)strtoul(argv[a], NULL, 0);
            ++positional;
        } else if (positional == 1) {
            count = strtol(argv[a], NULL, 10);
            ++positional;
        } else if (positional == 2) {
            list = argv[a];
            ++positional;
        } else {
            positional = -1;
            break;
        }
    }
    count += count & 1;   /* presses and releases come in pairs */
    if (positional < 2 || count <= 0) {
        fprintf(stderr, "usage: x_event_flood WINDOW COUNT [KIND,...] [--hold-left]\n");
        return 2;
    }
    int selected[KIND_COUNT];
    for (size_t k = 0; k < KIND_COUNT; ++k) selected[k] = wanted(list, KINDS[k].name);

    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x_event_flood: cannot open display\n");
        return 1;
    }
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        fprintf(stderr, "x_event_flood: the server has no XTEST\n");
        return 1;
    }
    XWindowAttributes attributes;
    Window child;
    XGetWindowAttributes(display, window, &attributes);
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    width = attributes.width;
    height = attributes.height;
    screen = DefaultScreen(display);
    screenWidth = DisplayWidth(display, screen);
    screenHeight = DisplayHeight(display, screen);
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    escape = XKeysymToKeycode(display, XK_Escape);
    unsigned char map[256];
    buttons = (unsigned)XGetPointerMapping(display, map, sizeof map);
    protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    takeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
    deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);

    const int centreX = left + width / 2, centreY = top + height / 2;
    XTestFakeMotionEvent(display, screen, centreX, centreY, CurrentTime);
    for (long i = 0; i < count; ++i) {
        for (size_t k = 0; k < KIND_COUNT; ++k) {
            if (selected[k]) KINDS[k].send(i);
        }
    }
    XTestFakeMotionEvent(display, screen, centreX, centreY, CurrentTime);
    if (holdLeft) XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);

    for (size_t k = 0; k < KIND_COUNT; ++k) {
        if (selected[k]) printf("%s %ld\n", KINDS[k].name, count);
    }
    XCloseDisplay(display);
    return 0;
}
