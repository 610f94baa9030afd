/*
 * The functions of the Airoha library btapi as Brennock calls them (C calling
 * convention; texts narrow and zero-terminated).  The library is loaded for
 * each Airoha burn from the module folder and resolved by name.  The four
 * functions never called are resolved as plain addresses.
 */
#ifndef BRENNOCK_BTAPI_H
#define BRENNOCK_BTAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The handle of one burn's transactions. */
typedef void* BtApiHandle;

typedef int32_t (*BtApiGlobalInitResource)(void);
typedef int32_t (*BtApiGlobalFreeResource)(void);
typedef BtApiHandle (*BtApiGetHandler)(void);
typedef int32_t (*BtApiDestroyHandler)(BtApiHandle handle);
/* Opens a transaction; `kind` 5. */
typedef int32_t (*BtApiTransactStart)(BtApiHandle handle, int32_t kind);
typedef int32_t (*BtApiTransactParam)(BtApiHandle handle, const char* key, const char* value);
/* Runs the transaction: 0 when its task succeeded. */
typedef int32_t (*BtApiTransactComplete)(BtApiHandle handle);
/* A result text of the transaction into `buffer` of `size` bytes. */
typedef int32_t (*BtApiTransactResult)(BtApiHandle handle, const char* key, char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif /* BRENNOCK_BTAPI_H */
