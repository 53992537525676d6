#pragma once
// The plug-in as the binding layer sees it, for a plug-in description P:
// its shared part (ids and the processing flag), its main-thread part and
// the extensions it offers; and the entry texts of P's descriptor.
//
// A plug-in library exports its entry with
//   extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry =
//       loomwright_clap::EntryOf<loomwright_clap::ClapEntry<MyPlugin>>::ENTRY;
#include <memory>
#include <string_view>

#include "clap/entry.hpp"
#include "clap/parts.hpp"
#include "clap/shell/description.hpp"
#include "clap/shell/main_thread.hpp"
#include "clap/shell/shared.hpp"

namespace loomwright_clap {

template <LoomwrightPlugin P>
class Clap final : public Plugin {
public:
    using SharedType = Shared;
    using MainThreadType = MainThread<P>;
    using ProcessorType = Processor<P>;

    common::Result<std::unique_ptr<SharedPart>> new_shared() const override {
        auto shared = Shared::make(P::PARAMS, P::ID);
        if (!shared) return common::pass_on(shared);
        return std::unique_ptr<SharedPart>(std::move(*shared));
    }

    std::unique_ptr<MainThreadPart> new_main_thread(const Host& host, SharedPart& shared) const override {
        return std::make_unique<MainThread<P>>(host, static_cast<Shared&>(shared));
    }

    void declare_extensions(ExtensionBuilder& builder, std::string_view id) const override {
        for (const Extension e : {Extension::State, Extension::Params, Extension::NotePorts,
                                  Extension::AudioPorts, Extension::Latency})
            if (id == extension_id(e)) builder.register_extension(e);
        if constexpr (HasEditorView<P>)
            for (const Extension e : {Extension::Gui, Extension::TimerSupport})
                if (id == extension_id(e)) builder.register_extension(e);
    }
};

template <LoomwrightPlugin P>
struct ClapEntry {
    static const PluginTexts& texts() {
        static const PluginTexts t{P::ID, P::NAME, P::VENDOR, P::VERSION, P::FEATURES};
        return t;
    }
    static const Plugin& plugin() {
        static const Clap<P> p;
        return p;
    }
};

}  // namespace loomwright_clap
