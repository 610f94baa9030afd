// The Class of Device picker driven by real clicks: the composed value, the
// major-class list swap, the inert initial minor list, keyboard ticks and the
// state kept between openings.

#include "dialog/device_class_widget.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <memory>

namespace tessara {
namespace {

// Each test gets its own visible picker and drives it through the same mouse events a user would
// cause. The helpers find entries by label, so a renamed label fails the test at the click instead
// of hitting another row.
class DeviceClassWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        picker = std::make_unique<DeviceClassWidget>();
        picker->show();
        // Clicks are aimed by item geometry, so the window must be up first. A fatal failure here
        // keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
    }

    static QListWidgetItem* find(QListWidget* list, const QString& label)
    {
        const auto items = list->findItems(label, Qt::MatchExactly);
        return items.isEmpty() ? nullptr : items.first();
    }
    /// A mouse click on the entry's text.
    static void click(QListWidget* list, const QString& label)
    {
        QListWidgetItem* item = find(list, label);
        // This leaves only the helper; the calling test carries on and fails again at its next
        // value check.
        ASSERT_NE(item, nullptr) << label.toStdString();
        // The rectangle is in viewport coordinates, so an entry scrolled out of view would put the
        // click outside the viewport.
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
    /// A mouse click on the entry's tick box.
    static void tick(QListWidget* list, const QString& label)
    {
        QListWidgetItem* item = find(list, label);
        ASSERT_NE(item, nullptr) << label.toStdString();
        // The style works out where the tick box lies from this option. Without the check
        // indicator feature it would reserve no box, and the click would not land on one.
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(item);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = item->text();
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    }
    QString value() const { return picker->get_device_class_lineedit()->text(); }
    QListWidget* services() const { return picker->get_first_level_listwidget(); }
    QListWidget* majors() const { return picker->get_second_level_listwidget(); }
    QListWidget* minors() const { return picker->get_third_level_listwidget(); }
    // Labels come in row order, so comparing them checks the order too.
    QStringList minor_labels() const
    {
        QStringList out;
        for (int i = 0; i < minors()->count(); ++i) {
            out.append(minors()->item(i)->text());
        }
        return out;
    }

    std::unique_ptr<DeviceClassWidget> picker;
};

TEST_F(DeviceClassWidgetTest, OpensEmptyAndOkEmitsTheUnchosenValue)
{
    EXPECT_EQ(picker->windowTitle(), "Class Of Device");
    EXPECT_TRUE(picker->isModal());
    EXPECT_TRUE(picker->get_device_class_lineedit()->isReadOnly());
    EXPECT_EQ(services()->count(), 8);
    EXPECT_EQ(services()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(majors()->count(), 10);
    EXPECT_EQ(minor_labels(), (QStringList{"Glasses", "Camera", "Scanner", "Printer"}));
    EXPECT_TRUE(picker->get_ok_btn()->isEnabled());
    // A spy records only what is emitted after its creation, so it has to exist before the click
    // on OK.
    QSignalSpy result(picker.get(), &DeviceClassWidget::device_class_result);
    QTest::mouseClick(picker->get_ok_btn(), Qt::LeftButton);
    ASSERT_EQ(result.count(), 1);
    EXPECT_EQ(result.first().first().toString(), "000000");
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(DeviceClassWidgetTest, ComposesServiceMajorAndMinorBytes)
{
    // An empty minor means that no minor entry is clicked.
    struct Case {
        const char* what;
        QStringList ticks;
        QString major;
        QString minor;
        QString value;
    };
    // The value is three hex bytes: service, major, minor. Service bits add up, so Audio 20 and
    // Rendering 04 give 24; with Audio/Video 04 and Wearable Headset 04 the result is 240404.
    const Case cases[] = {
        {"headset", {"Audio", "Rendering"}, "Audio/Video", "Wearable Headset", "240404"},
        {"no minor", {"Audio"}, "Audio/Video", "", "200400"},
        {"uncategorized forces minor 04", {"Telephony"}, "Uncategorized", "", "401F04"},
        {"lan", {"Networking"}, "Lan/Network", "1%% to 17% utilized", "020320"},
        {"peripheral", {"Information", "Positioning"}, "Peripheral", "Combo Keyboard/Pointing Device", "8105C0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new picker per case, since ticks and choices stay in the widget and would leak into
        // the next value.
        picker = std::make_unique<DeviceClassWidget>();
        picker->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
        for (const QString& label : c.ticks) {
            tick(services(), label);
        }
        // The major comes before the minor because choosing it refills the minor list and clears
        // the minor byte.
        click(majors(), c.major);
        if (!c.minor.isEmpty()) {
            click(minors(), c.minor);
        }
        EXPECT_EQ(value(), c.value);
        QSignalSpy result(picker.get(), &DeviceClassWidget::device_class_result);
        QTest::mouseClick(picker->get_ok_btn(), Qt::LeftButton);
        ASSERT_EQ(result.count(), 1);
        EXPECT_EQ(result.first().first().toString(), c.value);
    }
}

TEST_F(DeviceClassWidgetTest, UncategorizedWithoutServiceKeepsMinorZeroUntilATick)
{
    click(majors(), "Uncategorized");
    EXPECT_TRUE(minor_labels().isEmpty());
    EXPECT_EQ(value(), "001F00");
    // The service tick alone turns minor 00 into 04 here, with no further click on the major.
    tick(services(), "Telephony");
    EXPECT_EQ(value(), "401F04");
    tick(services(), "Telephony");  // unticked again: no service byte
    EXPECT_EQ(value().left(2), "00");
}

TEST_F(DeviceClassWidgetTest, AMajorChangeResetsTheMinorByteAndSwapsTheList)
{
    click(minors(), "Camera");  // the initial list belongs to no major class
    EXPECT_EQ(value(), "000000");
    click(majors(), "Imaging");
    click(minors(), "Glasses");
    // The later click decides the minor byte; the two choices are not added up.
    click(minors(), "Printer");
    EXPECT_EQ(value(), "000680");
    click(majors(), "Wearable");
    EXPECT_EQ(value(), "000700");
    EXPECT_EQ(minor_labels(), (QStringList{"Wristwatch", "Pager", "Jacket", "Helmet", "Glasses"}));
    EXPECT_EQ(minors()->currentItem(), nullptr);
    // Glasses is offered under Imaging as well, but the click now yields 14 together with major
    // 07.
    click(minors(), "Glasses");
    EXPECT_EQ(value(), "000714");
}

TEST_F(DeviceClassWidgetTest, AKeyboardTickCountsAtTheNextClick)
{
    tick(services(), "Audio");
    EXPECT_EQ(value(), "200000");
    services()->setFocus();
    services()->setCurrentItem(find(services(), "Capturing"));
    QTest::keyClick(services()->viewport(), Qt::Key_Space);
    // Proves the key press really ticked the entry; otherwise the unchanged value below would say
    // nothing.
    ASSERT_EQ(find(services(), "Capturing")->checkState(), Qt::Checked);
    EXPECT_EQ(value(), "200000");
    click(services(), "Information");  // a click on the text, no tick change
    // The click makes the picker read the ticks again: Audio 20 plus Capturing 08 is 28.
    // Information stays unticked and adds nothing.
    EXPECT_EQ(value(), "280000");
}

// Cancel only hides the picker. The same object is shown again, so its ticks, current rows and
// value must agree with each other and with what OK then emits.
TEST_F(DeviceClassWidgetTest, ReopeningShowsTheLastState)
{
    tick(services(), "Audio");
    click(majors(), "Phone");
    click(minors(), "Smartphone");
    QTest::mouseClick(picker->get_cancel_btn(), Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());
    picker->show();
    EXPECT_EQ(value(), "20020C");
    EXPECT_EQ(find(services(), "Audio")->checkState(), Qt::Checked);
    EXPECT_EQ(majors()->currentItem()->text(), "Phone");
    EXPECT_EQ(minors()->currentItem()->text(), "Smartphone");
    QSignalSpy result(picker.get(), &DeviceClassWidget::device_class_result);
    QTest::mouseClick(picker->get_ok_btn(), Qt::LeftButton);
    ASSERT_EQ(result.count(), 1);
    EXPECT_EQ(result.first().first().toString(), "20020C");
}

}  // namespace
}  // namespace tessara
