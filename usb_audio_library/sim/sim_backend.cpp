// The USB layer on the simulated bus: device objects bind to the unit at a
// place of the bus's enumeration, as a real device object binds to the
// device behind a device number.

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
    // Bulk streaming is not simulated yet.
    BulkEndpoint* BulkEndPt(uint8_t) override { return nullptr; }

private:
    sim::SimBus& bus_;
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
