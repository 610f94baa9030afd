#pragma once
// Error codes that the library's own code returns by name.  Their texts are in
// error_texts.def; a few codes (XferData, InputPathReset) have no record there
// on purpose, so ParseErrCode answers them with the not-found text.

namespace calderix::err {

inline constexpr int Ok = 0;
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
inline constexpr int DeviceIndexNotFound = -2953;
inline constexpr int DeviceNotFound = -2952;
inline constexpr int FriendlyNameNotFound = -2944;
inline constexpr int NoSupportDevice = -2943;
// Every export's answer while the library is not loaded.
inline constexpr int NotLoaded = NoSupportDevice;
inline constexpr int WriteAdcRegister = -2942;
inline constexpr int InvalidPara = -2932;
// An exception other than an allocation failure reached an export (no record).
inline constexpr int UnexpectedFailure = -1;

}  // namespace calderix::err
