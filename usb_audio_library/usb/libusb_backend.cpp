// The USB layer on libusb-1.0.
//
// Devices are those of the library's vendor id, numbered in a stable order
// (bus, then port path).  Control transfers are synchronous; bulk transfers
// are queued and completed by an event thread, which runs from the first
// queued transfer until the backend goes away and is joined then.

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "usb/usb_layer.h"

namespace calderix::usb {
namespace {

// The libusb context, made on first use, and its event thread.
class Context {
public:
    Context() = default;
    // The event thread captures `this`, so a Context has to stay at one address for its whole
    // life.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The thread is joined before libusb_exit because its loop uses ctx_ until it ends. Devices
    // and endpoints share ownership of the Context, so this runs only when the last of them and
    // the backend have let go.
    ~Context()
    {
        StopEventThread();
        if (ctx_ != nullptr) libusb_exit(ctx_);
    }

    // nullptr when libusb cannot be set up (no USB stack): no devices then.
    libusb_context* Get()
    {
        std::lock_guard guard(mutex_);
        // Set-up is tried once. A failure is remembered as a null ctx_ and is not retried by later
        // calls.
        if (!tried_) {
            tried_ = true;
            if (libusb_init(&ctx_) != 0) ctx_ = nullptr;
        }
        return ctx_;
    }

    void EnsureEventThread()
    {
        std::lock_guard guard(mutex_);
        // Repeated calls are harmless: a joinable events_ means the thread is already running.
        if (ctx_ == nullptr || events_.joinable()) return;
        stop_ = false;
        events_ = std::thread([this] {
            while (!stop_.load()) {
                // Waits at most 200000 µs (0.2 s) per round, so stop_ is looked at again even when
                // no USB event arrives.
                timeval tv{0, 200000};
                libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
            }
        });
    }

private:
    void StopEventThread()
    {
        std::thread events;
        {
            std::lock_guard guard(mutex_);
            // Taking the thread out under the lock leaves events_ empty, and the join below then
            // runs without holding mutex_.
            events = std::move(events_);
        }
        if (!events.joinable()) return;
        // Set before the interrupt, so that the loop finds it true when it wakes; in the other
        // order it could go into another wait of up to 0.2 s.
        stop_ = true;
        libusb_interrupt_event_handler(ctx_);
        events.join();
    }

    std::mutex mutex_;
    libusb_context* ctx_ = nullptr;
    bool tried_ = false;
    std::thread events_;
    std::atomic<bool> stop_{false};
};

// The devices of our vendor id in a stable order.  The caller frees `list`.
std::vector<libusb_device*> OurDevices(libusb_context* ctx, libusb_device**& list)
{
    // The returned pointers are borrowed from `list` and hold no reference of their own. They stay
    // good until the caller frees the list with its references, so a device must be opened before
    // that. On failure `list` stays null and there is nothing to free.
    list = nullptr;
    std::vector<libusb_device*> found;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    if (n < 0) {
        list = nullptr;
        return found;
    }
    // The sort key is the bus number followed by the port numbers from the root down. A device on
    // bus 1 behind port 2 and then port 3 gets {1, 2, 3}.
    struct Entry {
        std::vector<uint8_t> path;
        libusb_device* device;
    };
    std::vector<Entry> entries;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0 || desc.idVendor != kVendorId) continue;
        uint8_t ports[16];
        const int depth = libusb_get_port_numbers(list[i], ports, sizeof ports);
        Entry e{{libusb_get_bus_number(list[i])}, list[i]};
        // A negative depth is an error code; the loop then adds nothing and the key is the bus
        // number alone.
        for (int p = 0; p < depth; ++p) e.path.push_back(ports[p]);
        entries.push_back(std::move(e));
    }
    // Vectors compare element by element as numbers, so {1, 2} comes before {1, 2, 3}, then {1,
    // 10}, then {2, 1}. The order follows where devices are plugged in, not the order in which
    // libusb lists them.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    for (const Entry& e : entries) found.push_back(e.device);
    return found;
}

std::string StringDescriptor(libusb_device_handle* handle, uint8_t index)
{
    // Index 0 in a device descriptor means that the device has no such string. That case and a
    // failed read both give an empty string.
    if (index == 0) return {};
    unsigned char text[256];
    const int n = libusb_get_string_descriptor_ascii(handle, index, text, sizeof text);
    return n > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n)) : std::string();
}

// Declared ahead because Transfer points to its endpoint. Transfer itself belongs to the named
// namespace, where usb_layer.h declares it, so the unnamed one is closed around its definition.
class LibusbBulkEndpoint;

}  // namespace

// Pairs a libusb transfer with the outcome copied from it. Once submitted, `done`, `status` and
// `actual` are written on the event thread and are guarded by the owner's mutex_.
struct Transfer {
    struct Free {
        void operator()(libusb_transfer* xfer) const { libusb_free_transfer(xfer); }
    };
    // The 0 asks for no isochronous packets, which bulk transfers do not use. Allocation can fail,
    // so BeginTransfer tests this for null.
    std::unique_ptr<libusb_transfer, Free> xfer{libusb_alloc_transfer(0)};
    LibusbBulkEndpoint* owner = nullptr;
    bool done = false;
    int status = LIBUSB_TRANSFER_ERROR;
    int actual = 0;
};

namespace {

// Two locks divide the work. opMutex_ keeps begin, finish, abort and reset from overlapping, while
// mutex_ guards live_ and the completion fields and is the only one the callback takes. An
// operation can therefore hold opMutex_ while it waits for a completion. Where both are needed,
// opMutex_ is taken first.
class LibusbBulkEndpoint final : public BulkEndpoint {
public:
    LibusbBulkEndpoint(std::shared_ptr<Context> context, libusb_device_handle* handle, uint8_t address,
                       int maxPacketSize)
        : context_(std::move(context)), handle_(handle), address_(address), maxPacketSize_(maxPacketSize)
    {}

    // Every transfer still held is reaped first, then released with the map.
    ~LibusbBulkEndpoint() override { Abort(); }

    uint8_t Address() const override { return address_; }
    int MaxPacketSize() const override { return maxPacketSize_; }
    // The value is copied into a transfer when it is queued, so a change affects later transfers
    // only. In libusb 0 means no time-out.
    void SetTimeoutMs(unsigned ms) override { timeoutMs_ = ms; }
    unsigned TimeoutMs() const override { return timeoutMs_; }
    void SetTransferSize(int bytes) override { transferSize_ = bytes; }
    int TransferSize() const override { return transferSize_; }
    int LastError() const override { return lastError_; }

    Transfer* BeginTransfer(uint8_t* buffer, int length) override
    {
        std::lock_guard op(opMutex_);
        auto owned = std::make_unique<Transfer>();
        if (owned->xfer == nullptr) {
            lastError_ = LIBUSB_ERROR_NO_MEM;
            return nullptr;
        }
        Transfer* t = owned.get();
        t->owner = this;
        // `t` becomes the callback's user_data. Its address stays the same when `owned` moves into
        // live_, since only the owning pointer moves.
        libusb_fill_bulk_transfer(t->xfer.get(), handle_, address_, buffer, length, &LibusbBulkEndpoint::Completed, t,
                                  timeoutMs_.load());
        // Completions are delivered by the event thread alone, so it has to be running for the
        // waits below to end.
        context_->EnsureEventThread();
        {
            std::lock_guard guard(mutex_);
            live_.emplace(t, std::move(owned));
        }
        const int rc = libusb_submit_transfer(t->xfer.get());
        if (rc != 0) {
            std::unique_ptr<Transfer> failed;
            {
                std::lock_guard guard(mutex_);
                // No callback follows a refused submit, so `done` would stay false; left in live_,
                // this entry would make Abort wait forever.
                failed = Release(t);
            }
            lastError_ = rc;
            return nullptr;
        }
        lastError_ = 0;
        return t;
    }

    bool WaitForTransfer(Transfer* t, unsigned timeoutMs) override
    {
        std::unique_lock lock(mutex_);
        // True means that the transfer has ended, even if it failed or was cancelled;
        // FinishTransfer tells which. On a time-out it stays in flight. opMutex_ is not taken, so
        // another thread can call Abort during the wait, but `t` must not be finished meanwhile
        // because the predicate reads it.
        return done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [t] { return t->done; });
    }

    bool FinishTransfer(Transfer* t, int& length) override
    {
        std::lock_guard op(opMutex_);
        std::unique_lock lock(mutex_);
        if (!t->done) {
            lock.unlock();
            // Cancelling only asks; the buffer is free once the callback has run, hence the wait.
            // If the transfer completes just before this call, the cancel has no effect and the
            // wait ends on the normal completion. mutex_ is released around the call because the
            // callback needs it.
            libusb_cancel_transfer(t->xfer.get());
            lock.lock();
            done_.wait(lock, [t] { return t->done; });
        }
        // A short transfer still counts as completed: 100 bytes received into a 512-byte buffer
        // give true with `length` 100. After a cancel or time-out the result is false, but
        // `length` still holds what was moved.
        const bool ok = t->status == LIBUSB_TRANSFER_COMPLETED;
        length = t->actual;
        // From here `t` is owned by `finished` and is freed on return, so the caller's pointer is
        // dead afterwards.
        const std::unique_ptr<Transfer> finished = Release(t);
        lock.unlock();
        if (!ok) lastError_ = LIBUSB_ERROR_IO;
        return ok;
    }

    void Abort() override
    {
        std::lock_guard op(opMutex_);
        // These pointers stay valid without mutex_, because releasing a transfer needs opMutex_,
        // which is held here to the end. For the same reason no new transfer can be queued
        // meanwhile.
        std::vector<Transfer*> pending;
        {
            std::lock_guard guard(mutex_);
            for (const auto& [t, owned] : live_) {
                if (!t->done) pending.push_back(t);
            }
        }
        for (Transfer* t : pending) libusb_cancel_transfer(t->xfer.get());
        std::unique_lock lock(mutex_);
        // With nothing pending the condition is true at once. The aborted transfers stay in live_
        // until FinishTransfer or the destructor releases them.
        done_.wait(lock, [&pending] {
            return std::all_of(pending.begin(), pending.end(), [](const Transfer* t) { return t->done; });
        });
    }

    bool Reset() override
    {
        std::lock_guard op(opMutex_);
        const int rc = libusb_clear_halt(handle_, address_);
        if (rc != 0) lastError_ = rc;
        return rc == 0;
    }

private:
    // Takes a transfer out of the live ones; the caller holds mutex_.
    std::unique_ptr<Transfer> Release(Transfer* t)
    {
        const auto it = live_.find(t);
        if (it == live_.end()) return nullptr;
        std::unique_ptr<Transfer> owned = std::move(it->second);
        live_.erase(it);
        return owned;
    }

    // On the event thread.  The endpoint outlives every transfer it queued:
    // it reaps them all before it goes.
    static void LIBUSB_CALL Completed(libusb_transfer* xfer)
    {
        auto* t = static_cast<Transfer*>(xfer->user_data);
        LibusbBulkEndpoint* owner = t->owner;
        // Held through notify_all: a waiter cannot go on, and perhaps destroy the endpoint, until
        // this thread has finished with done_.
        std::lock_guard guard(owner->mutex_);
        t->status = xfer->status;
        t->actual = xfer->actual_length;
        t->done = true;
        owner->done_.notify_all();
    }

    std::shared_ptr<Context> context_;
    // Borrowed from the LibusbDevice, which destroys its endpoints before it closes the handle.
    libusb_device_handle* handle_;
    uint8_t address_;
    int maxPacketSize_;
    std::atomic<unsigned> timeoutMs_{kControlTimeoutMs};
    std::atomic<int> transferSize_{0};
    std::atomic<int> lastError_{0};
    std::mutex opMutex_;  // one operation on the endpoint at a time
    std::mutex mutex_;    // the transfers' completion state
    std::condition_variable done_;
    std::map<Transfer*, std::unique_ptr<Transfer>> live_;  // queued and not finished yet
};

}  // namespace
}  // namespace calderix::usb

namespace calderix::usb {
namespace {

class LibusbControlEndpoint final : public ControlEndpoint {
public:
    explicit LibusbControlEndpoint(libusb_device_handle* handle) : handle_(handle) {}

    bool Transfer(const ControlSetup& setup, uint8_t* data, int& length) override
    {
        const int direction = setup.direction == Direction::DeviceToHost ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT;
        const int recipient = setup.target == Target::Other ? LIBUSB_RECIPIENT_OTHER : LIBUSB_RECIPIENT_DEVICE;
        // Builds the bmRequestType byte: a device-to-host request to the device is 0x80 | 0x40 |
        // 0x00 = 0xC0, and a host-to-device request to Other is 0x00 | 0x40 | 0x03 = 0x43.
        const auto requestType = static_cast<uint8_t>(direction | LIBUSB_REQUEST_TYPE_VENDOR | recipient);
        // The length field of a control request has 16 bits, so 70000 is cut to 65535 and a
        // negative length becomes 0, which means no data stage.
        const uint16_t wanted = static_cast<uint16_t>(std::clamp(length, 0, 0xFFFF));
        const int rc = libusb_control_transfer(handle_, requestType, setup.request, setup.value, setup.index,
                                               wanted > 0 ? data : nullptr, wanted, kControlTimeoutMs);
        length = rc < 0 ? 0 : rc;
        return rc >= 0;
    }

private:
    libusb_device_handle* handle_;
};

// Owns the open handle and what depends on it: the claimed interfaces and the endpoint objects.
// Pointers from ControlEndPt and BulkEndPt are borrowed and die with Close, which Open also calls
// first.
class LibusbDevice final : public Device {
public:
    explicit LibusbDevice(std::shared_ptr<Context> context) : context_(std::move(context)) {}
    ~LibusbDevice() override { Close(); }

    bool Open(uint8_t number) override
    {
        Close();
        libusb_context* ctx = context_->Get();
        if (ctx == nullptr) return false;
        libusb_device** list = nullptr;
        const std::vector<libusb_device*> devices = OurDevices(ctx, list);
        bool opened = false;
        // `number` counts from 0 in the sorted order that DeviceCount also uses, so it names the
        // same device as long as nothing is plugged in or removed between the two calls.
        if (number < devices.size() && libusb_open(devices[number], &handle_) == 0) {
            libusb_device* device = devices[number];
            libusb_device_descriptor desc{};
            libusb_get_device_descriptor(device, &desc);
            vendorId_ = desc.idVendor;
            productId_ = desc.idProduct;
            const std::string maker = StringDescriptor(handle_, desc.iManufacturer);
            const std::string product = StringDescriptor(handle_, desc.iProduct);
            friendlyName_ = maker.empty() ? product : product.empty() ? maker : maker + " " + product;
            char identity[32];
            // Bus number and device address together single out one attached device, for example
            // "usb:1:7". The address is assigned when a device is attached, so it can differ after
            // replugging.
            std::snprintf(identity, sizeof identity, "usb:%u:%u", libusb_get_bus_number(device),
                          libusb_get_device_address(device));
            identity_ = identity;
            // Lets libusb detach a kernel driver when BulkEndPt claims an interface and attach it
            // again on release. The result is ignored, so Open also succeeds where the platform
            // lacks this.
            libusb_set_auto_detach_kernel_driver(handle_, 1);
            control_ = std::make_unique<LibusbControlEndpoint>(handle_);
            opened = true;
        } else {
            handle_ = nullptr;
        }
        // Drops the list's reference on each device; an opened one stays alive through the
        // reference its handle holds.
        if (list != nullptr) libusb_free_device_list(list, 1);
        return opened;
    }

    void Close() override
    {
        if (handle_ == nullptr) return;
        // Must come first: the endpoints cancel and wait for their transfers through handle_,
        // which has to be open with its interfaces still claimed.
        bulk_.clear();  // each endpoint reaps its transfers first
        for (int interface : claimed_) libusb_release_interface(handle_, interface);
        claimed_.clear();
        control_.reset();
        libusb_close(handle_);
        handle_ = nullptr;
        vendorId_ = productId_ = 0;
        friendlyName_.clear();
        identity_.clear();
    }

    bool IsOpen() const override { return handle_ != nullptr; }
    uint16_t VendorId() const override { return vendorId_; }
    uint16_t ProductId() const override { return productId_; }
    std::string FriendlyName() const override { return friendlyName_; }
    std::string Identity() const override { return identity_; }
    ControlEndpoint* ControlEndPt() override { return control_.get(); }

    BulkEndpoint* BulkEndPt(uint8_t address) override
    {
        if (handle_ == nullptr) return nullptr;
        // One object per address, so repeated calls share the same transfers and settings. The
        // address includes the direction bit: 0x81 and 0x01 are different endpoints.
        if (const auto it = bulk_.find(address); it != bulk_.end()) return it->second.get();
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(libusb_get_device(handle_), &config) != 0) return nullptr;
        int interfaceNumber = -1;
        int maxPacket = 0;
        // interfaceNumber doubles as the found flag: the `break` leaves only the innermost loop,
        // and the two outer conditions then end the search at the first match.
        for (int i = 0; i < config->bNumInterfaces && interfaceNumber < 0; ++i) {
            const libusb_interface& interface = config->interface[i];
            for (int a = 0; a < interface.num_altsetting && interfaceNumber < 0; ++a) {
                const libusb_interface_descriptor& alt = interface.altsetting[a];
                for (int e = 0; e < alt.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                    if (ep.bEndpointAddress == address &&
                        (ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK) {
                        interfaceNumber = alt.bInterfaceNumber;
                        // Bits 0 to 10 hold the packet size, so 0x0200 gives 512; the bits above
                        // them are not part of it.
                        maxPacket = ep.wMaxPacketSize & 0x07FF;
                        break;
                    }
                }
            }
        }
        libusb_free_config_descriptor(config);
        if (interfaceNumber < 0) return nullptr;
        // Endpoints on the same interface share one claim, and Close releases it once. If the
        // claim fails nothing is stored, so a later call tries again.
        if (!claimed_.count(interfaceNumber)) {
            if (libusb_claim_interface(handle_, interfaceNumber) != 0) return nullptr;
            claimed_.insert(interfaceNumber);
        }
        auto endpoint = std::make_unique<LibusbBulkEndpoint>(context_, handle_, address, maxPacket);
        BulkEndpoint* result = endpoint.get();
        bulk_[address] = std::move(endpoint);
        return result;
    }

private:
    std::shared_ptr<Context> context_;
    libusb_device_handle* handle_ = nullptr;
    uint16_t vendorId_ = 0;
    uint16_t productId_ = 0;
    std::string friendlyName_;
    std::string identity_;
    std::unique_ptr<LibusbControlEndpoint> control_;
    std::map<uint8_t, std::unique_ptr<LibusbBulkEndpoint>> bulk_;
    std::set<int> claimed_;
};

class LibusbBackend final : public Backend {
public:
    int DeviceCount() override
    {
        libusb_context* ctx = context_->Get();
        if (ctx == nullptr) return 0;
        libusb_device** list = nullptr;
        const std::size_t n = OurDevices(ctx, list).size();
        if (list != nullptr) libusb_free_device_list(list, 1);
        // Device numbers are passed as uint8_t, so the count is capped: 300 devices would be
        // reported as 255, numbered 0 to 254.
        return static_cast<int>(std::min<std::size_t>(n, 255));
    }

    // Does not touch libusb; a failed set-up shows later, when Open returns false. The device
    // shares the context and may outlive the backend.
    std::unique_ptr<Device> NewDevice() override { return std::make_unique<LibusbDevice>(context_); }

private:
    std::shared_ptr<Context> context_ = std::make_shared<Context>();
};

}  // namespace

std::unique_ptr<Backend> CreateBackend()
{
    return std::make_unique<LibusbBackend>();
}

}  // namespace calderix::usb
