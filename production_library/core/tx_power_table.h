#pragma once
// The radio's TX power table: ten rows of four entries in the configuration
// item "bt2:TX_POWER_CTRL_TX_POWER_TABLE".  Rows 1 to 7, 9 and 10 are fixed;
// the power level chooses row 8, the top row.

#include <array>
#include <cstdint>
#include <string>

namespace brennock {

inline constexpr const char* kTxPowerTableKey = "bt2:TX_POWER_CTRL_TX_POWER_TABLE";
/// What ParseTxPowerTable gives for a text it cannot read.
inline constexpr int kUnreadableDbm = -100;

struct TxPowerEntry {
    /// Bytes 1 to 4, byte 1 in the lowest 8 bits (byte 4 always 0).
    std::uint32_t bytes;
    std::int32_t dBm;
};
using TxPowerRow = std::array<TxPowerEntry, 4>;
using TxPowerTable = std::array<TxPowerRow, 10>;

TxPowerTable GetTxPowerTable(int powerLevel);
std::string FormatTxPowerTable(const TxPowerTable& table);
/// The dBm of row 8, entry 1; kUnreadableDbm when it cannot be read.
int ParseTxPowerTable(const char* text);

/// Writes the table of the level over discovery's connection (or a new one
/// on `portEntry`) and closes it.
bool WriteTxPowerTable(int powerLevel, const std::string& portEntry);
/// Reads the table and stores its dBm (also when the item read failed);
/// true when the item was read.
bool ReadTxPowerTable(const std::string& portEntry, int& dBm);

/// The bodies of SetTxPower and GetTxPower (arguments checked by the export).
int SetTxPowerBody(const char* deviceId, int powerLevel);
int GetTxPowerBody(const char* deviceId, int* dBm);

}  // namespace brennock
