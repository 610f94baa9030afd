/*
 * Gives each test a loaded library in a home folder of its own, and a table of simulator calls
 * taken from that same library. SetUp loads the library and binds `sim`; after that a test plugs
 * units in through `sim`, drives them through the export wrappers and reads the effect back from
 * the simulator. The wrappers preset their out-parameters with odd values, so a result the library
 * left alone can be told from one it wrote.
 */
#pragma once
// A test that loads the library built on the simulated bus.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checkout_paths.h"
#include "support/loaded_library.h"
#include "support/sim_api.h"
#include "support/test_files.h"

namespace calderix::test {

class SimLibraryTest : public ::testing::Test {
protected:
    SimLibraryTest() : lib(CALDERIX_SIM_LIBRARY_PATH, dir) {}

    /// Loads the library; with `logging`, Tool_Cfg.ini switches logging on.
    void Load(bool logging = false)
    {
        // The file is written before the load, so that the setting is in place when the library
        // starts.
        if (logging) WriteFile(lib.home() + "/Documents/Dvk_Config/Tool_Cfg.ini", "[Calderix]\r\nLogStatus=ON\r\n");
        lib.Load();
        // Only valid from here on: the table comes out of the loaded library, so `sim` cannot be
        // used before Load.
        sim = SimApi::From(lib);
    }
    void SetUp() override { Load(); }

    std::string channelLog() const { return ReadFile(lib.home() + "/Documents/Dvk_Config/Log/Calderix.log"); }

    // The device exports.
    int Count()
    {
        int n = -1;
        EXPECT_EQ(CX_FN(lib, GetUsbDeviceCount)(&n), 0);
        return n;
    }
    std::string Name(int id, int* rc = nullptr)
    {
        char name[256];
        // The fill leaves no terminator behind, so strnlen stops at 256 if the library writes
        // none, and an untouched buffer comes back as 256 times 'x'.
        std::fill(std::begin(name), std::end(name), 'x');
        const int r = CX_FN(lib, GetUsbDeviceName)(id, name);
        if (rc) *rc = r;
        return std::string(name, strnlen(name, sizeof name));
    }
    int Open(int id) { return CX_FN(lib, OpenDevice)(id); }
    int Close(int id) { return CX_FN(lib, CloseDevice)(id); }
    int IndexOf(int id)
    {
        int index = 12345;
        const int rc = CX_FN(lib, GetDeviceIndexFromID)(id, &index);
        // Ties the code to the index: a negative index must come with -2953, any other with 0. An
        // index left at 12345 therefore passes only with 0.
        EXPECT_EQ(rc, index < 0 ? -2953 : 0);
        return index;
    }
    int WriteById(int id, unsigned short address, unsigned short value)
    {
        return CX_FN(lib, WriteRegisterByID)(id, address, value);
    }
    int Write(int index, unsigned short address, unsigned short value)
    {
        return CX_FN(lib, WriteRegister)(index, address, value);
    }
    int Read(int index, unsigned short address, unsigned short* value)
    {
        return CX_FN(lib, ReadRegister)(index, address, value);
    }

    /// Plugs a unit in last and opens it (its DeviceID is the place it
    /// got); the journal starts empty after that.
    int PlugAndOpen(unsigned short productId, int boardVersion = 1, const char* serial = nullptr)
    {
        char made[16];
        if (serial == nullptr) {
            // "SN" and ten digits, SN0000000001 for the first unit, take 13 of the 16 bytes with
            // the terminator.
            std::snprintf(made, sizeof made, "SN%010d", ++plugged_);
            serial = made;
        }
        const int unit = sim.Plug(-1, 0x04B4, productId, "Quorlix Unit", serial, boardVersion);
        // `unit` is the simulator's handle, while the library wants the place in its list: with
        // three units plugged in, the new one is opened as 2.
        EXPECT_EQ(Open(sim.DeviceCount() - 1), 0);
        sim.ClearJournal(unit);
        return unit;
    }

    /// DAQ_Timing with its two results.
    struct Timing {
        int rc;
        double rate;
        int samples;
    };
    Timing DaqTiming(int id, int direction, double rate, int samples)
    {
        // A model without timing leaves the rate alone, which a test sees as -7.0.
        Timing t{0, -7.0, -7};
        t.rc = CX_FN(lib, DAQ_Timing)(id, direction, rate, samples, &t.rate, &t.samples);
        return t;
    }
    std::string ErrorText(int language, int code) { return CX_FN(lib, ParseErrCode)(language, code); }

    // Declared before `lib`, which is constructed from it: the folder exists first and is removed
    // only after `lib` is destroyed.
    TempDir dir;
    LoadedLibrary lib;
    SimApi sim;

private:
    int plugged_ = 0;
};

}  // namespace calderix::test
