/* The state extension, plug-in and host sides. */
#ifndef LOOMWRIGHT_CLAP_ABI_STATE_H
#define LOOMWRIGHT_CLAP_ABI_STATE_H

#include "clap/abi/plugin.h"
#include "clap/abi/stream.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defines the id and the two function tables of the state extension: the host calls the plug-in's
   table to save or load state, and the plug-in calls the host's table to say its state has
   changed. */
static const char CLAP_EXT_STATE[] = "clap.state";

typedef struct clap_plugin_state {
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
    void (*mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

#ifdef __cplusplus
}
#endif

/* The figures hold for 8-byte function pointers: save at 0, load at 8, 16 in all. */
CLAP_ABI_SIZE(clap_plugin_state_t, 16);
CLAP_ABI_OFFSET(clap_plugin_state_t, load, 8);
CLAP_ABI_SIZE(clap_host_state_t, 8);

#endif
