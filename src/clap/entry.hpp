#pragma once
// The plug-in library's entry: the holder behind `clap_entry` (init and
// deinit counted under a process-wide lock), the one-plug-in factory and the
// descriptor.
//
// A plug-in library exports its entry with
//   extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry = loomwright_clap::EntryOf<P>::ENTRY;
// where P gives `static const PluginTexts& texts()` and `static const Plugin& plugin()`.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "clap/abi/entry.h"
#include "clap/parts.hpp"

namespace loomwright_clap {

// The texts of the plug-in's descriptor; static texts that outlive the library's use.
struct PluginTexts {
    const char* id;
    const char* name;
    const char* vendor;
    const char* version;
    std::span<const char* const> features;
};

// A descriptor record with its own null-terminated feature list: CLAP version
// 1.2.2, the texts, and empty URL, manual URL, support URL and description.
class Descriptor {
public:
    explicit Descriptor(const PluginTexts& texts);
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const clap_plugin_descriptor& raw() const noexcept { return raw_; }

private:
    std::vector<const char*> features_;
    clap_plugin_descriptor raw_{};
};

// What stands behind one library's `clap_entry`. Empty at load; init or
// get_factory make it ready with a use count of 1, each further init counts
// up, each deinit counts down and the last one empties the holder. A failure
// while the lock is held poisons the holder for the rest of the process.
//
// The descriptor record itself, once built, stays where it is until the
// library is unloaded: every instance points at it, and hosts do call deinit
// while instances made under an earlier init still live. An empty holder
// offers no factory; becoming ready again reuses the same record.
class EntryHolder {
public:
    EntryHolder(const PluginTexts& texts, const Plugin& plugin) noexcept;
    EntryHolder(const EntryHolder&) = delete;
    EntryHolder& operator=(const EntryHolder&) = delete;

    bool init(const char* plugin_path) noexcept;
    void deinit() noexcept;
    const void* get_factory(const char* factory_id) noexcept;

    bool ready() noexcept;
    std::uint64_t use_count() noexcept;

private:
    // The factory record handed to hosts; `raw` comes first so that the
    // host's factory pointer leads back to its holder.
    struct Factory {
        clap_plugin_factory raw;
        EntryHolder* holder;
    };
    static EntryHolder& holder_of(const clap_plugin_factory* factory) noexcept;
    static std::uint32_t plugin_count(const clap_plugin_factory* factory) noexcept;
    static const clap_plugin_descriptor* descriptor_at(const clap_plugin_factory* factory,
                                                       std::uint32_t index) noexcept;
    static const clap_plugin* create(const clap_plugin_factory* factory, const clap_host* host,
                                     const char* plugin_id) noexcept;

    // With the lock held: makes the holder ready (count 1), or counts up.
    bool make_ready_locked() noexcept;

    const PluginTexts& texts_;
    const Plugin& plugin_;
    std::mutex lock_;
    bool poisoned_ = false;
    std::uint64_t uses_ = 0;
    bool ready_ = false;
    std::unique_ptr<Descriptor> descriptor_;  // built at the first ready, kept afterwards
    Factory factory_;
};

template <class P>
struct EntryOf {
    static EntryHolder& holder() noexcept {
        static EntryHolder h(P::texts(), P::plugin());
        return h;
    }
    static bool init(const char* path) noexcept { return holder().init(path); }
    static void deinit() noexcept { holder().deinit(); }
    static const void* get_factory(const char* id) noexcept { return holder().get_factory(id); }

    static constexpr clap_plugin_entry ENTRY = {CLAP_VERSION_INIT, &init, &deinit, &get_factory};
};

}  // namespace loomwright_clap
