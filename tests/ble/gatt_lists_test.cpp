// The GATT lists, their cards and the property check list, offscreen.

#include "dialog/component/add_character_list_widget.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/component/server_broadcast_listwidget.h"

#include "../console/qt_printers.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tessara::test {
namespace {

// Checks the GATT lists from three sides: the text each card shows, the row and overlay state of
// the lists, and the signals a selection sends. This helper reads a card's title, subtitle and
// description in that order, so one comparison covers the whole card. Items can be built without a
// list to test their texts, while the tests that click or measure geometry first show the widget
// and wait until it is exposed.
QStringList texts(const ListItem* card)
{
    return {card->get_title(), card->get_subtitle(), card->get_desc()};
}

TEST(GattLists, TheEmptyOverlayFollowsTheRows)
{
    ClientServiceListWidget list;
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_FALSE(list.empty_label->isHidden());
    EXPECT_EQ(list.empty_label->text(), "Empty");
    // The overlay covers the whole 300 x 200 list, so its geometry starts at the list's own
    // corner.
    EXPECT_EQ(list.empty_label->geometry(), QRect(0, 0, 300, 200));
    list.add_service(ClientServiceVO("0x1800", "0x01", "0x0001", "0x0007"));
    EXPECT_TRUE(list.empty_label->isHidden());
    list.clear();
    EXPECT_FALSE(list.empty_label->isHidden());
    list.set_service({ClientServiceVO("0x1800", "", "", ""), ClientServiceVO("0x1800", "", "", "")});
    EXPECT_EQ(list.count(), 2) << "two equal entries give two rows";
    // Setting a list replaces the rows: the two rows from before are gone and the overlay is back,
    // as after clear().
    list.set_service({});
    EXPECT_FALSE(list.empty_label->isHidden());
    EXPECT_EQ(list.count(), 0);
}

TEST(GattLists, CardTextsBeforeAndAfterAnUpdate)
{
    // An item makes its card with a first set of texts, and update_widget() rewrites them in a
    // second layout from the values the item holds. The overload with a value also replaces the
    // held one, which is why the uuid is checked as well as the title.
    ClientServiceListWidgetItem service(ClientServiceVO("0x1800", "0x01", "0x0001", "0x0007"));
    EXPECT_EQ(texts(service.get_widget()), (QStringList{"UUID: 0x1800", "Handles: 0x0001 - 0x0007", "Type: 0x01"}));
    service.update_widget();
    EXPECT_EQ(texts(service.get_widget()),
              (QStringList{"Service: 0x1800", "Type: 0x01, Handles: 0x0001 - 0x0007", "UUID: 0x1800"}));
    service.update_widget(ClientServiceVO("0x180F", "0x01", "0x0010", "0x0014"));
    EXPECT_EQ(service.service.uuid(), "0x180F");
    EXPECT_EQ(service.get_widget()->get_title(), "Service: 0x180F");

    struct Case {
        QString props;
        QString desc;
    };
    // The value is read as hexadecimal with or without the 0x prefix: 0x1A is 0x02 + 0x08 + 0x10,
    // so READ, WRITE and NOTIFY. 0x82 holds READ's 0x02 and also 0x80, which is none of the six
    // known bits, so the value is shown as it came instead of a partial list. Zero and empty text
    // both give an empty list.
    const Case cases[] = {{"0x1A", "Properties: READ, WRITE, NOTIFY"},
                          {"1a", "Properties: READ, WRITE, NOTIFY"},
                          {"0x82", "Properties: 0x82"},
                          {"0x00", "Properties: "},
                          {"", "Properties: "},
                          {"0x3F", "Properties: BCAST, READ, WRITE_NO_RSP, WRITE, NOTIFY, INDICATE"}};
    for (const Case& c : cases) {
        ClientCharacterListWidgetItem character(ClientCharacteristicVO("0x2A00", "0x0003", c.props));
        EXPECT_EQ(texts(character.get_widget()), (QStringList{"UUID: 0x2A00", "Handle: 0x0003", c.desc}))
            << c.props.toStdString();
        character.update_widget();
        // After an update the client card shows the property text exactly as given, "1a" staying
        // "1a", while the server card below keeps the decoded names.
        EXPECT_EQ(texts(character.get_widget()),
                  (QStringList{"Characteristic: 0x2A00", "Handle: 0x0003, Properties: " + c.props, "UUID: 0x2A00"}));
        ServerCharacterListWidgetItem server(ServerCharacteristicVO("0x000d", "0x000E", c.props));
        EXPECT_EQ(texts(server.get_widget()), (QStringList{"UUID: 0x000d", "Handle: 0x000E", c.desc}));
        server.update_widget();
        EXPECT_EQ(texts(server.get_widget()), (QStringList{"Characteristic: 0x000d", "Handle: 0x000E", c.desc}));
    }

    ServerServiceListWidgetItem server_service(ServerServiceVO("0x000b", "0x000C"));
    EXPECT_EQ(texts(server_service.get_widget()), (QStringList{"UUID: 0x000b", "Handler: 0x000C", ""}));
    server_service.update_widget();
    EXPECT_EQ(texts(server_service.get_widget()), (QStringList{"Service: 0x000b", "Handler: 0x000C", ""}));
}

TEST(GattLists, TheCardPlacesItsLabels)
{
    ListItem card("title", "subtitle", "desc");
    EXPECT_EQ(card.sizeHint(), QSize(400, 90));
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    card.resize(300, 100);
    // The labels keep 8 px free on each side, so the width is 300 - 2 * 8 = 284. Their tops lie at
    // 15, 45 and 75 percent of the height.
    EXPECT_EQ(card.title_label->geometry(), QRect(8, 15, 284, 22));
    EXPECT_EQ(card.subtitle_label->geometry(), QRect(8, 45, 284, 18));
    EXPECT_EQ(card.desc_label->geometry(), QRect(8, 75, 284, 14));
    card.resize(400, 90);
    // The same percentages of 90 px are 13.5, 40.5 and 67.5, and the fractions are cut off, not
    // rounded up.
    EXPECT_EQ(card.title_label->y(), 13);
    EXPECT_EQ(card.subtitle_label->y(), 40);
    EXPECT_EQ(card.desc_label->y(), 67);
    EXPECT_FALSE(card.title_label->wordWrap());
}

TEST(GattLists, MarkupInAUuidIsShownLiterally)
{
    ClientServiceListWidget list;
    list.add_service(ClientServiceVO("<b>0x1800</b>", "", "", ""));
    const auto* item = dynamic_cast<ClientServiceListWidgetItem*>(list.item(0));
    ASSERT_NE(item, nullptr);
    const QLabel* title = item->get_widget()->title_label;
    // With QLabel's default automatic format the tags would be taken as rich text and vanish from
    // the title.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), "UUID: <b>0x1800</b>");
    // The card the item hands out has to be the one the list displays, or an update would change a
    // widget nobody sees.
    EXPECT_EQ(list.itemWidget(list.item(0)), item->get_widget());
    EXPECT_EQ(list.item(0)->sizeHint(), QSize(400, 90));
}

TEST(GattLists, OneSignalPerSelection)
{
    ClientCharacterListWidget list;
    list.resize(400, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.set_characters(
        {ClientCharacteristicVO("0x2A00", "0x0003", "0x02"), ClientCharacteristicVO("0x2A01", "0x0005", "0x0A")});
    EXPECT_EQ(list.get_current_selected(), std::nullopt);
    QSignalSpy spy(&list, &ClientCharacterListWidget::character_selected_signal);
    // visualItemRect() gives viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    const QPoint second = list.visualItemRect(list.item(1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    // Stops the test here on a wrong count, since the next line reads the first recorded signal.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<ClientCharacteristicVO>().handle(), "0x0005");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(spy.count(), 1) << "a click on the selected row emits nothing";
    EXPECT_EQ(list.get_current_selected()->handle(), "0x0005");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    EXPECT_EQ(spy.count(), 2);

    ServerServiceListWidget servers;
    QSignalSpy server_spy(&servers, &ServerServiceListWidget::service_selected_signal);
    servers.set_services({ServerServiceVO("0x000b", "0x000C")});
    EXPECT_EQ(server_spy.count(), 0) << "filling selects nothing";
    // A selection made by code emits the signal too, not just one made by a mouse click.
    servers.setCurrentRow(0);
    ASSERT_EQ(server_spy.count(), 1);
    EXPECT_EQ(server_spy.at(0).at(0).value<ServerServiceVO>().handler(), "0x000C");
    // Clearing the rows also ends the selection, so no service of a removed row is returned.
    servers.clear();
    EXPECT_EQ(servers.get_current_selected(), std::nullopt);
}

TEST(GattLists, PropertyListCombinesTheCheckedMembers)
{
    AddCharacterListWidget list;
    // The rows are addressed by number below, so a wrong count ends the test before a missing item
    // is used.
    ASSERT_EQ(list.count(), 6);
    QStringList names;
    for (int row = 0; row < list.count(); ++row) {
        names << list.item(row)->text();
        EXPECT_EQ(list.item(row)->checkState(), Qt::Unchecked);
        EXPECT_TRUE(list.item(row)->flags() & Qt::ItemIsUserCheckable);
    }
    EXPECT_EQ(names, (QStringList{"BCAST", "READ", "WRITE_NO_RSP", "WRITE", "NOTIFY", "INDICATE"}));
    // Nothing checked gives a plain "0", not "0x00".
    EXPECT_EQ(list.get_combined_value(), "0");
    // Row n stands for the bit 1 << n: rows 1 and 3 give 0x02 + 0x08 = 0x0A. Swapping row 3 for
    // row 4 gives 0x02 + 0x10 = 0x12, and all six rows give 0x3F.
    list.item(1)->setCheckState(Qt::Checked);
    list.item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(list.get_combined_value(), "0x0A");
    list.item(3)->setCheckState(Qt::Unchecked);
    list.item(4)->setCheckState(Qt::Checked);
    EXPECT_EQ(list.get_combined_value(), "0x12");
    for (int row = 0; row < list.count(); ++row) {
        list.item(row)->setCheckState(Qt::Checked);
    }
    EXPECT_EQ(list.get_combined_value(), "0x3F");
    EXPECT_EQ(list.get_selected_properties().size(), 6u);
}

}  // namespace
}  // namespace tessara::test
