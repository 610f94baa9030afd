#pragma once
// Firmware files in and out of the production database, and their MD5 text.

#include <cstddef>
#include <string>
#include <vector>

namespace brennock {

/// The largest firmware file, in both directions.
inline constexpr std::size_t kMaxFirmwareBytes = 52428800;

/// Reads the whole file (at most kMaxFirmwareBytes); a notice tells why not.
bool ReadFirmwareFile(const std::string& path, std::vector<unsigned char>& bytes);
/// Writes the bytes to a temporary file beside `path` and renames it over
/// `path` once complete, so a failed write leaves an existing file as it
/// was.  The notice "无法打开文件进行写入。" when it cannot be created.
bool WriteFirmwareFile(const std::string& path, const unsigned char* bytes, std::size_t size);
/// The MD5 digest as 32 upper-case hex digits; empty when hashing failed.
std::string ComputeMd5Hex(const unsigned char* bytes, std::size_t size);

}  // namespace brennock
