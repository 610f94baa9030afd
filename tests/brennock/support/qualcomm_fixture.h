#pragma once
// Core tests over the Qualcomm stand-ins: the stand-ins reset, the current
// folder moved into a scratch folder (the working copy of 518x.sdb goes
// there), and the trace of every call at hand.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "standins/qualcomm_standins.h"
#include "support/core_fixture.h"

namespace brennock::test {

class QualcommTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        TfSim_Reset();
        TeSim_Reset();
        QcSim_TraceClear();
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directories(work.path());
        std::filesystem::current_path(work.path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        CoreTest::TearDown();
    }

    static std::vector<std::string> Trace()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < QcSim_TraceCount(); ++i) {
            std::string line(static_cast<std::size_t>(QcSim_TraceAt(i, nullptr, 0)) + 1, '\0');
            QcSim_TraceAt(i, line.data(), static_cast<int>(line.size()));
            line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    /// The trace lines that begin with `prefix`.
    static std::vector<std::string> TraceOf(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& l : Trace()) {
            if (l.rfind(prefix, 0) == 0) lines.push_back(l);
        }
        return lines;
    }

    /// A device on `port` whose address text is `bdAddress`.
    static void AddDevice(const char* port, const char* bdAddress, const char* load = "0x10", const char* trim = "0x20")
    {
        TeSim_AddDevice(port);
        TeSim_SetItem(port, "bt2:BD_ADDRESS", bdAddress);
        TeSim_SetItem(port, "system3:XtalLoadCapacitance", load);
        TeSim_SetItem(port, "system3:XtalFreqTrim", trim);
    }

    /// A program in the module folder that appends its arguments, one a
    /// line, to <name>.args.
    void AddRecordingProgram(const std::string& name) const
    {
        const std::string path = folder.path() + "/" + name;
        Spit(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> '" + path + ".args'\n");
        ::chmod(path.c_str(), 0755);
    }
    std::vector<std::string> ProgramArguments(const std::string& name) const
    {
        std::vector<std::string> lines;
        const std::string text = Slurp(folder.path() + "/" + name + ".args");
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t nl = text.find('\n', pos);
            lines.push_back(text.substr(pos, nl - pos));
            pos = nl + 1;
        }
        return lines;
    }

    std::string moduleLine() const { return folder.path() + "/"; }

    ScratchFolder work{"brennock-work"};

private:
    std::filesystem::path previous_;
};

}  // namespace brennock::test
