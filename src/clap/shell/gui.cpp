/*
 * Answers the host's gui and timer calls for an editor embedded in an X11 window. Pixel sizes are
 * worked out on demand from the layout's base size, the chosen zoom and the host's scale; the
 * class stores no pixel size. set_parent() opens the window and registers the host timer, and
 * destroy() closes the window but may leave the timer to finish a preset import. Reading the base
 * size borrows the editor state, so the size calls need that state to be free.
 */
#include "clap/shell/gui.hpp"

#include <cmath>
#include <cstdio>

#include "clap/shell/editor_glue.hpp"
#include "clap/shell/refusals.hpp"
#include "common/numeric.hpp"
#include "common/strings.hpp"
#include "host-native/zoom.hpp"

namespace loomwright_clap::shell {

std::string badge_text(std::string_view version) {
    return common::concat({"v", version, " ", build_stamp()});
}

std::uint32_t size_at(float base, float zoom, double host_scale) noexcept {
    // Rounding comes last, on the full product: a base of 570 at zoom 0.75 and host scale 0.5 is
    // 213.75, which gives 214.
    return common::round_to<std::uint32_t>(static_cast<double>(base * zoom) * host_scale);
}

Snapped snap(loomwright_core::Size base, std::uint32_t width, std::uint32_t height,
             double host_scale) noexcept {
    // The host proposes scaled pixels, so its scale is divided out before comparing with the base:
    // 1680 pixels at scale 2 count as 840, which is 0.75 of a base width of 1120.
    const float nearest = hn::zoom::zoom_for_size(base.w, base.h, static_cast<double>(width) / host_scale,
                                                  static_cast<double>(height) / host_scale);
    // A frame larger than any screen is not offered: the largest step that fits.
    const float zoom = hn::zoom::fitting_zoom(nearest, base.w, base.h, host_scale);
    return Snapped{zoom, size_at(base.w, zoom, host_scale), size_at(base.h, zoom, host_scale)};
}

Gui::Gui(const Host& host, const Shared& shared, loomwright_editor::editor::Cell editor, GuiIdentity identity,
         hn::ViewMaker make_view)
    : host_(host),
      shared_(shared),
      editor_(std::move(editor)),
      identity_(identity),
      make_view_(std::move(make_view)) {}

Gui::~Gui() {
    // Given back even while an import runs, unlike in destroy(): no tick may reach this object
    // once it is gone.
    unregister_timer();
    window_.reset();
}

std::optional<loomwright_core::Size> Gui::base() const {
    // The size is returned by value, so the borrow ends here and callers are free to borrow the
    // state again.
    const auto state = editor_.borrow();
    if (!state) return std::nullopt;
    return (*state)->layout().size;
}

std::optional<loomwright_core::Size> Gui::base_for(const char* call) const {
    std::optional<loomwright_core::Size> b = base();
    if (!b)
        host_.log(CLAP_LOG_ERROR,
                  common::concat({call, " failed: ", loomwright_editor::editor::BUSY}).c_str());
    return b;
}

bool Gui::create(std::string_view api, bool floating) const {
    if (is_api_supported(api, floating)) return true;
    // An X11 request can only have been refused for floating, so that is the reason given; another
    // api is named itself, floating or not.
    const std::string why = api == CLAP_WINDOW_API_X11 ? std::string("not floating")
                                                       : common::concat({"not in a \"", api, "\" window"});
    host_.log(CLAP_LOG_WARNING, common::concat({"gui.create refused: the editor opens only embedded in an \"",
                                                CLAP_WINDOW_API_X11, "\" window, ", why})
                                    .c_str());
    return false;
}

std::optional<clap_id> Gui::timer() const noexcept {
    if (!timer_) return std::nullopt;
    return timer_->id;
}

bool Gui::is_api_supported(std::string_view api, bool floating) const noexcept {
    return api == CLAP_WINDOW_API_X11 && !floating;
}

bool Gui::preferred_api(const char*& api, bool& floating) const noexcept {
    api = CLAP_WINDOW_API_X11;
    floating = false;
    return true;
}

void Gui::unregister_timer() noexcept {
    if (!timer_) return;
    if (timer_->timers->unregister_timer) timer_->timers->unregister_timer(host_.raw(), timer_->id);
    // Clearing the record makes a second call do nothing, so destroy() and the destructor can both
    // come here.
    timer_.reset();
}

void Gui::destroy() {
    // With window_ empty, on_timer() turns from ticking the window to running import slices.
    window_.reset();
    // A preset import still running goes on from the host's timer; without
    // one it stops here, cleanly.
    if (!timer_ || !importing(editor_)) {
        unregister_timer();
        stop_import_if_free(editor_);
    }
    request_flush_if_wanted(editor_, shared_.processing(), host_);
}

bool Gui::set_scale(double scale) {
    if (!(scale >= MIN_HOST_SCALE && scale <= MAX_HOST_SCALE)) {  // NaN too
        host_.log(CLAP_LOG_HOST_MISBEHAVING, scale_refusal(scale, MIN_HOST_SCALE, MAX_HOST_SCALE).c_str());
        return false;
    }
    // Stored before shown_zoom() is called, which reads it. zoom_ keeps the chosen step, so a
    // later, smaller scale can show it in full again.
    host_scale_ = scale;
    if (window_) {
        // At a larger scale the zoom may no longer fit: the smaller step first,
        // so that the window never grows beyond what fits.
        window_->set_zoom(shown_zoom());
        window_->set_scale(scale);
    }
    return true;
}

float Gui::shown_zoom() const {
    const auto b = base();
    // Without a base nothing can be fitted, so the chosen zoom is returned as it is.
    if (!b) return zoom_;
    return hn::zoom::fitting_zoom(zoom_, b->w, b->h, host_scale_);
}

bool Gui::size(std::uint32_t& width, std::uint32_t& height) const {
    const auto b = base_for("gui.get_size");
    if (!b) return false;
    const float zoom = shown_zoom();
    width = size_at(b->w, zoom, host_scale_);
    height = size_at(b->h, zoom, host_scale_);
    return true;
}

bool Gui::resize_hints(clap_gui_resize_hints& hints) const {
    const auto b = base_for("gui.get_resize_hints");
    if (!b) return false;
    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = true;
    // The unscaled base serves as the ratio, since zoom and host scale multiply both sides alike.
    hints.aspect_ratio_width = common::round_to<std::uint32_t>(b->w);
    hints.aspect_ratio_height = common::round_to<std::uint32_t>(b->h);
    return true;
}

bool Gui::adjust_size(std::uint32_t& width, std::uint32_t& height) const {
    const auto b = base_for("gui.adjust_size");
    if (!b) return false;
    // Only the answer is snapped; the zoom stays as it is until set_size().
    const Snapped s = snap(*b, width, height, host_scale_);
    width = s.width;
    height = s.height;
    return true;
}

bool Gui::set_size(std::uint32_t width, std::uint32_t height) {
    const auto b = base_for("gui.set_size");
    if (!b) return false;
    // The size shown (a host confirms what get_size answered) keeps the
    // zoom chosen, which may be larger than fits at this scale.
    const float zoom = snap(*b, width, height, host_scale_).zoom;
    // Example: a chosen step above 1.5 is shown as 1.5 at host scale 4. When the host confirms
    // that size, snap() gives 1.5 again, equal to the zoom shown, and the larger choice survives.
    if (zoom != shown_zoom()) zoom_ = zoom;
    if (window_) window_->set_zoom(shown_zoom());
    return true;
}

common::Status Gui::set_parent(const clap_window& window) {
    // The null test must come first, as a string_view cannot be built from a null pointer.
    if (!window.api || std::string_view(window.api) != CLAP_WINDOW_API_X11)
        return common::fail(NO_USABLE_HANDLE);
    if (!make_view_) return common::fail("this plug-in has no editor");
    const auto b = base();
    if (!b) return common::fail(std::string(loomwright_editor::editor::BUSY));
    hn::WindowOptions options;
    options.title = identity_.name;
    options.base = *b;
    options.zoom = shown_zoom();
    options.zoom_keys = false;
    options.text_input = true;
    options.scale = host_scale_;
    auto opened =
        hn::open_embedded(hn::ParentHandle{hn::ParentHandle::Kind::Xlib, window.x11}, options, make_view_);
    // window_ has not been touched yet, so after a failure an earlier window stays open.
    if (!opened) {
        std::fprintf(stderr, "%s: could not open the editor: %s\n", identity_.id, opened.error().c_str());
        return common::fail(common::concat({COULD_NOT_OPEN, ": ", opened.error()}));
    }
    opened->set_badge(badge_text(identity_.version));
    // The new window stands before the old one goes.
    std::optional<hn::EmbeddedWindow> old = std::exchange(window_, std::move(*opened));
    old.reset();

    // A timer may remain from a replaced window or from an import that outlived its window; it is
    // used again, not registered twice.
    if (!timer_) {
        const auto* timers = host_.extension<clap_host_timer_support>(CLAP_EXT_TIMER_SUPPORT);
        clap_id id = CLAP_INVALID_ID;
        // A host without timers, or one that refuses, does not fail the opening: timer_ stays
        // empty, and destroy() then stops an import instead of leaving it to the timer.
        if (timers && timers->register_timer && timers->register_timer(host_.raw(), HOST_TIMER_MS, &id))
            timer_ = HostTimer{timers, id};
    }
    return {};
}

bool Gui::show() {
    if (window_) window_->show();
    return true;
}

bool Gui::hide() {
    if (window_) window_->hide();
    return true;
}

void Gui::on_timer() {
    pump_if_free(editor_);
    // A busy state counts as an import still running, so the timer is given back only after a
    // slice has reported the end.
    if (window_) {
        window_->tick();
    } else if (!import_slice_if_free(editor_)) {
        // The import that kept the timer after the window closed has ended.
        unregister_timer();
    }
    // Comes last, so that a flush wish raised during this tick is passed on now, not a period
    // later.
    request_flush_if_wanted(editor_, shared_.processing(), host_);
}

void Gui::restore_zoom(float zoom) {
    // NaN equals nothing, itself included, so the comparison alone would let it through.
    if (!std::isfinite(zoom) || zoom == zoom_) return;
    if (!window_) {
        zoom_ = zoom;
        return;
    }
    const auto b = base();
    if (!b) return;
    const auto* gui = host_.extension<clap_host_gui>(CLAP_EXT_GUI);
    if (!gui || !gui->request_resize) return;
    const float shown = hn::zoom::fitting_zoom(zoom, b->w, b->h, host_scale_);
    // The host is asked first; if it refuses, both the zoom and the window stay as they were.
    if (!gui->request_resize(host_.raw(), size_at(b->w, shown, host_scale_),
                             size_at(b->h, shown, host_scale_)))
        return;
    // Set after the request, because a host that calls set_size() from inside it may have stored
    // the fitted step here. The chosen zoom is kept, while the window gets the one that fits.
    zoom_ = zoom;
    window_->set_zoom(shown);
}

}  // namespace loomwright_clap::shell
