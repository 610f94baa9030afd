/*
 * Controls of the test build of Brennock (its own output folder, next to the
 * 15 exports).  The test build waits on a scaled clock that records every
 * wait, keeps the operator notices, can fail serial writes, and describes
 * the library-wide state as text.
 */
#ifndef BRENNOCK_SIM_H
#define BRENNOCK_SIM_H

#ifdef __cplusplus
#define BRENNOCK_SIM_API extern "C" __attribute__((visibility("default")))
#else
#define BRENNOCK_SIM_API __attribute__((visibility("default")))
#endif

/* ---- Clock: every wait is recorded, then slept for its length times the
 * scale (0.01 at load; 0 does not sleep). */
BRENNOCK_SIM_API void BkSim_SetClockScale(double scale);
/* A wait of exactly `ms` sleeps `realMs` instead, whatever the scale. */
BRENNOCK_SIM_API void BkSim_SetWaitRealMs(int ms, int realMs);
BRENNOCK_SIM_API int BkSim_WaitCount(void);
/* Wait i: its length in ms and the thread that waited (as BkSim_ThisThread
 * gives it).  0, or -1 for no such wait. */
BRENNOCK_SIM_API int BkSim_WaitAt(int i, int* ms, unsigned long long* thread);
BRENNOCK_SIM_API long long BkSim_WaitTotalMs(void);
BRENNOCK_SIM_API void BkSim_ClearWaits(void);
BRENNOCK_SIM_API unsigned long long BkSim_ThisThread(void);

/* ---- Notices (message boxes elsewhere). */
BRENNOCK_SIM_API int BkSim_NoticeCount(void);
/* Copies notice i with its zero into `text` (cut to `size`): its length, or
 * -1 for no such notice. */
BRENNOCK_SIM_API int BkSim_NoticeAt(int i, char* text, int size);
BRENNOCK_SIM_API void BkSim_ClearNotices(void);

/* ---- Serial writes: the next `count` writes fail (report -1 with no byte
 * written), or move only `bytes` bytes in their first system call. */
BRENNOCK_SIM_API void BkSim_FailSerialWrites(int count);
BRENNOCK_SIM_API void BkSim_ShortSerialWrites(int count, int bytes);

/* ---- The library-wide state as "name=value" lines; the length of the
 * whole text (copied with its zero as far as `size` allows). */
BRENNOCK_SIM_API int BkSim_StateSnapshot(char* text, int size);

#endif /* BRENNOCK_SIM_H */
