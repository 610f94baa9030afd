/*
 * Names the integer results passed up through the library: zero is success and each failure is
 * negative, so a caller can test for non-zero and hand the code on unchanged. The numbers are
 * neither in order nor without gaps, and a few codes serve more than one situation, so compare
 * with the names and not with ranges. The core/front_end.cpp functions return many of them,
 * sometimes after storing a detail text that ErrorText appends.
 */
#pragma once
// Error codes that the library's own code returns by name.  Their texts are in
// error_texts.def; a few codes (XferData, InputPathReset) have no record there
// on purpose, so ParseErrCode answers them with the not-found text.

namespace calderix::err {

inline constexpr int Ok = 0;
// GuardedExport turns std::bad_alloc into this code.
inline constexpr int NotEnoughMemory = -993;
inline constexpr int OpenUsbDevice = -3000;
inline constexpr int NewUsbDeviceHandle = -2998;
inline constexpr int UsbCommunication = -2997;
inline constexpr int XferData = -2989;  // a register or memory write failed (no record)
inline constexpr int ControlEndPoint = -2980;
inline constexpr int ReadRegister = -2979;
inline constexpr int DeviceSnNotFound = -2958;
inline constexpr int ExistDeviceIndex = -2956;
inline constexpr int NewDeviceIndex = -2955;
inline constexpr int DeviceSize = -2954;
// SlotExport returns this when a DeviceID has no slot, before the export's body runs.
inline constexpr int DeviceIndexNotFound = -2953;
inline constexpr int DeviceNotFound = -2952;
inline constexpr int FriendlyNameNotFound = -2944;
// Shares its value with NotLoaded below, so a caller cannot tell the two cases apart by the
// number.
inline constexpr int NoSupportDevice = -2943;
// Every export's answer while the library is not loaded.
inline constexpr int NotLoaded = NoSupportDevice;
inline constexpr int WriteAdcRegister = -2942;
inline constexpr int InvalidPara = -2932;
inline constexpr int ReadFactor = -2931;
inline constexpr int SampleRateNotSupported = -2930;
inline constexpr int WriteInfoPara = -2965;
inline constexpr int ReadInfoPara = -2964;
inline constexpr int ReadFactorType = -2963;
inline constexpr int WriteFactorType = -2962;
inline constexpr int TimingPara = -2961;
inline constexpr int ReadFactorChannel = -2960;
inline constexpr int WriteFactorChannel = -2959;
inline constexpr int WriteOffsetChannel = -2939;
inline constexpr int WriteOffsetType = -2938;
inline constexpr int ReadOffsetChannel = -2937;
inline constexpr int ReadOffsetType = -2936;
inline constexpr int NoAoFunction = -2935;
inline constexpr int NoAiFunction = -2905;
inline constexpr int DeviceModelNotFound = -2907;
inline constexpr int DioChannel = -2906;
inline constexpr int WriteInfoSize = -2900;
inline constexpr int AoLaneSetting = -2899;
inline constexpr int AiLaneSetting = -2898;
inline constexpr int AoTaskInUse = -2951;
inline constexpr int AiTaskInUse = -2950;
inline constexpr int InputPathReset = -2978;  // no record
inline constexpr int PllRead = -2975;
inline constexpr int PllWrite = -2974;
inline constexpr int RatesInconsistent = -2973;
inline constexpr int InputStreaming = -2981;   // no record
inline constexpr int OutputStreaming = -2988;  // no record
inline constexpr int NoBulkOut = -2990;
inline constexpr int NoBulkIn = -2984;
// The coupling setter returns this for a bad channel on models 12, 18, 26 and 34 and on the models
// with one shared coupling register; the multi-input and pair models answer a bad channel with 0.
inline constexpr int AiCouplingChannel = -2915;
// Covers more than a bad configuration or channel: asking for DC coupling while IEPE is on also
// gives this code, with a detail text naming the channel.
inline constexpr int AiTerminalConfig = -2914;
inline constexpr int NoDcCouple = -2926;
inline constexpr int AiNoRse = -2925;
inline constexpr int AiNoNrse = -2924;
inline constexpr int AoNoRse = -2921;
inline constexpr int AoNoNrse = -2920;
inline constexpr int AoTerminalConfig = -2897;
// For models without a selectable input terminal, where configuration 0 is the one accepted.
// Configurations 1 and 2 are answered earlier with AiNoRse and AiNoNrse.
inline constexpr int AiDefaultTerminalOnly = -2928;
inline constexpr int AoDefaultTerminalOnly = -2916;
inline constexpr int AiNoImpedance = -2929;
inline constexpr int AoNoImpedance = -2917;
// Returned when the terminal bits read back match neither known pattern, and also for a model
// whose input terminal cannot be read.
inline constexpr int ReadAiTerminal = -2902;
inline constexpr int ReadAoTerminal = -2901;
// A bad channel on models 4 and 5; models 12, 18 and 34 report theirs as NoIepe with a detail
// text.
inline constexpr int IepeChannel = -2933;
// Also the answer when IEPE is switched on for a model without it; switching it off there
// succeeds.
inline constexpr int NoIepe = -2934;
inline constexpr int NoAiTrigger = -2940;
inline constexpr int NoAoTrigger = -2941;
inline constexpr int NoModeSwitch = -2896;
inline constexpr int StartDaqNoDevice = -2996;
inline constexpr int NoOutputData = -2995;
inline constexpr int OutputLength = -2994;
inline constexpr int WriteBufferStuck = -2991;  // no record
inline constexpr int StartOutput = -2987;
inline constexpr int WaitOutput = -2986;
inline constexpr int EndOutput = -2985;
inline constexpr int WriteDataTimeout = -2971;
inline constexpr int WaitWriteDoneTimeout = -2970;
inline constexpr int OutputChannelData = -2969;
inline constexpr int StartRead = -2977;
inline constexpr int EndRead = -2976;
inline constexpr int AcquireSignal = -2983;
inline constexpr int ReadDataTimeout = -2972;
inline constexpr int InputFifoFull = -2967;
inline constexpr int WaitForXferError = -2966;
inline constexpr int InvalidAoTaskIndex = -2948;
inline constexpr int InvalidAiTaskIndex = -2949;
inline constexpr int InvalidAoTaskName = -2946;
inline constexpr int InvalidAiTaskName = -2947;
inline constexpr int InvalidTaskIndex = -2945;
inline constexpr int AoGainModel = -2909;
inline constexpr int AoGainChannel = -2910;
inline constexpr int AoGainValue = -2908;
inline constexpr int NoLevelSetting = -2927;
inline constexpr int AiGainModel = -2912;
inline constexpr int AiGainChannel = -2913;
inline constexpr int AiGainValue = -2911;
inline constexpr int NoMD = -2895;
inline constexpr int NullPointer = -1000;  // no record
inline constexpr int OpenFile = -997;
inline constexpr int ReadFile = -995;
inline constexpr int WriteFile = -994;
inline constexpr int OpenSerialPort = -5000;
inline constexpr int SlaveNodeNotFound = -4999;
// An exception other than an allocation failure reached an export (no record).
inline constexpr int UnexpectedFailure = -1;

}  // namespace calderix::err
