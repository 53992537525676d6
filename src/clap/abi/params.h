/* The params extension, plug-in and host sides. */
#ifndef LOOMWRIGHT_CLAP_ABI_PARAMS_H
#define LOOMWRIGHT_CLAP_ABI_PARAMS_H

#include "clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Exposes a plug-in's parameters to the host for display, automation and modulation. The host
   lists them by index with count and get_info, and from then on addresses them by id. Values
   change through events, delivered by process or, when no processing runs, by flush; get_value
   reads the current one. Through clap_host_params the plug-in reports changed values or
   descriptions and asks for a flush. */
static const char CLAP_EXT_PARAMS[] = "clap.params";

enum {
    /* Values are whole numbers; a fractional value is converted to an integer. */
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    /* The PER bits refine the general AUTOMATABLE and MODULATABLE bits: they say that events may
       address single notes, keys, channels or ports instead of the whole parameter. */
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};
typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info {
    /* Must stay the same across versions of the plug-in, since saved automation refers to it; the
       index used by get_info may change. */
    clap_id id;
    clap_param_info_flags flags;
    /* Comes back in parameter events to save a lookup. */
    void* cookie;
    char name[CLAP_NAME_SIZE];
    /* Group path with "/" between levels, such as "osc/1", which hosts can show as a tree. */
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params {
    uint32_t (*count)(const clap_plugin_t* plugin);
    bool (*get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    /* out_buffer_capacity counts bytes including the terminating null, so a capacity of 8 holds 7
       bytes of text. */
    bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);
    bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                          double* out_value);
    /* Must not run at the same time as process, since both consume parameter events and may push
       some to out. */
    void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                  const clap_output_events_t* out);
} clap_plugin_params_t;

enum {
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    /* Covers changes such as added or removed parameters and needs an inactive plug-in. */
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};
typedef uint32_t clap_param_rescan_flags;

enum {
    CLAP_PARAM_CLEAR_ALL = 1 << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params {
    void (*rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    /* Drops the host's references to a parameter, for example its automation before the parameter
       is removed. */
    void (*clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    void (*request_flush)(const clap_host_t* host);
} clap_host_params_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_param_info_t, 1320);
CLAP_ABI_OFFSET(clap_param_info_t, flags, 4);
CLAP_ABI_OFFSET(clap_param_info_t, cookie, 8);
CLAP_ABI_OFFSET(clap_param_info_t, name, 16);
CLAP_ABI_OFFSET(clap_param_info_t, module, 272);
/* 272 + 1024 = 1296 is already a multiple of 8, so the doubles follow without padding. */
CLAP_ABI_OFFSET(clap_param_info_t, min_value, 1296);
CLAP_ABI_OFFSET(clap_param_info_t, max_value, 1304);
CLAP_ABI_OFFSET(clap_param_info_t, default_value, 1312);

CLAP_ABI_SIZE(clap_plugin_params_t, 48);
CLAP_ABI_OFFSET(clap_plugin_params_t, get_info, 8);
CLAP_ABI_OFFSET(clap_plugin_params_t, get_value, 16);
CLAP_ABI_OFFSET(clap_plugin_params_t, value_to_text, 24);
CLAP_ABI_OFFSET(clap_plugin_params_t, text_to_value, 32);
CLAP_ABI_OFFSET(clap_plugin_params_t, flush, 40);

CLAP_ABI_SIZE(clap_host_params_t, 24);
CLAP_ABI_OFFSET(clap_host_params_t, clear, 8);
CLAP_ABI_OFFSET(clap_host_params_t, request_flush, 16);

#endif
