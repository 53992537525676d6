/* The plug-in descriptor and the plug-in record of the CLAP ABI. */
#ifndef LOOMWRIGHT_CLAP_ABI_PLUGIN_H
#define LOOMWRIGHT_CLAP_ABI_PLUGIN_H

#include "clap/abi/host.h"
#include "clap/abi/process.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Describes a plug-in and gives the host the functions that run an instance of it. The host reads
   the descriptor before it creates anything, then calls init, activate, start_processing and
   process on the instance. Shutdown goes backwards through stop_processing, deactivate and
   destroy. plugin_data ties the plain C functions to the instance's own state. */
typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; /* null-terminated list */
} clap_plugin_descriptor_t;

/* Feature texts of descriptors. */
#define CLAP_PLUGIN_FEATURE_INSTRUMENT "instrument"
#define CLAP_PLUGIN_FEATURE_AUDIO_EFFECT "audio-effect"
#define CLAP_PLUGIN_FEATURE_NOTE_EFFECT "note-effect"
#define CLAP_PLUGIN_FEATURE_SYNTHESIZER "synthesizer"
/* Same text as CLAP_PORT_MONO, but used in the features list to describe the plug-in, not a port. */
#define CLAP_PLUGIN_FEATURE_MONO "mono"
#define CLAP_PLUGIN_FEATURE_STEREO "stereo"

typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    /* Belongs to the plug-in, which casts it back to its own type inside the functions below; the
       host leaves it alone. */
    void* plugin_data;
    bool (*init)(const struct clap_plugin* plugin);
    void (*destroy)(const struct clap_plugin* plugin);
    /* The frame counts bound the block sizes process will get: with 1 and 512, buffers sized here
       for 512 frames are enough until deactivate. */
    bool (*activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);
    void (*deactivate)(const struct clap_plugin* plugin);
    bool (*start_processing)(const struct clap_plugin* plugin);
    void (*stop_processing)(const struct clap_plugin* plugin);
    /* Clears sounding voices and effect memory while parameter values stay as they are. */
    void (*reset)(const struct clap_plugin* plugin);
    clap_process_status (*process)(const struct clap_plugin* plugin, const clap_process_t* process);
    /* Returns a record such as clap_plugin_params_t for its id, or null for an extension the
       plug-in lacks. The caller casts by id, so a wrong record type goes unnoticed by the
       compiler. */
    const void* (*get_extension)(const struct clap_plugin* plugin, const char* id);
    /* Called in answer to the host's request_callback, which lets other threads move work to the
       main thread. */
    void (*on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_plugin_descriptor_t, 88);
CLAP_ABI_OFFSET(clap_plugin_descriptor_t, id, 16);
CLAP_ABI_OFFSET(clap_plugin_descriptor_t, name, 24);
CLAP_ABI_OFFSET(clap_plugin_descriptor_t, vendor, 32);
CLAP_ABI_OFFSET(clap_plugin_descriptor_t, url, 40);
CLAP_ABI_OFFSET(clap_plugin_descriptor_t, manual_url, 48);
CLAP_ABI_OFFSET(clap_plugin_descriptor_t, support_url, 56);
CLAP_ABI_OFFSET(clap_plugin_descriptor_t, version, 64);
CLAP_ABI_OFFSET(clap_plugin_descriptor_t, description, 72);
/* The list's own last element must be null, since no count is stored beside it. */
CLAP_ABI_OFFSET(clap_plugin_descriptor_t, features, 80);

/* Twelve 8-byte pointers make 96 bytes, so these assertions hold for 64-bit builds. */
CLAP_ABI_SIZE(clap_plugin_t, 96);
CLAP_ABI_OFFSET(clap_plugin_t, plugin_data, 8);
CLAP_ABI_OFFSET(clap_plugin_t, init, 16);
CLAP_ABI_OFFSET(clap_plugin_t, destroy, 24);
CLAP_ABI_OFFSET(clap_plugin_t, activate, 32);
CLAP_ABI_OFFSET(clap_plugin_t, deactivate, 40);
CLAP_ABI_OFFSET(clap_plugin_t, start_processing, 48);
CLAP_ABI_OFFSET(clap_plugin_t, stop_processing, 56);
CLAP_ABI_OFFSET(clap_plugin_t, reset, 64);
CLAP_ABI_OFFSET(clap_plugin_t, process, 72);
CLAP_ABI_OFFSET(clap_plugin_t, get_extension, 80);
CLAP_ABI_OFFSET(clap_plugin_t, on_main_thread, 88);

#endif
