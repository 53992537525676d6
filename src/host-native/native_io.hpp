#pragma once
// The editor's preset file service on the desktop: exports and imports
// through the desktop's file dialogs (host-native/file_dialog.hpp), parented
// to the editor window.
//
// Opening a dialog only starts it; take_event (the editor's tick) polls it,
// and once it has answered writes an export there, or hands the file chosen
// for import on (IoEvent::Chosen: the editor reads it in slices), and queues
// the outcome. At most one dialog is open: a request while one is open is
// dropped. Closing the service (the window closes) or dropping it closes an
// open dialog.
//
// Main thread only.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/view.hpp"
#include "host-native/file_dialog.hpp"
#include "host-native/shell.hpp"
#include "presets/preset_io.hpp"

namespace loomwright_host_native {

// The dialogs of the service; the one for an export depends on the suggested
// name's extension (exactly "presetbank": the library dialog).
DialogRequest export_request(std::string_view suggested_name, std::uint32_t parent);
DialogRequest import_request(std::uint32_t parent);

// Writes an exported file: a temporary file of its own beside it first
// (files::TempFile), then moved over it, so that a failed write leaves the
// old file whole, and done only once the file and its folder are on the
// disk. An existing file's mode and owner are kept; a chosen file that is a
// symbolic link stays one (the file it reaches is replaced, its temporary
// file beside that). The error is "“{name}”: {reason}", named as chosen.
common::Status write_export(const std::filesystem::path& target, std::string_view text);

class NativePresetIo final : public loomwright_presets::PresetIo {
public:
    // Starts a dialog (open_dialog on the desktop; another in tests).
    using Opener = std::function<std::unique_ptr<FileDialog>(const DialogRequest&)>;

    explicit NativePresetIo(std::shared_ptr<WindowContext> window, Opener open = open_dialog);
    ~NativePresetIo() override;
    NativePresetIo(const NativePresetIo&) = delete;
    NativePresetIo& operator=(const NativePresetIo&) = delete;

    void export_file(std::string_view suggested_name, std::string_view contents) override;
    void import_file() override;
    std::optional<loomwright_presets::IoEvent> take_event() override;

    // The window has gone: an open dialog is closed, later requests open none.
    void close() noexcept;
    bool dialog_open() const noexcept { return pending_.has_value(); }
    // The window the dialogs belong to; none once closed.
    const std::shared_ptr<WindowContext>& window() const noexcept { return window_; }

private:
    struct Pending {
        std::unique_ptr<FileDialog> dialog;
        std::optional<std::string> contents;  // an export's text; none for an import
    };

    void start(const DialogRequest& request, std::optional<std::string> contents);
    void finish(const Pending& pending, DialogAnswer answer);
    std::uint32_t parent() const;

    std::shared_ptr<WindowContext> window_;
    Opener open_;
    std::optional<Pending> pending_;
    std::deque<loomwright_presets::IoEvent> events_;
};

// The view of a window that installed `io`: the window drops its view as it
// closes, and the service is closed with it (a dialog still open is closed,
// its program reaped), while the editor state may keep the service until
// the next window replaces it. Every call goes to `view`.
std::unique_ptr<core::WindowView> with_file_service(std::unique_ptr<core::WindowView> view,
                                                    std::shared_ptr<NativePresetIo> io);

}  // namespace loomwright_host_native
