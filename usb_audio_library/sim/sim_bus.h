#pragma once
// The simulated Pellion bus: an ordered list of plugged units, each with a
// 16-bit register store, a memory and a journal of the control requests it
// received, and the request protocol of the real device (the model-26 units,
// product id 0x00F1, speak their own variant).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/calderix_sim.h"
#include "usb/usb_layer.h"

namespace calderix::usb {

/// A bulk transfer of the simulated bus.
struct Transfer {
    uint8_t address = 0;
    uint8_t* buffer = nullptr;
    int length = 0;
    int actual = 0;
    bool done = false;
    bool ok = false;
    long long endFrame = 0;  // output: the frame after its last one
    int fault = 0;           // a bulk fault it carries (CXSIM_BULK_*)
    int faultParam = 0;
};

}  // namespace calderix::usb

namespace calderix::sim {

/// A source of an input channel (see CxSim_SetInputSource).
struct InputSource {
    int kind = CXSIM_SOURCE_CONSTANT;
    double a = 0.0;  // value, amplitude, start or output channel
    double b = 0.0;  // frequency or step
};

/// A fault of the bulk engine (see CxSim_AddBulkFault).
struct BulkFault {
    uint8_t address;
    int kind;
    int skip;
    int count;
    int param;
};

/// The bulk engine's state of one unit.
struct StreamState {
    int outChannels = 2, inChannels = 2;
    std::vector<double> outScale, inScale;
    std::vector<InputSource> sources;
    std::vector<int> inRange;
    std::deque<usb::Transfer*> outQueue, inQueue;
    // Output: every frame received, decoded, in order; `played` runs at the
    // clock while there is something to play.
    std::vector<std::vector<double>> timeline;
    long long timelineBase = 0;  // frames dropped from the front
    long long timelineFrames = 0;
    long long recordingLimitValues = 16 * 1024 * 1024;
    bool outActive = false;
    std::chrono::steady_clock::time_point outStart, outDry;
    long long outStartFrame = 0;
    bool outEverDry = false;
    // Input: frames since the stream began.
    bool inActive = false;
    std::chrono::steady_clock::time_point inStart;
    long long inProduced = 0;
    long long inDelivered = 0;  // over every stream
    std::vector<BulkFault> faults;
};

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
    // The indirect PLL port (0x1014 to 0x1018, 0x101F selects the file).
    std::map<uint16_t, uint16_t> pll[2];
    bool holdPllDone = false;
    // Model 1's converter port: 0x0F22 reads 1 when ready; a strobe of
    // 0x0F20 (0 then 1) takes the word in 0x0F21.
    bool adcReady = true;
    std::vector<uint16_t> adcWrites;
    // Bulk endpoints: address -> maximum packet size.
    std::map<uint8_t, int> bulkEndpoints;
    StreamState streams;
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

    bool SetPllRegister(int unit, int pll, uint16_t address, uint16_t value);
    int GetPllRegister(int unit, int pll, uint16_t address) const;
    bool HoldPllDone(int unit, bool hold);
    bool SetAdcReady(int unit, bool ready);
    int AdcWrites(int unit, uint16_t* words, int max) const;
    bool SetBulkEndpoint(int unit, uint8_t address, int maxPacketSize);
    /// The maximum packet size of a bulk endpoint of the unit a device
    /// object is bound to; 0 when it has none (or the binding is dead).
    int BulkPacketSize(const Binding& binding, uint8_t address) const;
    /// The sample clock the unit's registers program (see sim_clock.cpp).
    double SampleRate(int unit, int direction) const;

    // The bulk engine (sim_streams.cpp).
    ~SimBus();
    bool SetStreamFormat(int unit, int outChannels, int inChannels);
    bool SetOutputScale(int unit, int channel, double codesPerVolt);
    bool SetInputScale(int unit, int channel, double codesPerVolt);
    bool SetInputSource(int unit, int channel, const InputSource& source);
    bool SetInputRange(int unit, int channel, int range);
    bool AddBulkFault(int unit, const BulkFault& fault);
    long long RecordingLength(int unit) const;
    int ReadRecording(int unit, int channel, long long first, int count, double* values) const;
    bool ClearRecording(int unit);
    bool SetRecordingLimit(int unit, long long values);
    long long InputFramesDelivered(int unit) const;
    /// Queues a transfer on the unit's endpoint; false when it cannot be.
    bool BulkBegin(const Binding& binding, usb::Transfer* transfer);
    bool BulkWait(usb::Transfer* transfer, unsigned timeoutMs);
    /// Takes a transfer out of the engine (done, failed unless it was).
    void BulkCancel(usb::Transfer* transfer);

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
    static void AfterRegisterWrite(Unit& unit, uint16_t address, uint16_t value);
    static uint16_t RegisterRead(Unit& unit, uint16_t address);

    void EngineLoop();
    bool ServeStreams(Unit& unit, std::chrono::steady_clock::time_point now);
    static void Complete(usb::Transfer* transfer, bool ok, int actual);
    static void FailAll(Unit& unit);

    mutable std::mutex mutex_;
    std::condition_variable completed_;  // a transfer was done
    std::condition_variable work_;       // the engine has something to do
    std::thread engine_;
    bool stopEngine_ = false;
    std::vector<std::unique_ptr<Unit>> units_;  // every unit ever plugged
    std::vector<Unit*> order_;                  // the plugged ones, in enumeration order
    int nextId_ = 1;
};

/// The sample clock that registers and PLL files program on a unit of a
/// product id (sim_clock.cpp); direction 1 output, 0 input.
double DecodeSampleRate(uint16_t productId, const std::map<uint16_t, uint16_t>& registers,
                        const std::map<uint16_t, uint16_t> (&pll)[2], int direction);

/// The bus of the loaded library; nullptr before load and after unload.
SimBus* CurrentBus();
void SetCurrentBus(SimBus* bus);

}  // namespace calderix::sim
