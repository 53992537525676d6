/* The host's log extension. */
#ifndef LOOMWRIGHT_CLAP_ABI_LOG_H
#define LOOMWRIGHT_CLAP_ABI_LOG_H

#include "clap/abi/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Passes text messages with a severity from the plug-in to the host's log. The plug-in looks the
   record up by this id through the host's get_extension and must manage without it when the result
   is null. */
static const char CLAP_EXT_LOG[] = "clap.log";

enum {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
typedef int32_t clap_log_severity;

typedef struct clap_host_log {
    void (*log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
} clap_host_log_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_host_log_t, 8);

#endif
