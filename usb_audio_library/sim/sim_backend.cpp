// The USB layer on the simulated bus: device objects bind to the unit at a
// place of the bus's enumeration, as a real device object binds to the
// device behind a device number.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/sim_bus.h"
#include "sim/sim_env_units.h"
#include "usb/usb_layer.h"

namespace calderix::usb {
namespace {

// Holds its own copy of the binding rather than a unit pointer, so the bus checks on each Transfer
// that the same plug-in of the unit is still there.
class SimControlEndpoint final : public ControlEndpoint {
public:
    SimControlEndpoint(sim::SimBus& bus, const sim::Binding& binding) : bus_(bus), binding_(binding) {}
    bool Transfer(const ControlSetup& setup, uint8_t* data, int& length) override
    {
        return bus_.Control(binding_, setup, data, length);
    }

private:
    sim::SimBus& bus_;
    sim::Binding binding_;
};

// A bulk endpoint of a simulated unit: its transfers go to the bus's bulk
// engine.  The endpoint owns every transfer from its begin to its finish.
class SimBulkEndpoint final : public BulkEndpoint {
public:
    SimBulkEndpoint(sim::SimBus& bus, const sim::Binding& binding, uint8_t address, int maxPacketSize)
        : bus_(bus), binding_(binding), address_(address), maxPacketSize_(maxPacketSize)
    {}
    // The bus was given raw pointers to the transfers and live_ frees them right after this body,
    // so whatever is still there is cancelled first.
    ~SimBulkEndpoint() override
    {
        std::lock_guard guard(mutex_);
        for (auto& [t, owned] : live_) bus_.BulkCancel(t);
    }

    uint8_t Address() const override { return address_; }
    int MaxPacketSize() const override { return maxPacketSize_; }
    void SetMaxPacketSize(int size) { maxPacketSize_ = size; }
    void SetTimeoutMs(unsigned ms) override { timeoutMs_ = ms; }
    unsigned TimeoutMs() const override { return timeoutMs_; }
    void SetTransferSize(int bytes) override { transferSize_ = bytes; }
    int TransferSize() const override { return transferSize_; }

    // Returns a raw pointer that stays valid until FinishTransfer or the end of the endpoint. The
    // transfer stores the caller's buffer pointer, not a copy of the bytes. Null means the bus
    // refused it, and then there is nothing to finish.
    Transfer* BeginTransfer(uint8_t* buffer, int length) override
    {
        auto owned = std::make_unique<Transfer>();
        owned->address = address_;
        owned->buffer = buffer;
        owned->length = length;
        Transfer* t = owned.get();
        {
            // Enters the transfer in live_ before the bus sees it, so an Abort from another thread
            // can find it as soon as it is queued.
            std::lock_guard guard(mutex_);
            live_.emplace(t, std::move(owned));
        }
        if (!bus_.BulkBegin(binding_, t)) {
            std::lock_guard guard(mutex_);
            live_.erase(t);
            lastError_ = -1;
            return nullptr;
        }
        lastError_ = 0;
        return t;
    }
    // Waits for the timeout passed in, not for timeoutMs_. After false the transfer is still live:
    // the caller may wait again, but has to end it with FinishTransfer.
    bool WaitForTransfer(Transfer* t, unsigned timeoutMs) override
    {
        const bool done = bus_.BulkWait(t, timeoutMs);
        if (!done) lastError_ = 997;  // still pending
        return done;
    }
    bool FinishTransfer(Transfer* t, int& length) override
    {
        bus_.BulkCancel(t);  // completes it (failed) unless it has completed
        // Takes ownership out of live_ so the object outlives its map entry: actual and ok are
        // still read below, and it is freed on return. The caller's pointer is dead after that.
        std::unique_ptr<Transfer> finished;
        {
            std::lock_guard guard(mutex_);
            const auto it = live_.find(t);
            if (it != live_.end()) {
                finished = std::move(it->second);
                live_.erase(it);
            }
        }
        length = t->actual;
        if (!t->ok) lastError_ = -1;
        return t->ok;
    }
    int LastError() const override { return lastError_; }
    // Cancels without emptying live_, so an aborted transfer still needs its FinishTransfer to
    // report the result and free it.
    void Abort() override
    {
        std::lock_guard guard(mutex_);
        for (auto& [t, owned] : live_) bus_.BulkCancel(t);
    }
    bool Reset() override { return true; }

private:
    sim::SimBus& bus_;
    sim::Binding binding_;
    uint8_t address_;
    std::atomic<int> maxPacketSize_;
    std::atomic<unsigned> timeoutMs_{kControlTimeoutMs};
    std::atomic<int> transferSize_{0};
    std::atomic<int> lastError_{0};
    std::mutex mutex_;
    std::map<Transfer*, std::unique_ptr<Transfer>> live_;
};

class SimDevice final : public Device {
public:
    explicit SimDevice(sim::SimBus& bus) : bus_(bus) {}

    // Closing first means a failed open leaves the device closed, not bound to its previous unit.
    // Endpoint pointers obtained earlier are invalid after this call, whether it succeeds or not.
    bool Open(uint8_t number) override
    {
        Close();
        sim::Binding binding;
        if (!bus_.Open(number, binding)) return false;
        binding_ = binding;
        control_.emplace(bus_, binding);
        return true;
    }
    void Close() override
    {
        // Destroying the bulk endpoints cancels their live transfers.
        bulk_.clear();
        control_.reset();
        binding_.reset();
    }
    // Stays true after the unit is unplugged, since only Close drops the binding; requests then
    // fail at the bus instead.
    bool IsOpen() const override { return binding_.has_value(); }
    uint16_t VendorId() const override { return binding_ ? binding_->vendorId : 0; }
    uint16_t ProductId() const override { return binding_ ? binding_->productId : 0; }
    std::string FriendlyName() const override { return binding_ ? binding_->friendlyName : std::string(); }
    // Unit 3 after one replug gives "sim:3:2", so a later plug-in of the same unit has a different
    // identity.
    std::string Identity() const override
    {
        return binding_ ? "sim:" + std::to_string(binding_->unit) + ":" + std::to_string(binding_->generation)
                        : std::string();
    }
    ControlEndpoint* ControlEndPt() override { return control_ ? &*control_ : nullptr; }
    // Creates an endpoint on first use and returns the same object for that address until Close.
    // Null when the device is closed, the binding is out of date or the unit has no such endpoint.
    BulkEndpoint* BulkEndPt(uint8_t address) override
    {
        if (!binding_) return nullptr;
        const int size = bus_.BulkPacketSize(*binding_, address);
        if (size <= 0) return nullptr;
        auto& endpoint = bulk_[address];
        if (!endpoint) endpoint = std::make_unique<SimBulkEndpoint>(bus_, *binding_, address, size);
        // A test can change the packet size while the device is open, so an existing endpoint is
        // brought up to date too.
        endpoint->SetMaxPacketSize(size);
        return endpoint.get();
    }

private:
    sim::SimBus& bus_;
    std::map<uint8_t, std::unique_ptr<SimBulkEndpoint>> bulk_;
    std::optional<sim::Binding> binding_;
    std::optional<SimControlEndpoint> control_;
};

// Owns the bus that the devices refer to, so each device has to be destroyed before the backend.
class SimBackend final : public Backend {
public:
    SimBackend()
    {
        sim::SetCurrentBus(&bus_);
        sim::PlugUnitsFromEnvironment(bus_);
    }
    // Runs before the member bus_ is destroyed, so CurrentBus does not return a dead bus.
    ~SimBackend() override { sim::SetCurrentBus(nullptr); }
    // Device::Open takes a uint8_t number. With 300 units plugged in this reports 255, and the
    // numbers 0 to 254 all fit.
    int DeviceCount() override { return std::min(bus_.Count(), 255); }
    std::unique_ptr<Device> NewDevice() override { return std::make_unique<SimDevice>(bus_); }

private:
    sim::SimBus bus_;
};

}  // namespace

std::unique_ptr<Backend> CreateBackend()
{
    return std::make_unique<SimBackend>();
}

}  // namespace calderix::usb
