/* The gui extension, plug-in and host sides. */
#ifndef LOOMWRIGHT_CLAP_ABI_GUI_H
#define LOOMWRIGHT_CLAP_ABI_GUI_H

#include "clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lets a host open, size and close a plug-in's editor window, either embedded in a host window or
   floating. The host checks is_api_supported, calls create, sets scale and size, and then calls
   set_parent for an embedded window or set_transient for a floating one before show. destroy ends
   that sequence and frees what create made. In the other direction, the plug-in asks through
   clap_host_gui for a new size or visibility. */
static const char CLAP_EXT_GUI[] = "clap.gui";

static const char CLAP_WINDOW_API_WIN32[] = "win32";
static const char CLAP_WINDOW_API_COCOA[] = "cocoa";
static const char CLAP_WINDOW_API_X11[] = "x11";
static const char CLAP_WINDOW_API_WAYLAND[] = "wayland";

typedef void* clap_hwnd;
typedef void* clap_nsview;
/* An X11 window is a number, not a pointer; the assertion on clap_window_t's size needs it to fit
   in 8 bytes. */
typedef unsigned long clap_xwnd;

typedef struct clap_window {
    const char* api;
    /* api says which member is valid: with "x11" read x11, with "cocoa" read cocoa. The members
       share their storage, so the wrong one yields a reinterpreted handle. */
    union {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
} clap_window_t;

typedef struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    /* Used with preserve_aspect_ratio; 16 and 9 here keep a window 1600 wide at a height of 900. */
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

typedef struct clap_plugin_gui {
    bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin_t* plugin);
    bool (*set_scale)(const clap_plugin_t* plugin, double scale);
    bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin_t* plugin);
    bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    /* width and height go in as the wished size and come back as a usable one; the window itself
       changes in set_size. */
    bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool (*show)(const clap_plugin_t* plugin);
    bool (*hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
    void (*resize_hints_changed)(const clap_host_t* host);
    bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host_t* host);
    bool (*request_hide)(const clap_host_t* host);
    /* With was_destroyed true, the host must still call destroy to acknowledge it. */
    void (*closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_window_t, 16);
CLAP_ABI_OFFSET(clap_window_t, x11, 8);
CLAP_ABI_SIZE(clap_gui_resize_hints_t, 12);
CLAP_ABI_OFFSET(clap_gui_resize_hints_t, can_resize_vertically, 1);
CLAP_ABI_OFFSET(clap_gui_resize_hints_t, preserve_aspect_ratio, 2);
CLAP_ABI_OFFSET(clap_gui_resize_hints_t, aspect_ratio_width, 4);
CLAP_ABI_OFFSET(clap_gui_resize_hints_t, aspect_ratio_height, 8);
CLAP_ABI_SIZE(clap_plugin_gui_t, 120);
/* Slot 2 of 8-byte pointers: 2 * 8 = 16. Inserting or reordering a function moves the later slots
   and breaks hosts built for this order. */
CLAP_ABI_OFFSET(clap_plugin_gui_t, create, 16);
CLAP_ABI_OFFSET(clap_plugin_gui_t, set_parent, 80);
CLAP_ABI_OFFSET(clap_plugin_gui_t, hide, 112);
CLAP_ABI_SIZE(clap_host_gui_t, 40);
CLAP_ABI_OFFSET(clap_host_gui_t, request_resize, 8);
CLAP_ABI_OFFSET(clap_host_gui_t, closed, 32);

#endif
