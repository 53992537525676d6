/*
 * Checks which sample types the first input and output ports carry, prepares up to two 32-bit
 * output channels for in-place rendering, and turns a pair of bounds into a sample range.
 * prepare_f32 settles the types of both ports before it touches a buffer, so a refused block is
 * left unwritten. batch_range serves for_each_batch, whose cuts may lie past the end of the block.
 */
#include "clap/block.hpp"

#include <algorithm>

namespace loomwright_clap {

namespace audio {

std::expected<SampleType, const char*> sample_type(const clap_audio_buffer* port) noexcept {
    if (!port) return SampleType::Both;
    const bool f32 = port->data32 != nullptr, f64 = port->data64 != nullptr;
    if (f32 && !f64) return SampleType::F32;
    if (f64 && !f32) return SampleType::F64;
    if (f32 && f64) return SampleType::Both;
    // A port without channels needs no buffers, so it puts no limit on the other side.
    if (port->channel_count == 0) return SampleType::Both;
    return std::unexpected(INVALID_CHANNEL_BUFFER);
}

std::expected<Channels, const char*> prepare_f32(const Block& block) noexcept {
    const clap_audio_buffer* input = block.inputs.empty() ? nullptr : &block.inputs[0];
    const clap_audio_buffer* output = block.outputs.empty() ? nullptr : &block.outputs[0];
    Channels channels;
    if (!input && !output) return channels;
    channels.has_ports = true;

    const auto in_type = sample_type(input);
    if (!in_type) return common::pass_on(in_type);
    const auto out_type = sample_type(output);
    if (!out_type) return common::pass_on(out_type);
    // Tested before the plain 64-bit case below, so that one 32-bit and one 64-bit side are
    // reported as a mismatch rather than as missing f32 audio.
    if ((*in_type == SampleType::F32 && *out_type == SampleType::F64) ||
        (*in_type == SampleType::F64 && *out_type == SampleType::F32))
        return std::unexpected(MISMATCHED_BUFFER_PAIR);
    if (*in_type == SampleType::F64 || *out_type == SampleType::F64) return std::unexpected(EXPECTED_F32);

    const auto channel = [](const clap_audio_buffer* port, std::uint32_t k) -> float* {
        if (!port || !port->data32 || k >= port->channel_count) return nullptr;
        return port->data32[k];
    };
    // The index k walks both ports together. Mono in and stereo out copies channel 0 and clears
    // channel 1; stereo in and mono out copies channel 0, skips k = 1 for lack of an output, and
    // stops at k = 2 with a count of 1.
    for (std::uint32_t k = 0; channels.count < 2; ++k) {
        float* in = channel(input, k);
        float* out = channel(output, k);
        if (!in && !out) break;
        if (!out) continue;
        if (in && in != out) std::copy_n(in, block.frames, out);
        if (!in) std::fill_n(out, block.frames, 0.0f);
        channels.data[channels.count++] = out;
    }
    channels.frames = channels.count > 0 ? block.frames : 0;
    return channels;
}

}  // namespace audio

namespace processor {

std::pair<std::uint32_t, std::uint32_t> batch_range(Bound start, Bound end, std::uint32_t frames) noexcept {
    const auto limit = [frames](std::uint64_t v) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, frames));
    };
    // The sums are done in 64 bits, since adding 1 to the largest 32-bit value would wrap to 0.
    // With 128 frames, Included 64 to Excluded 200 gives {64, 128}; a start of 300 gives {128,
    // 128}, which the caller sees as empty.
    std::uint64_t from = 0, to = frames;
    if (start.kind == Bound::Included) from = start.value;
    if (start.kind == Bound::Excluded) from = std::uint64_t{start.value} + 1;
    if (end.kind == Bound::Included) to = std::uint64_t{end.value} + 1;
    if (end.kind == Bound::Excluded) to = end.value;
    return {limit(from), limit(to)};
}

}  // namespace processor

}  // namespace loomwright_clap
