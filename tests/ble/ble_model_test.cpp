// The BLE tool model over a scripted Zarvo dongle: every command's bytes, the
// reply readings with scan reports mixed in, the NRF error table, and the
// operations without a dongle.

#include "ble_store_test_support.h"
#include "bus_recorder.h"
#include "log_capture.h"
#include "scripted_dongle.h"

#include "apis/command_arguments.h"
#include "apis/zarvo_api.h"
#include "cores/errors.h"
#include "models/ble_model.h"
#include "models/nrf_error_handler.h"

#include <QTest>

namespace tessara::test {
namespace {

// Stands for the scan reports that a dongle mixes into its replies; the readers have to skip it.
const QString kReport = QStringLiteral("Advertising Report: Device Address: 24b2315eb6f6, Addr Type: 0x0, Addr ID "
                                       "Peer: 0x0, Device Rssi: -67, Device Name: Bookshelf");

// Runs the model on the pipeline of a scripted dongle, which answers the commands given to on()
// and records what was written. The dongle is declared before the model, so it is destroyed after
// it and the model's pipeline pointer stays valid.
class ModelTest : public StoreFolder {
protected:
    void SetUp() override
    {
        StoreFolder::SetUp();
        model = std::make_unique<BLEModel>(std::shared_ptr<BLEDeviceStorage>(open_store()), &dongle.pipeline());
    }
    // Not part of SetUp, because some cases need a model with no port chosen. The written list is
    // cleared at the end, so indices and counts in the cases start at their own first command.
    void connect_dongle()
    {
        model->connect_equipment(dongle.port_name());
        ASSERT_TRUE(model->get_api() && model->get_api()->is_open());
        dongle.clear_written();
    }
    /// The reply lines with a scan report before and after them.
    static QStringList amid_reports(const QStringList& lines)
    {
        return QStringList{kReport} + lines + QStringList{kReport};
    }

    ScriptedDongle dongle{ScriptedDongle::Kind::Zarvo};
    std::unique_ptr<BLEModel> model;
};

TEST(NrfErrors, TableLookupsAndListing)
{
    const NRFErrorHandler& nrf = NRFErrorHandler::instance();
    EXPECT_EQ(&nrf, &NRFErrorHandler::instance());
    EXPECT_EQ(nrf.error_codes().size(), 20u);
    // An unknown number is not an error: the text shows it in hex, so 32 reads 0x20.
    EXPECT_EQ(nrf.get_error_description(32), "Unknown error code: 0x20");
    EXPECT_EQ(nrf.get_error_description(8), "Invalid state, operation disallowed in this state");
    // Text with 0x or 0X is read as hex, other text as decimal. "13" is therefore 0x0D, the
    // timeout, and not 0x13; "20" is 0x14, one past the end of the table.
    EXPECT_EQ(nrf.get_error_description(QString("0x000D")), "Operation timed out");
    EXPECT_EQ(nrf.get_error_description(QString("0X0d")), "Operation timed out");
    EXPECT_EQ(nrf.get_error_description(QString("13")), "Operation timed out");
    EXPECT_EQ(nrf.get_error_description(QString("20")), "Unknown error code: 0x14");
    EXPECT_EQ(nrf.get_error_name(7), "NRF_ERROR_INVALID_PARAM");
    EXPECT_EQ(nrf.get_error_name(QString("0x63")), "UNKNOWN_ERROR");
    // Text that is no number at all throws, unlike a number missing from the table.
    EXPECT_THROW(nrf.get_error_description(QString("abc")), InvalidValueError);
    EXPECT_THROW(nrf.get_error_name(QString("0xZZ")), InvalidValueError);

    LogCapture log;
    nrf.list_all_errors();
    const QStringList lines = log.lines();
    // A heading, a rule of dashes and twenty codes make 22 lines, so code n stands at index n + 2:
    // 0x07 at 9 and 0x13 at 21. Only line ends are compared, as the logger puts its own prefix in
    // front.
    ASSERT_EQ(lines.size(), 22);
    EXPECT_TRUE(lines[0].endsWith("NRF Error Codes:"));
    EXPECT_TRUE(lines[1].endsWith(" - " + QString(50, '-')));
    EXPECT_TRUE(lines[2].endsWith("0x00: NRF_SUCCESS - Success"));
    EXPECT_TRUE(lines[9].endsWith("0x07: NRF_ERROR_INVALID_PARAM - Invalid Parameter"));
    EXPECT_TRUE(lines[21].endsWith("0x13: NRF_ERROR_RESOURCES - Not enough resources for operation"));
}

TEST(BleModelText, HexFormAndModeDetection)
{
    // The input is taken as text even if it looks like hex: "A" is 41 and "1" is 31.
    EXPECT_EQ(BLEModel::_convert_to_hex("A1"), "4131");
    // Alone, this letter gives its single Latin-1 byte E9. Next to the euro sign, which Latin-1
    // lacks, the same letter comes out as UTF-8, C3A9.
    EXPECT_EQ(BLEModel::_convert_to_hex("é"), "E9");
    EXPECT_EQ(BLEModel::_convert_to_hex("é€"), "C3A9E282AC");
    EXPECT_EQ(BLEModel::_convert_to_hex(""), "");
    // A lone surrogate has no UTF-8 form, so its code unit is written as D800 and the rest is
    // still encoded.
    EXPECT_EQ(BLEModel::_convert_to_hex(QString(QChar(0xD800)) + "€"), "D800E282AC");
    EXPECT_EQ(BLEModel::_convert_to_hex(QString::fromUcs4(U"\U0001F600")), "F09F9880");

    // The doubled backslash puts a visible backslash and an "n" in the text, not a line break.
    // Such an escape decides for Codes even after hex digits; otherwise an even run of hex digits
    // is Hex, and the odd "0A0" falls back to Normal.
    EXPECT_EQ(BLEModel::get_text_original_mode("a\\nb"), DisplayModeEnum::Codes);
    EXPECT_EQ(BLEModel::get_text_original_mode("0A\\r"), DisplayModeEnum::Codes);
    EXPECT_EQ(BLEModel::get_text_original_mode("0A0D"), DisplayModeEnum::Hex);
    EXPECT_EQ(BLEModel::get_text_original_mode(">SD:Scan_Start"), DisplayModeEnum::Normal);
    EXPECT_EQ(BLEModel::get_text_original_mode("0A0"), DisplayModeEnum::Normal);
    EXPECT_EQ(BLEModel::transform_text("4142", DisplayModeEnum::Hex, DisplayModeEnum::Normal),
              MessageConverter::source2target("4142", DisplayModeEnum::Hex, DisplayModeEnum::Normal));
}

TEST_F(ModelTest, PhyReplies)
{
    connect_dongle();
    struct Case {
        QStringList reply;
        QString result;
    };
    // An "ok" decides even when a code follows it. Codes 0x3002 and 0x0007 have messages of their
    // own, the others get the NRF table text after a prefix. The code may stand on a line of its
    // own or without the word "Code:", and "20" is decimal, so it shows as 0x14.
    const Case cases[] = {
        {{"Update PHY OK"}, "ok"},
        {{"ok", "Code: 0x3002"}, "ok"},
        {{"Set PHY Failed, Code: 0x3002"}, "You must first connect to a Bluetooth device"},
        {{"Set PHY Failed, Code: 0x0007"}, "Invalid parameter"},
        {{"Set PHY Failed, Code: 0x000D"}, "Set PHY Failed: Operation timed out"},
        {{"Set PHY Failed, Code: 20"}, "Set PHY Failed: Unknown error code: 0x14"},
        {{"Set PHY Failed", "Code: 0x0008"}, "Set PHY Failed: Invalid state, operation disallowed in this state"},
        {{"Set PHY Failed, Code:"}, "Extract Failed Code Failed"},
        {{"0x0011"}, "Set PHY Failed: Busy"},
    };
    for (const Case& c : cases) {
        // Registering the command again takes the place of the reply from the row before.
        dongle.on(">SD:Update_PHY=0x02_0x02", amid_reports(c.reply));
        EXPECT_EQ(model->set_phy(2, 2), c.result) << c.reply.join("|").toStdString();
    }
    EXPECT_EQ(dongle.written().front(), ">SD:Update_PHY=0x02_0x02\r\n");
    // A code that is present but unreadable throws, while a missing one gives the "Extract Failed"
    // text above.
    dongle.on(">SD:Update_PHY=0x01_0x03", amid_reports({"Set PHY Failed, Code: xyz"}));
    EXPECT_THROW(model->set_phy(1, 3), InvalidValueError);
    dongle.on(">SD:Update_PHY=0x01_0x03", {kReport});
    EXPECT_THROW(model->set_phy(1, 3), ConnectionError) << "only scan reports count as no reply";
    // With no rule the dongle stays silent, which must end in the same exception as a reply made
    // up of scan reports.
    dongle.clear_rules();
    EXPECT_THROW(model->set_phy(1, 3), ConnectionError);
}

TEST_F(ModelTest, AdvertisingCommandsAndReplies)
{
    connect_dongle();
    // The 3 in the command is the length of "000", worked out by the model; the type, 25, 0 and
    // the data come from the caller.
    dongle.on(">SD:Advertising_Init=16_3_25_0_000", amid_reports({"Advertising Init OK"}));
    EXPECT_TRUE(model->init_advertising("16", 25, 0, "000"));
    const QString data31(31, 'x');
    // A reply that reports failure gives false; an exception is kept for no reply at all.
    dongle.on(">SD:Advertising_Init=FF_31_100_10_" + data31, {"Advertising Init Failed"});
    EXPECT_FALSE(model->init_advertising("FF", 100, 10, data31));
    // Two characters, though they take five bytes in UTF-8, so the length field says 2. The reply
    // in capitals shows that case is ignored.
    dongle.on(">SD:Advertising_Init=09_2_25_0_é€", {"ADVERTISING INIT OK"});
    EXPECT_TRUE(model->init_advertising("09", 25, 0, "é€")) << "the length counts characters";
    dongle.on(">SD:Advertising_Init=09_1_25_0_a", {kReport});
    EXPECT_THROW(model->init_advertising("09", 25, 0, "a"), ConnectionError);
    // These two return nothing, so the test waits for the writes: four inits, the start and the
    // stop make six, with the last two at indices 4 and 5.
    model->start_advertising();
    model->stop_advertising();
    ASSERT_TRUE(dongle.wait_for_written(6));
    const QList<QByteArray> written = dongle.written();
    EXPECT_EQ(written[0], ">SD:Advertising_Init=16_3_25_0_000");
    EXPECT_EQ(written[2], QString(">SD:Advertising_Init=09_2_25_0_é€").toUtf8());
    EXPECT_EQ(written[4], ">SD:Advertising_Start");
    EXPECT_EQ(written[5], ">SD:Advertising_Stop");
}

TEST_F(ModelTest, ClientDiscoveryReadWriteAndNotify)
{
    connect_dongle();
    // The "Discovery running" line in the middle is neither a service nor a scan report; it is
    // passed over without ending the list.
    dongle.on(">SD:Service_Discovery",
              amid_reports({"Service UUID: 0x1800, Service UUID Type: 0x01, Service Start Handle: 0x0001, Service End "
                            "Handle: 0x0007",
                            "Discovery running",
                            "Service UUID: 0x180F, Service UUID Type: 0x01, Service Start Handle: "
                            "0x0008, Service End Handle: 0x000B"}));
    const QList<ClientServiceVO> services = model->service_discovery();
    ASSERT_EQ(services.size(), 2);
    EXPECT_EQ(services[0].uuid(), "0x1800");
    EXPECT_EQ(services[1].start_handle(), "0x0008");

    dongle.on(">SD:Char_Discovery=0x0001_0x0007",
              amid_reports({"Char Handle: 0x0003, Char UUID: 0x2A00, Char Props: 0x1A",
                            "Char Handle: 0x0005, Char UUID: 0x2A01, Char Props: 0x02"}));
    const QList<ClientCharacteristicVO> characteristics = model->character_discovery("0x0001", "0x0007");
    ASSERT_EQ(characteristics.size(), 2);
    EXPECT_EQ(characteristics[0].props(), "0x1A");

    dongle.on(">SD:Gattc_Read=0x0003", amid_reports({"Read Data = hello"}));
    EXPECT_EQ(model->read_characteristic("0x0003"), (QPair<QString, QString>("hello", "68656C6C6F")));
    // One more line that is not a scan report makes the read come back as Empty, even though the
    // data line is there.
    dongle.on(">SD:Gattc_Read=0x0003", {"Read Data = hello", "Notification: 01"});
    EXPECT_EQ(model->read_characteristic("0x0003"), (QPair<QString, QString>("Empty", "Empty")));
    // Without a reply, discovery and read give empty results, where set_phy and init_advertising
    // throw.
    dongle.clear_rules();
    EXPECT_TRUE(model->service_discovery().isEmpty());
    EXPECT_EQ(model->read_characteristic("0x0003"), (QPair<QString, QString>("Empty", "Empty")));

    dongle.clear_written();
    // The command fields follow the argument order, with no line ending, and neither call waits
    // for an answer.
    model->write_characteristic("0x0003", "1", 2, "hi");
    model->notify_characteristic("0x0005");
    ASSERT_TRUE(dongle.wait_for_written(2));
    EXPECT_EQ(dongle.written(), (QList<QByteArray>{">SD:Gattc_Write=0x0003_1_2_hi", ">SD:Enable_Notify=0x0005"}));
}

TEST_F(ModelTest, ServerAddReadAndWrite)
{
    connect_dongle();
    struct Handle {
        QString line;
        QString handle;
    };
    // The handle is "0x" and the four digits after it, in the case received: 0x000c1 is cut to
    // 0x000c. The space after the colon may be missing, but "0X" is not accepted, and a reply with
    // no handle gives an empty string.
    for (const Handle& h : {Handle{"Service Handle: 0x000C", "0x000C"}, Handle{"Service Handle:0x000c1", "0x000c"},
                            Handle{"Service Handle: 0X000C", ""}, Handle{"Done", ""}}) {
        dongle.on(">SD:Gatts_Service_Add=0x000b", amid_reports({"Service Added", h.line}));
        EXPECT_EQ(model->server_add_service("0x000b"), h.handle) << h.line.toStdString();
    }
    // The properties come in as hex text and go out in decimal, ahead of the permissions: "0x0A"
    // becomes 10 and, below, "1A" becomes 26. The two encryption values are filled up with zeros
    // to six entries.
    dongle.on(">SD:Gatts_Char_Add=0x000C_0x000d_10_1_1_0,0,0,0,0,0", amid_reports({"Charecteristic Handle: 0x000E"}));
    EXPECT_EQ(model->server_add_characteristic("0x000C", "0x000d", "1", "1", "0x0A", "0", "0"), "0x000E");
    dongle.on(">SD:Gatts_Char_Add=0x000C_0x000d_26_2_3_1,2,0,0,0,0", {"Characteristic Handle: 0x000E"});
    EXPECT_EQ(model->server_add_characteristic("0x000C", "0x000d", "2", "3", "1A", "1", "2"), "")
        << "only the dongle's spelling is read";
    EXPECT_THROW(model->server_add_characteristic("0x000C", "0x000d", "1", "1", "zz", "0", "0"), InvalidValueError);

    dongle.on(">SD:Gatts_Value_Get=0x000E", amid_reports({"Value: hi"}));
    // The value is shown with its bytes in hex: "h" is 68 and "i" is 69.
    EXPECT_EQ(model->server_read_characteristic("0x000E"), "hi (6869)");
    dongle.on(">SD:Gatts_Value_Get=0x000E", {"Nothing stored"});
    EXPECT_EQ(model->server_read_characteristic("0x000E"), "Empty");
    // Here the error code outweighs an "ok" on a later line, the reverse of the PHY replies. "OK"
    // in capitals still comes back as "ok".
    for (const auto& [reply, result] : std::vector<std::pair<QStringList, QString>>{
             {{"Error Code: 0x0008", "ok"}, "Notify is not open!"}, {{"OK"}, "ok"}, {{"Failed"}, "Failed"}}) {
        dongle.on(">SD:Gatts_Value_Set=0x000E_1_2_hi", amid_reports(reply));
        EXPECT_EQ(model->server_write_characteristic("0x000E", 2, "hi"), result);
    }
    // With the dongle silent, the value calls return a text to display, while both add calls
    // throw, having no handle to give back.
    dongle.clear_rules();
    EXPECT_EQ(model->server_read_characteristic("0x000E"), "No Any Response");
    EXPECT_EQ(model->server_write_characteristic("0x000E", 2, "hi"), "No Any Response");
    EXPECT_THROW(model->server_add_service("0x000b"), ConnectionError);
    EXPECT_THROW(model->server_add_characteristic("0x000C", "0x000d", "1", "1", "0x0A", "0", "0"), ConnectionError);
}

// Arguments are pasted into the command line as they are, so a line break inside one would start a
// second command: the first call would otherwise send a reset as well. A null character is refused
// too.
TEST_F(ModelTest, ALineBreakInAnArgumentIsRefusedAndNothingSent)
{
    connect_dongle();
    EXPECT_THROW(model->server_add_service("0x1\r\n>SD:Reset"), InvalidArgumentError);
    EXPECT_THROW(model->write_characteristic("0x0003", "1", 2, "a\nb"), InvalidArgumentError);
    EXPECT_THROW(model->init_advertising("16", 25, 0, QString("00") + QChar(0)), InvalidArgumentError);
    EXPECT_THROW(model->character_discovery("0x0001\r", "0x0007"), InvalidArgumentError);
    // Writes need not be finished when a call returns, so the empty list counts only once the
    // dongle is idle.
    EXPECT_TRUE(dongle.wait_until_idle());
    EXPECT_TRUE(dongle.written().isEmpty());
}

TEST_F(ModelTest, LinkCommandsAndTheConsole)
{
    // Created before connecting, because the "Equipment Connected!" message is checked at the end
    // of the case.
    BusRecorder bus;
    connect_dongle();
    model->connect_blue("24b2315eb6f6", 1);
    model->connect_blue("24b2315eb6f6", -1);
    model->disconnect_blue();
    model->reset_blue();
    model->set_mtu(247);
    model->set_tx_power(-4);
    model->send_command_to_equipment(">SD:Custom");
    ASSERT_TRUE(dongle.wait_for_written(7));
    // Line endings differ between commands: the cancel and the custom text go out without one, the
    // others with a carriage return and line feed.
    EXPECT_EQ(dongle.written(), (QList<QByteArray>{">SD:Connect=1_24b2315eb6f6\r\n", ">SD:Connect=-1_24b2315eb6f6\r\n",
                                                   ">SD:Connect_Cancel", ">SD:Reset\r\n", ">SD:Update_MTU=247\r\n",
                                                   ">SD:Set_Tx_Power=-4\r\n", ">SD:Custom"}));
    // Each command is shown in the BLE console as sent, as it stands.
    QStringList echoed;
    for (const QByteArray& bytes : dongle.written()) {
        echoed << QString::fromUtf8(bytes);
    }
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble-sent:").size() >= echoed.size(); }));
    // Only the last seven echoes are compared. The recorder was already listening while the port
    // was opened, and clearing the dongle's list did not clear the recorder.
    EXPECT_EQ(bus.with("ble-sent:").mid(bus.with("ble-sent:").size() - echoed.size()), echoed);
    dongle.on(">SD:Get_Rssi", {"Rssi= -58"});
    EXPECT_EQ(model->get_rssi(), -58);
    model->disconnect_api();
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble-system:").contains("Port Closed!"); }));
    model->send_command_to_equipment(">SD:Custom");
    EXPECT_TRUE(
        bus.wait_until([&] { return bus.with("ble-system:").contains("Please connect to the equipment first!"); }));
    EXPECT_TRUE(bus.with("ble-system:").contains("Equipment Connected!"));
}

// connect_dongle is left out on purpose, so each call meets a model with no interface. Link
// commands return quietly, queries give fixed results, and the two set-up commands throw as they
// do when a dongle is silent.
TEST_F(ModelTest, WithoutADongleNothingIsSentAndQueriesGiveTheirNeutralResults)
{
    BusRecorder bus;
    EXPECT_EQ(model->get_api(), nullptr);
    model->connect_blue("24b2315eb6f6", 1);
    model->disconnect_blue();
    model->reset_blue();
    model->disconnect_api();
    model->send_command_to_equipment(">SD:Custom");
    // 1 stands for no reading; the real reading in the case above is negative.
    EXPECT_EQ(model->get_rssi(), 1);
    EXPECT_TRUE(model->service_discovery().isEmpty());
    EXPECT_EQ(model->read_characteristic("0x0003").first, "Empty");
    EXPECT_EQ(model->server_read_characteristic("0x0003"), "No Any Response");
    EXPECT_THROW(model->init_advertising("16", 25, 0, "000"), ConnectionError);
    EXPECT_THROW(model->set_phy(0, 0), ConnectionError);
    EXPECT_EQ(model->get_search_performance_stats(), std::nullopt);
    EXPECT_FALSE(model->is_search_running());
    // The comparison is with a list of one entry: of the calls above, only the typed command
    // reports the missing dongle in the console.
    EXPECT_TRUE(bus.wait_until(
        [&] { return bus.with("ble-system:") == QStringList{"Please connect to the equipment first!"}; }));
    EXPECT_TRUE(dongle.written().isEmpty());
    // A scan without a dongle makes a worker that sends nothing.
    model->search_blue();
    emit model->stop_search_signal();
    EXPECT_FALSE(model->is_search_running());
    // Figures exist once a search has been made and stay readable after it stops; before that the
    // result was empty.
    EXPECT_TRUE(model->get_search_performance_stats().has_value());
}

TEST_F(ModelTest, TheRssiFilterReadsTheStore)
{
    model->storage().add_or_update_device(ble("A1", -50, "Near"));
    model->storage().add_or_update_device(ble("A2", -90));
    LogCapture log;
    // -50 passes the threshold of -60 and -90 does not, so only the first device is listed.
    EXPECT_EQ(describe(model->filter_blue_by_rssi(-60)), QStringList{"A1# Near -50"});
    EXPECT_TRUE(log.contains("持久化SQLite RSSI查询: 阈值=-60dBm, 结果=1个设备"));
    model->cleanup_resources();
    EXPECT_TRUE(log.contains("BLE模型资源清理完成"));
    // The filter reopens a closed store.
    EXPECT_EQ(model->get_current_device_list().size(), 2);
}

}  // namespace
}  // namespace tessara::test
