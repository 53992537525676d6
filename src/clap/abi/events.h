/* Event records and event lists of the CLAP ABI. */
#ifndef LOOMWRIGHT_CLAP_ABI_EVENTS_H
#define LOOMWRIGHT_CLAP_ABI_EVENTS_H

#include "clap/abi/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Carries time-stamped notes, parameter changes, transport and MIDI between host and plug-in as
   records of different sizes behind one common header. A reader takes a header pointer from
   clap_input_events, checks space_id and then type, and only then casts to the matching record. A
   writer fills in size, time, space_id and type before it hands the header to try_push. The header
   is therefore the first member of the event records, and the assertions at the end pin the layout
   both sides rely on. */
typedef struct clap_event_header {
    uint32_t size;     /* size of the whole event record, header included */
    uint32_t time;     /* sample offset within the block */
    uint16_t space_id; /* event space; CLAP_CORE_EVENT_SPACE_ID for the types below */
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

/* Type numbers have meaning only within their space: type 5 is PARAM_VALUE here but may be
   something else in another space, so test space_id first. */
static const uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum clap_event_flags {
    /* Marks an event from live playing, such as a key press or a turned knob, as opposed to one
       played back from the song. */
    CLAP_EVENT_IS_LIVE = 1 << 0,
    /* Asks the host not to record the event, for example when a parameter moves because of a MIDI
       controller that is itself recorded. */
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

/* These numbers cross the binary interface in header.type, so they can't be reordered or reused.
   Several types share a record: the first four use clap_event_note, and the two gesture types use
   clap_event_param_gesture. */
enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

/* Note events: NOTE_ON, NOTE_OFF, NOTE_CHOKE, NOTE_END. A negative note id,
 * port, channel or key is a wildcard. */
typedef struct clap_event_note {
    clap_event_header_t header;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double velocity; /* 0 to 1 */
} clap_event_note_t;

/* Selects the unit of the value in clap_event_note_expression: volume is a linear gain, pan runs
   from 0 (left) through 0.5 (centre) to 1 (right), and tuning is an offset in semitones. */
enum {
    CLAP_NOTE_EXPRESSION_VOLUME = 0,
    CLAP_NOTE_EXPRESSION_PAN = 1,
    CLAP_NOTE_EXPRESSION_TUNING = 2,
    CLAP_NOTE_EXPRESSION_VIBRATO = 3,
    CLAP_NOTE_EXPRESSION_EXPRESSION = 4,
    CLAP_NOTE_EXPRESSION_BRIGHTNESS = 5,
    CLAP_NOTE_EXPRESSION_PRESSURE = 6,
};
typedef int32_t clap_note_expression;

typedef struct clap_event_note_expression {
    clap_event_header_t header;
    clap_note_expression expression_id;
    /* The target fields down to key follow the same wildcard rule as in note events: note_id -1
       with key 60 addresses the notes sounding on key 60. */
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_note_expression_t;

typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    /* The pointer the plug-in gave in clap_param_info.cookie, handed back so that it can skip the
       lookup by param_id. It may be null, and then param_id has to be used. */
    void* cookie;
    /* With note_id, port_index, channel and key all at -1 the value applies to the whole
       parameter; other values narrow it to matching notes. */
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_param_value_t;

typedef struct clap_event_param_mod {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    /* An offset on top of the parameter's value, not a replacement: value 0.5 with amount 0.2
       sounds as 0.7, while the stored value stays 0.5. */
    double amount;
} clap_event_param_mod_t;

/* PARAM_GESTURE_BEGIN and PARAM_GESTURE_END. */
typedef struct clap_event_param_gesture {
    clap_event_header_t header;
    /* A begin and its later end carry the same id; the value events between them form one user
       movement. */
    clap_id param_id;
} clap_event_param_gesture_t;

/* The HAS bits tell which fields of clap_event_transport hold meaningful data, so test the bit
   before reading the field. The IS bits describe the state of playback. */
enum clap_transport_flags {
    CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

/* Fixed-point musical and clock time: value / 2^31 beats or seconds. */
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
/* The LL suffix is needed: 1 << 31 does not fit a 32-bit int. A position of 1.5 beats is stored as
   1.5 * 2147483648 = 3221225472. */
static const int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
static const int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

typedef struct clap_event_transport {
    clap_event_header_t header;
    uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo; /* beats per minute */
    /* Tempo change per sample, applied until the next transport event; at 120 with 0.001, the
       tempo 100 samples later is 120.1. */
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    /* Song position in beats at which the current bar starts, so song_pos_beats - bar_start is the
       fixed-point position within the bar. */
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

typedef struct clap_event_midi {
    clap_event_header_t header;
    uint16_t port_index;
    uint8_t data[3];
} clap_event_midi_t;

typedef struct clap_event_midi_sysex {
    clap_event_header_t header;
    uint16_t port_index;
    /* Points to bytes outside the record. Copying header.size bytes copies this pointer but not
       the message, so keeping the event past the call needs a copy of the buffer too. */
    const uint8_t* buffer;
    /* Length of buffer in bytes, separate from header.size, which covers the record alone. */
    uint32_t size;
} clap_event_midi_sysex_t;

typedef struct clap_event_midi2 {
    clap_event_header_t header;
    uint16_t port_index;
    uint32_t data[4];
} clap_event_midi2_t;

/* Input events, sorted by time; owned by the host, valid during the call. */
typedef struct clap_input_events {
    void* ctx;
    uint32_t (*size)(const struct clap_input_events* list);
    const clap_event_header_t* (*get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

/* Output events; try_push copies the event and answers false when it could not. */
typedef struct clap_output_events {
    void* ctx;
    bool (*try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_event_header_t, 16);
CLAP_ABI_OFFSET(clap_event_header_t, time, 4);
CLAP_ABI_OFFSET(clap_event_header_t, space_id, 8);
CLAP_ABI_OFFSET(clap_event_header_t, type, 10);
CLAP_ABI_OFFSET(clap_event_header_t, flags, 12);

CLAP_ABI_SIZE(clap_event_note_t, 40);
CLAP_ABI_OFFSET(clap_event_note_t, note_id, 16);
CLAP_ABI_OFFSET(clap_event_note_t, port_index, 20);
CLAP_ABI_OFFSET(clap_event_note_t, channel, 22);
CLAP_ABI_OFFSET(clap_event_note_t, key, 24);
/* key ends at 26, and the double aligns to 8, which leaves 6 bytes of padding before velocity. */
CLAP_ABI_OFFSET(clap_event_note_t, velocity, 32);

CLAP_ABI_SIZE(clap_event_note_expression_t, 40);
CLAP_ABI_OFFSET(clap_event_note_expression_t, expression_id, 16);
CLAP_ABI_OFFSET(clap_event_note_expression_t, note_id, 20);
CLAP_ABI_OFFSET(clap_event_note_expression_t, port_index, 24);
CLAP_ABI_OFFSET(clap_event_note_expression_t, key, 28);
CLAP_ABI_OFFSET(clap_event_note_expression_t, value, 32);

CLAP_ABI_SIZE(clap_event_param_value_t, 56);
CLAP_ABI_OFFSET(clap_event_param_value_t, param_id, 16);
CLAP_ABI_OFFSET(clap_event_param_value_t, cookie, 24);
CLAP_ABI_OFFSET(clap_event_param_value_t, note_id, 32);
CLAP_ABI_OFFSET(clap_event_param_value_t, port_index, 36);
CLAP_ABI_OFFSET(clap_event_param_value_t, channel, 38);
CLAP_ABI_OFFSET(clap_event_param_value_t, key, 40);
CLAP_ABI_OFFSET(clap_event_param_value_t, value, 48);

CLAP_ABI_SIZE(clap_event_param_mod_t, 56);
/* The fields before amount repeat those of clap_event_param_value, so amount sits at the offset
   that value has there. */
CLAP_ABI_OFFSET(clap_event_param_mod_t, amount, 48);

CLAP_ABI_SIZE(clap_event_param_gesture_t, 20);
CLAP_ABI_OFFSET(clap_event_param_gesture_t, param_id, 16);

CLAP_ABI_SIZE(clap_event_transport_t, 104);
CLAP_ABI_OFFSET(clap_event_transport_t, flags, 16);
CLAP_ABI_OFFSET(clap_event_transport_t, song_pos_beats, 24);
CLAP_ABI_OFFSET(clap_event_transport_t, song_pos_seconds, 32);
CLAP_ABI_OFFSET(clap_event_transport_t, tempo, 40);
CLAP_ABI_OFFSET(clap_event_transport_t, tempo_inc, 48);
CLAP_ABI_OFFSET(clap_event_transport_t, loop_start_beats, 56);
CLAP_ABI_OFFSET(clap_event_transport_t, loop_end_beats, 64);
CLAP_ABI_OFFSET(clap_event_transport_t, loop_start_seconds, 72);
CLAP_ABI_OFFSET(clap_event_transport_t, loop_end_seconds, 80);
CLAP_ABI_OFFSET(clap_event_transport_t, bar_start, 88);
CLAP_ABI_OFFSET(clap_event_transport_t, bar_number, 96);
CLAP_ABI_OFFSET(clap_event_transport_t, tsig_num, 100);
CLAP_ABI_OFFSET(clap_event_transport_t, tsig_denom, 102);

/* The data bytes end at 21; the header's 4-byte alignment rounds the size up to 24. */
CLAP_ABI_SIZE(clap_event_midi_t, 24);
CLAP_ABI_OFFSET(clap_event_midi_t, port_index, 16);
CLAP_ABI_OFFSET(clap_event_midi_t, data, 18);

CLAP_ABI_SIZE(clap_event_midi_sysex_t, 40);
CLAP_ABI_OFFSET(clap_event_midi_sysex_t, buffer, 24);
CLAP_ABI_OFFSET(clap_event_midi_sysex_t, size, 32);

CLAP_ABI_SIZE(clap_event_midi2_t, 36);
CLAP_ABI_OFFSET(clap_event_midi2_t, data, 20);

CLAP_ABI_SIZE(clap_input_events_t, 24);
CLAP_ABI_OFFSET(clap_input_events_t, size, 8);
CLAP_ABI_OFFSET(clap_input_events_t, get, 16);
CLAP_ABI_SIZE(clap_output_events_t, 16);
CLAP_ABI_OFFSET(clap_output_events_t, try_push, 8);

#endif
