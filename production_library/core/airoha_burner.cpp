/*
 * Burns firmware into an Airoha dongle through btapi, then sets its serial-number information over
 * the serial port. BurnAirohaFirmwareBody builds one burner per call, and RunAirohaBurn drives the
 * steps: load, connect, send the download agent, erase, write, reboot, serial number. One result
 * value is carried along, so a failed step skips the later ones but not the cleanup. Worker
 * threads reset the dongle during the connect; they share the serial link with the serial-number
 * step under linkMutex_ and must be joined before the burner goes away.
 */
#include "core/airoha_burner.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "core/dongle_log.h"
#include "core/library.h"
#include "core/platform.h"
#include "core/regular_file.h"
#include "core/result_codes.h"

namespace brennock {
namespace {

constexpr int kResetDelayMs = 2000;
constexpr int kRebootWaitMs = 8000;
constexpr int kReplyWaitMs = 500;
constexpr int kConnectRetries = 5;
constexpr int kResultBytes = 4096;
constexpr std::string_view kResetCommand = ">RST\r\n";
constexpr const char* kLogFolderName = "log";

// Folds only ASCII capitals: "A.TXT" and a bare ".txt" match, "a.txt.bak" does not.
bool EndsWithTxt(const char* name)
{
    const std::size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* s = name + n - 4;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return s[0] == '.' && lower(s[1]) == 't' && lower(s[2]) == 'x' && lower(s[3]) == 't';
}

// A symbol that is not found leaves the slot null and gives false; the caller decides whether it
// was required.
template <typename F>
bool Resolve(void* module, const char* name, F& slot)
{
    slot = reinterpret_cast<F>(::dlsym(module, name));
    return slot != nullptr;
}

}  // namespace

void DeleteBtApiLogs(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());  // a file, or a link (never followed)
        return;
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return;
    // Names are collected first and deleted after closedir, so the folder does not change while it
    // is read and no directory handle stays open through the recursion.
    std::vector<std::string> matched;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (EndsWithTxt(e->d_name)) matched.push_back(path + "/" + e->d_name);
    }
    ::closedir(dir);
    // A match may itself be a folder, such as "old.txt": the call then empties it of its own .txt
    // entries and removes it only if it had some and nothing else remains.
    for (const std::string& entry : matched) DeleteBtApiLogs(entry);
    if (!matched.empty()) ::rmdir(path.c_str());  // fails quietly while other entries remain
}

AirohaBurner::AirohaBurner(std::string portName, std::string snInfo)
    : strPortName(std::move(portName)), strSnInfo(std::move(snInfo))
{}

AirohaBurner::~AirohaBurner()
{
    // The workers use this object's members, and destroying a std::thread that is still joinable
    // would terminate the process.
    JoinResetWorkers();
}

void AirohaBurner::JoinResetWorkers()
{
    std::vector<std::thread> workers;
    {
        // The list is swapped out under the lock and joined outside it, so the mutex is not held
        // for the seconds a worker may take. A second call finds an empty list and returns.
        std::lock_guard guard(workersMutex_);
        workers.swap(workers_);
    }
    for (std::thread& t : workers) t.join();
}

void AirohaBurner::StartResetWorker()
{
    std::lock_guard guard(workersMutex_);
    workers_.emplace_back([this] { ResetDeviceThread(); });
}

void AirohaBurner::ResetDeviceThread()
{
    // The delay passes before linkMutex_ is taken, so a sleeping worker does not keep the
    // serial-number step from the port.
    Wait(kResetDelayMs);
    int sent;
    {
        std::lock_guard guard(linkMutex_);
        sent = SendResetCommand();
    }
    if (sent == 0) {
        WriteAirohaLog("重启设备失败");
        Notice("自动重启设备失败，请手动重启");
    }
}

int AirohaBurner::SendResetCommand()
{
    if (link.OpenPort(strPortName.c_str()) != 0) return 0;
    link.serialPort.WriteData(kResetCommand.data(), kResetCommand.size());
    link.serialPort.Close();
    return 1;
}

int AirohaBurner::LoadBtApi()
{
    std::memset(szBtApiPath, 0, sizeof szBtApiPath);
    const std::string& folder = ModuleFolder();
    if (folder.empty()) {
        WriteAirohaLog("查找\\\\失败");
        return -1;
    }
    const std::string withSlash = folder + "/";
    const std::string path = withSlash + kBtApiFileName;
    // The terminating zero counts: with the 8 characters of "btapi.so" and the slash, a folder of
    // 250 characters just fits the 260 bytes, and one of 251 is refused before the copy.
    if (withSlash.size() + 1 > kBtApiPathBytes || path.size() + 1 > kBtApiPathBytes) return -1;
    std::memcpy(szBtApiPath, path.c_str(), path.size() + 1);
    api_ = BtApi{};
    // A btapi.so that is no regular file is never opened (a FIFO would hold
    // the load for ever): it is as missing.
    api_.module = IsRegularFile(szBtApiPath) ? ::dlopen(szBtApiPath, RTLD_NOW | RTLD_LOCAL) : nullptr;
    WriteAirohaLog(szBtApiPath);
    if (api_.module == nullptr) return -1;
    void* m = api_.module;
    // The four functions the burn never calls may be absent; the others not.
    bool complete = Resolve(m, "globalInitResource", api_.globalInitResource);
    // Unlike &&, &= still makes the call after an earlier failure, so each lookup runs and fills
    // its slot.
    complete &= Resolve(m, "globalFreeResource", api_.globalFreeResource);
    complete &= Resolve(m, "getHandler", api_.getHandler);
    Resolve(m, "getSlotHandler", api_.getSlotHandler);
    complete &= Resolve(m, "destroyHandler", api_.destroyHandler);
    Resolve(m, "regCallbackDevice", api_.regCallbackDevice);
    Resolve(m, "deRegCallbackDevice", api_.deRegCallbackDevice);
    complete &= Resolve(m, "transactStart", api_.transactStart);
    complete &= Resolve(m, "transactParam", api_.transactParam);
    complete &= Resolve(m, "transactComplete", api_.transactComplete);
    complete &= Resolve(m, "transactResult", api_.transactResult);
    Resolve(m, "setLogResult", api_.setLogResult);
    if (!complete) {
        UnloadBtApi();
        return -1;
    }
    // Reached only with the required functions resolved; RunAirohaBurn pairs it with
    // globalFreeResource before the unload.
    api_.globalInitResource();
    return 0;
}

void AirohaBurner::UnloadBtApi()
{
    if (api_.module != nullptr) ::dlclose(api_.module);
    api_ = BtApi{};
}

// Runs one btapi task: start, task name, parameters in the given order, complete, then the result
// keys. The outcome is the value of transactComplete alone, 0 for success; the result texts share
// one buffer and are not evaluated. With readFirstKeyOnSuccessOnly a failed task skips the first
// key, so a failed WriteDa reads "result" but not "da_size".
int AirohaBurner::Transaction(BtApiHandle handle, const char* task,
                              const std::vector<std::pair<const char*, std::string>>& params,
                              const std::vector<const char*>& resultKeys, bool readFirstKeyOnSuccessOnly)
{
    api_.transactStart(handle, 5);
    api_.transactParam(handle, "airoha_task", task);
    for (const auto& [key, value] : params) api_.transactParam(handle, key, value.c_str());
    const int r = api_.transactComplete(handle);
    std::vector<char> buffer(kResultBytes, '\0');
    for (std::size_t i = 0; i < resultKeys.size(); ++i) {
        if (i == 0 && readFirstKeyOnSuccessOnly && r != 0) continue;
        api_.transactResult(handle, resultKeys[i], buffer.data(), kResultBytes);
    }
    return r;
}

int AirohaBurner::ConnectAirohaDevice(BtApiHandle handle)
{
    return Transaction(
        handle, "ConnectSerialHost",
        {{"host", "serial"}, {"action", "connect"}, {"device_name", "DUT"}, {"connected_by_usb", "true"}}, {"result"});
}

int AirohaBurner::WriteSerialNumber()
{
    // Held from open to close, so a reset worker still running cannot use the port between the
    // command and its reply.
    std::lock_guard guard(linkMutex_);
    if (link.OpenPort(strPortName.c_str()) != 0) {
        WriteAirohaLog("打开串口失败");
        WriteAirohaLog("Download failed");
        return 1;
    }
    const std::string command = ">SN_INFO_SET=" + strSnInfo + "\r\n";
    // Stays -1 when the write fails, nothing is read or the reply lacks "OK"; the port is closed
    // below in each case.
    int result = -1;
    if (link.serialPort.WriteData(command.data(), command.size()) != -1) {
        Wait(kReplyWaitMs);
        std::memset(link.szReply, 0, sizeof link.szReply);
        const long long n = link.serialPort.ReadData(link.szReply, sizeof link.szReply);
        link.nReceivedLen = static_cast<int>(n);
        // "OK" anywhere within the bytes read (a full buffer has no zero).
        if (n > 0 && ::memmem(link.szReply, static_cast<std::size_t>(n), "OK", 2) != nullptr) {
            WriteAirohaLog("写入蓝牙地址成功");
            result = 0;
        }
    }
    if (link.serialPort.IsOpen()) link.serialPort.Close();
    WriteAirohaLog(result == 0 ? "Download successful" : "Download failed");
    return result;
}

int AirohaBurner::RunAirohaBurn(const char* cfgFile)
{
    if (LoadBtApi() != 0) {
        WriteAirohaLog("加载DLL失败");
        return -1;
    }
    WriteAirohaLog("加载DLL成功");
    const BtApiHandle handle = api_.getHandler();
    std::string folder(szBtApiPath);
    // Keeps the slash: "/opt/m/btapi.so" becomes "/opt/m/", to which the relative agent path is
    // added.
    folder.erase(folder.rfind('/') + 1);
    const std::string agent = folder + kDownloadAgentPath;
    WriteAirohaLog(agent);

    // Started before the connect call, which occupies this thread: the worker sleeps 2 s and can
    // then reset the dongle while the connect is under way.
    StartResetWorker();
    int r = ConnectAirohaDevice(handle);
    // At most six connects, each with its own worker: retries 0 to 4 try again, and at 5 the loop
    // gives up with r still non-zero, which skips the burn steps below.
    for (int retries = 0; r != 0; ++retries) {
        if (retries == kConnectRetries) {
            WriteAirohaLog("连接设备失败");
            break;
        }
        WriteAirohaLog("连接设备失败,重试");
        StartResetWorker();
        r = ConnectAirohaDevice(handle);
    }
    if (r == 0) {
        r = Transaction(handle, "WriteDa",
                        {{"device_name", "DUT"},
                         {"filename", agent},
                         {"bypass_handshake", "true"},
                         {"tcb_reset_dut", "true"},
                         {"chip_id", "AB1565"}},
                        {"da_size", "result"}, true);
        if (r != 0) WriteAirohaLog("写入DA文件失败");
    }
    if (r == 0) {
        r = Transaction(handle, "RaceDaEraseFlash", {{"device_name", "DUT"}}, {"result"});
        if (r != 0) WriteAirohaLog("擦除失败");
    }
    if (r == 0) {
        r = Transaction(handle, "RaceDaWriteFlashFromCfg",
                        {{"device_name", "DUT"}, {"cfg_filename", cfgFile}, {"chip_id", "AB1588"}, {"reboot", "true"}},
                        {"result"});
        if (r != 0) WriteAirohaLog("下载固件失败");
    }
    if (r == 0) {
        r = Transaction(handle, "RaceDaReboot", {{"device_name", "DUT"}}, {"result"});
        if (r != 0) {
            WriteAirohaLog("重启设备失败");
        } else {
            // Gives the dongle 8 s to restart before WriteSerialNumber opens its command port.
            Wait(kRebootWaitMs);
        }
    }
    // Failed burns come through here too. The handler goes first, as it belongs to the library
    // that is released below.
    api_.destroyHandler(handle);
    if (r != 0) {
        WriteAirohaLog("Download failed");
    } else {
        WriteAirohaLog("开始写入蓝牙地址");
        r = WriteSerialNumber();
    }
    // Has to precede UnloadBtApi, which unmaps the code and sets this pointer to null.
    api_.globalFreeResource();
    UnloadBtApi();
    DeleteBtApiLogs(ModuleFolder() + "/" + kLogFolderName);
    return r;
}

int BurnAirohaFirmwareBody(const char* snInfo, const char* cfgFile, const char* serialPortName)
{
    // Inside ">SN_INFO_SET=" ... CR LF a line end would start another command.
    if (std::strpbrk(snInfo, "\r\n") != nullptr) {
        WriteDongleLog("参数不能包含回车、换行或空字符");
        return code::kProgrammingFailed;
    }
    AirohaBurner burn(serialPortName, snInfo);
    WriteDongleLog("设备类型1");
    const int r = burn.RunAirohaBurn(cfgFile);
    // Waits for workers still sleeping or sending, so no reset from this burn comes after the
    // return. The destructor then finds nothing left to join.
    burn.JoinResetWorkers();
    return r == 0 ? code::kSuccess : code::kProgrammingFailed;
}

}  // namespace brennock
