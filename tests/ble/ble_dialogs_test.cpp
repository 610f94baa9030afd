// The four parameter dialogs, driven offscreen; message boxes are answered by
// the modal helper.

#include "dialog/add_character_dialog.h"
#include "dialog/add_service_dialog.h"
#include "dialog/component/add_character_list_widget.h"
#include "dialog/init_adv_dialog.h"
#include "dialog/write_gatt_dialog.h"
#include "modal_helper.h"

#include "../console/qt_printers.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tessara::test {
namespace {

using testing::ModalHelper;
namespace modal = testing::modal;

/// Every way of closing without confirming: Cancel, Escape, the title bar.
const std::vector<std::pair<const char*, std::function<void(QDialog&, QPushButton*)>>> kClosePaths{
    {"Cancel", [](QDialog&, QPushButton* cancel) { QTest::mouseClick(cancel, Qt::LeftButton); }},
    {"Escape", [](QDialog& d, QPushButton*) { QTest::keyClick(&d, Qt::Key_Escape); }},
    {"title bar", [](QDialog& d, QPushButton*) { d.close(); }},
};

// Takes the dialog through each way in kClosePaths and checks that rejected fires once, the dialog
// hides, and the text in kept is still there when it is shown again. A failed ASSERT returns from
// this helper only, so the calling test goes on with its next dialog.
void expect_closes_once_each_way(QDialog& dialog, QPushButton* cancel, QLineEdit* kept)
{
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    int expected = 0;
    for (const auto& [way, close] : kClosePaths) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // QLineEdit cuts text to its maxLength, so the same cut is made here and in the comparison
        // below. In the six-character service UUID field the text is "kept b"; in a ten-character
        // field "Escape" gives "kept by Es".
        kept->setText(QString("kept by %1").arg(way).left(kept->maxLength()));
        close(dialog, cancel);
        EXPECT_EQ(rejected.count(), ++expected) << way;
        EXPECT_TRUE(dialog.isHidden()) << way;
        dialog.show();
        EXPECT_EQ(kept->text(), QString("kept by %1").arg(way).left(kept->maxLength())) << way;
        dialog.hide();
        // The spy and the counter go back to zero together, so each way is held to exactly one
        // signal, not to a running total.
        rejected.clear();
        expected = 0;
    }
}

// Children are looked up by object name, so renaming a widget in its form fails the ASSERT, and
// the names after it go unchecked. Tool tip and What's This must carry the same text, so a change
// to one has to be made to the other.
void expect_help_everywhere(const QDialog& dialog, const QStringList& with_help)
{
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(dialog.windowIcon().isNull());
    for (const QString& name : with_help) {
        const auto* widget = dialog.findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        EXPECT_FALSE(widget->toolTip().isEmpty()) << name.toStdString();
        EXPECT_EQ(widget->toolTip(), widget->whatsThis()) << name.toStdString();
    }
}

// Follows one dialog from refusal to confirmation: blank type, then blank data, then valid input.
// It is the same object throughout, so each step starts from the field contents the step before
// left behind.
TEST(BleDialogs, AdvertisingChecksInOrderAndEmitsTheDefaults)
{
    InitAdvDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Initialize Advertising Parameters");
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog.minimumSize(), QSize(680, 350));
    EXPECT_EQ(dialog.maximumSize(), QSize(680, 358));
    expect_help_everywhere(dialog, {"lineEdit", "spinBox", "spinBox_2", "lineEdit_2", "pushButton_2"});
    EXPECT_TRUE(dialog.get_apply_btn()->isDefault());
    EXPECT_TRUE(dialog.get_data_type_le()->toolTip().contains("Manufacturer Specific Data"));
    QSignalSpy confirmed(&dialog, &InitAdvDialog::confirm_signal);
    dialog.show();

    ModalHelper boxes;
    // Both fields hold nothing but spaces, so either check could fail. Seeing just the type
    // message shows that spaces count as empty, that the type is checked first and that checking
    // stops at the first error.
    dialog.get_data_type_le()->setText("   ");
    dialog.get_data_le()->setText(" ");
    // The answer is armed before the click because the message box opens while mouseClick is still
    // running. seen() keeps its entries for the whole test, so the second box is found at index 1.
    boxes.arm(modal::press(QMessageBox::Ok));
    QTest::mouseClick(dialog.get_apply_btn(), Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 1) << "only the first message";
    EXPECT_EQ(boxes.seen()[0].text, "Data Type cannot be empty!");
    EXPECT_EQ(boxes.seen()[0].title, "Error");
    // A refused Apply leaves the field as typed; trimming touches the value that is read, not the
    // text on screen.
    EXPECT_EQ(dialog.get_data_type_le()->text(), "   ");
    EXPECT_TRUE(dialog.isVisible());

    // The data field still holds its single space, so a valid type is enough to reach the second
    // check.
    dialog.get_data_type_le()->setText("16");
    boxes.arm(modal::press(QMessageBox::Ok));
    QTest::mouseClick(dialog.get_apply_btn(), Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[1].text, "Data cannot be empty!");
    EXPECT_EQ(confirmed.count(), 0);

    // Nothing is armed for this click, since valid input must open no box.
    dialog.get_data_le()->setText(" 000 ");
    QTest::mouseClick(dialog.get_apply_btn(), Qt::LeftButton);
    ASSERT_EQ(confirmed.count(), 1);
    // The signal argument is unpacked from a QVariant. 25 and 0 come from the untouched spin
    // boxes, and "000" is " 000 " after trimming.
    EXPECT_EQ(confirmed.at(0).at(0).value<InitADVVO>(), InitADVVO("16", 25, 0, "000"));
    EXPECT_TRUE(dialog.isHidden());
    EXPECT_EQ(dialog.get_data_le()->text(), " 000 ") << "the confirmed values stay";

    QSpinBox* delay = dialog.get_delay_time_spinbox();
    // Values out of range are clamped, not refused: 1 becomes 25 and 5000 becomes 999, which pins
    // both ends of the range.
    delay->setValue(1);
    EXPECT_EQ(delay->value(), 25);
    delay->setValue(5000);
    EXPECT_EQ(delay->value(), 999);
    EXPECT_EQ(delay->suffix(), "ms");
    EXPECT_EQ(dialog.get_duration_time_spinbox()->minimum(), 0);
    EXPECT_EQ(dialog.get_data_type_le()->maxLength(), 5);
    EXPECT_EQ(dialog.get_data_type_le()->placeholderText(), "Cant Be Empty");
}

// Empty data is a question here, not an error: No keeps the dialog open and emits nothing, Yes
// sends the empty string. The hex box converts the text already in the field when it is toggled.
TEST(BleDialogs, WriteAsksForEmptyDataAndConvertsHex)
{
    WriteGATTDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Write Characteristic");
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    // Equal minimum and maximum sizes make the dialog a fixed size without tying the test to its
    // numbers.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    expect_help_everywhere(dialog, {"radioButton", "radioButton_2", "checkBox"});
    EXPECT_TRUE(dialog.get_request_radio_btn()->isChecked());
    QSignalSpy confirmed(&dialog, &WriteGATTDialog::confirm_signal);
    dialog.show();

    ModalHelper boxes;
    boxes.arm(modal::press(QMessageBox::No));
    QTest::mouseClick(dialog.get_apply_btn(), Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "You haven't entered anything. Do you want to continue?");
    EXPECT_EQ(boxes.seen()[0].title, "Ask");
    // With No as the default button, pressing Enter in the box declines.
    EXPECT_EQ(boxes.seen()[0].default_button, QMessageBox::No);
    EXPECT_EQ(confirmed.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
    boxes.arm(modal::press(QMessageBox::Yes));
    QTest::mouseClick(dialog.get_apply_btn(), Qt::LeftButton);
    ASSERT_EQ(confirmed.count(), 1);
    // The leading 1 goes with the request button, checked from the start; the command button gives
    // 2 further down.
    EXPECT_EQ(confirmed.at(0).at(0).value<WriteGATTVO>(), WriteGATTVO(1, "", false));
    EXPECT_TRUE(dialog.isHidden());

    struct Toggle {
        QString before;
        bool check;
        QString after;
    };
    // Checking turns text into hex and unchecking turns it back: " abc " is trimmed and becomes 61
    // 62 63, while "12" is taken as two characters, 31 32. "zz" is not hex, so it stays as it is,
    // yet the box still ends up unchecked.
    const Toggle toggles[] = {
        {" abc ", true, "616263"}, {"616263", false, "abc"}, {"12", true, "3132"}, {"", true, ""},
        {"zz", false, "zz"},       {"", false, ""},
    };
    QCheckBox* hex = dialog.get_hex_check_box();
    for (const Toggle& t : toggles) {
        {
            // setChecked emits nothing when the state does not change, so the box is first put in
            // the opposite state. Signals are blocked meanwhile, so the conversion runs once, on
            // the text of this row.
            QSignalBlocker quiet(hex);
            hex->setChecked(!t.check);
        }
        dialog.get_send_data_le()->setText(t.before);
        hex->setChecked(t.check);
        EXPECT_EQ(dialog.get_send_data_le()->text(), t.after) << t.before.toStdString();
        EXPECT_EQ(hex->isChecked(), t.check);
    }

    dialog.show();
    dialog.get_command_radio_btn()->setChecked(true);
    dialog.get_send_data_le()->setText("0102");
    {
        // Checked silently, so "0102" stays as typed and is sent with the hex flag. With signals
        // on, the toggle would turn it into "30313032".
        QSignalBlocker quiet(hex);
        hex->setChecked(true);
    }
    QTest::mouseClick(dialog.get_apply_btn(), Qt::LeftButton);
    ASSERT_EQ(confirmed.count(), 2);
    EXPECT_EQ(confirmed.at(1).at(0).value<WriteGATTVO>(), WriteGATTVO(2, "0102", true));
    // Still the two boxes from the empty rounds: data that is present raises no question.
    EXPECT_EQ(boxes.seen().size(), 2);
}

TEST(BleDialogs, ServiceUuidTypedOrRandom)
{
    AddServiceDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Add Service");
    EXPECT_EQ(dialog.windowModality(), Qt::NonModal);
    EXPECT_EQ(dialog.minimumSize(), QSize(680, 350));
    EXPECT_EQ(dialog.maximumSize(), QSize(680, 350));
    expect_help_everywhere(dialog, {"lineEdit", "pushButton"});
    EXPECT_EQ(dialog.get_service_uuid_le()->text(), "0x000b");
    EXPECT_EQ(dialog.get_service_uuid_le()->maxLength(), 6);
    QSignalSpy confirmed(&dialog, &AddServiceDialog::confirm_signal);
    dialog.show();

    // Six characters in all, which just fits the field's maxLength; only lower-case digits are
    // accepted.
    const QRegularExpression random("^0x[0-9a-f]{4}$");
    QSet<QString> drawn;
    for (int i = 0; i < 20; ++i) {
        // Overwriting the field each round makes a click that does nothing fail the match, instead
        // of passing on the UUID from the round before.
        dialog.get_service_uuid_le()->setText("typed");
        QTest::mouseClick(dialog.get_random_btn(), Qt::LeftButton);
        const QString uuid = dialog.get_service_uuid_le()->text();
        EXPECT_TRUE(random.match(uuid).hasMatch()) << uuid.toStdString();
        drawn.insert(uuid);
    }
    // Repeats among the twenty draws are allowed; only a generator stuck on one value fails.
    EXPECT_GT(drawn.size(), 1);

    ModalHelper boxes;
    dialog.get_service_uuid_le()->setText("  ");
    boxes.arm(modal::press(QMessageBox::Ok));
    QTest::mouseClick(dialog.get_apply_btn(), Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "Service UUID cannot be empty");
    EXPECT_EQ(confirmed.count(), 0);
    // The padded text is exactly six characters, so the field takes it whole, and it is trimmed to
    // "0x12". Fewer than four digits are accepted, as the dialog refuses just the empty UUID here.
    dialog.get_service_uuid_le()->setText(" 0x12 ");
    QTest::keyClick(dialog.get_service_uuid_le(), Qt::Key_Return);  // Apply is the default button
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).value<AddServiceVo>(), AddServiceVo("0x12"));
    EXPECT_TRUE(dialog.isHidden());
}

// The first Apply touches nothing and so reads out the defaults; the second changes some fields,
// the third empties the UUID. The dialog is shown again before each later round.
TEST(BleDialogs, CharacteristicDefaultsAndProperties)
{
    AddCharacterDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Add Characteristic");
    EXPECT_EQ(dialog.windowModality(), Qt::NonModal);
    EXPECT_EQ(dialog.width(), 680);
    EXPECT_EQ(dialog.height(), 486);
    EXPECT_EQ(dialog.minimumWidth(), 680);
    EXPECT_EQ(dialog.maximumWidth(), 680);
    expect_help_everywhere(dialog, {"lineEdit", "spinBox", "spinBox_2", "listWidget"});
    EXPECT_EQ(dialog.get_encrypt_1_le()->maxLength(), 10);
    EXPECT_EQ(dialog.get_encrypt_2_le()->maxLength(), 10);
    EXPECT_EQ(dialog.get_read_permission_sb()->maximum(), 3);
    EXPECT_EQ(dialog.get_write_permission_sb()->maximum(), 4);
    QSignalSpy confirmed(&dialog, &AddCharacterDialog::confirm_signal);
    dialog.show();

    QTest::mouseClick(dialog.get_apply_btn(), Qt::LeftButton);
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).value<AddCharacterVo>(), AddCharacterVo("0x000d", "1", "1", "0", "0", "0"));

    AddCharacterListWidget* props = dialog.get_prop_listwidget();
    // The row number acts as the bit number: rows 1 and 4 give 0x02 + 0x10 = 0x12. With no row
    // checked the value is plain "0", as in the first Apply.
    props->item(1)->setCheckState(Qt::Checked);  // READ
    props->item(4)->setCheckState(Qt::Checked);  // NOTIFY
    // Unlike the UUID, this field may be empty and is passed on as "".
    dialog.get_encrypt_1_le()->setText("");
    dialog.get_write_permission_sb()->setValue(4);
    dialog.show();
    QTest::mouseClick(dialog.get_apply_btn(), Qt::LeftButton);
    ASSERT_EQ(confirmed.count(), 2);
    EXPECT_EQ(confirmed.at(1).at(0).value<AddCharacterVo>(), AddCharacterVo("0x000d", "1", "4", "0x12", "", "0"));

    ModalHelper boxes;
    dialog.show();
    dialog.get_uuid_le()->setText("");
    boxes.arm(modal::press(QMessageBox::Ok));
    QTest::mouseClick(dialog.get_apply_btn(), Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "Characteristic UUID cannot be empty");
    EXPECT_EQ(confirmed.count(), 2);
    EXPECT_TRUE(dialog.isVisible());
}

// Each dialog is paired with one of its free text fields, whose length limits differ; the helper
// allows for that.
TEST(BleDialogs, EveryCloseEmitsRejectedOnceAndKeepsTheValues)
{
    InitAdvDialog adv;
    expect_closes_once_each_way(adv, adv.get_cancel_btn(), adv.get_data_le());
    WriteGATTDialog write;
    expect_closes_once_each_way(write, write.get_cancel_btn(), write.get_send_data_le());
    AddServiceDialog service;
    expect_closes_once_each_way(service, service.get_cancel_btn(), service.get_service_uuid_le());
    AddCharacterDialog character;
    expect_closes_once_each_way(character, character.get_cancel_btn(), character.get_encrypt_1_le());
}

}  // namespace
}  // namespace tessara::test
