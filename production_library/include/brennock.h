/*
 * Brennock: dongle production library.  Programs Qualcomm and Airoha dongle
 * firmware, switches on flash security, reads and writes the radio's TX power
 * table, installs the Qualcomm USB driver and keeps firmware files and dongle
 * records in the production database.
 *
 * Texts are narrow, zero-terminated UTF-8 strings.  The exports run on the
 * caller's thread, one at a time, and return only when their work is done.
 *
 * Results:
 *   device exports (BurnFirmware, BurnQualcommFirmware, BurnAirohaFirmware,
 *   SetLock, SetTxPower, GetTxPower): 0 success, a positive code on failure
 *   (6: a required argument is null);
 *   InstallDriver and the database exports: 1 success, 0 failure;
 *   GetAvailablePorts: the flash library's own result;
 *   SetBaudrate: the rate stored.
 *
 * Hosts load the library by path and bind by name; this header gives the
 * prototypes.
 */
#ifndef BRENNOCK_H
#define BRENNOCK_H

#ifdef __cplusplus
#define BRENNOCK_EXTERN_C extern "C"
#else
#define BRENNOCK_EXTERN_C
#endif

/* Every export is declared and defined through this one macro. */
#if defined(BRENNOCK_BUILDING)
#define BRENNOCK_API BRENNOCK_EXTERN_C __attribute__((visibility("default")))
#else
#define BRENNOCK_API BRENNOCK_EXTERN_C
#endif

/* ---- Firmware programming ---------------------------------------------- */
BRENNOCK_API int BurnFirmware(const char* deviceId, const char* firmwarePath);
BRENNOCK_API int BurnQualcommFirmware(const char* deviceId, const char* firmwarePath, const char* serialPortName);
BRENNOCK_API int BurnAirohaFirmware(const char* snInfo, const char* cfgFile, const char* serialPortName);

/* ---- Devices, security and radio --------------------------------------- */
BRENNOCK_API int GetAvailablePorts(unsigned short* maxLen, char* ports, char* transports, unsigned short* count);
BRENNOCK_API int SetLock(const char* deviceId, const char* key);
BRENNOCK_API int InstallDriver(void);
BRENNOCK_API int SetTxPower(const char* deviceId, int powerLevel);
BRENNOCK_API int GetTxPower(const char* deviceId, int* dBm);

/* ---- Production database ----------------------------------------------- */
BRENNOCK_API int UploadFile(const char* pCharDeviceType, const char* pCharVersion, const char* pCharFilePath,
                            const char* pCharVersionInfo, const char* pFileMD5);
/* pCharOutPath: the caller's buffer of at least 256 bytes. */
BRENNOCK_API int DownloadFile(const char* pCharSN, const char* pCharVersion, const char* pCharSaveDir,
                              char* pCharOutPath);
BRENNOCK_API int DeleteRecord(const char* pCharDeviceType, const char* pCharVersion);
BRENNOCK_API int QueryFileBySN(const char* pCharSN, char** ppVersion, char** ppVersionInfo, char** ppFileMD5,
                               char* pCharModel, int* pCount);
BRENNOCK_API int UploadUserInfo(const char* pCharDeviceSN, const char* pCharUserInfo, const char* pCharRecord);
BRENNOCK_API int CheckUserInfo(const char* pCharUserName, const char* pCharPassword);

/* ---- Settings ----------------------------------------------------------- */
/* The baud rate of every serial port and TestEngine connection opened from
 * now on (921600 at load); returns the rate stored. */
BRENNOCK_API int SetBaudrate(int baudRate);

#endif /* BRENNOCK_H */
