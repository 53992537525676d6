// The plug-in library's one exported symbol.
#include "plugin/plugin.hpp"

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry =
    loomwright_clap::EntryOf<quorlander_plugin::Entry>::ENTRY;
