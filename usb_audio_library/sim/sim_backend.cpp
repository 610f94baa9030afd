// The USB layer on the simulated bus: device objects bind to the unit at a
// place of the bus's enumeration, as a real device object binds to the
// device behind a device number.

#include <map>
#include <memory>
#include <optional>

#include "sim/sim_bus.h"
#include "usb/usb_layer.h"

namespace calderix::usb {
namespace {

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

// A bulk endpoint of a simulated unit.  Transfers are not simulated here:
// a begin fails.
class SimBulkEndpoint final : public BulkEndpoint {
public:
    SimBulkEndpoint(uint8_t address, int maxPacketSize) : address_(address), maxPacketSize_(maxPacketSize) {}
    uint8_t Address() const override { return address_; }
    int MaxPacketSize() const override { return maxPacketSize_; }
    void SetMaxPacketSize(int size) { maxPacketSize_ = size; }
    void SetTimeoutMs(unsigned ms) override { timeoutMs_ = ms; }
    unsigned TimeoutMs() const override { return timeoutMs_; }
    void SetTransferSize(int bytes) override { transferSize_ = bytes; }
    int TransferSize() const override { return transferSize_; }
    Transfer* BeginTransfer(uint8_t*, int) override
    {
        lastError_ = -1;
        return nullptr;
    }
    bool WaitForTransfer(Transfer*, unsigned) override { return false; }
    bool FinishTransfer(Transfer*, int& length) override
    {
        length = 0;
        return false;
    }
    int LastError() const override { return lastError_; }
    void Abort() override {}
    bool Reset() override { return true; }

private:
    uint8_t address_;
    int maxPacketSize_;
    unsigned timeoutMs_ = kControlTimeoutMs;
    int transferSize_ = 0;
    int lastError_ = 0;
};

class SimDevice final : public Device {
public:
    explicit SimDevice(sim::SimBus& bus) : bus_(bus) {}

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
        bulk_.clear();
        control_.reset();
        binding_.reset();
    }
    bool IsOpen() const override { return binding_.has_value(); }
    uint16_t VendorId() const override { return binding_ ? binding_->vendorId : 0; }
    uint16_t ProductId() const override { return binding_ ? binding_->productId : 0; }
    std::string FriendlyName() const override { return binding_ ? binding_->friendlyName : std::string(); }
    std::string Identity() const override
    {
        return binding_ ? "sim:" + std::to_string(binding_->unit) + ":" + std::to_string(binding_->generation)
                        : std::string();
    }
    ControlEndpoint* ControlEndPt() override { return control_ ? &*control_ : nullptr; }
    BulkEndpoint* BulkEndPt(uint8_t address) override
    {
        if (!binding_) return nullptr;
        const int size = bus_.BulkPacketSize(*binding_, address);
        if (size <= 0) return nullptr;
        auto& endpoint = bulk_[address];
        if (!endpoint) endpoint = std::make_unique<SimBulkEndpoint>(address, size);
        endpoint->SetMaxPacketSize(size);
        return endpoint.get();
    }

private:
    sim::SimBus& bus_;
    std::map<uint8_t, std::unique_ptr<SimBulkEndpoint>> bulk_;
    std::optional<sim::Binding> binding_;
    std::optional<SimControlEndpoint> control_;
};

class SimBackend final : public Backend {
public:
    SimBackend() { sim::SetCurrentBus(&bus_); }
    ~SimBackend() override { sim::SetCurrentBus(nullptr); }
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
