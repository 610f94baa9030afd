// The statement texts of both dialects and the table-name check.

#include "core/production_statements.h"

#include <gtest/gtest.h>

namespace brennock::test {
namespace {

// The texts are compared in full because the code that binds values relies on the order of the
// question marks.
TEST(ProductionStatements, SqlServerKeepsItsOwnTexts)
{
    // The table name passed here shows up in no statement: this dialect always looks the model up
    // in master.dbo.BT_DONGLE.
    const auto s = BuildStatements(SqlDialect::SqlServer, "DONGLE_Device_Info", "ignored.here");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->uploadExists, "SELECT DeviceType FROM DONGLE_Device_Info WHERE DeviceType = ? AND Version = ?");
    EXPECT_EQ(s->uploadUpdate,
              "UPDATE DONGLE_Device_Info SET DeviceFile = CONVERT(VARBINARY(MAX), ?), FileName = ?, VersionInfo = ?, "
              "FileMD5 = ? WHERE DeviceType = ? AND Version = ?");
    // The insert names no columns, so the values must follow the table's column order. It starts
    // with type and version, whereas the update has them last, in its WHERE clause.
    EXPECT_EQ(s->uploadInsert, "INSERT INTO DONGLE_Device_Info VALUES (?, ?, CONVERT(VARBINARY(MAX), ?), ?, ?, ?)");
    EXPECT_EQ(s->modelLookup, "SELECT MODEL FROM master.dbo.BT_DONGLE WHERE SN = ?");
    EXPECT_EQ(s->downloadRecord, "SELECT * FROM DONGLE_Device_Info WHERE DeviceType = ? AND Version = ?");
    EXPECT_EQ(s->deleteRecord, "DELETE FROM DONGLE_Device_Info WHERE DeviceType = ? AND Version = ?");
    EXPECT_EQ(s->listVersions, "SELECT Version, VersionInfo, FileMD5 FROM DONGLE_Device_Info WHERE DeviceType = ?");
    EXPECT_EQ(s->userHistory, "SELECT UpdateRecord FROM DONGLE_User_Info WHERE DeviceSN = ?");
    EXPECT_EQ(s->userUpdate, "UPDATE DONGLE_User_Info SET UserInfo = ?, UpdateRecord = ? WHERE DeviceSN = ?");
    EXPECT_EQ(s->userInsert, "INSERT INTO DONGLE_User_Info VALUES (?, ?, ?)");
    EXPECT_EQ(s->checkUser, "SELECT * FROM DONGLE_Password WHERE UserName = ? AND Password = ?");
}

// Here the bytes are bound without CONVERT, and the serial table is the one the caller names,
// qualifier included.
TEST(ProductionStatements, OtherDatabasesBindTheBytesBareAndNameTheSerialTable)
{
    const auto s = BuildStatements(SqlDialect::Generic, "DONGLE_Device_Info", "prod.BT_DONGLE");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->uploadUpdate, "UPDATE DONGLE_Device_Info SET DeviceFile = ?, FileName = ?, VersionInfo = ?, FileMD5 = "
                               "? WHERE DeviceType = ? AND Version = ?");
    EXPECT_EQ(s->uploadInsert, "INSERT INTO DONGLE_Device_Info VALUES (?, ?, ?, ?, ?, ?)");
    EXPECT_EQ(s->modelLookup, "SELECT MODEL FROM prod.BT_DONGLE WHERE SN = ?");
}

// BuildStatements puts the name into the text as it stands, so it gives no statements at all for
// one that IsDottedIdentifier refuses.
TEST(ProductionStatements, OnlyADottedIdentifierNamesTheSerialTable)
{
    for (const char* good : {"BT_DONGLE", "master.dbo.BT_DONGLE", "a1._b"}) {
        EXPECT_TRUE(IsDottedIdentifier(good)) << good;
        EXPECT_TRUE(BuildStatements(SqlDialect::Generic, "DONGLE_Device_Info", good)) << good;
    }
    // Each part between dots must be non-empty, which rules out "a..b", ".a" and "a."; blanks,
    // quotes, punctuation and non-ASCII letters are refused as well.
    for (const char* bad : {"", ".", "a..b", ".a", "a.", "BT DONGLE", "x;DROP TABLE y", "t--", "\"q\"", "表"}) {
        EXPECT_FALSE(IsDottedIdentifier(bad)) << bad;
        EXPECT_FALSE(BuildStatements(SqlDialect::Generic, "DONGLE_Device_Info", bad)) << bad;
    }
}

}  // namespace
}  // namespace brennock::test
