#pragma once
// Optional host services of text entry.
//
// PromptHost  asks the user for a line of text on the host's side; a text
//             field that finds one hands its editing to it entirely and
//             takes the answer later through a Prompt.
// Clipboard   gives the clipboard's text for pasting.
//
// The editor state keeps an optional Clipboard and its preset session an
// optional PromptHost; nothing in this editor installs either, and text
// fields then edit locally and ignore the paste key. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/shared.hpp"

namespace loomwright {

// What a prompt holds: no answer yet, the user's cancel, or the entered text.
struct PromptAnswer {
    enum class Kind : std::uint8_t { Pending, Cancelled, Text };

    Kind kind = Kind::Pending;
    std::string text;  // Text only

    static PromptAnswer pending() { return {}; }
    static PromptAnswer cancelled() { return {Kind::Cancelled, {}}; }
    static PromptAnswer entered(std::string text) { return {Kind::Text, std::move(text)}; }

    bool is_pending() const noexcept { return kind == Kind::Pending; }

    friend bool operator==(const PromptAnswer&, const PromptAnswer&) = default;
};

// The answer slot of one host prompt. The host keeps a second handle to the
// slot and writes the answer into it when the user is done; it may attach an
// object that keeps its prompt alive until the answer has been taken.
class Prompt {
public:
    using Slot = common::Shared<PromptAnswer>;

    // A prompt over `slot`, with the host's object to release once answered.
    explicit Prompt(Slot slot, std::shared_ptr<void> keep_alive = nullptr)
        : slot_(std::move(slot)), keep_alive_(std::move(keep_alive)) {}

    // A fresh slot holding no answer yet.
    static Slot make_slot() { return Slot::make_named("the prompt's answer is busy"); }

    // Takes the answer out of the slot, leaving it pending; a cancel or a
    // text releases the attached object. A slot that is gone or borrowed is
    // a broken invariant (common::Broken).
    PromptAnswer answer();

    // Whether the host's object is still attached.
    bool holds_host_object() const noexcept { return keep_alive_ != nullptr; }

private:
    Slot slot_;
    std::shared_ptr<void> keep_alive_;
};

class PromptHost {
public:
    virtual ~PromptHost() = default;
    // Shows a prompt labelled `label` holding `current`; the answer arrives
    // in the returned prompt's slot.
    virtual Prompt ask(std::string_view label, std::string_view current) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text, or none when it holds no text.
    virtual std::optional<std::string> text() = 0;
};

}  // namespace loomwright
