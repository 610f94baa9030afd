/*
 * Turns register, EEPROM and ADC accesses on a device slot into USB control transfers. A typical
 * function builds a SlotRequest, which takes the slot's lock, then calls Begin, which probes the
 * device and fetches the endpoint; only after Begin returns 0 may the endpoint be used. The
 * transfer then normally goes through TransferWithRetry, while the probe and the EEPROM block
 * write get a single attempt. The slot's model code selects between two request formats for plain
 * registers. A failed probe clears the slot's OpenFlag, so later calls are refused until something
 * sets it again.
 */
#include "core/register_protocol.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/c_locale.h"
#include "core/device_tables.h"
#include "core/error_codes.h"
#include "core/file_log.h"
#include "core/library.h"
#include "core/log.h"

namespace calderix {
namespace {

using usb::ControlSetup;
using usb::Direction;
using usb::Target;

constexpr uint16_t kGruvaneDioRegister = 0x0F15;
constexpr uint16_t kAdcStatusRegister = 0x0F22;
constexpr uint16_t kAdcDataRegister = 0x0F21;
constexpr uint16_t kAdcStrobeRegister = 0x0F20;

ControlSetup Request(Target target, Direction direction, uint8_t request, uint16_t value, uint16_t index)
{
    return ControlSetup{target, direction, request, value, index};
}

bool IsGruvane(int DeviceIndex)
{
    return Tables().Slot(DeviceIndex).ModelCode.load() == kGruvaneModelCode;
}

// The register write of the slot's protocol.
bool WriteRegisterRequest(usb::ControlEndpoint& ep, bool gruvane, uint16_t address, uint16_t value)
{
    // The two formats place the value differently. Here it travels as a two-byte data stage, high
    // byte first, so 0x1234 goes out as 0x12, 0x34; in the other format it sits in the setup's
    // index field and there is no data stage.
    if (gruvane) {
        uint8_t data[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
        int length = 2;
        return TransferWithRetry(ep, Request(Target::Device, Direction::HostToDevice, 0xC0, address, 0), data, length,
                                 false);
    }
    int length = 0;
    return TransferWithRetry(ep, Request(Target::Device, Direction::HostToDevice, 0xF5, address, value), nullptr,
                             length, false);
}

bool ReadRegisterRequest(usb::ControlEndpoint& ep, bool gruvane, uint16_t address, uint16_t& value)
{
    uint8_t data[2] = {0, 0};
    int length = 2;
    // 0xF5 is also the write code of the common protocol; only the transfer direction tells the
    // two apart.
    const uint8_t code = gruvane ? 0xC1 : 0xF5;
    // The length must match exactly, because after a short answer the missing byte would still be
    // the zero set above and would pass as register data.
    if (!TransferWithRetry(ep, Request(Target::Device, Direction::DeviceToHost, code, address, 0), data, length,
                           true)) {
        return false;
    }
    value = static_cast<uint16_t>(data[0] << 8 | data[1]);
    return true;
}

// One request of a slot: a slot at all (-3000, before any lock), its
// RegisterLock, then the device-good check (-3000) and the control endpoint
// (-2980).  The lock is held until Release or the end of the scope.
class SlotRequest {
public:
    // The index is checked before it is used to pick a lock from RegisterLock. A bad index takes
    // no lock and leaves its error in result_, which Begin then returns.
    explicit SlotRequest(int DeviceIndex) : index_(DeviceIndex)
    {
        if (!Tables().IsSlot(DeviceIndex)) {
            result_ = err::OpenUsbDevice;
            return;
        }
        lock_ = std::unique_lock(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
    }

    // The check and the endpoint; 0 when the request can be made.
    int Begin()
    {
        if (result_ != 0) return result_;
        // Whatever the probe reports, including its separate code for a device that does not
        // answer, reaches the caller as OpenUsbDevice.
        if (CheckDevGood(index_) != 0) return result_ = err::OpenUsbDevice;
        DeviceSlot& slot = Tables().Slot(index_);
        endpoint_ = slot.USBDevice ? slot.USBDevice->ControlEndPt() : nullptr;
        slot.SlotControlEndPoint = endpoint_;
        if (endpoint_ == nullptr) result_ = err::ControlEndPoint;
        return result_;
    }
    // Valid only after Begin has returned 0; before that, or after a failure, the pointer may be
    // null.
    usb::ControlEndpoint& endpoint() { return *endpoint_; }
    // Lets the error paths write their log line without holding up other threads on this slot.
    // Calling it without owning the lock does nothing.
    void Release()
    {
        if (lock_.owns_lock()) lock_.unlock();
    }

private:
    int index_;
    // Being recursive, the lock may already be held by the calling thread, so a caller can group
    // several requests under its own hold.
    std::unique_lock<std::recursive_mutex> lock_;
    usb::ControlEndpoint* endpoint_ = nullptr;
    int result_ = 0;
};

}  // namespace

bool TransferWithRetry(usb::ControlEndpoint& endpoint, const ControlSetup& setup, uint8_t* data, int& length,
                       bool exact)
{
    const int wanted = length;
    auto attempt = [&] {
        // Transfer overwrites length with the bytes moved, so the requested size is restored
        // before each attempt; otherwise a short transfer would shrink the next request.
        length = wanted;
        const bool ok = endpoint.Transfer(setup, data, length);
        return ok && (!exact || length == wanted);
    };
    if (attempt()) return true;
    const auto first = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
        const bool ok = attempt();
        if (ok) return true;
        // Tested after the attempt, so at least one repeat is made however slow the device is.
        // With attempts that fail at once, the pauses allow about ten repeats. The caller's slot
        // lock stays held throughout.
        if (std::chrono::steady_clock::now() - first > std::chrono::milliseconds(kRetryWindowMs)) return false;
    }
}

uint16_t RemapEepromAddress(uint16_t address)
{
    // 8184 stays 8184, while 8185 becomes 12481.
    return address <= 8184 ? address : static_cast<uint16_t>(address + 4296);
}

// Sends one harmless-sized request and judges the device by Transfer's result alone, without
// retry. A slot with no device or no control endpoint counts as a failed probe too, and is closed
// the same way.
int CheckDevGood(int DeviceIndex)
{
    DeviceTables& t = Tables();
    if (!t.IsSlot(DeviceIndex)) return err::OpenUsbDevice;
    DeviceSlot& slot = t.Slot(DeviceIndex);
    if (!slot.OpenFlag.load()) return err::OpenUsbDevice;
    usb::ControlEndpoint* ep = slot.USBDevice ? slot.USBDevice->ControlEndPt() : nullptr;
    slot.SlotControlEndPoint = ep;
    bool ok = false;
    if (ep != nullptr) {
        uint8_t data[2] = {0, 0};
        int length = 2;
        // Model 26 is probed by reading two bytes at address 0; other models are sent request 0x55
        // with two zero bytes.
        ok = IsGruvane(DeviceIndex)
                 ? ep->Transfer(Request(Target::Device, Direction::DeviceToHost, 0xC1, 0, 0), data, length)
                 : ep->Transfer(Request(Target::Device, Direction::HostToDevice, 0x55, 0, 0), data, length);
    }
    if (ok) return 0;
    // From here on the OpenFlag test above refuses the slot without any USB traffic.
    slot.OpenFlag = false;
    CX_ERROR("CheckDevGood", "DeviceIndex[%d] is no good", DeviceIndex);
    return err::UsbCommunication;
}

int WriteRegisterInSlot(int DeviceIndex, uint16_t address, uint16_t value)
{
    SlotRequest request(DeviceIndex);
    if (const int rc = request.Begin(); rc != 0) return rc;
    if (WriteRegisterRequest(request.endpoint(), IsGruvane(DeviceIndex), address, value)) return 0;
    request.Release();
    CX_ERROR("WriteRegister", "DeviceIndex[%d] XferData Error", DeviceIndex);
    return err::XferData;
}

// The result goes through a local, so *value changes only when 0 is returned.
int ReadRegisterInSlot(int DeviceIndex, uint16_t address, uint16_t* value)
{
    SlotRequest request(DeviceIndex);
    if (const int rc = request.Begin(); rc != 0) return rc;
    uint16_t read = 0;
    if (!ReadRegisterRequest(request.endpoint(), IsGruvane(DeviceIndex), address, read)) return err::ReadRegister;
    *value = read;
    return 0;
}

int WriteRegisterByDeviceID(int DeviceID, uint16_t address, uint16_t value)
{
    const int DeviceIndex = GetDeviceIndexByStructure(DeviceID);
    if (DeviceIndex < 0) {
        AppendFileLog(FormatC("nDeviceIndex : %d", DeviceIndex));
        return err::DeviceIndexNotFound;
    }
    CX_INFO("WriteRegisterByID", "DeviceIndex[%d] write reg lock", DeviceIndex);
    SlotRequest request(DeviceIndex);
    CX_INFO("WriteRegisterByID", "WriteAddress[%d] Value[%d]", address, value);
    if (const int rc = request.Begin(); rc != 0) return rc;
    if (WriteRegisterRequest(request.endpoint(), IsGruvane(DeviceIndex), address, value)) {
        CX_INFO("WriteRegisterByID", "DeviceIndex[%d] write reg unlock", DeviceIndex);
        return 0;
    }
    request.Release();
    CX_ERROR("WriteRegisterByID", "DeviceIndex[%d] XferData Error", DeviceIndex);
    return err::XferData;
}

// Passes a value to the ADC through three device registers: status, data and strobe. Each of the
// five accesses takes and drops the slot lock by itself, so a caller that needs them uninterrupted
// must hold RegisterLock around the call. A zero status, before or after the write, is reported as
// WriteAdcRegister.
int WriteAdcRegister(int DeviceIndex, uint16_t adcAddress, uint16_t value)
{
    uint16_t status = 0;
    int rc = ReadRegisterInSlot(DeviceIndex, kAdcStatusRegister, &status);
    if (rc != 0) return rc;
    if (status == 0) return err::WriteAdcRegister;
    // The address fills the high byte and the value the low one: address 2 with value 5 gives 517,
    // or 0x0205. A value above 255 would spill into the address part.
    if ((rc = WriteRegisterInSlot(DeviceIndex, kAdcDataRegister, static_cast<uint16_t>(adcAddress * 256 + value))) !=
        0) {
        return rc;
    }
    // A completed call leaves the strobe at 1, so it is first put back to 0 to make the following
    // 1 a change.
    if ((rc = WriteRegisterInSlot(DeviceIndex, kAdcStrobeRegister, 0)) != 0) return rc;
    if ((rc = WriteRegisterInSlot(DeviceIndex, kAdcStrobeRegister, 1)) != 0) return rc;
    if ((rc = ReadRegisterInSlot(DeviceIndex, kAdcStatusRegister, &status)) != 0) return rc;
    return status == 0 ? err::WriteAdcRegister : 0;
}

int WriteEepromBlock(int DeviceIndex, uint16_t address, const uint8_t* data, int length)
{
    // A negative length would form a pointer before data; it is treated as 0, and the request is
    // still sent, with an empty data stage.
    if (length < 1) length = 0;
    SlotRequest request(DeviceIndex);
    if (const int rc = request.Begin(); rc != 0) return rc;
    // Block reads and writes of a slot share this buffer, so it may be resized or read only while
    // the slot lock is held.
    std::vector<uint8_t>& buffer = Tables().Slot(DeviceIndex).EepromXferBuf;
    buffer.assign(data, data + length);
    int moved = length;
    // A block write is made once.
    const bool ok = request.endpoint().Transfer(
        Request(Target::Device, Direction::HostToDevice, 0xA9, RemapEepromAddress(address), 0), buffer.data(), moved);
    return ok ? 0 : err::XferData;
}

int ReadEepromBlock(int DeviceIndex, uint16_t address, uint8_t* destination, int length)
{
    if (length < 1) length = 0;
    SlotRequest request(DeviceIndex);
    if (const int rc = request.Begin(); rc != 0) return rc;
    std::vector<uint8_t>& buffer = Tables().Slot(DeviceIndex).EepromXferBuf;
    buffer.assign(static_cast<std::size_t>(length), 0);
    int moved = length;
    // A short answer is accepted: the call still returns 0 and the rest of destination keeps its
    // old contents.
    if (!TransferWithRetry(request.endpoint(),
                           Request(Target::Device, Direction::DeviceToHost, 0xA9, RemapEepromAddress(address), 0),
                           buffer.data(), moved, false)) {
        return err::ReadRegister;
    }
    // Only what the device returned.
    std::memcpy(destination, buffer.data(), static_cast<std::size_t>(std::min(moved, length)));
    return 0;
}

int ReadEepromWords(int DeviceIndex, uint16_t address, uint8_t* destination, int length)
{
    if (!Tables().IsSlot(DeviceIndex)) return err::OpenUsbDevice;
    {
        // Probing once up front reports a bad device even when length is too small for the loop to
        // run. The scope ends the hold before the per-word locking starts.
        std::lock_guard guard(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
        if (CheckDevGood(DeviceIndex) != 0) return err::OpenUsbDevice;
    }
    // An odd last byte is left out: length 5 reads two words and fills bytes 0 to 3.
    const int words = length / 2;
    for (int i = 0; i < words; ++i) {
        // The lock is taken per word: other requests may come in between.
        SlotRequest request(DeviceIndex);
        if (const int rc = request.Begin(); rc != 0) return rc;
        uint8_t data[2] = {0, 0};
        int moved = 2;
        const uint16_t index = static_cast<uint16_t>(address + 2 * i);
        if (!TransferWithRetry(request.endpoint(), Request(Target::Other, Direction::DeviceToHost, 0xBB, 4, index),
                               data, moved, true)) {
            // Words read before the failure remain in destination.
            return err::ReadRegister;
        }
        // The bytes of each word are swapped: an answer of 0x12, 0x34 is stored as 0x34, 0x12.
        destination[2 * i] = data[1];
        destination[2 * i + 1] = data[0];
    }
    return 0;
}

int Gruvane_WriteDIORegister(int DeviceIndex, uint16_t value)
{
    CX_INFO("Gruvane_WriteDIORegister", "DeviceIndex[%d] write reg lock", DeviceIndex);
    SlotRequest request(DeviceIndex);
    CX_INFO("Gruvane_WriteDIORegister", "WriteAddress[%d] Value[%d]", kGruvaneDioRegister, value);
    if (const int rc = request.Begin(); rc != 0) return rc;
    // The model 26 format is used whatever the slot's model code says; only the probe inside Begin
    // still depends on that code.
    if (WriteRegisterRequest(request.endpoint(), true, kGruvaneDioRegister, value)) {
        CX_INFO("Gruvane_WriteDIORegister", "DeviceIndex[%d] write reg unlock", DeviceIndex);
        return 0;
    }
    request.Release();
    CX_ERROR("Gruvane_WriteDIORegister", "DeviceIndex[%d] XferData Error", DeviceIndex);
    return err::XferData;
}

int Gruvane_ReadRegister(int DeviceIndex, uint16_t address, uint16_t* value)
{
    SlotRequest request(DeviceIndex);
    if (const int rc = request.Begin(); rc != 0) return rc;
    uint16_t read = 0;
    if (!ReadRegisterRequest(request.endpoint(), true, address, read)) return err::ReadRegister;
    *value = read;
    return 0;
}

int Gruvane_WriteRegister(int DeviceIndex, uint16_t address, uint16_t word)
{
    CX_INFO("Gruvane_WriteRegister", "DeviceIndex[%d] write reg lock", DeviceIndex);
    SlotRequest request(DeviceIndex);
    CX_INFO("Gruvane_WriteRegister", "WriteAddress[%d] Value[%d]", address, word);
    if (const int rc = request.Begin(); rc != 0) return rc;
    uint8_t data[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
    int length = 2;
    // Unlike WriteRegisterRequest, this carries the address in the index field, with 4 in the
    // value field and Other as target, the same layout ReadEepromWords uses with 0xBB.
    if (TransferWithRetry(request.endpoint(), Request(Target::Other, Direction::HostToDevice, 0xBA, 4, address), data,
                          length, false)) {
        CX_INFO("Gruvane_WriteRegister", "DeviceIndex[%d] write reg unlock", DeviceIndex);
        return 0;
    }
    request.Release();
    CX_ERROR("Gruvane_WriteRegister", "DeviceIndex[%d] XferData Error", DeviceIndex);
    return err::XferData;
}

}  // namespace calderix
