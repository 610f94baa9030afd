/*
 * The operations of Qualcomm's engine library TestEngine that Brennock calls
 * (connections and the configuration cache), as Brennock calls them.  The
 * library links against a libTestEngine.so found beside it.  Arguments that
 * Brennock always passes as constants carry the values noted.
 */
#ifndef BRENNOCK_TEST_ENGINE_H
#define BRENNOCK_TEST_ENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A connection; 0 is none. */
typedef uint32_t TeHandle;

/* Opens a connection to the device at `port` over `transport` (a transport
 * code, -1 for none); `retryTimeout` 1000, `usbTimeout` 0.  0 when it cannot
 * be made. */
TeHandle openTestEngine(int32_t transport, const char* port, uint32_t dataRate, int32_t retryTimeout,
                        int32_t usbTimeout);
/* `store`: "<database path>:<store name>".  1 on success. */
int32_t teConfigCacheInit(TeHandle handle, const char* store);
/* Loads the device's configuration into the cache; `file` NULL, `flags` 0.
 * 1 on success. */
int32_t teConfigCacheRead(TeHandle handle, const char* file, uint32_t flags);
/* The item's value as text into `value` (room: *maxLen bytes).  Success in
 * the lowest bit. */
int32_t teConfigCacheReadItem(TeHandle handle, const char* key, char* value, uint32_t* maxLen);
/* Success in the lowest bit. */
int32_t teConfigCacheWriteItem(TeHandle handle, const char* key, const char* value);
/* Writes the cache to the device; `file` NULL, `flags` 0.  1 on success. */
int32_t teConfigCacheWrite(TeHandle handle, const char* file, uint32_t flags);
/* `mode` 2 after reading, 1 after writing. */
int32_t closeTestEngineEx(TeHandle handle, uint32_t mode);

#ifdef __cplusplus
}
#endif

#endif /* BRENNOCK_TEST_ENGINE_H */
