#pragma once
// A loaded copy of the test build with the Qualcomm stand-ins beside it, a
// pty dongle simulator on the command port, the clock not sleeping, and the
// stand-ins' controls at hand.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checkout_paths.h"
#include "dongle_simulator.h"
#include "support/loaded_brennock.h"

namespace brennock::test {

class BurnTest : public ::testing::Test {
protected:
    BurnTest() : lib(BRENNOCK_SIM_LIBRARY_PATH, folder) {}

    void SetUp() override
    {
        // The trailing slash belongs to the value: sdbLine appends the file name directly to it.
        sdbRoot = work.path() + "/";
        ::setenv("BRENNOCK_SdbRoot", sdbRoot.c_str(), 1);
        lib.Load();
        // Scale 0 keeps waits from taking real time; Waits and TotalWait still tell how long the
        // code asked to wait.
        BK_FN(lib, BkSim_SetClockScale)(0);
        TF_FN(lib, TfSim_Reset)();
        TE_FN(lib, TeSim_Reset)();
        sim.start();
        // Asked for after start, when the simulator has its pty.
        port = sim.port_path().toStdString();
    }
    void TearDown() override
    {
        sim.stop();
        ::unsetenv("BRENNOCK_SdbRoot");
    }

    /// A reachable device on "USBDBG (100)" whose address is 0c0b0a.
    void AddDevice(const char* port = "100", const char* bd = "[ 0a 0b 0c ]")
    {
        // The engine knows a device by the bare number, "100", while OnePort lists the same port
        // as "USBDBG (100)". A test that needs the device both listed and reachable calls both.
        TE_FN(lib, TeSim_AddDevice)(port);
        TE_FN(lib, TeSim_SetItem)(port, "bt2:BD_ADDRESS", bd);
        TE_FN(lib, TeSim_SetItem)(port, "system3:XtalLoadCapacitance", "0x10");
        TE_FN(lib, TeSim_SetItem)(port, "system3:XtalFreqTrim", "0x20");
    }
    void OnePort() { TF_FN(lib, TfSim_SetPorts)("USBDBG (100)", "USBDBG", 1, 0); }

    std::vector<std::string> Trace()
    {
        std::vector<std::string> lines;
        const auto at = TF_FN(lib, QcSim_TraceAt);
        for (int i = 0; i < TF_FN(lib, QcSim_TraceCount)(); ++i) {
            // The first call, without a buffer, gives the length; one more byte makes room for the
            // zero, which pop_back then removes. A line of 5 characters thus uses a buffer of 6.
            std::string line(static_cast<std::size_t>(at(i, nullptr, 0)) + 1, '\0');
            at(i, line.data(), static_cast<int>(line.size()));
            line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> TraceOf(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& l : Trace()) {
            // rfind from position 0 can match only at the start, so this is a prefix test: "fl"
            // keeps flOpen lines and leaves out openTestEngine.
            if (l.rfind(prefix, 0) == 0) lines.push_back(l);
        }
        return lines;
    }
    /// The flash library's calls only.
    std::vector<std::string> FlashCalls() { return TraceOf("fl"); }

    std::vector<int> Waits()
    {
        std::vector<int> waits;
        for (int i = 0; i < BK_FN(lib, BkSim_WaitCount)(); ++i) {
            int ms = 0;
            BK_FN(lib, BkSim_WaitAt)(i, &ms, nullptr);
            waits.push_back(ms);
        }
        return waits;
    }
    long long TotalWait() { return BK_FN(lib, BkSim_WaitTotalMs)(); }
    std::vector<std::string> Notices()
    {
        std::vector<std::string> notices;
        for (int i = 0; i < BK_FN(lib, BkSim_NoticeCount)(); ++i) {
            char text[256];
            BK_FN(lib, BkSim_NoticeAt)(i, text, sizeof text);
            notices.push_back(text);
        }
        return notices;
    }
    std::vector<std::string> logLines() const { return lib.logLines(); }
    std::string moduleLine() const { return lib.moduleFolder() + "/"; }
    std::string sdbLine() const { return sdbRoot + "Quorlix/518x.sdb"; }
    QList<QByteArray> Commands() const { return sim.received_bytes(); }

    // Members are built in this order and destroyed in reverse: `lib` is constructed from
    // `folder`, so the folder must be declared before it, and it is removed only after `lib` is
    // gone.
    ScratchFolder folder;
    ScratchFolder work{"brennock-root"};
    std::string sdbRoot;
    LoadedBrennock lib;
    tessara::sim::DongleSimulator sim{tessara::sim::DongleKind::Zolten};
    std::string port;
};

// The complete lines, CR LF included, for comparison with the raw entries Commands returns.
inline const QByteArray kUnlockBytes(">Start_Dow_Pro\r\n");
inline const QByteArray kLockBytes(">Stop_Dow_Pro\r\n");

}  // namespace brennock::test
