/*
 * Keeps simulated units in memory and answers control requests from their registers, memory and
 * PLL files. Tests reach a unit by id, while device objects use a binding taken by Open, which
 * holds the id and the plug-in generation. A request passes through Control, which checks the
 * binding, applies a matching fault or calls Serve, and journals the outcome. units_ owns every
 * known unit and order_ lists the plugged ones in enumeration order. The public SimBus methods
 * lock mutex_, and the private helpers rely on that lock being held.
 */
#include "sim/sim_bus.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace calderix::sim {
namespace {

// Null while no bus is set. It owns nothing, so whoever sets it has to clear it before the bus is
// destroyed.
std::atomic<SimBus*> Current{nullptr};

// The steady clock does not jump with changes of the system time, so the difference of two journal
// stamps is a true duration.
long long NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr uint16_t kGruvaneProductId = 0x00F1;
constexpr uint16_t kZavrinProductId = 0x100A;  // model 17
constexpr uint16_t kZorvelProductId = 0x101A;  // model 25
constexpr uint16_t kOutputBitDepthRegister = 0x0121;
constexpr uint16_t kInputBitDepthRegister = 0x0221;

}  // namespace

SimBus* CurrentBus()
{
    return Current.load();
}
void SetCurrentBus(SimBus* bus)
{
    Current.store(bus);
}

// Ends the units' transfers while the units still exist, then drops order_ before units_, because
// order_ holds plain pointers into it. The next unit plugged in gets id 1 again.
void SimBus::Reset()
{
    std::lock_guard guard(mutex_);
    for (auto& unit : units_) FailAll(*unit);
    order_.clear();
    units_.clear();
    nextId_ = 1;
    completed_.notify_all();
}

int SimBus::Plug(int position, uint16_t vendorId, uint16_t productId, const std::string& friendlyName,
                 const std::string& serial, int boardVersion)
{
    std::lock_guard guard(mutex_);
    auto unit = std::make_unique<Unit>();
    unit->id = nextId_++;
    unit->vendorId = vendorId;
    unit->productId = productId;
    unit->friendlyName = friendlyName;
    unit->plugged = true;
    unit->generation = 1;
    unit->registers[kBoardVersionRegister] = static_cast<uint16_t>(boardVersion);
    if (productId == kZavrinProductId || productId == kZorvelProductId) {
        // The digital-audio boards hold their port width less one: 24 bits on
        // both sides, the width a slot's tables start with and the board
        // preset programs.
        unit->registers[kOutputBitDepthRegister] = 23;
        unit->registers[kInputBitDepthRegister] = 23;
    }
    if (productId == kGruvaneProductId) {
        unit->bulkEndpoints = {{0x01, 512}, {0x81, 512}};
    } else {
        unit->bulkEndpoints = {{0x02, 512}, {0x86, 512}};
    }
    // The serial number block: 12 characters, then "0000".
    if (!serial.empty()) {
        // The serial "ABC" gives those three characters, nine zero bytes and then "0000"; a longer
        // serial is cut to 12. The block has no terminating zero. An empty serial skips this and
        // leaves the memory as it was created.
        char block[16];
        std::memset(block, 0, sizeof block);
        std::memcpy(block, serial.data(), std::min<std::size_t>(serial.size(), 12));
        std::memcpy(block + 12, "0000", 4);
        std::memcpy(unit->memory.data() + kSerialAddress, block, sizeof block);
    }
    // units_ holds each unit by unique_ptr, so this pointer stays valid in order_ when the vector
    // grows.
    Unit* raw = unit.get();
    units_.push_back(std::move(unit));
    // With two units plugged in, position 0 inserts in front, while -1, 2 and 7 all append. Units
    // behind the new one move up by one device number.
    const std::size_t at = position < 0 ? order_.size() : std::min<std::size_t>(position, order_.size());
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), raw);
    return raw->id;
}

// Only takes the unit out of the enumeration. It stays in units_ with its registers, memory,
// faults and journal, so tests can still inspect it by id and Replug can bring it back. Returns
// false if it is already unplugged.
bool SimBus::Unplug(int id)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr || !unit->plugged) return false;
    unit->plugged = false;
    order_.erase(std::find(order_.begin(), order_.end(), unit));
    FailAll(*unit);
    // Wakes threads waiting on completed_, so they can look again at transfers that ended through
    // the unplug.
    completed_.notify_all();
    return true;
}

bool SimBus::Replug(int id, int position)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr || unit->plugged) return false;
    unit->plugged = true;
    // Bindings taken before carry the old number and no longer match, so devices have to be opened
    // again. Registers and memory keep their contents.
    ++unit->generation;
    const std::size_t at = position < 0 ? order_.size() : std::min<std::size_t>(position, order_.size());
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), unit);
    return true;
}

int SimBus::Count() const
{
    std::lock_guard guard(mutex_);
    return static_cast<int>(order_.size());
}

// Stores the word without the side effects of a register write request: setting 0x1016 here runs
// no PLL command.
bool SimBus::SetRegister(int id, uint16_t address, uint16_t value)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr) return false;
    unit->registers[address] = value;
    return true;
}

// A register that was never written reads as 0. This gives the stored word, so 0x0F22 does not
// reflect adcReady here as it does in a read request.
int SimBus::GetRegister(int id, uint16_t address) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    if (unit == nullptr) return -1;
    const auto it = unit->registers.find(address);
    return it == unit->registers.end() ? 0 : it->second;
}

bool SimBus::WriteMemory(int id, int address, const uint8_t* data, int length)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    // A range that passes the end is refused whole, not clipped: at 0xFFF8 a length of 8 fits
    // exactly, and 9 fails with nothing written.
    if (unit == nullptr || address < 0 || length < 0 || address + length > 65536) return false;
    std::memcpy(unit->memory.data() + address, data, static_cast<std::size_t>(length));
    return true;
}

bool SimBus::ReadMemory(int id, int address, uint8_t* data, int length) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    if (unit == nullptr || address < 0 || length < 0 || address + length > 65536) return false;
    std::memcpy(data, unit->memory.data() + address, static_cast<std::size_t>(length));
    return true;
}

bool SimBus::AddFault(int id, const Fault& fault)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr) return false;
    // Faults are tried in the order they were added, so of two that match and are ready, the older
    // one is taken first.
    unit->faults.push_back(fault);
    return true;
}

bool SimBus::ClearFaults(int id)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr) return false;
    unit->faults.clear();
    return true;
}

int SimBus::JournalSize(int id) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    return unit == nullptr ? -1 : static_cast<int>(unit->journal.size());
}

bool SimBus::JournalEntry(int id, int i, CxSimRequest& entry) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    if (unit == nullptr || i < 0 || i >= static_cast<int>(unit->journal.size())) return false;
    entry = unit->journal[static_cast<std::size_t>(i)];
    return true;
}

bool SimBus::ClearJournal(int id)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr) return false;
    unit->journal.clear();
    return true;
}

int SimBus::OpenCount(int id) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    return unit == nullptr ? -1 : unit->opens;
}

// Turns a place in the current enumeration into a binding. The binding names the unit and not the
// place, so it stays good when other units come or go. An injected open fault of whatever kind
// fails the call, and opens counts successes only.
bool SimBus::Open(int number, Binding& binding)
{
    std::lock_guard guard(mutex_);
    if (number < 0 || number >= static_cast<int>(order_.size())) return false;
    Unit& unit = *order_[static_cast<std::size_t>(number)];
    Fault fault{};
    if (TakeFault(unit, CXSIM_OPEN, fault) != nullptr) return false;
    ++unit.opens;
    binding = Binding{unit.id, unit.generation, unit.vendorId, unit.productId, unit.friendlyName};
    return true;
}

// On entry length is the number of bytes asked for, on success the number moved. A request through
// an outdated binding returns before the journal and the faults are touched; one that fails later
// is journaled with ok 0 and moved 0.
bool SimBus::Control(const Binding& binding, const usb::ControlSetup& setup, uint8_t* data, int& length)
{
    std::unique_lock lock(mutex_);
    Unit* unit = Find(binding.unit);
    // A device object of an unplugged unit, or of an earlier plug-in of it,
    // reaches nothing.
    if (unit == nullptr || !unit->plugged || unit->generation != binding.generation) {
        length = 0;
        return false;
    }
    CxSimRequest entry{};
    entry.target = setup.target == usb::Target::Other ? 1 : 0;
    entry.direction = setup.direction == usb::Direction::DeviceToHost ? 1 : 0;
    entry.request = setup.request;
    entry.value = setup.value;
    entry.index = setup.index;
    entry.length = length;
    entry.beginUs = NowUs();
    // Sent data is recorded before the request is served, returned data after it. Either way the
    // entry keeps the first 64 bytes at most, while its length field holds the full size.
    if (setup.direction == usb::Direction::HostToDevice && data != nullptr && length > 0) {
        std::memcpy(entry.data, data, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof entry.data));
    }

    Fault fault{};
    bool ok;
    if (TakeFault(*unit, setup.request, fault) == nullptr) {
        ok = Serve(*unit, setup, data, length);
    } else if (fault.kind == CXSIM_SHORT_READ && setup.direction == usb::Direction::DeviceToHost) {
        // A short read still succeeds. With param 1, a two-byte register read delivers just the
        // high byte and length becomes 1. A negative param counts as 0. On a host-to-device
        // request this fault kind fails at once, in the branch below.
        int shortLength = std::min(length, std::max(fault.param, 0));
        ok = Serve(*unit, setup, data, shortLength);
        length = shortLength;
    } else {
        // The lock is released for the delay, so other threads can use the bus while this request
        // hangs.
        if (fault.kind == CXSIM_TIMEOUT) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.param));
            lock.lock();
        }
        ok = false;
        length = 0;
    }
    entry.ok = ok ? 1 : 0;
    entry.moved = ok ? length : 0;
    if (ok && setup.direction == usb::Direction::DeviceToHost && data != nullptr && length > 0) {
        std::memcpy(entry.data, data, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof entry.data));
    }
    entry.endUs = NowUs();
    unit->journal.push_back(entry);
    return ok;
}

bool SimBus::SetPllRegister(int id, int pll, uint16_t address, uint16_t value)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr || pll < 0 || pll > 1) return false;
    unit->pll[pll][address] = value;
    return true;
}

int SimBus::GetPllRegister(int id, int pll, uint16_t address) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    if (unit == nullptr || pll < 0 || pll > 1) return -1;
    const auto it = unit->pll[pll].find(address);
    return it == unit->pll[pll].end() ? 0 : it->second;
}

bool SimBus::HoldPllDone(int id, bool hold)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr) return false;
    unit->holdPllDone = hold;
    return true;
}

bool SimBus::SetAdcReady(int id, bool ready)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr) return false;
    unit->adcReady = ready;
    return true;
}

// Returns the full count even when max is smaller, so a call with max 0 asks for the count without
// touching words.
int SimBus::AdcWrites(int id, uint16_t* words, int max) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    if (unit == nullptr) return -1;
    const int n = static_cast<int>(unit->adcWrites.size());
    for (int i = 0; i < n && i < max; ++i) words[i] = unit->adcWrites[static_cast<std::size_t>(i)];
    return n;
}

bool SimBus::SetBulkEndpoint(int id, uint8_t address, int maxPacketSize)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr) return false;
    if (maxPacketSize <= 0) {
        unit->bulkEndpoints.erase(address);
    } else {
        unit->bulkEndpoints[address] = maxPacketSize;
    }
    return true;
}

// Returns 0 both for a missing endpoint and for a binding that is out of date, so callers need a
// single test for "not usable".
int SimBus::BulkPacketSize(const Binding& binding, uint8_t address) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(binding.unit);
    if (unit == nullptr || !unit->plugged || unit->generation != binding.generation) return 0;
    const auto it = unit->bulkEndpoints.find(address);
    return it == unit->bulkEndpoints.end() ? 0 : it->second;
}

double SimBus::SampleRate(int id, int direction) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    if (unit == nullptr) return -1;
    // Worked out anew from the registers and PLL files on each call, so a change to them shows at
    // once.
    return DecodeSampleRate(unit->productId, unit->registers, unit->pll, direction);
}

// 0x0F22 is answered from adcReady, whatever was last written to it.
uint16_t SimBus::RegisterRead(Unit& unit, uint16_t address)
{
    if (address == 0x0F22) return unit.adcReady ? 1 : 0;
    return unit.registers[address];
}

// Runs after the written value is stored. The operand registers have to be written before the
// command register, since a command uses what they hold at that moment.
void SimBus::AfterRegisterWrite(Unit& unit, uint16_t address, uint16_t value)
{
    auto reg = [&](uint16_t a) { return unit.registers[a]; };
    if (address == 0x1016) {
        // 0x101F picks the PLL file: 1 selects file 1, any other value file 0. 0x1014 holds the
        // address within it.
        std::map<uint16_t, uint16_t>& file = unit.pll[reg(0x101F) == 1 ? 1 : 0];
        const uint16_t pllAddress = reg(0x1014);
        // Command 1 copies the addressed PLL register to 0x1018, command 3 stores 0x1015 into it.
        // To put 5 into register 2 of file 0, write 0 to 0x101F, 2 to 0x1014, 5 to 0x1015 and then
        // 3 to 0x1016.
        if (value == 1) {
            unit.registers[0x1018] = file[pllAddress];
        } else if (value == 3) {
            file[pllAddress] = reg(0x1015);
        }
        // Writing 0 clears the done flag, and a nonzero command sets it at once unless it is held.
        // A held flag does not stop the command itself from taking effect.
        unit.registers[0x1017] = value != 0 && !unit.holdPllDone ? 1 : 0;
    } else if (address == 0x0F20 && value == 1 && unit.adcReady) {
        unit.adcWrites.push_back(reg(0x0F21));
    }
}

// Finds unplugged units too, so callers that need a live unit check plugged and generation
// themselves. The caller holds mutex_.
Unit* SimBus::Find(int id)
{
    for (auto& unit : units_) {
        if (unit->id == id) return unit.get();
    }
    return nullptr;
}

const Unit* SimBus::Find(int id) const
{
    for (const auto& unit : units_) {
        if (unit->id == id) return unit.get();
    }
    return nullptr;
}

// Copies the fault to taken and returns its address, because the list entry may be erased here.
// Null means no fault applies. A matching fault that is still skipping uses up one skip, and the
// search goes on to later faults.
const Fault* SimBus::TakeFault(Unit& unit, int request, Fault& taken)
{
    for (auto it = unit.faults.begin(); it != unit.faults.end(); ++it) {
        // Request codes are 0 or more, so the any-request selector does not catch an open, which
        // is passed as CXSIM_OPEN (-2).
        const bool matches = it->request == request || (it->request == CXSIM_ANY_REQUEST && request >= 0);
        if (!matches) continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        taken = *it;
        // With skip 2 and count 1, the first two matches pass, the third gets the fault and the
        // entry is erased. A count of -1 is not decremented and so lasts until the faults are
        // cleared.
        if (it->count > 0 && --it->count == 0) unit.faults.erase(it);
        return &taken;
    }
    return nullptr;
}

// Carries out a request that no fault has stopped. False stands for a stall. The product id
// chooses between two separate request sets, and length is lowered when fewer bytes move than were
// asked for.
bool SimBus::Serve(Unit& unit, const usb::ControlSetup& setup, uint8_t* data, int& length)
{
    const bool in = setup.direction == usb::Direction::DeviceToHost;
    const bool device = setup.target == usb::Target::Device;
    // Words travel high byte first: 0x1234 goes out as 0x12, 0x34. A request for one byte gets the
    // high byte, and a longer one is cut to two.
    auto readWord = [&](uint16_t word) {
        const int n = std::min(length, 2);
        if (n > 0) data[0] = static_cast<uint8_t>(word >> 8);
        if (n > 1) data[1] = static_cast<uint8_t>(word & 0xFF);
        length = n;
        return true;
    };
    // The mask wraps the address, so the byte after 0xFFFF is the one at 0.
    auto memoryByte = [&](int address) -> uint8_t& { return unit.memory[static_cast<std::size_t>(address & 0xFFFF)]; };

    if (unit.productId == kGruvaneProductId) {
        if (device && !in && setup.request == 0xC0 && length >= 2) {
            unit.registers[setup.value] = static_cast<uint16_t>(data[0] << 8 | data[1]);
            return true;
        }
        if (device && in && setup.request == 0xC1) return readWord(unit.registers[setup.value]);
        if (!device && in && setup.request == 0xBB && setup.value == 4) {
            // The word of two memory bytes b0 (low) and b1 (high), high byte first.
            return readWord(static_cast<uint16_t>(memoryByte(setup.index + 1) << 8 | memoryByte(setup.index)));
        }
        if (!device && !in && setup.request == 0xBA && setup.value == 4 && length >= 2) {
            // Mirror of the read above: sending 0x12, 0x34 stores 0x34 at the index and 0x12 one
            // byte after it, and reading back returns 0x12, 0x34.
            memoryByte(setup.index) = data[1];
            memoryByte(setup.index + 1) = data[0];
            return true;
        }
        return false;  // anything else stalls
    }

    if (!device) return false;
    switch (setup.request) {
    case 0xF5:
        if (in) return readWord(RegisterRead(unit, setup.value));
        // A register write carries its value in the setup's index field; the data stage is not
        // looked at.
        unit.registers[setup.value] = setup.index;
        AfterRegisterWrite(unit, setup.value, setup.index);
        return true;
    // Both are accepted as host-to-device requests and change nothing in the unit; in the other
    // direction they fail.
    case 0x55:  // device-good probe
    case 0xF6:  // input path reset
        return !in;
    case 0xA9: {
        // Clips at the end of memory instead of failing: 64 bytes asked for at 0xFFF0 move 16, and
        // the caller sees that in length.
        const int n = std::max(0, std::min(length, 65536 - setup.value));
        if (in) {
            std::memcpy(data, unit.memory.data() + setup.value, static_cast<std::size_t>(n));
        } else if (n > 0) {
            std::memcpy(unit.memory.data() + setup.value, data, static_cast<std::size_t>(n));
        }
        length = n;
        return true;
    }
    default: return false;
    }
}

}  // namespace calderix::sim
