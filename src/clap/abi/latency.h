/* The latency extension, plug-in and host sides. */
#ifndef LOOMWRIGHT_CLAP_ABI_LATENCY_H
#define LOOMWRIGHT_CLAP_ABI_LATENCY_H

#include "clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reports the plug-in's processing delay in samples, so that the host can compensate for it; after
   a change the plug-in calls changed, and the host reads get again. */
static const char CLAP_EXT_LATENCY[] = "clap.latency";

typedef struct clap_plugin_latency {
    uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency {
    void (*changed)(const clap_host_t* host);
} clap_host_latency_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_plugin_latency_t, 8);
CLAP_ABI_SIZE(clap_host_latency_t, 8);

#endif
