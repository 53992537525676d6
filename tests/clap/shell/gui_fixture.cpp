// A loadable plug-in with the test view as its editor, for the test host's gui mode.
#include "gui_plugin.hpp"

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry =
    loomwright_clap::EntryOf<loomwright_clap::ClapEntry<shell_test::GuiPlugin>>::ENTRY;
