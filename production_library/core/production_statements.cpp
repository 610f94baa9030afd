/*
 * Turns a dialect and two table names into the complete set of SQL texts the database calls run.
 * Table names cannot be bound as parameters, so both pass an identifier check before they are
 * joined into the text, and one bad name yields no statements at all. Values stay as ? marks,
 * which the caller binds in the order they appear in each text.
 */
#include "core/production_statements.h"

namespace brennock {

bool IsDottedIdentifier(const std::string& name)
{
    if (name.empty() || name.front() == '.' || name.back() == '.') return false;
    char previous = 0;
    for (const char c : name) {
        const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!word && c != '.') return false;
        // "a..b" stops here at the second dot; a leading or trailing dot was refused above, so no
        // part can be empty.
        if (c == '.' && previous == '.') return false;
        previous = c;
    }
    return true;
}

std::optional<ProductionStatements> BuildStatements(SqlDialect dialect, const std::string& firmwareTable,
                                                    const std::string& snTable)
{
    const bool server = dialect == SqlDialect::SqlServer;
    // SQL Server ignores snTable, so an unusable setting cannot make that dialect fail.
    const std::string sn = server ? std::string(kSqlServerSnTable) : snTable;
    if (!IsDottedIdentifier(sn) || !IsDottedIdentifier(firmwareTable)) return std::nullopt;
    // Both forms hold exactly one ?, which keeps the binding positions the same in the two
    // dialects.
    const std::string bytes = server ? "CONVERT(VARBINARY(MAX), ?)" : "?";
    ProductionStatements s;
    s.uploadExists = "SELECT DeviceType FROM " + firmwareTable + " WHERE DeviceType = ? AND Version = ?";
    s.uploadUpdate = "UPDATE DONGLE_Device_Info SET DeviceFile = " + bytes +
                     ", FileName = ?, VersionInfo = ?, FileMD5 = ? WHERE DeviceType = ? AND Version = ?";
    // No column names are given, so the values must follow the table's own column order, with the
    // file bytes third.
    s.uploadInsert = "INSERT INTO DONGLE_Device_Info VALUES (?, ?, " + bytes + ", ?, ?, ?)";
    s.modelLookup = "SELECT MODEL FROM " + sn + " WHERE SN = ?";
    s.downloadRecord = "SELECT * FROM " + firmwareTable + " WHERE DeviceType = ? AND Version = ?";
    s.deleteRecord = "DELETE FROM " + firmwareTable + " WHERE DeviceType = ? AND Version = ?";
    s.listVersions = "SELECT Version, VersionInfo, FileMD5 FROM " + firmwareTable + " WHERE DeviceType = ?";
    s.userHistory = "SELECT UpdateRecord FROM DONGLE_User_Info WHERE DeviceSN = ?";
    s.userUpdate = "UPDATE DONGLE_User_Info SET UserInfo = ?, UpdateRecord = ? WHERE DeviceSN = ?";
    s.userInsert = "INSERT INTO DONGLE_User_Info VALUES (?, ?, ?)";
    s.checkUser = "SELECT * FROM DONGLE_Password WHERE UserName = ? AND Password = ?";
    return s;
}

}  // namespace brennock
