#pragma once
// Programming an Airoha dongle through the Airoha library btapi, loaded from
// the module folder for the burn, then writing its serial-number
// information over its command port.  While the burn connects to the chip,
// reset workers reset the dongle over the same port.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/serial_communication.h"
#include "vendor/btapi.h"

namespace brennock {

inline constexpr const char* kBtApiFileName = "btapi.so";
inline constexpr const char* kDownloadAgentPath = "DaCode/ab1565_da.bin";
inline constexpr std::size_t kBtApiPathBytes = 260;

/// The btapi functions, resolved by name for each burn.
struct BtApi {
    void* module = nullptr;
    BtApiGlobalInitResource globalInitResource = nullptr;
    BtApiGlobalFreeResource globalFreeResource = nullptr;
    BtApiGetHandler getHandler = nullptr;
    void* getSlotHandler = nullptr;
    BtApiDestroyHandler destroyHandler = nullptr;
    void* regCallbackDevice = nullptr;
    void* deRegCallbackDevice = nullptr;
    BtApiTransactStart transactStart = nullptr;
    BtApiTransactParam transactParam = nullptr;
    BtApiTransactComplete transactComplete = nullptr;
    BtApiTransactResult transactResult = nullptr;
    void* setLogResult = nullptr;
};

class AirohaBurner {
public:
    AirohaBurner(std::string portName, std::string snInfo);
    /// Joins every reset worker first.
    ~AirohaBurner();
    AirohaBurner(const AirohaBurner&) = delete;
    AirohaBurner& operator=(const AirohaBurner&) = delete;

    /// 0 on success; -1 (btapi not loaded, the command not written, no
    /// "OK"), 1 (the command port did not open) or the failed task's value.
    int RunAirohaBurn(const char* cfgFile);

    /// 0 when btapi is loaded with every function the burn calls, and
    /// initialised; -1 otherwise.
    int LoadBtApi();
    /// The ConnectSerialHost transaction: 0 connected.
    int ConnectAirohaDevice(BtApiHandle handle);
    /// Starts a reset worker: 2000 ms, then ">RST" CR LF on the command port.
    void StartResetWorker();
    /// 1 when the port opened and the command went out, 0 otherwise.
    int SendResetCommand();
    /// Waits for every reset worker to end.
    void JoinResetWorkers();

    SerialCommunication link;
    std::string strPortName;
    char szBtApiPath[kBtApiPathBytes] = {};
    std::string strSnInfo;

private:
    void ResetDeviceThread();
    int Transaction(BtApiHandle handle, const char* task,
                    const std::vector<std::pair<const char*, std::string>>& params,
                    const std::vector<const char*>& resultKeys, bool readFirstKeyOnSuccessOnly = false);
    int WriteSerialNumber();
    void UnloadBtApi();

    BtApi api_;
    /// One user of `link` at a time: the reset workers and the serial-number step.
    std::mutex linkMutex_;
    std::mutex workersMutex_;
    std::vector<std::thread> workers_;
};

/// Deletes the "*.txt" entries of a folder (a folder entry recursively;
/// symbolic links removed as links, never followed) and then the folder
/// when anything matched; a file at `path` is deleted.
void DeleteBtApiLogs(const std::string& path);

/// The body of BurnAirohaFirmware (arguments checked by the export).
int BurnAirohaFirmwareBody(const char* snInfo, const char* cfgFile, const char* serialPortName);

}  // namespace brennock
