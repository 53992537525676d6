/* Audio buffers and the process record of the CLAP ABI. */
#ifndef LOOMWRIGHT_CLAP_ABI_PROCESS_H
#define LOOMWRIGHT_CLAP_ABI_PROCESS_H

#include "clap/abi/events.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One audio port's channels for one block: either data32 or data64 is set. */
typedef struct clap_audio_buffer {
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask; /* bit n: channel n holds one value for the whole block */
} clap_audio_buffer_t;

enum {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};
typedef int32_t clap_process_status;

typedef struct clap_process {
    int64_t steady_time; /* sample counter, -1 when not available */
    uint32_t frames_count;
    const clap_event_transport_t* transport; /* null for free-running hosts */
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_audio_buffer_t, 32);
CLAP_ABI_OFFSET(clap_audio_buffer_t, data64, 8);
CLAP_ABI_OFFSET(clap_audio_buffer_t, channel_count, 16);
CLAP_ABI_OFFSET(clap_audio_buffer_t, latency, 20);
CLAP_ABI_OFFSET(clap_audio_buffer_t, constant_mask, 24);

CLAP_ABI_SIZE(clap_process_t, 64);
CLAP_ABI_OFFSET(clap_process_t, frames_count, 8);
CLAP_ABI_OFFSET(clap_process_t, transport, 16);
CLAP_ABI_OFFSET(clap_process_t, audio_inputs, 24);
CLAP_ABI_OFFSET(clap_process_t, audio_outputs, 32);
CLAP_ABI_OFFSET(clap_process_t, audio_inputs_count, 40);
CLAP_ABI_OFFSET(clap_process_t, audio_outputs_count, 44);
CLAP_ABI_OFFSET(clap_process_t, in_events, 48);
CLAP_ABI_OFFSET(clap_process_t, out_events, 56);

#endif
