#pragma once
// Firmware files in and out of the production database, and their MD5 text.

#include <cstddef>
#include <string>
#include <vector>

namespace brennock {

/// The largest firmware file, in both directions.
inline constexpr std::size_t kMaxFirmwareBytes = 52428800;

/// Reads the whole file (at most kMaxFirmwareBytes); a notice tells why not.
/// Only a regular file is read: any other name is refused at once with
/// "无法打开文件".
bool ReadFirmwareFile(const std::string& path, std::vector<unsigned char>& bytes);
/// Writes the bytes to a temporary file of a short name in the folder of
/// `path` and renames it over `path` once complete, so a failed write leaves
/// an existing file as it was.  The notice "无法打开文件进行写入。" when it
/// cannot be created, or when `path` names something that is no regular
/// file (a folder, a FIFO, a device node, a link loop), which is never
/// replaced.
bool WriteFirmwareFile(const std::string& path, const unsigned char* bytes, std::size_t size);
/// The MD5 digest as 32 upper-case hex digits; empty when hashing failed.
std::string ComputeMd5Hex(const unsigned char* bytes, std::size_t size);

}  // namespace brennock
