/* The exported entry record and the plug-in factory of the CLAP ABI. */
#ifndef LOOMWRIGHT_CLAP_ABI_ENTRY_H
#define LOOMWRIGHT_CLAP_ABI_ENTRY_H

#include "clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defines how a host gets from a loaded library to a plug-in instance. The host calls init, asks
   get_factory for CLAP_PLUGIN_FACTORY_ID and casts the untyped result to clap_plugin_factory_t. It
   then reads descriptors by index and passes a descriptor's id to create_plugin; deinit comes
   last, after the instances are gone. */
typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    bool (*init)(const char* plugin_path);
    void (*deinit)(void);
    const void* (*get_factory)(const char* factory_id);
} clap_plugin_entry_t;

static const char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

typedef struct clap_plugin_factory {
    uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                             uint32_t index);
    /* Returns an instance that still needs its own init call; until then the plug-in must not call
       back into the host record. */
    const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory, const clap_host_t* host,
                                          const char* plugin_id);
} clap_plugin_factory_t;

/* The symbol a plug-in library exports. */
#define CLAP_ENTRY_SYMBOL "clap_entry"

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_plugin_entry_t, 40);
/* The 12-byte version is followed by 4 bytes of padding, as function pointers align to 8. */
CLAP_ABI_OFFSET(clap_plugin_entry_t, init, 16);
CLAP_ABI_OFFSET(clap_plugin_entry_t, deinit, 24);
CLAP_ABI_OFFSET(clap_plugin_entry_t, get_factory, 32);

CLAP_ABI_SIZE(clap_plugin_factory_t, 24);
CLAP_ABI_OFFSET(clap_plugin_factory_t, get_plugin_descriptor, 8);
CLAP_ABI_OFFSET(clap_plugin_factory_t, create_plugin, 16);

#endif
