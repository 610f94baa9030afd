// The built library exports exactly the names of its interface; the test
// build adds only its own controls.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "checkout_paths.h"
#include "library_exports.h"

namespace {

using tessara::test::DefinedDynamicSymbols;
using tessara::test::ExpectExportsAndOnlyControls;

const std::set<std::string> kExports = {
    "BurnFirmware",  "BurnQualcommFirmware", "BurnAirohaFirmware", "GetAvailablePorts", "SetLock",
    "InstallDriver", "SetTxPower",           "GetTxPower",         "UploadFile",        "DownloadFile",
    "DeleteRecord",  "QueryFileBySN",        "UploadUserInfo",     "CheckUserInfo",     "SetBaudrate",
};

TEST(BrennockExports, TheLibraryExportsExactlyItsInterface)
{
    ASSERT_EQ(kExports.size(), 15u);
    EXPECT_EQ(DefinedDynamicSymbols(BRENNOCK_LIBRARY_PATH), kExports);
}

TEST(BrennockExports, TheSimulatorBuildAddsOnlyItsOwnControls)
{
    ExpectExportsAndOnlyControls(DefinedDynamicSymbols(BRENNOCK_SIM_LIBRARY_PATH), kExports, "BkSim_");
}

}  // namespace
