#pragma once
// The production database: firmware files by device type and version,
// dongle user records and the tool's logins.  Each call opens its own
// connection and gives it back before it returns.  1 success, 0 failure;
// the arguments are checked by the exports.

#include <cstddef>
#include <string>

namespace brennock {

inline constexpr std::size_t kPathBytes = 256;

int UploadFileBody(const char* deviceType, const char* version, const char* filePath, const char* versionInfo,
                   const char* fileMd5);
int DownloadFileBody(const char* sn, const char* version, const char* saveDir, char* outPath);
int DeleteRecordBody(const char* deviceType, const char* version);
int QueryFileBySNBody(const char* sn, char** versions, char** versionInfos, char** fileMd5s, char* model, int* count);
int UploadUserInfoBody(const char* deviceSn, const char* userInfo, const char* record);
int CheckUserInfoBody(const char* userName, const char* password);

/// The update history after one more entry: shortened by its oldest entry
/// when longer than 128 bytes and holding "->", then "->" and the entry.
std::string NextUpdateRecord(std::string history, const char* entry);

}  // namespace brennock
