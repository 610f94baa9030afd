// The built library exports exactly the names of its interface; the test
// build adds only its own controls.

#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

const std::set<std::string> kExports = {
    "BurnFirmware",  "BurnQualcommFirmware", "BurnAirohaFirmware", "GetAvailablePorts", "SetLock",
    "InstallDriver", "SetTxPower",           "GetTxPower",         "UploadFile",        "DownloadFile",
    "DeleteRecord",  "QueryFileBySN",        "UploadUserInfo",     "CheckUserInfo",     "SetBaudrate",
};

std::set<std::string> DefinedDynamicSymbols(const std::string& library)
{
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE* p = ::popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::set<std::string> names;
    if (p == nullptr) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        char address[64], type[8], name[512];
        if (std::sscanf(line, "%63s %7s %511s", address, type, name) == 3) names.insert(name);
    }
    EXPECT_EQ(::pclose(p), 0) << command;
    return names;
}

TEST(BrennockExports, TheLibraryExportsExactlyItsInterface)
{
    ASSERT_EQ(kExports.size(), 15u);
    EXPECT_EQ(DefinedDynamicSymbols(BRENNOCK_LIBRARY_PATH), kExports);
}

TEST(BrennockExports, TheSimulatorBuildAddsOnlyItsOwnControls)
{
    const std::set<std::string> names = DefinedDynamicSymbols(BRENNOCK_SIM_LIBRARY_PATH);
    for (const auto& n : kExports) EXPECT_TRUE(names.count(n)) << n;
    int controls = 0;
    for (const auto& n : names) {
        if (kExports.count(n)) continue;
        EXPECT_EQ(n.rfind("BkSim_", 0), 0u) << "unexpected export " << n;
        ++controls;
    }
    EXPECT_GT(controls, 0);
}

}  // namespace
