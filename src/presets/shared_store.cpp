/*
 * Forwards each store operation to the one store held in the cell: const operations under a read
 * borrow, the others under a write borrow. The two helpers take the borrow, check that a store is
 * there, and run a small lambda on it. A borrow lasts for a single forwarded call, so a sequence
 * such as several write_in_batch calls and their end_batch is not held as one unit.
 */
#include "presets/shared_store.hpp"

namespace loomwright_presets {

namespace {

// A borrow of the cell, which must hold a store.
template <class Guard>
Guard filled(Guard guard) {
    // Checked before the helpers dereference the store; an empty cell throws here, so no lambda
    // runs without one.
    if (!*guard) throw common::Broken("the shared preset store is empty");
    return guard;
}

}  // namespace

// Stands before its callers because its return type is deduced from the body. Plain auto also
// drops references, so a result is handed back by value and not as a reference into the store
// after the borrow ends.
template <class F>
auto SharedStore::with_shared(F&& f) const {
    auto guard = filled(cell_.read());
    // The cast limits the lambda to const operations, whatever access the guard itself gives.
    return f(static_cast<const PresetStore&>(**guard));
}

template <class F>
auto SharedStore::with_exclusive(F&& f) {
    auto guard = filled(cell_.write());
    return f(**guard);
}

std::optional<std::string> SharedStore::read(const PresetPath& path) const {
    return with_shared([&](const PresetStore& s) { return s.read(path); });
}
SharedListing SharedStore::listing() const {
    return with_shared([](const PresetStore& s) { return s.listing(); });
}
ReadResult SharedStore::fetch(const PresetPath& path) const {
    return with_shared([&](const PresetStore& s) { return s.fetch(path); });
}
std::optional<std::string> SharedStore::problem() const {
    return with_shared([](const PresetStore& s) { return s.problem(); });
}
std::optional<std::string> SharedStore::ephemeral() const {
    return with_shared([](const PresetStore& s) { return s.ephemeral(); });
}
SharedListing SharedStore::ready_listing() const {
    return with_shared([](const PresetStore& s) { return s.ready_listing(); });
}
bool SharedStore::exists(const PresetPath& path) const {
    return with_shared([&](const PresetStore& s) { return s.exists(path); });
}
common::Status SharedStore::write(const PresetPath& path, std::string_view text) {
    return with_exclusive([&](PresetStore& s) { return s.write(path, text); });
}
common::Status SharedStore::remove(const PresetPath& path) {
    return with_exclusive([&](PresetStore& s) { return s.remove(path); });
}
common::Status SharedStore::add_folder(std::string_view name) {
    return with_exclusive([&](PresetStore& s) { return s.add_folder(name); });
}
common::Status SharedStore::rename_folder(std::string_view old_name, std::string_view new_name) {
    return with_exclusive([&](PresetStore& s) { return s.rename_folder(old_name, new_name); });
}
common::Status SharedStore::remove_folder(std::string_view name) {
    return with_exclusive([&](PresetStore& s) { return s.remove_folder(name); });
}
// Forwarded whole, like move_to, create_folder and exists, instead of using the interface's
// default bodies: the held store's own version runs, and all its steps happen under one borrow.
common::Status SharedStore::rename(const PresetPath& path, std::string_view new_name) {
    return with_exclusive([&](PresetStore& s) { return s.rename(path, new_name); });
}
common::Status SharedStore::move_to(const PresetPath& path, std::optional<std::string_view> folder) {
    return with_exclusive([&](PresetStore& s) { return s.move_to(path, folder); });
}
common::Result<std::string> SharedStore::create_folder() {
    return with_exclusive([](PresetStore& s) { return s.create_folder(); });
}
BatchStatus SharedStore::write_in_batch(const PresetPath& path, std::string_view text) {
    return with_exclusive([&](PresetStore& s) { return s.write_in_batch(path, text); });
}
BatchStatus SharedStore::add_folder_in_batch(std::string_view name) {
    return with_exclusive([&](PresetStore& s) { return s.add_folder_in_batch(name); });
}
// The borrow is released between calls, so ending a batch in pieces gives other users of the cell
// a turn in between.
BatchEnd SharedStore::end_batch(std::size_t pieces) {
    return with_exclusive([&](PresetStore& s) { return s.end_batch(pieces); });
}

// The exclusive borrow is held until the inner prepare returns, and any call it makes to clock
// happens within that time.
bool SharedStore::prepare(const std::function<double()>& clock, double until) {
    return with_exclusive([&](PresetStore& s) { return s.prepare(clock, until); });
}

}  // namespace loomwright_presets
