#pragma once
// The compositor: everything needed to draw the editor frame, and the
// bookkeeping of what must be redrawn.
//
// It owns one widget per control of a layout, the shown page of every page
// group, a stack of overlays (panels) with one top overlay above them (the
// tooltip), an optional version badge, the physical scale and a list of
// damaged pixel rectangles. Other code never draws into the frame: it
// changes the compositor's state or reports damage, and the next render
// redraws exactly the damaged rectangles and answers them, so that only
// those pixels go to the window.
//
// Damage rule: a rectangle is clipped to the frame; it is dropped when a
// listed rectangle contains it; otherwise the listed rectangles it contains
// go and it is appended. Nothing is merged or split, so unrelated areas stay
// apart while the list stays short.
//
// Failures are broken wiring of the caller (common::Broken): a control id or
// page group beyond the layout, a page beyond its group, a render target of
// another size than frame_size().
//
// Editor thread only. The lists and buffers grow to what the frames need
// and are reused: a frame with nothing damaged, and the steady state of an
// animated editor, allocate nothing here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decoded.hpp"
#include "core/geom.hpp"
#include "core/layout.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "core/raster.hpp"
#include "core/widget.hpp"

namespace loomwright_core {

// Anything drawn above the faceplate and its controls: a panel, a tooltip.
class Overlay {
public:
    virtual ~Overlay() = default;
    // Where it draws, in logical units; everything it paints lies inside.
    virtual Rect rect() const = 0;
    // Paints it into `pixmap` through the transform from logical units to
    // the pixmap's pixels.
    virtual void draw(PixmapMut& pixmap, const Transform& transform) = 0;
    // The part that hides everything below it completely; none by default.
    // Controls wholly inside (one pixel in from its edge) are not redrawn.
    virtual std::optional<Rect> opaque() const { return std::nullopt; }
};

class Compositor {
public:
    // The background of page layers whose image is missing.
    static constexpr Colour PAGE_BACKGROUND = Colour::rgba8(32, 32, 36, 255);

    // A compositor over a static layout (which must outlive it) with one
    // widget per control in control order ("one widget per control is
    // required" otherwise). Scale 1, every group on page 0, the whole frame
    // damaged.
    static Compositor with_widgets(const Layout& layout, std::vector<std::unique_ptr<Widget>> widgets);

    Compositor(Compositor&&) noexcept = default;
    Compositor& operator=(Compositor&&) noexcept = default;
    ~Compositor() = default;

    const Layout& layout() const noexcept { return *layout_; }
    // The size the render target must have: the layout's size times the
    // scale, to the nearest pixel, at least 1.
    FrameSize frame_size() const noexcept { return frame_; }
    float scale() const noexcept { return scale_; }
    // The page each group shows, one entry per page group.
    std::span<const std::uint16_t> shown_pages() const noexcept { return shown_; }
    // The rectangles the next render draws (so far); non-empty means a redraw is due.
    std::span<const PixelRect> damage_list() const noexcept { return damage_; }
    bool has_damage() const noexcept { return !damage_.empty(); }
    std::optional<std::string_view> badge() const noexcept;

    // A new physical scale (zoom times the window's scale): a new frame
    // size, page crops dropped, the whole frame damaged.
    void set_scale(float scale);

    // The damage rule above.
    void damage(const PixelRect& rect);
    // The damage list becomes the whole frame.
    void damage_all();
    // The control's pixel rectangle, unless an opaque overlay hides it: its
    // opaque rectangle shrunk by one pixel on every side (when it is more
    // than 2 pixels wide and high) contains the control's.
    void damage_control(ControlId id);
    // As damage_control, but only the parts of the control given, each
    // clipped to its pixel rectangle (the whole of it when none is given).
    void damage_control(ControlId id, std::span<const PixelRect> parts);
    // The control is shown and its pixel rectangle meets the damage.
    bool will_draw(ControlId id) const;

    // Shows page `page` of group `group` and damages the group's region;
    // nothing when it is shown already. "page group {} has no page {}" for
    // a page beyond the group.
    void show_page(std::uint16_t group, std::uint16_t page);

    // Overlays: every change damages the rectangles of what came and went.
    void push_overlay(std::unique_ptr<Overlay> overlay);
    void pop_overlay();  // nothing on an empty stack
    void set_overlays(std::vector<std::unique_ptr<Overlay>> overlays);
    void set_top(std::unique_ptr<Overlay> overlay);  // null clears it
    std::size_t overlay_count() const noexcept { return overlays_.size(); }
    bool has_top() const noexcept { return top_ != nullptr; }

    // The version badge in the bottom-left corner, or none. The same text
    // again changes nothing; a change damages the old plate and the new.
    void set_badge(std::optional<std::string_view> text);

    // Brings the images the frame shows closer to exact, when stand-ins
    // were drawn for them (a new scale, a page shown at a scale that
    // resamples): slices of refinement (core/raster.hpp), the faceplate
    // source's first, then the page crops' in group order, then the images
    // of the widgets that drew stand-ins (Widget::refine). One slice at
    // least, then more until `clock` reads `until` or later; the slices are
    // small, so a call goes past `until` by one slice's time at most. A
    // call that finds nothing left before doing a slice ends the work: when
    // anything was drawn from stand-ins (after a scale change, or a page
    // change at a scale that resamples), the whole frame is damaged, so that
    // the next render draws it exactly as it would have drawn it with exact
    // images at once (a call that did slices leaves that to the next, so
    // that the whole frame's redraw is not added to them). Nothing is done
    // while the whole frame waits to be drawn (the first frame at a scale
    // comes first). Answers whether work may be left.
    bool refine(RasterSource& faceplate, const std::function<double()>& clock, double until);
    // The same for `slices` slices, or until nothing is left.
    bool refine(RasterSource& faceplate, std::uint32_t slices);
    // Work may be left for refine: from the compositor's making, a scale
    // change or a stand-in crop until a refine finds none.
    bool refining() const noexcept { return refining_; }
    // Slices of refinement done since the compositor was made.
    std::uint64_t slices_done() const noexcept { return slices_done_; }

    // Runs before every frame (the render runs it too): page crops cut from
    // placeholder images that the asset store has since replaced are dropped
    // and their region damaged; then, while overlays are up, damage
    // rectangles under one overlay are folded into their bounding box.
    void prepare();

    // Draws the damaged rectangles into `frame` (frame_size() pixels, kept
    // by the caller from render to render) from the faceplate source, the
    // page layers, the shown controls' widgets with `states` (one per
    // control, by id), the badge and the overlays, and answers the
    // rectangles drawn, valid until the next render. Pixels outside them
    // are not touched. Damage reported afterwards collects for the next frame.
    std::span<const PixelRect> render(PixmapMut frame, RasterSource& faceplate,
                                      std::span<const ControlState> states);

private:
    // A page layer's part inside its group's region, at the current scale.
    struct Crop {
        // The asset store's generation when the page image was a placeholder.
        std::optional<std::uint64_t> generation;
        Pixmap pixels;
        // While the pixels are a stand-in: what makes them exact.
        std::optional<Refinement> refinement;
        // Once exact, the pixels are shared with every editor showing the
        // same crop (the page layer they were cut from need not stay decoded).
        std::shared_ptr<const Pixmap> shared;
        std::optional<decoded::MadeKey> key;  // what the crop is

        PixmapRef view() const noexcept { return shared ? shared->view() : pixels.view(); }
        // The pixels are exact: shared from now on.
        void share();
    };

    Compositor(const Layout& layout, std::vector<std::unique_ptr<Widget>> widgets);

    const Control& control(ControlId id) const;
    PixelRect pixels_of(const Rect& rect) const noexcept { return rect.to_physical(scale_); }
    void compute_regions();
    // The stack from the bottom, then the top overlay.
    template <class F>
    void for_each_overlay(F&& f) const {
        for (const auto& o : overlays_) f(static_cast<const Overlay&>(*o));
        if (top_) f(static_cast<const Overlay&>(*top_));
    }
    template <class F>
    void for_each_overlay(F&& f) {
        for (const auto& o : overlays_) f(*o);
        if (top_) f(*top_);
    }
    static std::uint64_t asset_generation();
    bool fold_once();
    void cut_crops();
    // The frame's pixels, from (0, 0).
    PixelRect whole_frame() const noexcept;
    bool whole_frame_damaged() const noexcept;
    // Something was drawn from a stand-in: refine has work.
    void note_stand_in();
    // One slice of the first page crop that is a stand-in; false when none is.
    bool refine_crop();
    // One slice of the first widget whose images are not all exact; false
    // when none is left.
    bool refine_widgets();
    // Slices until `more` answers false after one, or nothing is left.
    template <class More>
    bool refine_while(RasterSource& faceplate, More&& more);
    void draw_rect(const PixelRect& r, PixmapMut frame, PixmapRef faceplate,
                   std::span<const ControlState> states, std::optional<PixelRect> plate);

    const Layout* layout_;
    std::vector<std::unique_ptr<Widget>> widgets_;
    std::vector<PixelRect> damage_;
    std::vector<PixelRect> rendered_;
    std::vector<std::uint32_t> scratch_;
    std::vector<std::uint32_t> saved_;
    std::vector<std::unique_ptr<Overlay>> overlays_;
    std::unique_ptr<Overlay> top_;
    std::vector<std::uint16_t> shown_;
    std::vector<std::optional<PixelRect>> regions_;
    // Each control's pixel rectangle at the scale, by control index.
    std::vector<PixelRect> control_pixels_;
    std::vector<std::vector<std::optional<Crop>>> crops_;
    // Per page group, the blocks of crops dropped by the last scale change:
    // the next crops of the group are cut into them where they fit.
    std::vector<std::vector<Pixmap>> spare_crops_;
    // Per page group, the shown page's crop at the scale before the last
    // change, while the crops of the new scale are made: their stand-ins
    // are drawn from it (the layer's files need not stay decoded).
    struct Earlier {
        std::uint16_t page = 0;
        Crop crop;
    };
    std::vector<std::optional<Earlier>> earlier_crops_;
    std::optional<std::string> badge_;
    std::size_t badge_chars_ = 0;
    FrameSize frame_{};
    float scale_ = 1;
    bool refining_ = false;
    std::uint64_t slices_done_ = 0;
    // Something was drawn from stand-ins: the frame is drawn again once exact.
    bool drew_stand_ins_ = false;
};

}  // namespace loomwright_core
