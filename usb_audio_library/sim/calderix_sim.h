/*
 * Controls of the simulated Pellion bus, exported by the test build of the
 * library only (its own output folder, next to the 114 exports).  A test
 * plugs simulated units into an ordered bus, sets their registers and memory,
 * injects faults and reads the journal of every control request a unit
 * received.  Units are named by the id CxSim_Plug returns; positions are
 * DeviceIDs (0 = first in the enumeration).
 */
#ifndef CALDERIX_SIM_H
#define CALDERIX_SIM_H

#ifdef __cplusplus
#define CALDERIX_SIM_API extern "C" __attribute__((visibility("default")))
#else
#define CALDERIX_SIM_API __attribute__((visibility("default")))
#endif

/* Fault kinds. */
enum {
    CXSIM_FAIL = 1,      /* the request fails at once */
    CXSIM_TIMEOUT = 2,   /* the request fails after `param` ms */
    CXSIM_SHORT_READ = 3 /* a device-to-host request moves only `param` bytes */
};
/* Request selectors of a fault besides a request code (0 to 255). */
enum {
    CXSIM_ANY_REQUEST = -1, /* every control request */
    CXSIM_OPEN = -2         /* opening a device object on the unit (kinds FAIL only) */
};

typedef struct CxSimRequest {
    int target;    /* 0 device, 1 other */
    int direction; /* 0 host to device, 1 device to host */
    int request;
    int value;
    int index;
    int length;             /* bytes asked for */
    int moved;              /* bytes moved */
    int ok;                 /* 1 when the request succeeded */
    unsigned char data[64]; /* data sent, or data returned */
    long long beginUs;      /* steady clock, microseconds */
    long long endUs;
} CxSimRequest;

/* Unplugs and forgets every unit. */
CALDERIX_SIM_API void CxSim_Reset(void);
/* Plugs a new unit in at `position` (-1 or past the end: last).  The serial
 * number (at most 12 characters, NULL or "" for empty memory) is written to
 * the identity memory at 0x0A54, the board version to register 0x0FFE.
 * Returns the unit id (1, 2, ...) or -1. */
CALDERIX_SIM_API int CxSim_Plug(int position, unsigned short vendorId, unsigned short productId,
                                const char* friendlyName, const char* serialNumber, int boardVersion);
CALDERIX_SIM_API int CxSim_Unplug(int unit);
/* Plugs an unplugged unit in again at `position`; device objects opened on it
 * before stay dead, as on a real bus. */
CALDERIX_SIM_API int CxSim_Replug(int unit, int position);
CALDERIX_SIM_API int CxSim_DeviceCount(void);

CALDERIX_SIM_API int CxSim_SetRegister(int unit, unsigned short address, unsigned short value);
/* The register's value, or -1 for an unknown unit. */
CALDERIX_SIM_API int CxSim_GetRegister(int unit, unsigned short address);
/* Memory at the address the requests carry on the wire (after any remap). */
CALDERIX_SIM_API int CxSim_WriteMemory(int unit, int wireAddress, const unsigned char* data, int length);
CALDERIX_SIM_API int CxSim_ReadMemory(int unit, int wireAddress, unsigned char* data, int length);

/* The next `count` matching events after `skip` of them get the fault
 * (count -1: every one).  Returns 0, or -1 for an unknown unit. */
CALDERIX_SIM_API int CxSim_AddFault(int unit, int request, int kind, int skip, int count, int param);
CALDERIX_SIM_API int CxSim_ClearFaults(int unit);

CALDERIX_SIM_API int CxSim_JournalSize(int unit);
CALDERIX_SIM_API int CxSim_JournalEntry(int unit, int i, CxSimRequest* entry);
CALDERIX_SIM_API int CxSim_ClearJournal(int unit);
/* Device objects opened on the unit so far. */
CALDERIX_SIM_API int CxSim_OpenCount(int unit);

/* The indirect PLL port: a register of PLL file `pll` (0 or 1), preset or
 * read back; a held done flag keeps 0x1017 at 0 after every command. */
CALDERIX_SIM_API int CxSim_SetPllRegister(int unit, int pll, unsigned short address, unsigned short value);
CALDERIX_SIM_API int CxSim_GetPllRegister(int unit, int pll, unsigned short address);
CALDERIX_SIM_API int CxSim_HoldPllDone(int unit, int hold);
/* Model 1's converter port: ready (0x0F22 reads 1) unless set otherwise;
 * the words taken so far (returns their count, fills at most `max`). */
CALDERIX_SIM_API int CxSim_SetAdcReady(int unit, int ready);
CALDERIX_SIM_API int CxSim_AdcWrites(int unit, unsigned short* words, int max);
/* A bulk endpoint of the unit with its maximum packet size (<= 0 removes
 * it).  Units come with 0x02 and 0x86 (0x01 and 0x81 on product id 0x00F1),
 * 512 bytes each. */
CALDERIX_SIM_API int CxSim_SetBulkEndpoint(int unit, int address, int maxPacketSize);
/* The sample clock the unit is programmed for (direction 1 output, 0
 * input; the two differ only on product id 0x00F1); -1 for an unknown
 * unit. */
CALDERIX_SIM_API double CxSim_SampleRate(int unit, int direction);

#endif /* CALDERIX_SIM_H */
