#pragma once
// The statements of the production database.  Every value from a caller or
// from an earlier result is a bound parameter; the only names put into the
// text are the firmware table's (a constant) and the serial-number table's
// (a checked setting on databases other than SQL Server).

#include <optional>
#include <string>

namespace brennock {

enum class SqlDialect {
    SqlServer,  ///< CONVERT(VARBINARY(MAX), ?) and master.dbo.BT_DONGLE
    Generic     ///< a bare ? for the file bytes; the serial-number table from a setting
};

struct ProductionStatements {
    std::string uploadExists;
    std::string uploadUpdate;
    std::string uploadInsert;
    std::string modelLookup;
    std::string downloadRecord;
    std::string deleteRecord;
    std::string listVersions;
    std::string userHistory;
    std::string userUpdate;
    std::string userInsert;
    std::string checkUser;
};

inline constexpr const char* kSqlServerSnTable = "master.dbo.BT_DONGLE";

/// True for a dotted identifier: letters, digits, "_" and "." only, not empty,
/// no empty part.
bool IsDottedIdentifier(const std::string& name);

/// The statements of a dialect; nullopt when the serial-number table (used
/// outside SQL Server) is no dotted identifier.
std::optional<ProductionStatements> BuildStatements(SqlDialect dialect, const std::string& firmwareTable,
                                                    const std::string& snTable);

}  // namespace brennock
