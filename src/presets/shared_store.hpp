#pragma once
// A store that forwards to the preset session's shared store, so that
// dialogs and the browser can work on it without owning it. Each call
// borrows the cell for that one call: reads take a shared borrow, changes an
// exclusive one. A borrow that fails (a store call re-entering the same
// cell) is broken wiring and throws common::Broken.
#include <memory>

#include "common/shared.hpp"
#include "presets/store.hpp"

namespace loomwright_presets {

using StoreCell = common::Shared<std::unique_ptr<PresetStore>>;

class SharedStore final : public PresetStore {
public:
    explicit SharedStore(StoreCell cell) : cell_(std::move(cell)) {}

    const StoreCell& cell() const { return cell_; }

    SharedListing listing() const override;
    std::optional<std::string> read(const PresetPath& path) const override;
    common::Status write(const PresetPath& path, std::string_view text) override;
    common::Status remove(const PresetPath& path) override;
    common::Status add_folder(std::string_view name) override;
    common::Status rename_folder(std::string_view old_name, std::string_view new_name) override;
    common::Status remove_folder(std::string_view name) override;
    ReadResult fetch(const PresetPath& path) const override;
    std::optional<std::string> problem() const override;
    std::optional<std::string> ephemeral() const override;
    bool exists(const PresetPath& path) const override;
    common::Status rename(const PresetPath& path, std::string_view new_name) override;
    common::Status move_to(const PresetPath& path, std::optional<std::string_view> folder) override;
    common::Result<std::string> create_folder() override;
    BatchStatus write_in_batch(const PresetPath& path, std::string_view text) override;
    BatchStatus add_folder_in_batch(std::string_view name) override;
    BatchEnd end_batch(std::size_t pieces = SIZE_MAX) override;
    bool prepare(const std::function<double()>& clock, double until) override;
    SharedListing ready_listing() const override;

private:
    template <class F>
    auto with_shared(F&& f) const;
    template <class F>
    auto with_exclusive(F&& f);

    StoreCell cell_;
};

}  // namespace loomwright_presets
