/* The note-ports extension, plug-in and host sides. */
#ifndef LOOMWRIGHT_CLAP_ABI_NOTE_PORTS_H
#define LOOMWRIGHT_CLAP_ABI_NOTE_PORTS_H

#include "clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Describes a plug-in's note inputs and outputs and the event formats they accept. The host walks
   the ports with count and get, as with audio ports, and picks a dialect both sides support. After
   a change, the plug-in names what to read again through rescan. */
static const char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

enum clap_note_dialect {
    CLAP_NOTE_DIALECT_CLAP = 1 << 0,
    CLAP_NOTE_DIALECT_MIDI = 1 << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
};

typedef struct clap_note_port_info {
    clap_id id;
    uint32_t supported_dialects;
    /* One single dialect bit, also set in supported_dialects: with CLAP and MIDI supported the
       mask is 1 | 2 = 3, and this is 1 or 2. */
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;

typedef struct clap_plugin_note_ports {
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
} clap_plugin_note_ports_t;

enum {
    /* A full rescan needs an inactive plug-in; changed names alone can be announced while it is
       active. */
    CLAP_NOTE_PORTS_RESCAN_ALL = 1 << 0,
    CLAP_NOTE_PORTS_RESCAN_NAMES = 1 << 1,
};

typedef struct clap_host_note_ports {
    uint32_t (*supported_dialects)(const clap_host_t* host);
    void (*rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_note_ports_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_note_port_info_t, 268);
CLAP_ABI_OFFSET(clap_note_port_info_t, supported_dialects, 4);
CLAP_ABI_OFFSET(clap_note_port_info_t, preferred_dialect, 8);
CLAP_ABI_OFFSET(clap_note_port_info_t, name, 12);
CLAP_ABI_SIZE(clap_plugin_note_ports_t, 16);
CLAP_ABI_SIZE(clap_host_note_ports_t, 16);

#endif
