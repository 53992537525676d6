/* The timer-support extension, plug-in and host sides. */
#ifndef LOOMWRIGHT_CLAP_ABI_TIMER_SUPPORT_H
#define LOOMWRIGHT_CLAP_ABI_TIMER_SUPPORT_H

#include "clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defines the id and tables for timers: the plug-in registers a period in milliseconds with the
   host, and the host then calls on_timer with the id of the timer that fired. */
static const char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

typedef struct clap_plugin_timer_support {
    void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support {
    /* timer_id is an output here; the same id is passed by value to unregister_timer. */
    bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_plugin_timer_support_t, 8);
CLAP_ABI_SIZE(clap_host_timer_support_t, 16);
CLAP_ABI_OFFSET(clap_host_timer_support_t, unregister_timer, 8);

#endif
