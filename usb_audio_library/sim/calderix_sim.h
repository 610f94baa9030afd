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
 * the identity memory at 0x0A54, the board version to register 0x0FFE; the
 * digital-audio units (0x100A, 0x101A) report 24-bit ports in 0x0121 and
 * 0x0221 (the width less one).  Returns the unit id (1, 2, ...) or -1. */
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

/* ---- The bulk engine --------------------------------------------------
 * Output transfers are decoded when they arrive (32-bit words, 16-bit on
 * product id 0x00F1, most significant byte first, `outChannels` words a
 * frame) to word / scale and played at the unit's decoded clock; a
 * transfer completes once its frames have played.  When the output runs
 * dry and more comes within 500 ms, register 0x0111 counts an underrun.
 * Input transfers complete once their frames are due at the clock; each
 * frame is encoded from the channels' sources (value x scale, saturated;
 * 16-bit words in the order 6, 7, 4, 5, 2, 3, 0, 1 on 0x00F1; the range
 * byte on top of a 24-bit sample on the ranged models).  Frames due with no
 * transfer queued, beyond 8192 of them, are dropped and counted in 0x0210. */
enum {
    CXSIM_SOURCE_CONSTANT = 0, /* a: the value in volts */
    CXSIM_SOURCE_SINE = 1,     /* a: amplitude, b: frequency in Hz */
    CXSIM_SOURCE_RAMP = 2,     /* a: first value, b: step per frame */
    CXSIM_SOURCE_LOOPBACK = 3  /* a: the output channel playing then */
};
enum {
    CXSIM_BULK_BEGIN_FAIL = 1,  /* the transfer cannot be queued */
    CXSIM_BULK_FINISH_FAIL = 2, /* it completes with an error */
    CXSIM_BULK_STALL = 3,       /* it never completes */
    CXSIM_BULK_SHORT = 4        /* an input transfer delivers `param` bytes */
};
/* Frame widths (defaults 2 and 2). */
CALDERIX_SIM_API int CxSim_SetStreamFormat(int unit, int outChannels, int inChannels);
/* Codes per volt of an output / input channel (default 1). */
CALDERIX_SIM_API int CxSim_SetOutputScale(int unit, int channel, double codesPerVolt);
CALDERIX_SIM_API int CxSim_SetInputScale(int unit, int channel, double codesPerVolt);
CALDERIX_SIM_API int CxSim_SetInputSource(int unit, int channel, int kind, double a, double b);
/* The range byte the ranged models send with a channel's samples. */
CALDERIX_SIM_API int CxSim_SetInputRange(int unit, int channel, int range);
/* The next `count` transfers (-1: all) of endpoint `address` after `skip`
 * get the fault. */
CALDERIX_SIM_API int CxSim_AddBulkFault(int unit, int address, int kind, int skip, int count, int param);
/* Output frames kept: received since the last clear, less those the limit
 * dropped. */
CALDERIX_SIM_API long long CxSim_RecordingLength(int unit);
/* Values of an output channel from kept frame `first` on; returns how many. */
CALDERIX_SIM_API int CxSim_ReadRecording(int unit, int channel, long long first, int count, double* values);
CALDERIX_SIM_API int CxSim_ClearRecording(int unit);
/* Input frames the unit has delivered since it was plugged in. */
CALDERIX_SIM_API long long CxSim_InputFramesDelivered(int unit);
/* At most this many values are kept (older frames go first). */
CALDERIX_SIM_API int CxSim_SetRecordingLimit(int unit, long long values);

#endif /* CALDERIX_SIM_H */
