/* The host record of the CLAP ABI: what a plug-in instance is given to reach its host. */
#ifndef LOOMWRIGHT_CLAP_ABI_HOST_H
#define LOOMWRIGHT_CLAP_ABI_HOST_H

#include "clap/abi/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives a plug-in instance its way back to the host. Extensions are found through get_extension,
   whose untyped result is cast to the record that belongs to the id, and is null if the host lacks
   it. The request functions only ask: the host later restarts the plug-in, resumes processing or
   calls its on_main_thread. Functions take the host record itself, through which the host finds
   its host_data. */
typedef struct clap_host {
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
    void (*request_restart)(const struct clap_host* host);
    void (*request_process)(const struct clap_host* host);
    void (*request_callback)(const struct clap_host* host);
} clap_host_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_host_t, 88);
CLAP_ABI_OFFSET(clap_host_t, host_data, 16);
CLAP_ABI_OFFSET(clap_host_t, name, 24);
CLAP_ABI_OFFSET(clap_host_t, vendor, 32);
CLAP_ABI_OFFSET(clap_host_t, url, 40);
CLAP_ABI_OFFSET(clap_host_t, version, 48);
CLAP_ABI_OFFSET(clap_host_t, get_extension, 56);
CLAP_ABI_OFFSET(clap_host_t, request_restart, 64);
CLAP_ABI_OFFSET(clap_host_t, request_process, 72);
CLAP_ABI_OFFSET(clap_host_t, request_callback, 80);

#endif
