#pragma once
// Finding, naming, opening and closing devices; the slot of every serial
// number and the model table.

#include <cstdint>
#include <string>

namespace calderix {

inline constexpr uint16_t kGruvaneProductId = 0x00F1;
/// The serial number of a model-26 device whose identity memory is empty.
inline constexpr const char* kDefaultSerialNumber = "123456789ABC";
/// The identity memory's serial number block (12 characters and "0000").
inline constexpr uint16_t kSerialNumberAddress = 0x0A54;
/// The maker word cut from friendly names.
inline constexpr const char* kMakerWord = "Quorlix";

/// The model code a vendor and product id select, or -1 (not supported).
int ModelCodeForIds(uint16_t vendorId, uint16_t productId);
/// The model name of a code (0 to 41), or nullptr.
const char* ModelName(int modelCode);

/// A friendly name as the library shows it: the text after the first maker
/// word, blanks cut from both ends, when the name has the maker word.
std::string CutFriendlyName(const std::string& name);

int CheckValidDev(int DeviceID);
int ReadSnByDeviceID(int DeviceID, char* serialNumber);
int ReadSnWordsByDeviceID(int DeviceID, char* serialNumber);
std::string GetSnStringByDeviceID(int DeviceID);
int GetSnCharByDeviceID(int DeviceID, char* text);
int GetFriendlyNameByDeviceID(int DeviceID, char* name);
int GetModelCodeByVidPid(int DeviceID, int DeviceIndex);
int GetDeviceIndexBySnChar(const std::string& serialNumber);
int SetTransferSizesByPid(uint16_t productId, uint16_t vendorId, int DeviceIndex);
int MakeSureNewCyUSBDevice(int DeviceIndex);
int OpenDeviceByDeviceIDOnNewIndex(int DeviceID, const std::string& serial);
int OpenDeviceByDeviceIDOnExistIndex(int DeviceID, int DeviceIndex);

// The device exports.
int GetUsbDeviceCountImpl(int* count);
int GetUsbDeviceNameImpl(int DeviceID, char* name);
int OpenDeviceImpl(int DeviceID);
int CloseDeviceImpl(int DeviceID);
int GetDeviceIndexFromIDImpl(int DeviceID, int* DeviceIndex);

}  // namespace calderix
