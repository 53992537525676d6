/* The audio-ports extension, plug-in and host sides. */
#ifndef LOOMWRIGHT_CLAP_ABI_AUDIO_PORTS_H
#define LOOMWRIGHT_CLAP_ABI_AUDIO_PORTS_H

#include "clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lets a host list a plug-in's audio inputs and outputs, and lets the plug-in announce changes to
   them. The host asks count for one direction, then calls get with an index below that count to
   fill an info record the caller owns. When ports change, the plug-in passes RESCAN bits to the
   host's rescan. */
static const char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
static const char CLAP_PORT_MONO[] = "mono";
static const char CLAP_PORT_STEREO[] = "stereo";

enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    /* Compare by text, not by address: the static id arrays above have a separate copy in each
       source file that includes them. */
    const char* port_type;
    /* Id of the port in the other direction that may share this port's buffer, or CLAP_INVALID_ID
       for none. */
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

enum {
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1 << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1 << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1 << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1 << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1 << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1 << 5,
};

typedef struct clap_host_audio_ports {
    bool (*is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);
    void (*rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_audio_port_info_t, 288);
CLAP_ABI_OFFSET(clap_audio_port_info_t, name, 4);
CLAP_ABI_OFFSET(clap_audio_port_info_t, flags, 260);
CLAP_ABI_OFFSET(clap_audio_port_info_t, channel_count, 264);
/* channel_count ends at 268, so 4 bytes of padding align the pointer to 272. */
CLAP_ABI_OFFSET(clap_audio_port_info_t, port_type, 272);
CLAP_ABI_OFFSET(clap_audio_port_info_t, in_place_pair, 280);
CLAP_ABI_SIZE(clap_plugin_audio_ports_t, 16);
CLAP_ABI_OFFSET(clap_plugin_audio_ports_t, get, 8);
CLAP_ABI_SIZE(clap_host_audio_ports_t, 16);

#endif
