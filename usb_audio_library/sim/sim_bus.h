#pragma once
// The simulated Pellion bus: an ordered list of plugged units, each with a
// 16-bit register store, a memory and a journal of the control requests it
// received, and the request protocol of the real device (the model-26 units,
// product id 0x00F1, speak their own variant).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/calderix_sim.h"
#include "usb/usb_layer.h"

namespace calderix::sim {

struct Fault {
    int request;  // request code, CXSIM_ANY_REQUEST or CXSIM_OPEN
    int kind;
    int skip;
    int count;  // -1: forever
    int param;
};

struct Unit {
    int id = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string friendlyName;
    bool plugged = false;
    uint64_t generation = 0;  // grows at every plug: old device objects die
    int opens = 0;
    std::map<uint16_t, uint16_t> registers;  // a register never written reads 0
    std::vector<uint8_t> memory = std::vector<uint8_t>(65536, 0);
    std::vector<Fault> faults;
    std::vector<CxSimRequest> journal;
};

/// A device object's hold on a unit: which unit, and in which plug-in.
struct Binding {
    int unit = 0;
    uint64_t generation = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string friendlyName;
};

class SimBus {
public:
    static constexpr uint16_t kSerialAddress = 0x0A54;
    static constexpr uint16_t kBoardVersionRegister = 0x0FFE;

    void Reset();
    int Plug(int position, uint16_t vendorId, uint16_t productId, const std::string& friendlyName,
             const std::string& serial, int boardVersion);
    bool Unplug(int unit);
    bool Replug(int unit, int position);
    int Count() const;

    bool SetRegister(int unit, uint16_t address, uint16_t value);
    int GetRegister(int unit, uint16_t address) const;
    bool WriteMemory(int unit, int address, const uint8_t* data, int length);
    bool ReadMemory(int unit, int address, uint8_t* data, int length) const;
    bool AddFault(int unit, const Fault& fault);
    bool ClearFaults(int unit);
    int JournalSize(int unit) const;
    bool JournalEntry(int unit, int i, CxSimRequest& entry) const;
    bool ClearJournal(int unit);
    int OpenCount(int unit) const;

    /// Opening a device object on the device at `number` of the enumeration.
    bool Open(int number, Binding& binding);
    /// One control request through a device object's binding.
    bool Control(const Binding& binding, const usb::ControlSetup& setup, uint8_t* data, int& length);

private:
    Unit* Find(int unit);
    const Unit* Find(int unit) const;
    // The fault that applies to this event, if any (counts it down).
    static const Fault* TakeFault(Unit& unit, int request, Fault& taken);
    static bool Serve(Unit& unit, const usb::ControlSetup& setup, uint8_t* data, int& length);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Unit>> units_;  // every unit ever plugged
    std::vector<Unit*> order_;                  // the plugged ones, in enumeration order
    int nextId_ = 1;
};

/// The bus of the loaded library; nullptr before load and after unload.
SimBus* CurrentBus();
void SetCurrentBus(SimBus* bus);

}  // namespace calderix::sim
