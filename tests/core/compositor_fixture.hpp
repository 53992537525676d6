#pragma once
// Small pieces the compositor tests draw with: a faceplate whose every pixel
// tells where it came from, widgets and overlays that paint one colour and
// note how they were called, and a layout over the faceplate's 1120 by 570
// units with one page group.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/numeric.hpp"
#include "core/canvas.hpp"
#include "core/compositor.hpp"
#include "support/png_file.hpp"

namespace compositor_fixture {

using namespace loomwright_core;

// A pixel word that names its position (exact for positions below 4096).
inline std::uint32_t coded(std::uint32_t x, std::uint32_t y) {
    return pack(Rgba8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                      static_cast<std::uint8_t>((x >> 8) << 4 | (y >> 8)), 255});
}

// A faceplate source whose pixel (x, y) at any scale is pixel(x, y), made on request.
class Face : public RasterSource {
public:
    using Pixel = std::function<std::uint32_t(std::uint32_t, std::uint32_t)>;
    Face(Size size, Pixel pixel) : size_(size), pixel_(std::move(pixel)) {}
    Size size() const override { return size_; }
    PixmapRef faceplate(float scale) override {
        const auto w = std::max(common::round_to<std::uint32_t>(size_.w * scale), 1u);
        const auto h = std::max(common::round_to<std::uint32_t>(size_.h * scale), 1u);
        if (image_.width() != w || image_.height() != h) {
            image_ = *Pixmap::create(w, h);
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) image_.as_mut().row(y)[x] = pixel_(x, y);
        }
        ++calls;
        return image_.view();
    }
    int calls = 0;

private:
    Size size_;
    Pixel pixel_;
    Pixmap image_;
};

// The faceplate whose every pixel names its position.
struct CodedFace : Face {
    explicit CodedFace(Size size) : Face(size, coded) {}
};

// The failure text of a call that breaks an invariant.
template <class Call>
std::string broken_text(Call&& call) {
    try {
        call();
    } catch (const common::Broken& e) {
        return e.what();
    }
    return "(no failure)";
}

// What a widget or overlay saw at its last draw.
struct Seen {
    int draws = 0;
    std::uint32_t width = 0, height = 0;
    Transform transform{};
    ControlState state{};
    int backdrops = 0;  // backdrop_changed calls
};

// Writes one pixel word over the control's pixel rectangle (clipped to the
// pixmap), or over the whole pixmap when it floods; no rasteriser involved,
// so the written bytes are exact.
class Ink : public Widget {
public:
    Ink(std::uint32_t word, std::shared_ptr<Seen> seen, bool flood = false, bool own_dim = false)
        : word_(word), seen_(std::move(seen)), flood_(flood), own_dim_(own_dim) {}
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& t, const ControlState& state) override {
        if (seen_) *seen_ = Seen{seen_->draws + 1, pixmap.width, pixmap.height, t, state, seen_->backdrops};
        const Point a = t.apply({rect.x, rect.y}), b = t.apply({rect.x + rect.w, rect.y + rect.h});
        const auto lo = [](float v, std::uint32_t n) {
            return static_cast<std::uint32_t>(std::clamp(std::floor(v), 0.0f, static_cast<float>(n)));
        };
        const auto hi = [](float v, std::uint32_t n) {
            return static_cast<std::uint32_t>(std::clamp(std::ceil(v), 0.0f, static_cast<float>(n)));
        };
        const std::uint32_t x0 = flood_ ? 0 : lo(a.x, pixmap.width),
                            x1 = flood_ ? pixmap.width : hi(b.x, pixmap.width);
        const std::uint32_t y0 = flood_ ? 0 : lo(a.y, pixmap.height),
                            y1 = flood_ ? pixmap.height : hi(b.y, pixmap.height);
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x) pixmap.row(y)[x] = word_;
    }
    bool draws_dimmed() const override { return own_dim_; }
    void backdrop_changed() override {
        if (seen_) ++seen_->backdrops;
    }

private:
    std::uint32_t word_;
    std::shared_ptr<Seen> seen_;
    bool flood_, own_dim_;
};

// An overlay filling its rectangle in one colour.
class Panel : public Overlay {
public:
    Panel(Rect rect, std::optional<Rect> opaque, Colour colour = Colour::rgba8(0, 0, 255),
          std::shared_ptr<Seen> seen = nullptr)
        : rect_(rect), opaque_(opaque), colour_(colour), seen_(std::move(seen)) {}
    Rect rect() const override { return rect_; }
    std::optional<Rect> opaque() const override { return opaque_; }
    void draw(PixmapMut& pixmap, const Transform& t) override {
        if (seen_) *seen_ = Seen{seen_->draws + 1, pixmap.width, pixmap.height, t, {}};
        fill_rect(pixmap, rect_, Paint::solid(colour_), t);
    }

private:
    Rect rect_;
    std::optional<Rect> opaque_;
    Colour colour_;
    std::shared_ptr<Seen> seen_;
};

inline std::unique_ptr<Overlay> panel(Rect rect, std::optional<Rect> opaque = std::nullopt,
                                      Colour colour = Colour::rgba8(0, 0, 255)) {
    return std::make_unique<Panel>(rect, opaque, colour);
}

// Two plain pages: PNG files of the whole faceplate at scale 1, one colour each.
struct Pages {
    std::vector<std::uint8_t> red = png_file::solid(1120, 570, {200, 0, 0, 255});
    std::vector<std::uint8_t> green = png_file::solid(1120, 570, {0, 200, 0, 255});
    std::vector<ScaledPng> red_variants{{1.0f, red}};
    std::vector<ScaledPng> green_variants{{1.0f, green}};
    std::vector<Raster> layers{Raster{0, red_variants, 1120, 570}, Raster{0, green_variants, 1120, 570}};
};

inline const Pages& pages() {
    static const Pages p;
    return p;
}

inline constexpr Rect REGION{400, 300, 200, 100};

// Controls: 0 and 1 always shown, 2 on page 0 and 3 on page 1 of group "fx"
// (both inside the region), 4 a wide one across the bottom-left corner.
inline const std::vector<Control>& controls() {
    static const std::vector<Control> c{
        {Rect{10, 10, 20, 20}, "a", nullptr, KindTag::Knob, ControlId{0}, std::nullopt},
        {Rect{100.5f, 50.25f, 30, 30}, "b", nullptr, KindTag::Knob, ControlId{1}, std::nullopt},
        {Rect{420, 320, 40, 40}, "front", nullptr, KindTag::Knob, ControlId{2}, PageRef{0, 0}},
        {Rect{500, 320, 40, 40}, "back", nullptr, KindTag::Knob, ControlId{3}, PageRef{0, 1}},
        {Rect{0, 540, 200, 30}, "corner", nullptr, KindTag::Fader, ControlId{4}, std::nullopt},
    };
    return c;
}

inline const std::vector<PageGroup>& groups() {
    static const std::vector<PageGroup> g{{"fx", pages().layers, REGION}};
    return g;
}

inline const Layout& layout() {
    static const Layout l{controls(), groups(), Size{1120, 570}};
    return l;
}

// Widgets of distinct colours, each noting its draws.
struct Widgets {
    std::vector<std::shared_ptr<Seen>> seen;
    std::vector<std::unique_ptr<Widget>> list;
};

inline std::uint32_t colour_of(std::size_t i) {
    return pack(Rgba8{static_cast<std::uint8_t>(40 * i + 20), 0, 255, 255});
}

inline Widgets widgets(std::size_t n = 5, std::optional<std::size_t> flood = std::nullopt) {
    Widgets w;
    for (std::size_t i = 0; i < n; ++i) {
        w.seen.push_back(std::make_shared<Seen>());
        w.list.push_back(std::make_unique<Ink>(colour_of(i), w.seen.back(), flood == i));
    }
    return w;
}

// A compositor over the layout, its frame, the faceplate and the states.
struct Rig {
    Widgets w = widgets();
    Compositor compositor = Compositor::with_widgets(layout(), std::move(w.list));
    CodedFace face{layout().size};
    Pixmap frame = *Pixmap::create(1120, 570);
    std::vector<ControlState> states = std::vector<ControlState>(5);

    std::vector<PixelRect> render() {
        const FrameSize size = compositor.frame_size();
        if (frame.width() != size.width || frame.height() != size.height)
            frame = *Pixmap::create(size.width, size.height);
        const auto drawn = compositor.render(frame.as_mut(), face, states);
        return {drawn.begin(), drawn.end()};
    }
    std::vector<PixelRect> damage() const {
        return {compositor.damage_list().begin(), compositor.damage_list().end()};
    }
};

}  // namespace compositor_fixture

namespace loomwright_core {
inline void PrintTo(const PixelRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
}  // namespace loomwright_core
