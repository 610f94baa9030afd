#pragma once
// The library's USB access layer: the operations the library needs of a USB
// stack, behind a small interface with one backend per build (libusb-1.0 for
// the product, a simulated bus for tests).
//
// A Device is a device object as the library uses it: made unopened, opened
// on a device number of the current enumeration, asked for its ids and name,
// and driven through its control endpoint and its bulk endpoints.

#include <cstdint>
#include <memory>
#include <string>

namespace calderix::usb {

/// The vendor id of every device the library drives.
inline constexpr uint16_t kVendorId = 0x04B4;
/// The time-out of one control transfer.
inline constexpr unsigned kControlTimeoutMs = 10000;

enum class Target : uint8_t { Device, Other };
enum class Direction : uint8_t { HostToDevice, DeviceToHost };

/// The set-up of one vendor control request.
struct ControlSetup {
    Target target = Target::Device;
    Direction direction = Direction::HostToDevice;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
};

class ControlEndpoint {
public:
    virtual ~ControlEndpoint() = default;
    /// Runs one vendor request with a data stage of `length` bytes (0: none)
    /// and waits at most kControlTimeoutMs.  On return `length` holds the
    /// bytes moved.  False when the transfer failed.
    virtual bool Transfer(const ControlSetup& setup, uint8_t* data, int& length) = 0;
};

/// One queued bulk transfer, from BeginTransfer to FinishTransfer.
struct Transfer;

class BulkEndpoint {
public:
    virtual ~BulkEndpoint() = default;
    virtual uint8_t Address() const = 0;
    virtual int MaxPacketSize() const = 0;
    virtual void SetTimeoutMs(unsigned ms) = 0;
    virtual unsigned TimeoutMs() const = 0;
    virtual void SetTransferSize(int bytes) = 0;
    virtual int TransferSize() const = 0;

    /// Queues a transfer of `length` bytes on `buffer`, which must stay valid
    /// until FinishTransfer (or Abort) has returned for it.  nullptr when the
    /// transfer could not be queued (see LastError).
    virtual Transfer* BeginTransfer(uint8_t* buffer, int length) = 0;
    /// True when the transfer has completed within `timeoutMs`.
    virtual bool WaitForTransfer(Transfer* transfer, unsigned timeoutMs) = 0;
    /// Ends a transfer and releases it: true when it completed successfully,
    /// with `length` set to the bytes moved.  A transfer still in flight is
    /// cancelled first and waited for, so its buffer is free on return.
    virtual bool FinishTransfer(Transfer* transfer, int& length) = 0;
    /// The error of the last failed operation on this endpoint (0: none).
    virtual int LastError() const = 0;
    /// Cancels every transfer in flight and returns once each one has been
    /// reaped, so that no buffer is written after it returns.  The transfers
    /// still have to be finished.
    virtual void Abort() = 0;
    /// Clears the endpoint's halt state.
    virtual bool Reset() = 0;
};

class Device {
public:
    virtual ~Device() = default;
    /// Opens device number `number` of the current enumeration, closing
    /// whatever this object had open.  False when there is no such device or
    /// it cannot be opened.
    virtual bool Open(uint8_t number) = 0;
    /// Closes the device and releases its handle; the object can open again.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual uint16_t VendorId() const = 0;
    virtual uint16_t ProductId() const = 0;
    /// The device's name as the system reports it (empty when unknown).
    virtual std::string FriendlyName() const = 0;
    /// Which physical device this object has open: equal for two objects
    /// open on the same device, different for two devices (empty when not
    /// open).
    virtual std::string Identity() const = 0;

    /// nullptr when the device is not open.
    virtual ControlEndpoint* ControlEndPt() = 0;
    /// The bulk endpoint with this address; nullptr when the device has none.
    virtual BulkEndpoint* BulkEndPt(uint8_t address) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    /// Devices present now (0 to 255); 0 when there is no USB bus at all.
    virtual int DeviceCount() = 0;
    /// A new, unopened device object; nullptr when the USB stack cannot be
    /// used.
    virtual std::unique_ptr<Device> NewDevice() = 0;
};

/// The backend of this build (defined by the backend linked in).
std::unique_ptr<Backend> CreateBackend();

}  // namespace calderix::usb
