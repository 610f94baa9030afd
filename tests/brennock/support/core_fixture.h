#pragma once
// A test of the library's code linked into the test: the library is
// attached with a scratch module folder and the test build's platform,
// whose clock does not sleep unless a test sets a scale.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/library.h"
#include "sim/brennock_sim.h"
#include "support/brennock_files.h"

namespace brennock::test {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AttachProcess(folder.path());
        BkSim_SetClockScale(0);
    }
    void TearDown() override { DetachProcess(); }

    std::string logPath() const { return folder.path() + "/Dongle.log"; }
    std::vector<std::string> logLines() const { return LogLines(Slurp(logPath())); }

    /// The waits recorded so far, in ms.
    static std::vector<int> Waits()
    {
        std::vector<int> waits;
        for (int i = 0; i < BkSim_WaitCount(); ++i) {
            int ms = 0;
            BkSim_WaitAt(i, &ms, nullptr);
            waits.push_back(ms);
        }
        return waits;
    }

    /// The module folder; its path holds blanks.
    ScratchFolder folder{"brennock test"};
};

}  // namespace brennock::test
