#pragma once
// The "clap.gui" and "clap.timer-support" answers of an instance: the
// editor window opened in the host's window, the window size negotiated in
// zoom steps, the host timer that ticks the editor, and the version badge.
//
// Main thread only. Generic over nothing: the plug-in description supplies
// its identity texts and the maker of the editor's view.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clap/abi/clap.h"
#include "clap/host.hpp"
#include "clap/shell/shared.hpp"
#include "common/error.hpp"
#include "core/layout.hpp"
#include "editor/state.hpp"
#include "host-native/window.hpp"

namespace loomwright_clap::shell {

namespace hn = loomwright_host_native;

inline constexpr const char* NO_USABLE_HANDLE = "host window has no usable handle";
inline constexpr const char* COULD_NOT_OPEN = "could not open the editor window";
// The host's timer ticks the editor as the window's own timer does.
inline constexpr auto HOST_TIMER_MS = static_cast<std::uint32_t>(hn::TIMER_PERIOD_MS);
static_assert(HOST_TIMER_MS == hn::TIMER_PERIOD_MS, "a period of whole milliseconds");
// The host scales taken. At the smallest, the smallest zoom step gives an
// editor of 420 by 214 pixels: every control still shows and takes the
// pointer, its labels at the edge of legibility. Below it lies only a
// host's mistake (at 1e-300 the editor would be 0 by 0). At the largest,
// zoom steps whose frame would be larger than any screen
// (zoom::MAX_FRAME_WIDTH by MAX_FRAME_HEIGHT) are not offered: the largest
// is then 1.5, 6720 by 3420 pixels.
inline constexpr double MIN_HOST_SCALE = 0.5;
inline constexpr double MAX_HOST_SCALE = 4.0;

// Seven hexadecimal digits of the source revision ("0000000" without one), a
// blank and the build time as hh:mm (UTC; SOURCE_DATE_EPOCH fixes it).
const char* build_stamp() noexcept;

// "v{version} {build stamp}".
std::string badge_text(std::string_view version);

// A base length in pixels at a zoom and the host's scale: rounded (halves
// away from zero), negative and NaN lengths 0, huge ones the largest u32.
std::uint32_t size_at(float base, float zoom, double host_scale) noexcept;

struct Snapped {
    float zoom = 1.0f;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// The zoom step that best fits a host's proposed size, and its pixel size;
// no larger than the largest step whose frame fits a screen.
Snapped snap(loomwright_core::Size base, std::uint32_t width, std::uint32_t height,
             double host_scale) noexcept;

struct GuiIdentity {
    const char* id;       // the prefix of the standard-error line
    const char* name;     // the window's title
    const char* version;  // in the badge
};

class Gui {
public:
    Gui(const Host& host, const Shared& shared, loomwright_editor::editor::Cell editor, GuiIdentity identity,
        hn::ViewMaker make_view);
    // Closes the window and gives the host timer back.
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    bool is_api_supported(std::string_view api, bool floating) const noexcept;
    bool preferred_api(const char*& api, bool& floating) const noexcept;
    // An api or floating window that is not supported is refused with one
    // line to the host's log.
    bool create(std::string_view api, bool floating) const;
    void destroy();
    // Only a scale from MIN_HOST_SCALE to MAX_HOST_SCALE; otherwise false,
    // one line to the host's log, and the scale stays.
    bool set_scale(double scale);
    // The size calls fail (false, with a line in the host's log) only while
    // the editor state is borrowed further up.
    bool size(std::uint32_t& width, std::uint32_t& height) const;
    bool resize_hints(clap_gui_resize_hints& hints) const;
    bool adjust_size(std::uint32_t& width, std::uint32_t& height) const;
    bool set_size(std::uint32_t width, std::uint32_t height);
    // Fails with NO_USABLE_HANDLE, "editor state is busy", or
    // "could not open the editor window: {why}" (the reason also goes to
    // standard error after the plug-in's id).
    common::Status set_parent(const clap_window& window);
    bool show();
    bool hide();
    void on_timer();

    // A zoom restored with the instance's state: kept for the next opening,
    // or, with a window open, applied once the host agrees to the new size.
    void restore_zoom(float zoom);

    // The zoom chosen (saved with the state), and the one shown: the largest
    // step up to it whose frame fits a screen at the host's scale.
    float zoom() const noexcept { return zoom_; }
    float shown_zoom() const;
    double host_scale() const noexcept { return host_scale_; }
    bool window_open() const noexcept { return window_.has_value(); }
    std::optional<clap_id> timer() const noexcept;

private:
    struct HostTimer {
        const clap_host_timer_support* timers;
        clap_id id;
    };

    std::optional<loomwright_core::Size> base() const;
    // The base, or none with "{call} failed: editor state is busy" in the
    // host's log.
    std::optional<loomwright_core::Size> base_for(const char* call) const;
    void unregister_timer() noexcept;

    const Host& host_;
    const Shared& shared_;
    loomwright_editor::editor::Cell editor_;
    GuiIdentity identity_;
    hn::ViewMaker make_view_;
    std::optional<hn::EmbeddedWindow> window_;
    std::optional<HostTimer> timer_;
    double host_scale_ = 1.0;
    float zoom_ = 1.0f;
};

}  // namespace loomwright_clap::shell
