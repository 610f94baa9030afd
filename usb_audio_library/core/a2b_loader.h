#pragma once
// The A2B configuration loader: the bytes of a configuration header after
// its declaration line go to an A2B board over a serial port, chunk by
// chunk, each acknowledged; the board's replies tell which nodes answered.

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace calderix {

inline constexpr const char* kA2bKey = "ADI_A2B_DISCOVERY_CONFIG gaA2BConfig[CONFIG_LEN] =";
inline constexpr int kA2bChunkBytes = 3800;

/// Where sending begins: the offset of the line after the first line that
/// holds the key, less the key's column in its line.  Lines may be of any
/// length.  Nothing when no line holds the key.
std::optional<long long> FindA2bPayload(std::istream& header);

/// Whether a received piece acknowledges a chunk ("O" first, or "K"
/// second).
bool IsA2bAcknowledgement(const std::string& piece);

/// The nodes the collected replies report, in order: true for a node whose
/// piece holds ":18".  Empty when no "0x17:" piece was received.
std::vector<bool> EvaluateA2bNodes(const std::string& replies);

int WriteHFileImpl(const char* serialPortName, const char* headerPath);

}  // namespace calderix
