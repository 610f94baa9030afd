#include "core/devices.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/calibration_memory.h"
#include "core/device_tables.h"
#include "core/error_codes.h"
#include "core/library.h"
#include "core/log.h"
#include "core/register_protocol.h"
#include "core/streams.h"

namespace calderix {
namespace {

using usb::ControlSetup;
using usb::Direction;
using usb::Target;

struct ModelEntry {
    uint16_t productId;  // 0: selected by no product id
    const char* name;
};

// Indexed by model code.
constexpr ModelEntry kModels[] = {
    {0, ""},
    {0x1004, "Zovek"},
    {0x0082, "Zarnel"},
    {0x1007, "Zilvar"},
    {0x100E, "Zotrin"},
    {0x00A2, "Zumbel"},
    {0x0095, "Varnel"},
    {0x8613, "Quillam"},
    {0x6823, "Ostrev"},
    {0, "Belmora"},
    {0x4611, "Tiskar"},
    {0x1006, "Zirel"},
    {0x00B0, "Yorvane"},
    {0x1005, "Hestrel"},
    {0, "Zilvar"},
    {0x1009, "Zekrin"},
    {0x1008, "Cobrin"},
    {0x100A, "Zavrin"},
    {0x100B, "Dunmere"},
    {0x1003, "Felkast"},
    {0x100C, "Zaltor"},
    {0x100D, "ZovekS"},
    {0x1011, "Zivmar"},
    {0x100F, "Zandor"},
    {0xFFF3, "Zintar"},
    {0x101A, "Zorvel"},
    {0x00F1, "Gruvane"},
    {0x103E, "Hollick"},
    {0x101C, "Istren"},
    {0x4617, "Zelmot"},
    {0x101D, "Jorvath"},
    {0x00F3, "Kelmira"},
    {0x103F, "Lunvar"},
    {0x1040, "Nosket"},
    {0x1031, "Orvenna"},
    {0x101F, "Peskor"},
    {0x1041, "Quendry"},
    {0x1012, "Zolten"},
    {0x1042, "Rastow"},
    {0x1046, "Sulvik"},
    {0x1048, "Zubrak"},
    {0x104A, "ZandorC"},
};
static_assert(std::size(kModels) == 42);

// A device object of this call only, open on the DeviceID (its low 8 bits);
// nullptr when it does not open.  Closed when it goes.
std::unique_ptr<usb::Device> OpenTemporary(int DeviceID)
{
    std::unique_ptr<usb::Device> device = TheBackend().NewDevice();
    if (!device || !device->Open(static_cast<uint8_t>(DeviceID & 0xFF))) return nullptr;
    return device;
}

struct Ids {
    bool present = false;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool Gruvane() const { return present && vendorId == usb::kVendorId && productId == kGruvaneProductId; }
};

Ids ReadIds(int DeviceID)
{
    const std::unique_ptr<usb::Device> device = OpenTemporary(DeviceID);
    if (!device) return {};
    return {true, device->VendorId(), device->ProductId()};
}

bool Probe(usb::Device& device, bool gruvane)
{
    usb::ControlEndpoint* ep = device.ControlEndPt();
    if (ep == nullptr) return false;
    uint8_t data[2] = {0, 0};
    int length = 2;
    return gruvane ? ep->Transfer({Target::Device, Direction::DeviceToHost, 0xC1, 0, 0}, data, length)
                   : ep->Transfer({Target::Device, Direction::HostToDevice, 0x55, 0, 0}, data, length);
}

// Into a caller's 256-byte buffer, cut to 255 bytes.
void CopyText(char* to, const std::string& text)
{
    std::snprintf(to, 256, "%s", text.c_str());
}

// "%s(%s)" of friendly name and serial number.
std::string DeviceName(const std::string& friendly, const std::string& serial)
{
    return friendly + "(" + serial + ")";
}

// Model code, then board version (register 0x0FFE; 0 for model 26).
int ReadModelAndBoardVersion(int DeviceID, int DeviceIndex)
{
    if (const int rc = GetModelCodeByVidPid(DeviceID, DeviceIndex); rc != 0) return rc;
    DeviceSlot& slot = Tables().Slot(DeviceIndex);
    if (slot.ModelCode == kGruvaneModelCode) {
        slot.BoardVersion = 0;
        return 0;
    }
    uint16_t version = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, kBoardVersionRegister, &version); rc != 0) return rc;
    slot.BoardVersion = version;
    return 0;
}

// Whether the slot's open device object is the device at the DeviceID.  When
// that cannot be told, it counts as the same device.
bool SlotHoldsDevice(int DeviceIndex, int DeviceID)
{
    DeviceSlot& slot = Tables().Slot(DeviceIndex);
    if (!slot.USBDevice) return false;
    const std::unique_ptr<usb::Device> device = OpenTemporary(DeviceID);
    if (!device) return true;
    return device->Identity() == slot.USBDevice->Identity();
}

// The slots that hold a serial number, in slot order.
std::vector<int> SlotsWithSerial(const std::string& serial)
{
    std::vector<int> found;
    const int count = Tables().SlotCount();
    for (int i = 0; i < count; ++i) {
        const std::string sn = Tables().Slot(i).DeviceSN();
        if (!sn.empty() && sn == serial) found.push_back(i);
    }
    return found;
}

// A slot whose model could not be told (or whose board version could not
// be read) tries again at every open, so an unsupported device keeps saying
// so.
int CompleteOpen(int DeviceID, int DeviceIndex)
{
    CX_INFO("OpenDevice", "Open DeviceID[%d] OK", DeviceID);
    const DeviceSlot& slot = Tables().Slot(DeviceIndex);
    if (slot.ModelCode < 0 || slot.BoardVersion < 0) return ReadModelAndBoardVersion(DeviceID, DeviceIndex);
    return 0;
}

// OpenDevice on a slot of its serial number whose device object still
// answers and is open on this very device: the slot is kept.  False when the
// slot's device is gone or is another device.
bool KeepSlot(int DeviceID, int DeviceIndex)
{
    std::lock_guard reg(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
    if (CheckDevGood(DeviceIndex) != 0 || !SlotHoldsDevice(DeviceIndex, DeviceID)) return false;
    // Any other entry with this DeviceID is stale: clearing it keeps the
    // DeviceID from routing to another device's slot.
    UpdateDeviceIndexMap(DeviceID, DeviceIndex, false);
    return true;
}

// OpenDevice on a slot of its serial number whose device has gone: a new
// device object for the slot, opened on the DeviceID.  False (nothing done)
// when the slot's device still answers.
bool ReopenSlot(int DeviceID, int DeviceIndex, int& result)
{
    {
        std::lock_guard reg(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
        if (CheckDevGood(DeviceIndex) == 0) return false;
    }
    // The streams of the old device object end before it goes (their
    // threads take the RegisterLock when they fail); their owners' next
    // write or read reports the lost device.
    EndSlotStreams(DeviceIndex, err::OpenUsbDevice);
    std::lock_guard reg(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
    result = OpenDeviceByDeviceIDOnExistIndex(DeviceID, DeviceIndex);
    return true;
}

}  // namespace

int ModelCodeForIds(uint16_t vendorId, uint16_t productId)
{
    if (vendorId != usb::kVendorId) return -1;
    for (int code = 0; code < static_cast<int>(std::size(kModels)); ++code) {
        if (kModels[code].productId != 0 && kModels[code].productId == productId) return code;
    }
    return -1;
}

const char* ModelName(int modelCode)
{
    if (modelCode < 0 || modelCode >= static_cast<int>(std::size(kModels))) return nullptr;
    return kModels[modelCode].name;
}

std::string CutFriendlyName(const std::string& name)
{
    const std::size_t at = name.find(kMakerWord);
    if (at == std::string::npos) return name;
    std::string rest = name.substr(at + std::strlen(kMakerWord));
    const std::size_t first = rest.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = rest.find_last_not_of(' ');
    return rest.substr(first, last - first + 1);
}

int CheckValidDev(int DeviceID)
{
    const Ids ids = ReadIds(DeviceID);
    const std::unique_ptr<usb::Device> device = OpenTemporary(DeviceID);
    if (!device) return err::DeviceNotFound;
    if (Probe(*device, ids.Gruvane())) return 0;
    CX_ERROR("CheckValidDev", "DeviceID[%d] is invalid", DeviceID);
    return err::DeviceNotFound;
}

int ReadSnByDeviceID(int DeviceID, char* serialNumber)
{
    const std::unique_ptr<usb::Device> device = OpenTemporary(DeviceID);
    if (!device) return err::OpenUsbDevice;
    usb::ControlEndpoint* ep = device->ControlEndPt();
    if (ep == nullptr) return err::ControlEndPoint;
    uint8_t block[16] = {};
    int length = sizeof block;
    if (!TransferWithRetry(*ep, {Target::Device, Direction::DeviceToHost, 0xA9, kSerialNumberAddress, 0}, block, length,
                           false)) {
        return err::ReadRegister;
    }
    int n = 0;
    while (n < 12 && block[n] != 0) {
        serialNumber[n] = static_cast<char>(block[n]);
        ++n;
    }
    serialNumber[n] = '\0';
    return 0;
}

int ReadSnWordsByDeviceID(int DeviceID, char* serialNumber)
{
    const std::unique_ptr<usb::Device> device = OpenTemporary(DeviceID);
    if (!device) return err::OpenUsbDevice;
    usb::ControlEndpoint* ep = device->ControlEndPt();
    if (ep == nullptr) return err::ControlEndPoint;
    for (int k = 0; k < 6; ++k) {
        uint8_t data[2] = {0, 0};
        int length = 2;
        const uint16_t index = static_cast<uint16_t>(kSerialNumberAddress + 2 * k);
        if (!TransferWithRetry(*ep, {Target::Other, Direction::DeviceToHost, 0xBB, 4, index}, data, length, true)) {
            return err::ReadRegister;
        }
        serialNumber[2 * k] = static_cast<char>(data[1]);
        serialNumber[2 * k + 1] = static_cast<char>(data[0]);
    }
    return 0;
}

std::string GetSnStringByDeviceID(int DeviceID)
{
    const Ids ids = ReadIds(DeviceID);
    char buffer[256] = {};
    const int rc = ids.Gruvane() ? ReadSnWordsByDeviceID(DeviceID, buffer) : ReadSnByDeviceID(DeviceID, buffer);
    if (rc != 0) std::memset(buffer, 0, sizeof buffer);
    std::string text = buffer;
    if (text.empty() && ids.Gruvane()) text = kDefaultSerialNumber;
    if (CheckValidDev(DeviceID) != 0) return {};
    return text;
}

int GetSnCharByDeviceID(int DeviceID, char* text)
{
    const std::string serial = GetSnStringByDeviceID(DeviceID);
    if (serial.empty()) return err::DeviceSnNotFound;
    CopyText(text, serial);
    CX_INFO("GetSnCharByDeviceID", "DeviceID[%d] SN[%s]", DeviceID, text);
    return 0;
}

int GetFriendlyNameByDeviceID(int DeviceID, char* name)
{
    const std::unique_ptr<usb::Device> device = OpenTemporary(DeviceID);
    if (!device) return err::OpenUsbDevice;
    std::string friendly = device->FriendlyName();
    if (friendly.size() > 255) friendly.resize(255);
    if (friendly.empty()) return err::FriendlyNameNotFound;
    CopyText(name, CutFriendlyName(friendly));
    CX_INFO("GetFriendlyNameByDeviceID", "DeviceID[%d] FriendlyName[%s]", DeviceID, name);
    return 0;
}

int GetModelCodeByVidPid(int DeviceID, int DeviceIndex)
{
    const Ids ids = ReadIds(DeviceID);
    const int code = ids.present ? ModelCodeForIds(ids.vendorId, ids.productId) : -1;
    if (code < 0) return err::NoSupportDevice;
    Tables().Slot(DeviceIndex).ModelCode = code;
    return 0;
}

int GetDeviceIndexBySnChar(const std::string& serialNumber)
{
    DeviceTables& t = Tables();
    if (t.SlotCount() < 1) return err::DeviceSize;
    const std::vector<int> slots = SlotsWithSerial(serialNumber);
    const int result = slots.empty() ? err::DeviceIndexNotFound : slots.front();
    CX_INFO("GetDeviceIndexBySnChar", "SN[%s] DeviceIndex[%d]", serialNumber.c_str(), result);
    return result;
}

int SetTransferSizesByPid(uint16_t productId, uint16_t vendorId, int DeviceIndex)
{
    int aoQueue = 2, aoBuffers = 6, aiQueue = 8, aiBuffers = 16;
    if (vendorId == usb::kVendorId) {
        switch (productId) {
        case 0x00F1: aoQueue = 128, aoBuffers = 256, aiQueue = 128, aiBuffers = 256; break;
        case 0x100A:
        case 0x101A: aoQueue = 1, aoBuffers = 4, aiQueue = 16, aiBuffers = 32; break;
        case 0x103E: aoQueue = 4, aoBuffers = 8, aiQueue = 16, aiBuffers = 32; break;
        case 0x1008:
        case 0x101C: aoQueue = 4, aoBuffers = 8, aiQueue = 4, aiBuffers = 32; break;
        case 0x100B:
        case 0x1031: aoQueue = 2, aoBuffers = 6, aiQueue = 8, aiBuffers = 32; break;
        case 0x00B0: aoQueue = 4, aoBuffers = 8, aiQueue = 4, aiBuffers = 64; break;
        case 0x101D:
        case 0x101F:
        case 0x103F:
        case 0x1042:
        case 0x00F3: aoQueue = 4, aoBuffers = 8, aiQueue = 8, aiBuffers = 32; break;
        default: break;
        }
    }
    DeviceTables& t = Tables();
    const auto i = static_cast<std::size_t>(DeviceIndex);
    t.AoQueueSize[i] = aoQueue;
    t.AoBufCount[i] = aoBuffers;
    t.AiQueueSize[i] = aiQueue;
    t.AiBufCount[i] = aiBuffers;
    return 0;
}

int MakeSureNewCyUSBDevice(int DeviceIndex)
{
    DeviceSlot& slot = Tables().Slot(DeviceIndex);
    if (!slot.USBDevice) {
        slot.USBDevice = TheBackend().NewDevice();
        if (!slot.USBDevice) {
            CX_ERROR("MakeSureNewCyUSBDevice", "New USBDevice DeviceIndex[%d] Error", DeviceIndex);
            return err::NewUsbDeviceHandle;
        }
    }
    CX_INFO("MakeSureNewCyUSBDevice", "New USBDevice DeviceIndex[%d] OK", DeviceIndex);
    return 0;
}

// `serial`: the serial number the open has just read.  The slot keeps that
// one rather than reading it again, so a read that fails now cannot leave the
// slot without its serial number (and the device without its slot).
int OpenDeviceByDeviceIDOnNewIndex(int DeviceID, const std::string& serial)
{
    std::unique_ptr<usb::Device> device = TheBackend().NewDevice();
    if (!device || !device->Open(static_cast<uint8_t>(DeviceID & 0xFF))) {
        CX_ERROR("OpenDeviceByDeviceIDOnNewIndex", "DeviceID[%d] new DeviceIndex[%d] error", DeviceID,
                 err::NewDeviceIndex);
        return err::NewDeviceIndex;
    }
    DeviceTables& t = Tables();
    std::lock_guard create(t.SlotCreateLock);
    const int index = t.SlotCount();
    if (index >= kMaxSlots) {
        CX_ERROR("OpenDeviceByDeviceIDOnNewIndex", "DeviceID[%d] new DeviceIndex[%d] error", DeviceID,
                 err::NewDeviceIndex);
        return err::NewDeviceIndex;
    }
    // The slot is filled in first and published last, so that no lookup
    // sees it half made.
    SetTransferSizesByPid(device->ProductId(), device->VendorId(), index);
    DeviceSlot& slot = t.Slot(index);
    slot.USBDevice = std::move(device);
    InitNewSlot(index);
    slot.SetDeviceSN(serial);
    char friendly[256] = {};
    if (GetFriendlyNameByDeviceID(DeviceID, friendly) != 0) friendly[0] = '\0';
    CopyText(t.SlotDeviceName[static_cast<std::size_t>(index)].data(), DeviceName(friendly, serial));
    t.PublishSlot(DeviceID, index);
    return index;
}

int OpenDeviceByDeviceIDOnExistIndex(int DeviceID, int DeviceIndex)
{
    DeviceSlot& slot = Tables().Slot(DeviceIndex);
    if (slot.USBDevice) {
        slot.USBDevice->Close();
        slot.USBDevice.reset();
        CX_INFO("MakeSureDeleteCyUSBDevice", "Delete USBDevice DeviceIndex[%d] OK", DeviceIndex);
    } else {
        CX_INFO("MakeSureDeleteCyUSBDevice", "USBDevice DeviceIndex[%d] had been delete", DeviceIndex);
    }
    if (MakeSureNewCyUSBDevice(DeviceIndex) != 0) return err::ExistDeviceIndex;
    for (int c = 0; c < 64; ++c) slot.DeviceSlotConfig[slotcfg::OutputLevel + c] = -1;
    if (!slot.USBDevice->Open(static_cast<uint8_t>(DeviceID & 0xFF))) {
        CX_ERROR("OpenDeviceByDeviceIDOnExistIndex", "DeviceID[%d] Exist DeviceIndex[%d] error", DeviceID, DeviceIndex);
        return err::ExistDeviceIndex;
    }
    slot.OpenFlag = true;
    UpdateDeviceIndexMap(DeviceID, DeviceIndex, false);
    return 0;
}

int GetUsbDeviceCountImpl(int* count)
{
    const int n = TheBackend().DeviceCount();
    *count = n;
    CX_INFO("GetUsbDeviceCount", "DeviceCountNum[%d]", n);
    return 0;
}

int GetUsbDeviceNameImpl(int DeviceID, char* name)
{
    name[0] = '\0';
    // The device layer takes 8-bit numbers: a DeviceID outside them would
    // name another device.
    if (DeviceID < 0 || DeviceID > 255) return err::DeviceSnNotFound;
    DeviceTables& t = Tables();
    int result;
    {
        std::lock_guard guard(t.DeviceNameLock);
        CX_INFO("GetUsbDeviceName", "DeviceID[%d],WaitForSingleObject", DeviceID);
        char serial[256] = {};
        result = GetSnCharByDeviceID(DeviceID, serial);
        if (result == 0) {
            char friendly[256] = {};
            if (GetFriendlyNameByDeviceID(DeviceID, friendly) != 0) friendly[0] = '\0';
            CopyText(name, DeviceName(friendly, serial));
            CX_INFO("GetUsbDeviceName", "DeviceID[%d],and its DeviceName is[%s]", DeviceID, name);
        }
    }
    CX_INFO("GetUsbDeviceName", "DeviceID[%d],ReleaseSingleObject", DeviceID);
    return result;
}

int OpenDeviceImpl(int DeviceID)
{
    if (DeviceID < 0 || DeviceID > 255) return err::DeviceSnNotFound;
    DeviceTables& t = Tables();
    std::lock_guard open(t.OpenLock[static_cast<std::size_t>(DeviceID)]);
    char serial[256] = {};
    if (const int rc = GetSnCharByDeviceID(DeviceID, serial); rc != 0) return rc;

    // The serial number's slot: the one whose device object is open on this
    // device, else one whose device has gone.  Two attached devices that
    // report the same serial number (model-26 devices with empty memory all
    // do) get a slot each: a slot that still drives another device is never
    // taken over.
    if (GetDeviceIndexBySnChar(serial) >= 0) {
        const std::vector<int> slots = SlotsWithSerial(serial);
        for (const int index : slots) {
            if (KeepSlot(DeviceID, index)) return CompleteOpen(DeviceID, index);
        }
        for (const int index : slots) {
            int rc = 0;
            if (!ReopenSlot(DeviceID, index, rc)) continue;
            if (rc != 0) {
                CX_ERROR("OpenDevice", "Open DeviceID[%d] Failed", DeviceID);
                return err::OpenUsbDevice;
            }
            return CompleteOpen(DeviceID, index);
        }
    }

    if (t.SlotCount() >= kMaxSlots) {
        CX_ERROR("OpenDevice", "Open DeviceID[%d] Failed", DeviceID);
        return err::NewDeviceIndex;
    }
    const int index = OpenDeviceByDeviceIDOnNewIndex(DeviceID, serial);
    if (index < 0) {
        CX_ERROR("OpenDevice", "Open DeviceID[%d] Failed", DeviceID);
        return t.SlotCount() >= kMaxSlots ? err::NewDeviceIndex : err::OpenUsbDevice;
    }
    FreeCalibrationCaches(t.Slot(index));
    return CompleteOpen(DeviceID, index);
}

int CloseDeviceImpl(int DeviceID)
{
    const int index = GetDeviceIndexByStructure(DeviceID);
    if (index < 0) return err::DeviceIndexNotFound;
    DeviceSlot& slot = Tables().Slot(index);
    EndSlotStreams(index, err::OpenUsbDevice);
    {
        // Not while another thread has a request of the slot under way.
        std::lock_guard reg(Tables().RegisterLock[static_cast<std::size_t>(index)]);
        if (slot.OpenFlag && slot.USBDevice) slot.USBDevice->Close();
        slot.OpenFlag = false;
    }
    CX_INFO("CloseDevice", "Close DeviceID[%d] DeviceIndex[%d] OK", DeviceID, index);
    return 0;
}

int GetDeviceIndexFromIDImpl(int DeviceID, int* DeviceIndex)
{
    const int index = GetDeviceIndexByStructure(DeviceID);
    *DeviceIndex = index;
    return index < 0 ? err::DeviceIndexNotFound : 0;
}

}  // namespace calderix
