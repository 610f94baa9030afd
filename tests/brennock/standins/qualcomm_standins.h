/*
 * Controls of the test stand-ins for TestFlash (libTestFlash.so) and
 * TestEngine (libTestEngine.so).  Both write one trace, kept by the TestFlash
 * stand-in: a line per call with its arguments and result.
 *
 * Trace lines:
 *   flGetAvailablePorts(len=256)=0 len=256 count=2
 *   flOpen(5,0,0,4)=0            flReadProgramFiles(/fw.bin)=0
 *   openTestEngine(16,COM5,921600,1000,0)=101
 *   teConfigCacheInit(101,Quorlix/518x.sdb,QCC518X_CONFIG)=1
 *   teConfigCacheRead(101)=1
 *   teConfigCacheReadItem(101,bt2:BD_ADDRESS,len=128)=1
 *   teConfigCacheWriteItem(101,bt2:BD_ADDRESS,[ 0a ])=1
 *   teConfigCacheWrite(101)=1    closeTestEngineEx(101,2)
 */
#ifndef BRENNOCK_QUALCOMM_STANDINS_H
#define BRENNOCK_QUALCOMM_STANDINS_H

#ifdef __cplusplus
#define QC_STANDIN_API extern "C" __attribute__((visibility("default")))
#else
#define QC_STANDIN_API __attribute__((visibility("default")))
#endif

/* ---- The trace (TestFlash stand-in). */
QC_STANDIN_API void QcSim_TraceAppend(const char* line);
QC_STANDIN_API int QcSim_TraceCount(void);
/* Line i with its zero, cut to `size`: its length, or -1. */
QC_STANDIN_API int QcSim_TraceAt(int i, char* line, int size);
QC_STANDIN_API void QcSim_TraceClear(void);

/* ---- TestFlash. */
QC_STANDIN_API void TfSim_Reset(void);
/* The lists the port query delivers, and its result when they fit. */
QC_STANDIN_API void TfSim_SetPorts(const char* ports, const char* transports, int count, int result);
/* Lists that do not fit *maxLen (both with their zero): this result, and
 * *maxLen set to the size needed. */
QC_STANDIN_API void TfSim_SetTooSmallResult(int result);
/* The next port query answers this, whatever the buffers: `result`, the
 * length set to `length` (-1: left), the lists written when `fill`.
 * Queued answers are used in order. */
QC_STANDIN_API void TfSim_QueuePortAnswer(int result, int length, int fill);
/* The next `count` flOpen calls fail (result 1). */
QC_STANDIN_API void TfSim_FailOpens(int count);
/* Results of flReadProgramFiles, flSetFlashType, flSetSubsysChipSel,
 * flProgramSpawn, flGetLastError, flSetSecurityKey, flEnableSecurity by
 * name; -1 for an unknown name. */
QC_STANDIN_API int TfSim_SetResult(const char* operation, int result);
/* Successive flGetProgress values; the last one repeats. */
QC_STANDIN_API void TfSim_SetProgress(const int* values, int count);

/* ---- TestEngine: devices by port name; a port without a device never
 * opens.  Handles count from 101. */
QC_STANDIN_API void TeSim_Reset(void);
QC_STANDIN_API void TeSim_AddDevice(const char* port);
/* The first `count` opens fail (-1: every one). */
QC_STANDIN_API void TeSim_SetOpenFailures(const char* port, int count);
/* The first `count` initialisations answer `value` (-1: every one). */
QC_STANDIN_API void TeSim_SetInitFailures(const char* port, int count, int value);
QC_STANDIN_API void TeSim_SetCacheReadResult(const char* port, int result);
/* After `successes` more cache reads that succeed, every one answers `result`. */
QC_STANDIN_API void TeSim_FailCacheReadsAfter(const char* port, int successes, int result);
QC_STANDIN_API void TeSim_SetCacheWriteResult(const char* port, int result);
/* An item stored on the device, and the results of reading and writing it. */
QC_STANDIN_API void TeSim_SetItem(const char* port, const char* key, const char* value);
QC_STANDIN_API void TeSim_SetItemReadResult(const char* port, const char* key, int result);
QC_STANDIN_API void TeSim_SetItemWriteResult(const char* port, const char* key, int result);
/* The item stored on the device (after a cache write), with its zero: its
 * length, or -1 when there is none. */
QC_STANDIN_API int TeSim_GetItem(const char* port, const char* key, char* value, int size);
/* Connections opened and not closed. */
QC_STANDIN_API int TeSim_OpenConnections(void);

#endif /* BRENNOCK_QUALCOMM_STANDINS_H */
