#pragma once
// The editor-side truth of every parameter value of one instance.
//
// Every change goes through an Edit, which names its Origin, clamps the value
// with the parameter's row and logs it; gestures (begin .. end) opened by the
// editor become undo changes. Main thread only.
#include <cstdint>
#include <span>
#include <vector>

#include "model/event_log.hpp"
#include "model/param.hpp"
#include "model/request.hpp"
#include "model/undo.hpp"

namespace loomwright_model {

class Edit;

struct GestureSlot {
    static constexpr std::uint8_t IDLE = 3;

    float before = 0.0f;        // the value when the gesture opened
    std::uint8_t state = IDLE;  // the Origin that opened it, or IDLE

    bool is_open() const noexcept { return state != IDLE; }
};

class Model {
public:
    // Every value at its row's clamped default, every gesture idle, an empty
    // log, no undo history. The table is borrowed (static tables outlive every
    // model) and must be sound (check_table); an unsound one is broken wiring
    // and throws common::Broken.
    explicit Model(std::span<const ParamSpec> params);

    std::span<const ParamSpec> params() const noexcept { return params_; }
    std::span<const float> values() const noexcept { return values_; }
    // The value of parameter `index`; an index outside the table throws common::Broken.
    float value(std::uint32_t index) const;
    std::span<const GestureSlot> gestures() const noexcept { return gestures_; }
    bool any_gesture_open() const noexcept;

    EventLog& log() noexcept { return log_; }
    const EventLog& log() const noexcept { return log_; }
    UndoStack& undo_stack() noexcept { return undo_stack_; }
    const UndoStack& undo_stack() const noexcept { return undo_stack_; }

    // Queued requests, oldest first; bindings append, the editor view takes them.
    std::vector<Request>& requests() noexcept { return requests_; }
    std::vector<Request> take_requests() noexcept;

    // A handle for changes made by `origin`; exclusive use of the model while it lives.
    Edit edit(Origin origin) noexcept;

    // Replays the newest undo group backwards (or the newest redo group
    // forwards). False, with nothing changed, while any gesture is open or
    // when there is nothing to replay.
    bool undo();
    bool redo();
    // One replayed change: begin, set and end with origin Replay.
    void replay(std::uint32_t index, float value);

    // After a whole state was loaded: undo and redo are cleared, an open group
    // stays open, and open gestures stay open with `before` moved to the newly
    // loaded values (so ending them records only what changes from now on).
    void forget_history();

private:
    friend class Edit;

    void check_index(std::uint32_t index) const;
    void append(LogEvent::Kind kind, Origin origin, std::uint32_t index, float value);

    std::vector<float> values_;
    std::vector<GestureSlot> gestures_;
    EventLog log_;
    UndoStack undo_stack_;
    std::vector<Request> requests_;
    std::span<const ParamSpec> params_;
};

class Edit {
public:
    Edit(Model& model, Origin origin) noexcept : model_(model), origin_(origin) {}
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    Origin origin() const noexcept { return origin_; }
    Model& model() noexcept { return model_; }
    const Model& model() const noexcept { return model_; }
    float value(std::uint32_t index) const { return model_.value(index); }

    // Opens gesture `index` unless it is open (then its opener keeps it).
    void begin(std::uint32_t index);
    // Stores the clamped value and logs it when its bits differ from the stored
    // value. A value that is not a number is ignored: it never reaches the model.
    void set(std::uint32_t index, float value);
    // The same for a position 0..1 along the row's taper; NaN is ignored.
    void set_normalized(std::uint32_t index, float position);
    // Closes gesture `index`; an editor gesture whose value changed becomes an
    // undo change.
    void end(std::uint32_t index);
    // One gesture back to the row's default.
    void reset(std::uint32_t index);
    // Every value that differs from the stored one, as one gesture each, all
    // in one undo group (a preset load). Values that are not numbers are
    // skipped; an array longer than the table throws common::Broken.
    void group(std::span<const float> values);

    // Queues a request for the editor view.
    void request(const Request& request) { model_.requests_.push_back(request); }

private:
    Model& model_;
    Origin origin_;
};

}  // namespace loomwright_model
