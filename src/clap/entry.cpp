/*
 * Counts a host's init and deinit calls and, while the holder is ready, offers a factory for one
 * plug-in. The holder's state is read and changed under one lock, which is not recursive, so
 * make_ready_locked expects the caller to hold it already. The factory functions are static C
 * callbacks: they find their holder through the factory pointer and test ready_ again, because a
 * host may keep that pointer after the last deinit.
 */
#include "clap/entry.hpp"

#include <cstring>

#include "clap/instance.hpp"

namespace loomwright_clap {

Descriptor::Descriptor(const PluginTexts& texts) : features_(texts.features.begin(), texts.features.end()) {
    // The terminator goes in before data() is taken below, because a push_back may move the
    // vector's storage and leave raw_.features dangling.
    features_.push_back(nullptr);
    raw_.clap_version = CLAP_VERSION_INIT;
    raw_.id = texts.id;
    raw_.name = texts.name;
    raw_.vendor = texts.vendor;
    raw_.url = "";
    raw_.manual_url = "";
    raw_.support_url = "";
    raw_.version = texts.version;
    raw_.description = "";
    raw_.features = features_.data();
}

// The texts and the plug-in are held by reference, so both must outlive the holder. The factory
// record stores this holder's address.
EntryHolder::EntryHolder(const PluginTexts& texts, const Plugin& plugin) noexcept
    : texts_(texts), plugin_(plugin), factory_{{&plugin_count, &descriptor_at, &create}, this} {}

bool EntryHolder::make_ready_locked() noexcept {
    if (ready_) {
        ++uses_;
        return true;
    }
    try {
        // Building the descriptor can throw when memory runs out. After an earlier deinit the
        // record still exists and its address is kept.
        if (!descriptor_) descriptor_ = std::make_unique<Descriptor>(texts_);
        uses_ = 1;
        ready_ = true;
        return true;
    } catch (...) {
        poisoned_ = true;
        return false;
    }
}

bool EntryHolder::init(const char*) noexcept {
    const std::lock_guard guard(lock_);
    if (poisoned_) return false;
    return make_ready_locked();
}

void EntryHolder::deinit() noexcept {
    const std::lock_guard guard(lock_);
    if (poisoned_ || !ready_) return;
    // Dropping the last use clears the flag and the count but leaves descriptor_ alone, since
    // instances may still point at it.
    if (uses_ <= 1) {
        ready_ = false;
        uses_ = 0;
    } else {
        --uses_;
    }
}

const void* EntryHolder::get_factory(const char* factory_id) noexcept {
    if (!factory_id) return nullptr;
    const std::lock_guard guard(lock_);
    if (poisoned_) return nullptr;
    // A host that asks for the factory before init still gets one; that counts as an init.
    if (!ready_ && !make_ready_locked()) return nullptr;
    return std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory_.raw : nullptr;
}

bool EntryHolder::ready() noexcept {
    const std::lock_guard guard(lock_);
    return ready_;
}

std::uint64_t EntryHolder::use_count() noexcept {
    const std::lock_guard guard(lock_);
    return ready_ ? uses_ : 0;
}

EntryHolder& EntryHolder::holder_of(const clap_plugin_factory* factory) noexcept {
    // The cast works because raw is the first member of Factory, so both share one address. It
    // holds just for pointers that get_factory gave out.
    return *reinterpret_cast<const Factory*>(factory)->holder;
}

std::uint32_t EntryHolder::plugin_count(const clap_plugin_factory* factory) noexcept {
    if (!factory) return 0;
    EntryHolder& h = holder_of(factory);
    const std::lock_guard guard(h.lock_);
    return h.ready_ ? 1 : 0;
}

const clap_plugin_descriptor* EntryHolder::descriptor_at(const clap_plugin_factory* factory,
                                                         std::uint32_t index) noexcept {
    if (!factory || index != 0) return nullptr;
    EntryHolder& h = holder_of(factory);
    const std::lock_guard guard(h.lock_);
    return h.ready_ ? &h.descriptor_->raw() : nullptr;
}

const clap_plugin* EntryHolder::create(const clap_plugin_factory* factory, const clap_host* host,
                                       const char* plugin_id) noexcept {
    if (!factory || !plugin_id) return nullptr;
    EntryHolder& h = holder_of(factory);
    // The lock stays held through create_instance, so a deinit on another thread cannot empty the
    // holder between the ready test and the creation.
    const std::lock_guard guard(h.lock_);
    if (!h.ready_ || std::strcmp(plugin_id, h.descriptor_->raw().id) != 0) return nullptr;
    return create_instance(h.plugin_, &h.descriptor_->raw(), host);
}

}  // namespace loomwright_clap
