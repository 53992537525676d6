/* Every record of the CLAP ABI that the project uses. */
#ifndef LOOMWRIGHT_CLAP_ABI_CLAP_H
#define LOOMWRIGHT_CLAP_ABI_CLAP_H

#include "clap/abi/audio_ports.h"
#include "clap/abi/entry.h"
#include "clap/abi/events.h"
#include "clap/abi/gui.h"
#include "clap/abi/host.h"
#include "clap/abi/latency.h"
#include "clap/abi/log.h"
#include "clap/abi/note_ports.h"
#include "clap/abi/params.h"
#include "clap/abi/plugin.h"
#include "clap/abi/process.h"
#include "clap/abi/state.h"
#include "clap/abi/stream.h"
#include "clap/abi/timer_support.h"

/* Ids of extensions this plug-in does not offer, named so that callers can ask for them. */
static const char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";
static const char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

#endif
