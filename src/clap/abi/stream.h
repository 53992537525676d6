/* Host streams of the CLAP ABI, through which plug-in state is saved and loaded. */
#ifndef LOOMWRIGHT_CLAP_ABI_STREAM_H
#define LOOMWRIGHT_CLAP_ABI_STREAM_H

#include "clap/abi/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* read answers the number of bytes read (at most size), 0 at the end, -1 on error. */
typedef struct clap_istream {
    void* ctx;
    int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

/* write answers the number of bytes written (at most size), -1 on error. */
typedef struct clap_ostream {
    void* ctx;
    int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_istream_t, 16);
CLAP_ABI_OFFSET(clap_istream_t, read, 8);
CLAP_ABI_SIZE(clap_ostream_t, 16);
CLAP_ABI_OFFSET(clap_ostream_t, write, 8);

#endif
