#pragma once
// The editor view over the offscreen tool's sample editor (twenty controls,
// the "fx" page group, eight parameters, a recording link), with helpers to
// run script lines and to reach the state between them, and a panel that
// records what the view asks of it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/view.hpp"
#include "recording_link.hpp"
#include "sample_editor.hpp"
#include "session.hpp"

namespace view_test {

using namespace loomwright;
using namespace loomwright_editor;
namespace sample = offscreen::sample;
using loomwright_bridge::EngineEvent;

struct ViewRig {
    explicit ViewRig(float scale = 1.0f) : ViewRig(offscreen::Options{false, scale}) {}
    explicit ViewRig(const offscreen::Options& options) {
        std::string report;
        auto opened = offscreen::Session::open(options, report);
        if (!opened) throw std::runtime_error(opened.error());
        session = std::move(*opened);
        // Work takes no time unless a test says so: deadlines are exact.
        session->cell().write()->work_clock = [] { return 0.0; };
    }

    // Runs script lines; answers what the last one reported.
    std::string run(std::initializer_list<std::string_view> lines) {
        std::string last;
        for (const std::string_view line : lines) {
            auto changed = session->run(line);
            if (!changed) {
                ADD_FAILURE() << line << ": " << changed.error();
                return {};
            }
            last = std::move(*changed);
        }
        return last;
    }
    std::string run(std::string_view line) { return run({line}); }

    // The first frame drawn and everything since forgotten: the view idle.
    void settle() {
        run({"tick @0", "render"});
        (void)session->recording().take_new();
    }

    // Runs `action` with the state borrowed.
    template <class F>
    decltype(auto) with_state(F&& action) {
        const auto state = session->cell().write();
        return std::forward<F>(action)(*state);
    }

    EditorView& view() { return session->view(); }
    const core::Compositor& compositor() { return session->view().compositor(); }
    std::vector<core::PixelRect> damage() {
        const auto list = compositor().damage_list();
        return {list.begin(), list.end()};
    }
    std::vector<EngineEvent> sent() { return session->recording().take_new(); }

    static core::PixelRect rect_of(std::uint16_t control, float scale = 1.0f) {
        return sample::layout().controls[control].rect.to_physical(scale);
    }

    std::unique_ptr<offscreen::Session> session;
};

// What a Recorder panel saw.
struct Seen {
    std::vector<core::RawEvent> input;
    int polls = 0;
    int updates = 0;
    std::vector<std::string> order;  // "update NAME" in the order updates came
};

// A panel that records its calls and answers what the test gives it.
class Recorder : public Panel {
public:
    using Answer = std::function<Reply(const core::RawEvent&)>;

    Recorder(std::string name, core::Rect rect, std::shared_ptr<Seen> seen)
        : area(rect), name_(std::move(name)), seen_(std::move(seen)) {}

    core::Rect rect() const override { return area; }
    void draw(core::PixmapMut&, const core::Transform&) const override {}
    core::Cursor cursor(float, float) const override { return core::Cursor::Text; }
    Reply input(const core::RawEvent& event, EditorState&) override {
        seen_->input.push_back(event);
        return answer ? answer(event) : Reply::handled();
    }
    std::optional<core::Rect> opaque() const override { return area; }
    bool takes_text() const override { return text; }
    Reply poll(EditorState& state) override {
        ++seen_->polls;
        return on_poll ? on_poll(state) : Reply::ignored();
    }
    Refresh update(const EditorState&) override {
        ++seen_->updates;
        seen_->order.push_back("update " + name_);
        return refresh ? refresh() : Refresh::nothing();
    }

    Answer answer;  // the reply to input; Handled when none
    std::function<Reply(EditorState&)> on_poll;
    std::function<Refresh()> refresh;
    bool text = false;
    core::Rect area;  // the panel's rectangle; a test may move it

private:
    std::string name_;
    std::shared_ptr<Seen> seen_;
};

}  // namespace view_test
