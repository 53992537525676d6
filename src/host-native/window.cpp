/*
 * Opens the editor inside a host's window and keeps it ticking, drawn and scaled. The view maker
 * reaches the builder through a thread-local slot, and the builder sends a Ticker back through
 * another. From then on two sides work on one Inner behind a cell that hands out borrows:
 * EditorWindow from the shell's callbacks, EmbeddedWindow from the host's calls. A callback that
 * finds the state taken does not wait: resizes and draws are noted for the next timer call, and
 * input events are ignored. A borrow therefore has to end before dispatch, which calls the handler
 * back.
 */
#include "host-native/window.hpp"

#include <cmath>
#include <cstdio>
#include <utility>

#include "host-native/zoom.hpp"

namespace loomwright_host_native {

namespace {

// What open_embedded leaves in the hand-off slot for the builder.
struct Payload {
    ViewMaker make_view;
};

// Thread-local, so openings on different threads do not mix. This works because the shell runs the
// builder inside open_child, on the caller's thread.
std::optional<std::any>& handoff_slot() {
    thread_local std::optional<std::any> slot;
    return slot;
}

// The way back: the builder leaves the window and a handle on its state here, and open_embedded
// collects them, because open_child itself returns only the WindowHandle.
std::optional<Ticker>& ticker_slot() {
    thread_local std::optional<Ticker> slot;
    return slot;
}

// Commands wait here until a window's timer runs on the same thread; a push from another thread
// goes into that thread's own queue.
std::vector<std::uint8_t>& menu_queue() {
    thread_local std::vector<std::uint8_t> queue;
    return queue;
}

// The digit keys choose the zoom steps, '1' the first: one key a step.
static_assert(zoom::ZOOM_STEPS.size() <= 9, "a digit key for every zoom step");

// The step of a digit key, or none for any other key.
std::optional<float> zoom_step_of(const std::string& key) {
    // Only the first character counts. With five steps, for example, '1' to '5' pass and '3' gives
    // index 2; a name such as Enter starts with a letter and falls outside the range.
    if (key.empty() || key[0] < '1' || key[0] >= '1' + static_cast<int>(zoom::ZOOM_STEPS.size()))
        return std::nullopt;
    return zoom::ZOOM_STEPS[static_cast<std::size_t>(key[0] - '1')];
}

// Makes `zoom` the window's zoom, gives the state back and asks the window
// for the base size at that zoom (the frame follows once the shell reports
// the new size); false, with nothing done, at the zoom the window has.
template <class Window>
bool change_zoom(InnerCell::RefMut& in, float zoom, Window& window) {
    if (in->zoom == zoom) return false;
    in->zoom = zoom;
    // The base is copied while the state is still borrowed. The borrow then ends before the window
    // is called, because a shell that reported the new size from inside resize would find the
    // state taken, and resized would have to put the work off.
    const core::Size base = in->base;
    in.release();
    (void)window.resize(static_cast<double>(base.w * zoom), static_cast<double>(base.h * zoom));
    return true;
}

common::Result<ParentWindow> parent_window(const ParentHandle& parent) {
    constexpr const char* INVALID = "Invalid parent window handle: ";
    switch (parent.kind) {
        case ParentHandle::Kind::Xlib:
            if (parent.id == 0) return common::fail(std::string(INVALID) + "the X11 window id is 0");
            // An Xlib id can be wider than the 32 bits the shell takes: cut short, 0x100000001
            // would name window 1, so it is refused instead.
            if (parent.id > 0xFFFFFFFFu) {
                char text[96];
                std::snprintf(text, sizeof text, "the X11 window id 0x%llx does not fit in 32 bits",
                              static_cast<unsigned long long>(parent.id));
                return common::fail(std::string(INVALID) + text);
            }
            return ParentWindow{static_cast<std::uint32_t>(parent.id)};
        case ParentHandle::Kind::Xcb: return ParentWindow{static_cast<std::uint32_t>(parent.id)};
        case ParentHandle::Kind::Other: break;
    }
    return common::fail(std::string(INVALID) + "not an X11 window");
}

}  // namespace

// A side equal to the limit still passes. Nothing is changed here, so EmbeddedWindow::set_scale
// can ask before it touches the window, and apply_scale before it touches the state.
std::optional<std::string> frame_too_large(core::Size base, double physical) {
    const core::FrameSize size = core::pixel_size(base.w, base.h, static_cast<float>(physical));
    if (size.width <= core::MAX_PIXMAP_SIDE && size.height <= core::MAX_PIXMAP_SIDE) return std::nullopt;
    char text[160];
    std::snprintf(text, sizeof text,
                  "the editor's frame at scale %g would be %u by %u pixels, more than %u on a side", physical,
                  size.width, size.height, core::MAX_PIXMAP_SIDE);
    return std::string(text);
}

PointerShape pointer_shape(core::Cursor cursor) noexcept {
    using C = core::Cursor;
    switch (cursor) {
        case C::Default: return PointerShape::Arrow;
        case C::Hand: return PointerShape::PointingHand;
        case C::Grab: return PointerShape::Grabbing;
        case C::ResizeVertical: return PointerShape::ResizeNorthSouth;
        case C::ResizeHorizontal: return PointerShape::ResizeEastWest;
        case C::ResizeDiagonalUp: return PointerShape::ResizeNorthEastSouthWest;
        case C::ResizeDiagonalDown: return PointerShape::ResizeNorthWestSouthEast;
        case C::Text: return PointerShape::TextBeam;
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new cursor has no case.
    return PointerShape::Arrow;
}

// ---- Inner ---------------------------------------------------------------------

Inner::~Inner() {
    // The members are let go in a fixed order, whatever order they are declared in: the view is
    // cancelled and dropped while the presenter and the frame still exist, and the timer stops
    // last.
    if (view) view->cancel();
    view.reset();
    presenter.reset();
    pixmap = core::Pixmap{};
    timer = TimerHandle{};
}

// Carries a new scale through the translator, view, frame and framebuffer. With zoom 1.5 and s 2
// the physical scale is 3, which the translator and the view both use; the translator also gets
// the 2 alone, for wheel pixels. The size test comes first, so a refused scale leaves the state as
// it was.
common::Status Inner::apply_scale(double s) {
    const double physical = static_cast<double>(zoom) * s;
    if (auto too_large = frame_too_large(base, physical)) return common::fail(std::move(*too_large));
    translator.set_scales(physical, s);
    view->set_scale(static_cast<float>(physical));
    const core::FrameSize size = view->frame_size();
    // The old frame's block serves where the new size fits it.
    if (!pixmap.refit(size.width, size.height)) {
        // The old block is let go before the new one is requested, so two frames are not held at
        // once.
        pixmap = core::Pixmap{};
        auto frame = core::Pixmap::create(size.width, size.height);
        if (!frame) throw common::Broken("non-empty editor");
        pixmap = std::move(*frame);
    }
    if (auto resized = presenter->resize(size.width, size.height); !resized) return resized;
    // The resized framebuffer's contents are undefined, so the next present must convert the whole
    // frame and not just the view's rectangles.
    damage = FrameDamage::Full;
    // Making a frame this large and drawing it are too much for one host
    // call: it is drawn at the next tick.
    if (std::uint64_t{size.width} * size.height > DRAW_AT_ONCE_PIXELS) hold_draw_since = clock();
    return {};
}

common::Status Inner::draw() {
    std::span<const core::PixelRect> rects;
    if (const auto drawn = view->render(pixmap.as_mut())) rects = *drawn;
    const auto shown =
        presenter->present(pixmap.view(), rects, damage == FrameDamage::Full, damage == FrameDamage::Exposed);
    if (!shown) return common::pass_on(shown);
    // Reached only after a successful present. After a failure the damage stays noted, and a later
    // draw still covers it.
    damage = FrameDamage::Clean;
    return {};
}

// Lets the host's timer lead and the window's own timer fill in. A tick too close to the last
// accepted one is dropped and records nothing. A window tick also stands down while a host tick is
// recent: if the period were 15 and the guard 5, a host tick at 100 would silence the window's
// timer until 120.
void Inner::tick(TickFrom from) {
    const double now = clock();
    if (last_tick && now - *last_tick < TICK_GUARD_MS) return;
    if (from == TickFrom::Host) {
        last_host_tick = now;
    } else if (last_host_tick && now - *last_host_tick < TIMER_PERIOD_MS + TICK_GUARD_MS) {
        return;
    }
    last_tick = now;
    view->tick(now);
}

void Inner::after_change(WindowContext& window) {
    // Full damage is tested separately because the view may have nothing pending of its own while
    // the frame still has to be shown again.
    if (damage == FrameDamage::Full || view->pending_damage()) window.request_redraw();
    KeyboardMode wanted = KeyboardMode::Host;
    if (view->takes_keys())
        wanted = KeyboardMode::Focus;
    else if (zoom_keys || !text_input)
        wanted = KeyboardMode::Listen;
    // Focus wins whenever the view takes keys; the host keeps the keyboard only with zoom keys off
    // and text_input on. The last mode is remembered, so the window is told only of changes.
    if (keyboard != wanted) {
        keyboard = wanted;
        window.set_keyboard(wanted);
    }
}

// ---- EditorWindow ------------------------------------------------------------------

common::Result<std::unique_ptr<EditorWindow>> EditorWindow::create(std::shared_ptr<WindowContext> window,
                                                                   std::unique_ptr<core::WindowView> view,
                                                                   const WindowOptions& options,
                                                                   Clock clock) {
    // The presenter and the timer can fail, so they are made before any state; an early return
    // destroys what was already made, and the timer handle stops its timer.
    auto presenter = Presenter::create(*window);
    if (!presenter) return common::pass_on(std::move(presenter));
    auto timer = window->insert_timer(TIMER_PERIOD_MS);
    if (!timer) return common::pass_on(std::move(timer));
    const double s = window->scale_factor().value_or(1.0);

    InnerCell cell = InnerCell::make();
    const InnerCell::RefMut taken = cell.write();
    Inner& in = *taken;
    in.view = std::move(view);
    in.presenter.emplace(std::move(*presenter));
    // Stands in until apply_scale refits or replaces it at the real size.
    auto placeholder = core::Pixmap::create(1, 1);
    if (!placeholder) throw common::Broken("1x1");
    in.pixmap = std::move(*placeholder);
    in.translator.set_scales(static_cast<double>(options.zoom) * s, s);
    in.base = options.base;
    in.zoom = options.zoom;
    in.zoom_keys = options.zoom_keys;
    in.text_input = options.text_input;
    in.damage = FrameDamage::Full;
    in.timer = std::move(*timer);
    in.clock = clock;

    // Comes after the fields above because it reads the base, zoom, view, presenter and clock.
    if (auto applied = in.apply_scale(s); !applied) return common::pass_on(std::move(applied));
    // The opening draws its first frame whatever its size.
    in.hold_draw_since.reset();
    if (auto drawn = in.draw(); !drawn) return common::pass_on(std::move(drawn));
    in.after_change(*window);
    return std::unique_ptr<EditorWindow>(new EditorWindow(std::move(cell), std::move(window)));
}

common::Status EditorWindow::draw() {
    auto in = inner_.borrow_mut();
    // A busy state or a held frame is no error: the draw is noted, and on_timer turns the note
    // into full damage and a new redraw request.
    if (!in || (*in)->hold_draw_since) {
        deferred_draw_ = true;
        return {};
    }
    return (*in)->draw();
}

void EditorWindow::damage() {
    auto in = inner_.borrow_mut();
    // Full already covers an expose, so only Clean is raised.
    if (in && (*in)->damage == FrameDamage::Clean) (*in)->damage = FrameDamage::Exposed;
}

common::Status EditorWindow::resized(const WindowInfo& info) {
    auto in = inner_.borrow_mut();
    if (!in) {
        // Only the scale is used later, since the frame's size follows from base and zoom. A
        // further resize before the timer replaces this one.
        deferred_resize_ = info;
        return {};
    }
    auto applied = (*in)->apply_scale(info.scale);
    if (applied) (*in)->after_change(*window_);
    return applied;
}

EventStatus EditorWindow::on_event(const WindowEvent& event) {
    auto in = inner_.borrow_mut();
    if (!in) return EventStatus::Ignored;
    Inner& inner = **in;

    if (const auto* key = std::get_if<WindowEvent::KeyInput>(&event.v)) {
        if (inner.zoom_keys && key->down && !inner.view->panel_open()) {
            if (const std::optional<float> step = zoom_step_of(key->value)) {
                // This may release the borrow, so inner must not be used afterwards. The key is
                // captured even when the window already has that zoom.
                change_zoom(*in, *step, *window_);
                return EventStatus::Captured;
            }
        }
        // Keys are the host's unless the panel on top wants the keyboard.
        if (inner.text_input && !inner.view->takes_keys()) return EventStatus::Ignored;
    }

    if (const auto raw = inner.translator.translate(event)) {
        const core::RawEvent e{*raw, inner.clock()};
        if (inner.view->handle(e) == core::StateUse::Done) {
            const auto cursor = inner.view->cursor();
            // The window is called only when the cursor differs from the last one set, not at each
            // pointer move.
            if (cursor && *cursor != inner.last_cursor) {
                inner.last_cursor = *cursor;
                (void)window_->set_pointer(pointer_shape(*cursor));
            }
        }
    }
    inner.after_change(*window_);
    // The translator makes no raw event of these two, so the view is not asked: the drag is
    // accepted as a copy whatever it carries.
    const bool dragging = std::holds_alternative<WindowEvent::DragEntered>(event.v) ||
                          std::holds_alternative<WindowEvent::DragMoved>(event.v);
    return dragging ? EventStatus::AcceptDropCopy : EventStatus::Captured;
}

void EditorWindow::on_timer() {
    auto in = inner_.borrow_mut();
    if (!in) return;
    Inner& inner = **in;
    // The postponed resize goes first because it may start a new hold. While a hold lasts, the
    // test further down stops before the exchange, so deferred_draw_ stays set for a later timer
    // call.
    if (const auto info = std::exchange(deferred_resize_, std::nullopt)) {
        if (inner.apply_scale(info->scale)) inner.after_change(*window_);
    }
    // Without a host timer: a held frame is drawn by the window's own timer,
    // though not within the call that made it.
    if (inner.hold_draw_since && inner.clock() - *inner.hold_draw_since >= TICK_GUARD_MS)
        inner.hold_draw_since.reset();
    if (!inner.hold_draw_since && std::exchange(deferred_draw_, false)) inner.damage = FrameDamage::Full;
    // The queue is emptied before the commands run, so one pushed meanwhile waits for the next
    // timer call. Value 0 is read back as Undo and any other as Redo, which ties this loop to the
    // enumerator values that push stores.
    const std::vector<std::uint8_t> commands = std::exchange(menu_queue(), {});
    for (const std::uint8_t c : commands)
        (void)inner.view->menu(c == 0 ? core::MenuCommand::Undo : core::MenuCommand::Redo);
    inner.tick(Inner::TickFrom::Window);
    inner.after_change(*window_);
}

// ---- EmbeddedWindow ----------------------------------------------------------------

EmbeddedWindow& EmbeddedWindow::operator=(EmbeddedWindow&& o) noexcept {
    if (this != &o) {
        // The window held so far is closed before the other one is taken over.
        close();
        handle_ = std::move(o.handle_);
        ticker_ = std::move(o.ticker_);
    }
    return *this;
}

void EmbeddedWindow::close() noexcept {
    // The ticker shares ownership of the window, so it goes first and does not keep the window
    // alive past the handle's close.
    ticker_.reset();
    if (handle_) handle_->close();
    handle_.reset();
}

common::Result<InnerCell::RefMut> EmbeddedWindow::state_mut() const {
    // Without a ticker the borrow is tried on an empty cell. Callers test the result before they
    // use ticker_.
    return (ticker_ ? ticker_->inner.lock() : InnerCell{}).borrow_mut();
}

common::Result<InnerCell::Ref> EmbeddedWindow::state() const {
    return (ticker_ ? ticker_->inner.lock() : InnerCell{}).borrow();
}

void EmbeddedWindow::tick() {
    if (!handle_) return;
    {
        // The block ends this borrow before dispatch: the handler's callbacks borrow the same
        // state, and a draw that found it taken would be put off again.
        auto in = state_mut();
        if (!in) return;
        // A frame held back by the call that made it is drawn now.
        if (std::exchange((*in)->hold_draw_since, std::nullopt)) (*in)->damage = FrameDamage::Full;
        (*in)->tick(Inner::TickFrom::Host);
        (*in)->after_change(*ticker_->window);
    }
    handle_->dispatch();
}

void EmbeddedWindow::set_zoom(float zoom) {
    if (!std::isfinite(zoom)) return;
    zoom = zoom::nearest_zoom(zoom);
    if (!handle_) return;
    auto in = state_mut();
    // This resizes through the handle, where a digit key goes through the window context; either
    // way the frame changes only when resized is called.
    if (in && change_zoom(*in, zoom, *handle_)) ticker_->window->request_redraw();
}

void EmbeddedWindow::set_badge(std::optional<std::string> text) {
    auto in = state_mut();
    if (!in) return;
    (*in)->view->set_badge(std::move(text));
    if ((*in)->view->pending_damage()) ticker_->window->request_redraw();
}

void EmbeddedWindow::set_scale(double scale) {
    if (!handle_ || !std::isfinite(scale) || scale <= 0.0) return;
    // Refused before the window grows, when the frame would not fit.
    if (const auto in = state(); in && frame_too_large((*in)->base, static_cast<double>((*in)->zoom) * scale))
        return;
    // The read borrow ended with the if statement above, so the state is free again when the shell
    // is called.
    handle_->set_scale(scale);
}

void EmbeddedWindow::show() {
    if (handle_) (void)handle_->show();
}

void EmbeddedWindow::hide() {
    if (handle_) (void)handle_->hide();
}

std::optional<float> EmbeddedWindow::zoom() const {
    const auto in = state();
    if (!in) return std::nullopt;
    return (*in)->zoom;
}

// ---- opening ---------------------------------------------------------------------------

Builder window_builder(const WindowOptions& options, Clock clock) {
    return [options,
            clock](std::shared_ptr<WindowContext> window) -> common::Result<std::unique_ptr<WindowHandler>> {
        // Taken out before anything can fail, so one payload serves one opening; the local also
        // keeps alive what payload points into.
        std::optional<std::any> taken = std::exchange(handoff_slot(), std::nullopt);
        if (!taken) return common::fail(HANDOFF_EMPTY);
        // The pointer form of any_cast gives null for another type instead of throwing, so a
        // mismatch becomes an error result.
        const auto* payload = std::any_cast<Payload>(&*taken);
        if (!payload) return common::fail(HANDOFF_MISMATCH);
        auto view = payload->make_view(window);
        if (!view) return common::pass_on(std::move(view));
        auto editor = EditorWindow::create(window, std::move(*view), options, clock);
        if (!editor) return common::pass_on(std::move(editor));
        ticker_slot() = Ticker{std::move(window), (*editor)->inner()};
        return std::unique_ptr<WindowHandler>(std::move(*editor));
    };
}

common::Result<EmbeddedWindow> open_embedded(const ParentHandle& parent, const WindowOptions& options,
                                             ViewMaker make_view, Shell& shell, Clock clock) {
    handoff_slot() = std::any(Payload{std::move(make_view)});
    // The size is logical: a base of 400 by 300 at zoom 1.5 asks for 600 by 450, and the scale
    // travels separately.
    const WindowSettings settings{options.title, static_cast<double>(options.base.w * options.zoom),
                                  static_cast<double>(options.base.h * options.zoom), options.scale};
    const auto target = parent_window(parent);
    if (!target) {
        handoff_slot().reset();
        return common::pass_on(target);
    }
    auto handle = shell.open_child(*target, settings, window_builder(options, clock));
    // Clears a payload the builder did not take, as when the shell fails before running it. The
    // ticker slot is emptied before the error test too, so nothing is left for the next opening.
    handoff_slot().reset();
    std::optional<Ticker> ticker = std::exchange(ticker_slot(), std::nullopt);
    if (!handle) return common::pass_on(std::move(handle));
    return EmbeddedWindow(std::move(*handle), std::move(ticker));
}

namespace handoff {
// Accepts any type; the builder answers HANDOFF_MISMATCH for one that is not its own Payload.
void put(std::any payload) { handoff_slot() = std::move(payload); }
bool empty() { return !handoff_slot().has_value(); }
}  // namespace handoff

namespace menu {
// Only stores the command; the view gets it at the next timer call that can borrow the state.
void push(core::MenuCommand command) { menu_queue().push_back(static_cast<std::uint8_t>(command)); }
}  // namespace menu

}  // namespace loomwright_host_native
