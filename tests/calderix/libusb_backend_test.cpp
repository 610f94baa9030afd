// The product build on libusb-1.0, where this machine has no USB bus.

#include <gtest/gtest.h>

#include "checkout_paths.h"
#include "support/loaded_library.h"
#include "support/test_files.h"

namespace calderix::test {
namespace {

// Loads the built library on a machine without a USB bus and expects an empty device list as a
// success, while calls that name a device return error codes.
bool MachineHasUsb()
{
    return Exists("/dev/bus/usb") || Exists("/sys/bus/usb/devices");
}

TEST(LibusbBackend, WithoutAUsbBusThereAreNoDevicesAndNoError)
{
    if (MachineHasUsb()) GTEST_SKIP() << "this machine has a USB bus";
    TempDir dir;
    LoadedLibrary lib(CALDERIX_LIBRARY_PATH, dir);
    lib.Load();
    int count = -1;
    EXPECT_EQ(CX_FN(lib, GetUsbDeviceCount)(&count), 0);
    EXPECT_EQ(count, 0);
    // Filled beforehand, so the empty string below shows that the failing call cleared the buffer.
    char name[256] = "x";
    EXPECT_EQ(CX_FN(lib, GetUsbDeviceName)(0, name), -2958);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(CX_FN(lib, OpenDevice)(0), -2958);
    EXPECT_EQ(CX_FN(lib, WriteRegisterByID)(0, 0x0100, 1), -2953);
    lib.Unload();
}

}  // namespace
}  // namespace calderix::test
