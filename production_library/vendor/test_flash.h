/*
 * The operations of Qualcomm's flash-programming library TestFlash that
 * Brennock calls, as Brennock calls them.  The library links against a
 * libTestFlash.so found beside it.  Results are 0 on success; any other value
 * is a failure.  Arguments that Brennock always passes as constants carry
 * the values noted.
 */
#ifndef BRENNOCK_TEST_FLASH_H
#define BRENNOCK_TEST_FLASH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Comma-separated port entries and their transports, parallel; `count`
 * receives the number of ports.  Buffers too small: non-zero, with *maxLen
 * set to the size needed. */
int32_t flGetAvailablePorts(uint16_t* maxLen, char* ports, char* transports, uint16_t* count);

/* Opens the flash connection to the device on port number `port`;
 * `xtal` 0, `delays` 0, `transport` 4. */
int32_t flOpen(uint32_t port, uint32_t xtal, uint32_t delays, uint32_t transport);
/* Reads the firmware files at `path`. */
int32_t flReadProgramFiles(const char* path);
/* `type` 2. */
int32_t flSetFlashType(uint32_t type);
/* `subsystem` 4, `chip` 0. */
int32_t flSetSubsysChipSel(uint32_t subsystem, uint32_t chip);
/* Starts programming in the background. */
int32_t flProgramSpawn(void);
/* Progress in per cent; 100 or more once programming has ended. */
int32_t flGetProgress(void);
/* 0 when the programming that just ended succeeded. */
int32_t flGetLastError(void);
int32_t flSetSecurityKey(const char* key);
/* `enable` 1. */
int32_t flEnableSecurity(uint32_t enable);
/* Ends the flash connection. */
int32_t flClose(void);

#ifdef __cplusplus
}
#endif

#endif /* BRENNOCK_TEST_FLASH_H */
