// The equipment handler over the Calderix build on the simulated bus: the
// unit list, the input channel count and the error rule's texts; the binding
// itself; and the sound-device lists over the stand-in devices.

#include "checkout_paths.h"
#include "common/audio/calderix_binding.h"
#include "common/audio/equipment_handler.h"
#include "common/audio/sound_devices.h"
#include "equipment_test_support.h"
#include "fake_sound_devices.h"
#include "log_capture.h"
#include "sim_program_root.h"
#include "utils/utf8_text.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessara::test {
namespace {

constexpr unsigned short kVid = 0x04B4;
constexpr unsigned short kZovek = 0x1004;   // model code 1: 2 inputs
constexpr unsigned short kZavrin = 0x100A;  // a second model
constexpr unsigned short kUnknownProduct = 0x1234;

using Units = std::vector<EquipmentEntry>;

// Units are plugged before a handler is made. The handler reads its list at the first request and
// keeps it, so a unit or fault added after that request does not show in the same handler.
class EquipmentHandlerTest : public ::testing::Test {
protected:
    // Hands back the simulator's handle for the unit, which AddFault takes. It is not what the
    // handler is asked with: handlers are addressed by DeviceID.
    int plug(unsigned short product, const char* name, const char* serial)
    {
        return root.sim().Plug(-1, kVid, product, name, serial, 1);
    }

    SimProgramRoot root;
    LogCapture log;
};

TEST_F(EquipmentHandlerTest, NoUnitGivesAnEmptyListAndOnlyTheSuccessLine)
{
    EquipmentHandler handler;
    EXPECT_TRUE(handler.available_equipment().empty());
    // The whole log is compared, so making the handler must add no record of its own. A count of
    // zero units is a success, not an error.
    EXPECT_EQ(records(log), QStringList{QStringLiteral("DEBUG ++ OK: GetUsbDeviceCount 成功执行, 返回码: 0")});
}

// The first of two units cannot be named: it fails its probe, or its serial
// number reads empty.  Either way only the second is listed, at DeviceID 1.
class UnnamedFirstUnitTest : public EquipmentHandlerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnnamedFirstUnitTest, IsLeftOutAndTheSecondKeepsItsDeviceId)
{
    // True makes the first unit fail its probe, false gives it an empty serial number. In the
    // probe case the serial number is a proper one, so only the fault can keep the unit off the
    // list.
    const bool probe_fails = GetParam();
    const int first = plug(kZovek, "Quorlix Zovek", probe_fails ? "ZV0000000001" : "");
    if (probe_fails) {
        // The fault has to be set before available_equipment() is called, because the list is read
        // only once.
        root.sim().AddFault(first, 0x55, CXSIM_FAIL, 0, -1, 0);
    }
    plug(kZavrin, "Quorlix Zavrin", "ZA0000000002");

    EquipmentHandler handler;
    // The second unit keeps DeviceID 1 instead of moving up to 0, since later calls address the
    // library by that number. "Quorlix Zavrin" loses its first word and gains the serial number in
    // brackets: "Zavrin(ZA0000000002)".
    EXPECT_EQ(handler.available_equipment(), (Units{{1, QStringLiteral("Zavrin(ZA0000000002)")}}));
    // The errors of the list are texted in Chinese (selector 0).
    EXPECT_EQ(records(log), (QStringList{
                                QStringLiteral("DEBUG ++ OK: GetUsbDeviceCount 成功执行, 返回码: 0"),
                                QStringLiteral("ERROR !! ERROR in GetUsbDeviceName for ID 0: 返回码 [-2958], "
                                               "错误信息: 设备名称不存在"),
                                QStringLiteral("DEBUG ++ OK: GetUsbDeviceName for ID 1 成功执行, 返回码: 0"),
                            }));
}

INSTANTIATE_TEST_SUITE_P(ProbeOrSerial, UnnamedFirstUnitTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ProbeFails" : "EmptySerialNumber"; });

TEST_F(EquipmentHandlerTest, TheListIsReadOnceWhileALaterHandlerSeesANewUnit)
{
    plug(kZovek, "Quorlix Zovek", "ZV0000000001");
    EquipmentHandler first;
    const Units one{{0, QStringLiteral("Zovek(ZV0000000001)")}};
    ASSERT_EQ(first.available_equipment(), one);

    plug(kZavrin, "Quorlix Zavrin", "ZA0000000002");
    // Emptying the log first means that any record seen below can only come from a second reading
    // of the list.
    log.clear();
    EXPECT_EQ(first.available_equipment(), one);
    EXPECT_TRUE(log.lines().isEmpty()) << "the library was asked again";

    // The kept list belongs to one handler, not to the class: a new handler asks the library again
    // and finds both units.
    EquipmentHandler later;
    EXPECT_EQ(later.available_equipment(),
              (Units{{0, QStringLiteral("Zovek(ZV0000000001)")}, {1, QStringLiteral("Zavrin(ZA0000000002)")}}));
}

TEST_F(EquipmentHandlerTest, UnitNamesDecodeAsUtf8WithoutTheBytesThatDoNotDecode)
{
    // "é" stays; a lone 0xFF, an overlong "/" and a cut sequence go.
    plug(kZovek, "Quorlix Caf\xC3\xA9\xFF\xC0\xAF\xE2\x82", "ZV0000000001");
    EquipmentHandler handler;
    // Stops the test here if the list is empty, as the next line takes entry 0.
    ASSERT_EQ(handler.available_equipment().size(), 1U);
    // C3 A9 is the valid sequence for "é" and stays. FF, C0 AF and E2 82 vanish without a
    // replacement character, so the bracket of the serial number follows "é" directly.
    EXPECT_EQ(handler.available_equipment()[0].name, QStringLiteral("Café(ZV0000000001)"));
}

TEST_F(EquipmentHandlerTest, ARefusedCreationIsTextedInTheLanguageItsDeviceIdSelects)
{
    // Units the library does not support refuse the input channel creation.
    plug(kUnknownProduct, "Quorlix Unknown", "UNKNOWN00001");
    plug(kUnknownProduct, "Quorlix Unknown", "UNKNOWN00002");
    EquipmentHandler handler;
    // The count is not thrown as an error: a refused creation is logged and gives -1. The same
    // refusal is asked for at DeviceIDs 0 and 1, so only the language of the text can differ.
    EXPECT_EQ(handler.get_ai_channel_num(0), -1);
    EXPECT_EQ(handler.get_ai_channel_num(1), -1);
    EXPECT_EQ(records(log), (QStringList{
                                QStringLiteral("ERROR !! ERROR in Create_AI_Channel: 返回码 [-2943], "
                                               "错误信息: 不支持该设备"),
                                QStringLiteral("ERROR !! ERROR in Create_AI_Channel: 返回码 [-2943], "
                                               "错误信息: No support the device"),
                            }));
}

#if TESSARA_TEST_CALDERIX_CHANNELS
TEST_F(EquipmentHandlerTest, TheInputChannelCountFollowsASuccessfulCreation)
{
    plug(kZovek, "Quorlix Zovek", "ZV0000000001");
    EquipmentHandler handler;
    EXPECT_EQ(handler.get_ai_channel_num(0), 2);
    // One record in all: the creation is logged, and reading the count afterwards adds nothing.
    EXPECT_EQ(records(log), QStringList{QStringLiteral("DEBUG ++ OK: Create_AI_Channel 成功执行, 返回码: 0")});
}
#endif

#if TESSARA_TEST_CALDERIX_STREAMING
// A capture runs on the unit, started through the library directly.  The
// handler's creation is refused; the capture's own stop still ends the input.
class RunningCaptureTest : public EquipmentHandlerTest, public ::testing::WithParamInterface<int> {};

TEST_P(RunningCaptureTest, RefusesTheCountAndLeavesTheCapturesStopWorking)
{
    const int id = GetParam();
    plug(kZovek, "Quorlix Zovek", "ZV0000000001");
    plug(kZovek, "Quorlix Zovek", "ZV0000000002");
    // The capture is set up in the order the library calls build on each other: channel, timing,
    // start. Each must return 0, or the refusal below would prove nothing.
    ASSERT_EQ(SIM_ROOT_FN(root, Create_AI_Channel)(id), 0);
    double rate = 0.0;
    int samples = 0;
    ASSERT_EQ(SIM_ROOT_FN(root, DAQ_Timing)(id, 0, 16000.0, 1600, &rate, &samples), 0);
    ASSERT_EQ(SIM_ROOT_FN(root, StartAI)(id), 0);

    EquipmentHandler handler;
    // The refusal shows that the handler and the direct calls work on the same library state: the
    // running capture already holds the input.
    EXPECT_EQ(handler.get_ai_channel_num(id), -1);
    // Texts of the library's table, English for device 1 only.
    const QString text = id == 1 ? QStringLiteral("Invalid AI task,please exit the same task")
                                 : QStringLiteral("AI资源已保留，无法按指定方式完成操作，请先退出已开启的AI任务");
    EXPECT_EQ(records_at(log, QStringLiteral("ERROR")),
              QStringList{QStringLiteral("!! ERROR in Create_AI_Channel: 返回码 [-2950], 错误信息: ") + text});

    // The refused creation must not have taken over or dropped the running task. After the
    // capture's own stop the input is free again, which the next creation shows by returning 0.
    SIM_ROOT_FN(root, StopAI)(id);
    EXPECT_EQ(SIM_ROOT_FN(root, Create_AI_Channel)(id), 0) << "the capture's input still runs";
}

INSTANTIATE_TEST_SUITE_P(DeviceIds, RunningCaptureTest, ::testing::Values(0, 1));
#endif

TEST(EquipmentHandlerLoadTest, AMissingLibraryFailsTheConstructorWithTheLoadersText)
{
    // A fresh directory holds no library, so loading from it must fail whatever the rest of the
    // machine has installed.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ::setenv("TESSARA_ROOT", QFile::encodeName(root.path()).constData(), 1);
    const QString expected_path = QDir(root.path()).filePath(QStringLiteral("dependences/libCalderix.so"));
    // The path is worked out from TESSARA_ROOT as set just above, which needs no handler because
    // dll_path() is static.
    EXPECT_EQ(EquipmentHandler::dll_path(), expected_path);
    try {
        EquipmentHandler handler;
        FAIL() << "constructed without a library";
    } catch (const LibraryLoadError& e) {
        // The text is the full path followed by the dynamic loader's own message. The error comes
        // from the constructor, so no handler exists without its library.
        EXPECT_EQ(e.text(),
                  expected_path + QStringLiteral(": cannot open shared object file: No such file or directory"));
    }
}

TEST(CalderixBindingTest, ALibraryWithoutTheProgramsFunctionsIsRefusedByName)
{
    try {
        CalderixBinding binding(QString::fromUtf8(CALDERIX_WITHOUT_FUNCTIONS_PATH));
        FAIL() << "bound a library without the functions";
    } catch (const LibraryLoadError& e) {
        // Only the end is compared, so what the loader puts before the symbol name is left open.
        // StartAI is the missing function that gets reported.
        EXPECT_TRUE(e.text().endsWith(QStringLiteral("undefined symbol: StartAI"))) << e.what();
    }
}

TEST(CalderixBindingTest, WithoutParseErrCodeTheCodeStandsForTheText)
{
    CalderixBinding binding(QString::fromUtf8(CALDERIX_WITHOUT_TEXTS_PATH));
    // ParseErrCode is the one function shown here to be optional: a library without it still
    // binds, and its pointer stays null, so it needs a check before a call.
    EXPECT_EQ(binding.ParseErrCode, nullptr);
    LogCapture log;
    EXPECT_FALSE(binding.check_error(-2954, QStringLiteral("GetUsbDeviceCount")));
    // Codes of zero and above are successes, so a count such as 3 passes and is logged as the
    // return code. Only the negative code above fails.
    EXPECT_TRUE(binding.check_error(3, QStringLiteral("AI_Channels"), 1));
    // With false as the last argument a success is not logged. That is why three calls leave two
    // records.
    EXPECT_TRUE(binding.check_error(0, QStringLiteral("StartAI"), 1, false));
    EXPECT_EQ(records(log), (QStringList{
                                QStringLiteral("ERROR !! ERROR in GetUsbDeviceCount: 返回码 [-2954], "
                                               "错误信息: 未知错误码: -2954"),
                                QStringLiteral("DEBUG ++ OK: AI_Channels 成功执行, 返回码: 3"),
                            }));
}

TEST(CalderixBindingTest, LibraryTextsDecodeAsGbkWithoutReplacementCharacters)
{
    // "不支持该设备" in GBK; a lead byte before a byte that cannot follow it
    // does not decode, the byte after it does.
    EXPECT_EQ(decode_gbk_dropping_invalid("\xB2\xBB\xD6\xA7\xB3\xD6\xB8\xC3\xC9\xE8\xB1\xB8"),
              QStringLiteral("不支持该设备"));
    EXPECT_EQ(decode_gbk_dropping_invalid("AI\xB2\xBB\x81\x20task"), QStringLiteral("AI不 task"));
    // QString treats a null and an empty string as equal, so this holds for either result.
    EXPECT_EQ(decode_gbk_dropping_invalid(""), QString());
}

TEST(Utf8TextTest, DropsExactlyTheBytesOutsideValidSequences)
{
    // The expected text is a QString, so a replacement character left in the result would fail the
    // comparison as surely as a missing letter.
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // The "z" after the escapes also ends them: a hex digit there, such as "b", would be read as
    // part of the \x escape. ED A0 80 would be U+D800 and F4 90 80 80 would be U+110000, each just
    // inside the forbidden range.
    const std::vector<Case> cases = {
        {"plain", QStringLiteral("plain")},
        {"\xE4\xB8\xAD\xE6\x96\x87", QStringLiteral("中文")},
        {"a\x80z", QStringLiteral("az")},                        // lone continuation byte
        {"a\xC0\xAFz", QStringLiteral("az")},                    // overlong "/"
        {"a\xED\xA0\x80z", QStringLiteral("az")},                // surrogate
        {"a\xF4\x90\x80\x80z", QStringLiteral("az")},            // above U+10FFFF
        {"a\xF0\x9F\x98\x80z", QStringLiteral("a\U0001F600z")},  // four bytes
        {"ab\xE2\x82", QStringLiteral("ab")},                    // cut at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_utf8_dropping_invalid(c.bytes), c.text) << c.bytes.toHex().constData();
    }
}

// ------------------------------------------------- lists over the stand-in

class FakeSoundDeviceListTest : public ::testing::Test {
protected:
    // The numbers are input channels, output channels and, for "oss" only, another host API.
    // Together the four devices cover output only, input only, both kinds, and the wrong API.
    FakeSoundDeviceListTest()
    {
        speaker = fake->add_device(QStringLiteral("speaker"), 0, 2);
        mic = fake->add_device(QStringLiteral("mic"), 1, 0);
        other_api = fake->add_device(QStringLiteral("oss"), 2, 2, 1);
        duplex = fake->add_device(QStringLiteral("duplex"), 8, 6);
        set_sound_devices(fake);
    }
    ~FakeSoundDeviceListTest() override { set_sound_devices(nullptr); }

    std::shared_ptr<FakeSoundDevices> fake = std::make_shared<FakeSoundDevices>();
    int speaker = -1;
    int mic = -1;
    int other_api = -1;
    int duplex = -1;
    LogCapture log;
};

TEST_F(FakeSoundDeviceListTest, ListsOnlyTheConfiguredHostApiAndTheWantedKindInIndexOrder)
{
    // Making a handler loads the library, so a program root is needed although only sound devices
    // are asked for.
    SimProgramRoot root;
    EquipmentHandler handler;
    // "oss" has both kinds of channels and is still left out because of its host API. The channel
    // count is that of the wanted kind: "duplex" shows 6 here and 8 in the input list.
    EXPECT_EQ(handler.get_wdm_output_devices(), (std::vector<SoundDeviceEntry>{{speaker, QStringLiteral("speaker"), 2},
                                                                               {duplex, QStringLiteral("duplex"), 6}}));
    EXPECT_EQ(handler.get_wdm_input_devices(),
              (std::vector<SoundDeviceEntry>{{mic, QStringLiteral("mic"), 1}, {duplex, QStringLiteral("duplex"), 8}}));
    EXPECT_EQ(EquipmentHandler::_get_wasapi_index(), 0);
}

TEST_F(FakeSoundDeviceListTest, AnInputOnlyDeviceHasNoOutputChannels)
{
    // Without a kind the input channels are meant: the device has 1 input and 0 outputs, so asking
    // for outputs would give -1.
    EXPECT_EQ(EquipmentHandler::get_wdm_device_channel_num(mic), 1);
    EXPECT_EQ(EquipmentHandler::get_wdm_device_channel_num(mic, QStringLiteral("input")), 1);
    EXPECT_TRUE(log.lines().isEmpty());
    // Zero channels of the wanted kind count as a failure: the result is -1, not 0, with one error
    // that names the device.
    EXPECT_EQ(EquipmentHandler::get_wdm_device_channel_num(mic, QStringLiteral("output")), -1);
    const QStringList errors = records_at(log, QStringLiteral("ERROR"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("获取 WDM 设备通道数失败: ")));
    EXPECT_TRUE(errors[0].contains(QStringLiteral("mic"))) << errors[0].toStdString();
}

}  // namespace
}  // namespace tessara::test
