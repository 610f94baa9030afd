/*
 * Computes where a device's calibration and identity data lie and moves them between that memory
 * and the caller. Each value's address comes from the model's base and channel counts; ReadMemory
 * and WriteMemory then pick word or block access by model. The coefficient and offset readers put
 * usable defaults in place of erased or implausible data, and LoadCalibration builds the slot's
 * arrays from them. Writes go to the device alone, so arrays already loaded keep their old values
 * until RefreshEepromImpl drops them and a later LoadCalibration reads again.
 */
#include "core/calibration_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/devices.h"
#include "core/error_codes.h"
#include "core/library.h"
#include "core/log.h"
#include "core/model_counts.h"
#include "core/model_sets.h"
#include "core/register_protocol.h"
#include "core/slot_access.h"

namespace calderix {
namespace {

constexpr uint16_t kCalibrationBase = 0x1F00;
constexpr int kSerialBlockBytes = 16;
constexpr int kUserInfoBytes = 256;
constexpr int kInfoFieldBytes[3] = {24, 5, 24};
// Running sums of the field sizes: 0, 24, 24 + 5 = 29. The three fields end at 29 + 24 = 53, the
// same 53 that CalibrationAddress skips before the offsets, so a changed size has to be carried
// through there too.
constexpr int kInfoFieldOffset[3] = {0, 24, 29};

// Models whose loaded arrays get a second, separate base copy in LoadCalibration. The output set
// has model 38 in addition to the input set.
constexpr ModelSet kOutputRangeSet{16, 27, 28, 30, 31, 32, 34, 35, 36, 38};
constexpr ModelSet kInputRangeSet{16, 27, 28, 30, 31, 32, 34, 35, 36};
constexpr ModelSet kPairModels{16, 28};

uint16_t Base(int DeviceIndex)
{
    return ModelOf(DeviceIndex) == kGruvaneModelCode ? 0 : kCalibrationBase;
}

// Keeps the low 16 bits, so an address past 0xFFFF wraps round instead of being refused.
uint16_t At16(long long address)
{
    return static_cast<uint16_t>(address & 0xFFFF);
}

// The device-good check of a multi-word write of model 26.
int CheckBeforeWords(int DeviceIndex)
{
    std::lock_guard reg(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
    return CheckDevGood(DeviceIndex) == 0 ? 0 : err::OpenUsbDevice;
}

// Eight 0xFF bytes are also a NaN when read as a double, which is why erased memory that is not
// caught here still fails the isfinite tests of the readers.
bool Erased(const uint8_t (&bytes)[8])
{
    return std::all_of(std::begin(bytes), std::end(bytes), [](uint8_t b) { return b == 0xFF; });
}

// Builds the bits from byte 7 down to byte 0, so the result does not depend on the host's byte
// order. The value 1.0 is stored as six zero bytes, then 0xF0, 0x3F.
double LittleEndianDouble(const uint8_t (&bytes)[8])
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void ToLittleEndian(double value, uint8_t (&bytes)[8])
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// What ReadCoefficientImpl falls back to for a model: the default for each direction, how many
// times it may read the memory, and whether erased memory counts as success with the default or as
// an error.
struct CoefficientDefaults {
    double ai;
    double ao;
    int reads;
    bool acceptErased;
};

// With two reads the default is also the centre of the plausibility band, so changing it changes
// which stored values trigger a second read. Models not listed share the last row.
CoefficientDefaults DefaultsOf(int model)
{
    switch (model) {
    case 1: return {-1941.787263, 511984389.9123, 2, false};
    case 3:
    case 4:
    case 21: return {-2248.02, 493259756.303272, 2, false};
    case 5: return {5743.9, 0, 2, false};
    case 11:
    case 22:
    case 40: return {8219.03, 8388600, 2, false};
    case 12: return {1279.8, 494377958.9346, 2, false};
    case 13:
    case 39: return {580.167, 758489.203516, 2, false};
    case 16:
    case 28: return {4740.83, 1421568896.357501, 1, false};
    case 17:
    case 25: return {2129710.257017, 4193730.16578, 2, true};
    case 18: return {1283.8, 492899261.151147, 2, false};
    case 23: return {8219.03, 8388607, 2, false};
    case 24: return {32.7677, 0, 2, false};
    case 26: return {5743.9, 2508968.141593, 1, false};
    case 27:
    case 30:
    case 31:
    case 32:
    case 35:
    case 36:
    case 38: return {2855.74, 1421568896.357501, 1, true};
    case 29: return {8388607, 8388607, 1, true};
    case 34: return {5627.08, 291063524.46, 2, true};
    case 37:
    case 41: return {8219.03, 8388600, 1, true};
    default: return {5743.9, 2508968.141593, 2, false};
    }
}

// Reads or writes one 8-byte value of the map.
int ReadValue(int DeviceIndex, uint16_t address, uint8_t (&bytes)[8])
{
    return ReadMemory(DeviceIndex, address, bytes, 8);
}

// The shared end of the coefficient and offset writers. It checks no range: the callers must have
// checked the channel, since an index past the count would address some other value.
int WriteValue(int DeviceIndex, CalibrationValue which, int channel, double value)
{
    uint8_t bytes[8];
    ToLittleEndian(value, bytes);
    return WriteMemory(DeviceIndex, CalibrationAddress(DeviceIndex, which, channel), bytes, 8);
}

bool ChannelIn(int channel, int count)
{
    return channel >= 0 && channel < count;
}

// Copies text up to its first zero byte, at most `max` bytes, and a NUL.
void CopyUpToZero(char* to, const uint8_t* from, int max)
{
    int n = 0;
    while (n < max && from[n] != 0) {
        to[n] = static_cast<char>(from[n]);
        ++n;
    }
    to[n] = '\0';
}

// One direction's arrays and the lengths they load with.
struct DirectionArrays {
    std::atomic<CalibrationPtr>* coefficients;
    std::atomic<CalibrationPtr>* coefficientsBase;
    std::atomic<CalibrationPtr>* offsets;
    std::atomic<CalibrationPtr>* offsetsBase;  // nullptr on the output side
    bool ranged;
    const char* coefficientText;
    const char* offsetText;
};

// Fills a new array from the memory; null (and `rc` set) when a read fails.
CalibrationPtr LoadArray(int DeviceIndex, int direction, int length, bool offsets, const char* text, int& rc)
{
    auto array = std::make_shared<CalibrationArray>(static_cast<std::size_t>(std::max(length, 0)), 0.0);
    for (int i = 0; i < length; ++i) {
        double value = 0.0;
        rc = offsets ? ReadOffsetImpl(DeviceIndex, direction, i, &value)
                     : ReadCoefficientImpl(DeviceIndex, direction, i, &value);
        if (rc < 0) return nullptr;
        (*array)[static_cast<std::size_t>(i)] = value;
        CX_INFO("DAQ_Timing", "%s DeviceIndex[%d]Ch[%d]Value[%.4f]", text, DeviceIndex, i, value);
    }
    rc = 0;
    return array;
}

}  // namespace

int CalibrationInputCount(int DeviceIndex)
{
    return ModelChannelCount(DeviceIndex, 0, ChannelsOf::Memory);
}

int CalibrationOutputCount(int DeviceIndex)
{
    return ModelChannelCount(DeviceIndex, 1, ChannelsOf::Memory);
}

// The general map is A input coefficients, O output coefficients, 53 bytes of information fields,
// then the input and output offsets, eight bytes a value. With A = 12 and O = 24, input offset 0
// lies at base + 8 * 36 + 53 = base + 341, and output offset 0 at base + 437.
uint16_t CalibrationAddress(int DeviceIndex, CalibrationValue value, int c)
{
    const long long b = Base(DeviceIndex);
    const long long a = CalibrationInputCount(DeviceIndex);
    const long long o = CalibrationOutputCount(DeviceIndex);
    // Models 16 and 28 keep the first 12 inputs and 24 outputs at the general places for those
    // counts, and put further channels behind the user text. That text starts at base + 879 and
    // ends before base + 1135; input coefficient 12 follows at 8 * 12 + 1041 = base + 1137. The
    // fixed numbers depend on the fixed channel count in FieldChannels.
    if (kPairModels.Has(ModelOf(DeviceIndex))) {
        switch (value) {
        case CalibrationValue::AiCoefficient: return At16(c <= 11 ? b + 8 * c : b + 8 * c + 1041);
        case CalibrationValue::AoCoefficient: return At16(c <= 23 ? b + 8 * (12 + c) : b + 8 * (a + c) + 849);
        case CalibrationValue::AiOffset: return At16(c <= 11 ? b + 8 * c + 341 : b + 8 * c + 1361);
        case CalibrationValue::AoOffset: return At16(c <= 23 ? b + 8 * c + 437 : b + 8 * c + 1393);
        }
    }
    switch (value) {
    case CalibrationValue::AiCoefficient: return At16(b + 8 * c);
    case CalibrationValue::AoCoefficient: return At16(b + 8 * (a + c));
    case CalibrationValue::AiOffset: return At16(b + 8 * (a + o) + 53 + 8 * c);
    case CalibrationValue::AoOffset: return At16(b + 8 * (a + o) + 53 + 8 * (a + c));
    }
    return 0;
}

// Models 16 and 28 keep the fields where the general rule puts them for
// their first board versions (A = 12, O = 24) on every board version, so
// that they overlap no calibration value of the later boards.
namespace {
// The sum of 36 puts the first information field at base + 288 and the user text at base + 16 * 36
// + 303 = base + 879, whatever count the board reports.
long long FieldChannels(int DeviceIndex)
{
    if (kPairModels.Has(ModelOf(DeviceIndex))) return 12 + 24;
    return CalibrationInputCount(DeviceIndex) + CalibrationOutputCount(DeviceIndex);
}
}  // namespace

uint16_t InfoFieldAddress(int DeviceIndex, int field)
{
    return At16(Base(DeviceIndex) + 8 * FieldChannels(DeviceIndex) + kInfoFieldOffset[field]);
}

uint16_t UserInfoAddress(int DeviceIndex)
{
    return At16(Base(DeviceIndex) + 16 * FieldChannels(DeviceIndex) + 303);
}

int ReadMemory(int DeviceIndex, uint16_t address, uint8_t* destination, int length)
{
    if (ModelOf(DeviceIndex) == kGruvaneModelCode) return ReadEepromWords(DeviceIndex, address, destination, length);
    return ReadEepromBlock(DeviceIndex, address, destination, length);
}

// Model 26 takes 16-bit words, low byte first: the bytes 0x34, 0x12 go out as 0x1234, and the
// address moves on by 2. A failing word ends the loop, and the words before it stay written.
int WriteMemory(int DeviceIndex, uint16_t address, const uint8_t* data, int length)
{
    if (ModelOf(DeviceIndex) != kGruvaneModelCode) return WriteEepromBlock(DeviceIndex, address, data, length);
    if (const int rc = CheckBeforeWords(DeviceIndex); rc != 0) return rc;
    for (int k = 0; k < length / 2; ++k) {
        const auto word = static_cast<uint16_t>(data[2 * k] | data[2 * k + 1] << 8);
        if (const int rc = Gruvane_WriteRegister(DeviceIndex, static_cast<uint16_t>(address + 2 * k), word); rc != 0) {
            return rc;
        }
    }
    return 0;
}

// Clears the slot's references only. The arrays are shared, so code that has already loaded a
// pointer can finish with its array.
void FreeCalibrationCaches(DeviceSlot& slot)
{
    for (std::atomic<CalibrationPtr>* cache :
         {&slot.AoCoefficients, &slot.AoCoefficientsBase, &slot.AoOffsets, &slot.AiCoefficients,
          &slot.AiCoefficientsBase, &slot.AiOffsets, &slot.AiOffsetsBase}) {
        cache->store(nullptr);
    }
}

// Each array is loaded only when absent, and the coefficients are stored before the offsets are
// read. If the offsets then fail, the coefficients stay, and the next call resumes with the
// offsets.
int LoadCalibration(int DeviceIndex, int direction)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int model = ModelOf(DeviceIndex);
    const DirectionArrays arrays =
        direction == 1
            ? DirectionArrays{&slot.AoCoefficients,       &slot.AoCoefficientsBase, &slot.AoOffsets, nullptr,
                              kOutputRangeSet.Has(model), "AO_Coefficient",         "AO_Offset"}
            : DirectionArrays{&slot.AiCoefficients,      &slot.AiCoefficientsBase, &slot.AiOffsets, &slot.AiOffsetsBase,
                              kInputRangeSet.Has(model), "AI_Coefficient",         "AI_Offset"};
    const int length = ModelChannelCount(DeviceIndex, direction, ChannelsOf::Memory);
    int rc = 0;
    if (!arrays.coefficients->load()) {
        CalibrationPtr loaded = LoadArray(DeviceIndex, direction, length, false, arrays.coefficientText, rc);
        if (!loaded) return rc;
        arrays.coefficients->store(loaded);
    }
    if (arrays.ranged && !arrays.coefficientsBase->load()) {
        // A copy of the values, not a second reference to the same array, so a change to one does
        // not show in the other.
        arrays.coefficientsBase->store(std::make_shared<CalibrationArray>(*arrays.coefficients->load()));
    }
    if (!arrays.offsets->load()) {
        CalibrationPtr loaded = LoadArray(DeviceIndex, direction, length, true, arrays.offsetText, rc);
        if (!loaded) return rc;
        arrays.offsets->store(loaded);
    }
    if (arrays.ranged && arrays.offsetsBase != nullptr && !arrays.offsetsBase->load()) {
        arrays.offsetsBase->store(std::make_shared<CalibrationArray>(*arrays.offsets->load()));
    }
    return 0;
}

// The name buffer must hold 256 bytes, although only the first 8 are cleared up front. That is
// enough to leave an empty string when the check or the model lookup fails.
int ReadModelImpl(int DeviceIndex, char* name)
{
    std::memset(name, 0, 8);
    {
        std::lock_guard reg(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
        if (const int rc = CheckDevGood(DeviceIndex); rc != 0) return rc;
    }
    const char* model = ModelName(ModelOf(DeviceIndex));
    if (model == nullptr) return err::DeviceModelNotFound;
    std::snprintf(name, 256, "%s", model);
    return 0;
}

// The memory block has 16 bytes but at most 12 are returned, matching WriteSNImpl, which fills the
// last four with zeros as digits. The caller needs room for 13 bytes.
int ReadSNImpl(int DeviceIndex, char* serialNumber)
{
    uint8_t block[kSerialBlockBytes] = {};
    if (const int rc = ReadMemory(DeviceIndex, kSerialNumberAddress, block, sizeof block); rc != 0) return rc;
    CopyUpToZero(serialNumber, block, 12);
    return 0;
}

int WriteSNImpl(int DeviceIndex, const char* serialNumber)
{
    std::string twelve(serialNumber);
    // Cuts a longer number and pads a shorter one with the digit 0: "AB12" becomes "AB1200000000".
    twelve.resize(12, '0');
    const std::string block = twelve + "0000";
    const int rc = WriteMemory(DeviceIndex, kSerialNumberAddress, reinterpret_cast<const uint8_t*>(block.data()),
                               static_cast<int>(block.size()));
    // The slot keeps what the device now reports, so a re-plugged device
    // finds its slot again.
    if (rc == 0) SlotOf(DeviceIndex).SetDeviceSN(twelve);
    return rc;
}

int RefreshEepromImpl(int DeviceIndex, int keep)
{
    if (keep == 0) FreeCalibrationCaches(SlotOf(DeviceIndex));
    return 0;
}

// Direction 0 is input and 1 is output. The channel is checked against the memory's own counts,
// the ones the address is computed from.
int WriteCoefficientImpl(int DeviceIndex, int direction, int channel, double value)
{
    if (direction == 0) {
        if (!ChannelIn(channel, CalibrationInputCount(DeviceIndex))) return err::WriteFactorChannel;
        return WriteValue(DeviceIndex, CalibrationValue::AiCoefficient, channel, value);
    }
    if (direction == 1) {
        if (!ChannelIn(channel, CalibrationOutputCount(DeviceIndex))) return err::WriteFactorChannel;
        return WriteValue(DeviceIndex, CalibrationValue::AoCoefficient, channel, value);
    }
    return err::WriteFactorType;
}

int WriteOffsetImpl(int DeviceIndex, int direction, int channel, double value)
{
    if (direction == 0) {
        if (!ChannelIn(channel, CalibrationInputCount(DeviceIndex))) return err::WriteOffsetChannel;
        return WriteValue(DeviceIndex, CalibrationValue::AiOffset, channel, value);
    }
    if (direction == 1) {
        if (!ChannelIn(channel, CalibrationOutputCount(DeviceIndex))) return err::WriteOffsetChannel;
        return WriteValue(DeviceIndex, CalibrationValue::AoOffset, channel, value);
    }
    return err::WriteOffsetType;
}

// The value is set to the default before the channel check, so a bad channel or a failed read
// still leaves a usable number beside the error code. A bad direction leaves it untouched.
int ReadCoefficientImpl(int DeviceIndex, int direction, int channel, double* value)
{
    const int model = ModelOf(DeviceIndex);
    const CoefficientDefaults d = DefaultsOf(model);
    double fallback;
    CalibrationValue which;
    if (direction == 0) {
        fallback = d.ai;
        which = CalibrationValue::AiCoefficient;
        *value = fallback;
        if (!ChannelIn(channel, CalibrationInputCount(DeviceIndex))) return err::ReadFactorChannel;
    } else if (direction == 1) {
        fallback = d.ao;
        which = CalibrationValue::AoCoefficient;
        *value = fallback;
        if (!ChannelIn(channel, CalibrationOutputCount(DeviceIndex))) return err::ReadFactorChannel;
    } else {
        return err::ReadFactorType;
    }
    const uint16_t address = CalibrationAddress(DeviceIndex, which, channel);
    const bool gruvane = model == kGruvaneModelCode;
    bool taken = false;
    double read = 0.0;
    for (int r = 0; r < d.reads; ++r) {
        CX_INFO("Read_Coefficient", "DeviceIndex[%d] TimeIndex[%d] Start Read Coef", DeviceIndex, r);
        uint8_t bytes[8];
        if (const int rc = ReadValue(DeviceIndex, address, bytes); rc != 0) return rc;
        // An erased read uses up one of the allowed reads. Model 26 is let through, and its NaN
        // ends at the isfinite test below with the default and code 0.
        if (!gruvane && Erased(bytes) && !taken) continue;
        read = LittleEndianDouble(bytes);
        taken = true;
        if (d.reads == 1) {
            CX_INFO("Read_Coefficient", "DeviceIndex[%d] Read Coef OK", DeviceIndex);
            break;
        }
        // A band of 5 percent round the default, compared by magnitude so that negative defaults
        // work too. For 5743.9 it runs from 5456.705 to 6031.095. A value outside it only causes
        // another read: when the second is outside as well, that second value is still used.
        const double low = std::fabs(0.95 * fallback);
        const double high = std::fabs(1.05 * fallback);
        const double magnitude = std::fabs(read);
        if (magnitude >= std::min(low, high) && magnitude <= std::max(low, high) && read != 0) {
            CX_INFO("Read_Coefficient", "DeviceIndex[%d] Read Coef OK", DeviceIndex);
            break;
        }
        CX_INFO("Read_Coefficient", "DeviceIndex[%d] Read Coef Abnormal", DeviceIndex);
    }
    // Reached when every read found erased memory. The default is already in place, and only the
    // code returned differs: 0 for models that accept this and for channel 3 of model 39,
    // otherwise ReadFactor.
    if (!taken) {
        const bool accepted = d.acceptErased || (model == 39 && channel == 3);
        return accepted ? 0 : err::ReadFactor;
    }
    // Not a number (erased model-26 memory) or a value near 0 keeps the
    // default.
    if (!std::isfinite(read) || (read > -1 && read < 1)) return 0;
    *value = read;
    CX_INFO("Read_Coefficient", "DeviceIndex[%d] Update Coef OK", DeviceIndex);
    return 0;
}

// Unlike a coefficient, an offset is read once, has no plausibility band, and reads as 0 with
// success on erased or non-finite memory for every model.
int ReadOffsetImpl(int DeviceIndex, int direction, int channel, double* value)
{
    CalibrationValue which;
    int count;
    if (direction == 0) {
        which = CalibrationValue::AiOffset;
        count = CalibrationInputCount(DeviceIndex);
    } else if (direction == 1) {
        which = CalibrationValue::AoOffset;
        count = CalibrationOutputCount(DeviceIndex);
    } else {
        return err::ReadOffsetType;
    }
    *value = 0.0;
    if (!ChannelIn(channel, count)) return err::ReadOffsetChannel;
    uint8_t bytes[8];
    if (const int rc = ReadValue(DeviceIndex, CalibrationAddress(DeviceIndex, which, channel), bytes); rc != 0) {
        return rc;
    }
    if (Erased(bytes)) return 0;
    const double read = LittleEndianDouble(bytes);
    *value = std::isfinite(read) ? read : 0.0;
    return 0;
}

int WriteUserInfoImpl(int DeviceIndex, const char* text)
{
    const std::size_t n = std::strlen(text);
    if (n > kUserInfoBytes) return err::WriteInfoSize;
    // The whole zero-filled block is written, so nothing of a longer earlier text remains behind a
    // shorter new one.
    uint8_t block[kUserInfoBytes] = {};
    std::memcpy(block, text, n);
    return WriteMemory(DeviceIndex, UserInfoAddress(DeviceIndex), block, kUserInfoBytes);
}

int ReadUserInfoImpl(int DeviceIndex, char* text)
{
    uint8_t block[kUserInfoBytes] = {};
    if (const int rc = ReadMemory(DeviceIndex, UserInfoAddress(DeviceIndex), block, kUserInfoBytes); rc != 0) {
        return rc;
    }
    CopyUpToZero(text, block, kUserInfoBytes - 1);
    return 0;
}

// Text longer than the field is cut without an error: field 1 keeps 5 bytes. Shorter text is
// filled up with zeros, and just the field's own size is sent, so the next field is not touched.
int WriteInfoImpl(int DeviceIndex, int field, const char* text)
{
    if (field < 0 || field > 2) return err::WriteInfoPara;
    const int size = kInfoFieldBytes[field];
    uint8_t block[24] = {};
    std::memcpy(block, text, std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(size)));
    return WriteMemory(DeviceIndex, InfoFieldAddress(DeviceIndex, field), block, size);
}

int ReadInfoImpl(int DeviceIndex, int field, char* text)
{
    if (field < 0 || field > 2) return err::ReadInfoPara;
    // The caller's buffers are 256 bytes: its text is cleared within them.
    const std::size_t current = strnlen(text, 256);
    // Clearing comes before the device read, so a failed read leaves no earlier text for the
    // caller to mistake for the answer. On success the field's bytes and a NUL are stored, 25
    // bytes at most.
    std::memset(text, 0, current);
    const int size = kInfoFieldBytes[field];
    uint8_t block[24] = {};
    if (const int rc = ReadMemory(DeviceIndex, InfoFieldAddress(DeviceIndex, field), block, size); rc != 0) return rc;
    std::memcpy(text, block, static_cast<std::size_t>(size));
    text[size] = '\0';
    return 0;
}

}  // namespace calderix
