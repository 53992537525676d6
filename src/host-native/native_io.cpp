/*
 * Turns the editor's preset export and import requests into desktop file dialogs, and the dialogs'
 * answers into events the editor collects. A request goes through start, which keeps the dialog in
 * pending_ together with the text to write. Later take_event calls poll it, and finish writes the
 * export or passes the chosen path on, queuing the outcome in events_. Whether a pending dialog
 * has contents is what tells an export from an import throughout. ServicedView ties the service to
 * a window's life by closing it when the view is destroyed.
 */
#include "host-native/native_io.hpp"

#include <cerrno>
#include <utility>

#include "presets/files.hpp"
#include "presets/store.hpp"

namespace loomwright_host_native {

namespace files = loomwright_presets::files;
using loomwright_presets::IoEvent;
using loomwright_presets::presets::IMPORT_FAILED;

namespace {

constexpr std::string_view EXPORT_FAILED = "Couldn't export: ";

// The text after the last dot of the name's final component; none when there
// is no dot, or the only one starts the component.
std::optional<std::string_view> extension_of(std::string_view name) {
    // Cutting at the last slash first keeps a dot in a folder name out of it: "a.b/c" has no
    // extension, "my.old.preset" gives "preset". A trailing dot gives an empty extension, not
    // none.
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return last.substr(dot + 1);
}

}  // namespace

DialogRequest export_request(std::string_view suggested_name, std::uint32_t parent) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Save;
    // An absent extension compares unequal, so a name without one gets the single preset dialog.
    // The match is case-sensitive.
    if (extension_of(suggested_name) == "presetbank") {
        request.title = "Export User Presets";
        request.filter = DialogFilter{"Preset library", {"presetbank"}};
    } else {
        request.title = "Export Preset";
        request.filter = DialogFilter{"Preset", {"preset"}};
    }
    request.suggested_name = std::string(suggested_name);
    request.parent = parent;
    return request;
}

DialogRequest import_request(std::uint32_t parent) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Open;
    request.title = "Import Presets";
    request.filter = DialogFilter{"Preset or library", {"preset", "presetbank"}};
    request.parent = parent;
    return request;
}

common::Status write_export(const std::filesystem::path& chosen, std::string_view text) {
    // A path that ends in a slash names a folder, so it is refused before anything is written.
    if (!chosen.has_filename()) return common::fail(files::path_error(chosen, EISDIR));
    // A chosen file that is a link stays one: the file it reaches is written.
    const auto reached = files::write_target(chosen);
    if (!reached)
        return common::fail(files::quoted_name(chosen) + ": " + files::write_target_error(reached.error()));
    const std::filesystem::path& target = *reached;
    // A bare name such as "a.preset" has an empty parent path; "." stands in, so that the
    // temporary file and the sync below have a folder to work on.
    const std::filesystem::path dir =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // Its own temporary file beside it, the old file's mode and owner kept.
    auto temp = files::TempFile::write(dir, target.filename().native(), text, files::Flush::Durable,
                                       files::likeness_of(target));
    if (!temp) return common::fail(files::path_error(chosen, temp.error()));
    if (const int err = temp->place(target); err != 0) return common::fail(files::path_error(chosen, err));
    // Exported once its folder is on the disk too.
    if (const int err = files::sync_directory(dir); err != 0)
        return common::fail(files::path_error(chosen, err));
    return {};
}

NativePresetIo::NativePresetIo(std::shared_ptr<WindowContext> window, Opener open)
    : window_(std::move(window)), open_(std::move(open)) {}

NativePresetIo::~NativePresetIo() { close(); }

// Dropping pending_ destroys an open dialog along with any text waiting for it, and no event is
// queued for that. Outcomes already in events_ stay and can still be taken. Calling it again
// changes nothing, which the destructor relies on after a window has closed.
void NativePresetIo::close() noexcept {
    pending_.reset();
    window_.reset();
    open_ = nullptr;
}

// Gives 0 once closed, which a DialogRequest reads as no parent.
std::uint32_t NativePresetIo::parent() const { return window_ ? window_->native().window : 0; }

void NativePresetIo::export_file(std::string_view suggested_name, std::string_view contents) {
    // The text is copied because the dialog answers in a later tick, when the caller's view may no
    // longer be valid.
    start(export_request(suggested_name, parent()), std::string(contents));
}

void NativePresetIo::import_file() { start(import_request(parent()), std::nullopt); }

void NativePresetIo::start(const DialogRequest& request, std::optional<std::string> contents) {
    // The request is dropped without an event. The check of open_ also matters after close:
    // calling an empty std::function would throw.
    if (pending_ || !open_) return;
    std::unique_ptr<FileDialog> dialog = open_(request);
    if (dialog) pending_ = Pending{std::move(dialog), std::move(contents)};
}

std::optional<IoEvent> NativePresetIo::take_event() {
    if (pending_) {
        if (std::optional<DialogAnswer> answer = pending_->dialog->poll()) {
            // Moved out and cleared first, so the service no longer counts a dialog as open while
            // finish runs. The local keeps the contents alive until finish is done with them.
            Pending done = std::move(*pending_);
            pending_.reset();
            finish(done, std::move(*answer));
        }
    }
    // Hands out one event per call, oldest first. A cancelled dialog queues none, so this can be
    // empty right after an answer.
    if (events_.empty()) return std::nullopt;
    IoEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

void NativePresetIo::finish(const Pending& pending, DialogAnswer answer) {
    const std::string_view failed = pending.contents ? EXPORT_FAILED : IMPORT_FAILED;
    if (!answer) {
        events_.push_back(IoEvent{IoEvent::Failed{std::string(failed) + answer.error()}});
        return;
    }
    if (!*answer) return;  // cancelled
    const std::filesystem::path& path = **answer;
    if (!pending.contents) {
        // A library can be large: the editor reads it in slices of its ticks.
        events_.push_back(IoEvent{IoEvent::Chosen{path}});
        return;
    }
    if (auto written = write_export(path, *pending.contents); !written) {
        events_.push_back(IoEvent{IoEvent::Failed{std::string(failed) + written.error()}});
        return;
    }
    const std::string name = path.has_filename() ? path.filename().native() : path.native();
    // A file name can hold arbitrary bytes, so it is repaired to UTF-8 before it goes into the
    // event.
    events_.push_back(IoEvent{IoEvent::Exported{dialog::as_utf8(name)}});
}

namespace {

// Forwards each call to the wrapped view and adds just one thing, the closing of the service on
// destruction.
class ServicedView final : public core::WindowView {
public:
    ServicedView(std::unique_ptr<core::WindowView> view, std::shared_ptr<NativePresetIo> io)
        : view_(std::move(view)), io_(std::move(io)) {}
    // The view goes first, while the service is still open. The service is shared and may outlive
    // this object, so it is closed explicitly and not left to its own destructor.
    ~ServicedView() override {
        view_.reset();
        if (io_) io_->close();
    }

    core::StateUse tick(double now) override { return view_->tick(now); }
    core::StateUse handle(const core::RawEvent& event) override { return view_->handle(event); }
    std::optional<std::span<const core::PixelRect>> render(core::PixmapMut frame) override {
        return view_->render(frame);
    }
    std::optional<core::Cursor> cursor() override { return view_->cursor(); }
    core::StateUse cancel() override { return view_->cancel(); }
    core::StateUse menu(core::MenuCommand command) override { return view_->menu(command); }
    bool panel_open() const override { return view_->panel_open(); }
    bool takes_keys() const override { return view_->takes_keys(); }
    void set_badge(std::optional<std::string> text) override { view_->set_badge(std::move(text)); }
    void set_scale(float scale) override { view_->set_scale(scale); }
    bool pending_damage() const override { return view_->pending_damage(); }
    core::FrameSize frame_size() const override { return view_->frame_size(); }

private:
    std::unique_ptr<core::WindowView> view_;
    std::shared_ptr<NativePresetIo> io_;
};

}  // namespace

std::unique_ptr<core::WindowView> with_file_service(std::unique_ptr<core::WindowView> view,
                                                    std::shared_ptr<NativePresetIo> io) {
    // The forwarding methods use view_ without a check, so a null view is refused here. A null io
    // is accepted, and then there is nothing to close.
    if (!view) throw common::Broken("with_file_service needs a view");
    return std::make_unique<ServicedView>(std::move(view), std::move(io));
}

}  // namespace loomwright_host_native
