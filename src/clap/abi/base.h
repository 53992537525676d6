/* Base types of the CLAP plug-in ABI (version 1.2.2): version record,
 * identifiers, text sizes, and the helpers the other ABI headers use to
 * pin their layouts. Plain C, usable from C++. */
#ifndef LOOMWRIGHT_CLAP_ABI_BASE_H
#define LOOMWRIGHT_CLAP_ABI_BASE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define CLAP_ABI_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define CLAP_ABI_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Pins the size of a record and the offset of each listed field. */
#define CLAP_ABI_SIZE(type, size) CLAP_ABI_ASSERT(sizeof(type) == (size), "size of " #type)
#define CLAP_ABI_OFFSET(type, field, off) \
    CLAP_ABI_ASSERT(offsetof(type, field) == (off), "offset of " #type "." #field)

#define CLAP_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 2
#define CLAP_VERSION_INIT \
    { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION }

/* Every 1.x version is compatible with every other. */
static inline bool clap_version_is_compatible(clap_version_t v) { return v.major >= 1; }

typedef uint32_t clap_id;
#define CLAP_INVALID_ID UINT32_MAX

#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024

#ifdef __cplusplus
}
#endif

CLAP_ABI_SIZE(clap_version_t, 12);
CLAP_ABI_OFFSET(clap_version_t, minor, 4);
CLAP_ABI_OFFSET(clap_version_t, revision, 8);

#endif
