/* The ABI declarations compile as plain C, layout asserts included. */
#include "clap/abi/clap.h"

int main(void) {
    clap_event_note_t note = {
        {sizeof(clap_event_note_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0}, -1, 0, 0, 60, 1.0};
    return note.key == 60 ? 0 : 1;
}
