/*
 * Drives a DisplayModeButton and its MenuLabel entries with synthetic mouse events and direct
 * calls, and checks that the mode, the selected entry, the emitted signal and the popup's
 * visibility agree. Tests that need the popup build a Window, call open_popup and then press on an
 * entry; the others work on a button that is never shown. Labels and recorded signals are first
 * turned into value lists, so that one comparison covers count, order and content.
 */
#include "cores/errors.h"
#include "widgets/display_mode_button.h"
#include "widgets/menu_label.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using tessara::DisplayModeButton;
using tessara::DisplayModeEnum;
using tessara::MenuLabel;

namespace {

// The defaulted comparison lets whole lists be compared at once, so a second entry left selected
// fails a test just as a missing selection does.
struct EntryState {
    QString text;
    bool selected;
    bool operator==(const EntryState&) const = default;
};

QList<EntryState> entries(const DisplayModeButton& button)
{
    QList<EntryState> states;
    for (const MenuLabel* label : button.entries()) states.append({label->text(), label->is_selected()});
    return states;
}

// Takes the first argument of each recorded emission, in order. A signal sent twice gives two
// elements, so comparing with a one-element list also proves that it was sent once.
QList<DisplayModeEnum> modes_of(const QSignalSpy& spy)
{
    QList<DisplayModeEnum> modes;
    for (const auto& args : spy) modes << args.at(0).value<DisplayModeEnum>();
    return modes;
}

/// A window that holds the button where its popup fits on the 800 x 800
/// offscreen screen, with room above it.
struct Window {
    QWidget window;
    // Deleted by `window`, its Qt parent. `window` has to stay declared before it, because this
    // initializer passes its address to the button's constructor.
    DisplayModeButton* button = new DisplayModeButton(&window);

    Window()
    {
        window.setGeometry(300, 500, 200, 60);
        button->setGeometry(80, 20, 30, 24);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A failing ASSERT returns from this function only; the calling test goes on.
    void open_popup()
    {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(button->menu_popup()));
    }
};

void left_press(MenuLabel* label)
{
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
}

}  // namespace

TEST(DisplayModeButton, AFreshButtonIsInNormalWithThatEntrySelected)
{
    DisplayModeButton button;
    EXPECT_EQ(button.get_current_mode(), DisplayModeEnum::Normal);
    EXPECT_EQ(entries(button),
              (QList<EntryState>{{"Normal Display", true}, {"Codes Display", false}, {"Hex Display", false}}));
    EXPECT_TRUE(button.text().isEmpty());
    EXPECT_TRUE(button.icon().isNull());
    // Without a QObject parent the popup is not deleted by Qt's parent ownership when the button
    // goes.
    EXPECT_EQ(button.menu_popup()->parent(), nullptr);
    EXPECT_EQ(button.menu_popup()->actions().size(), 3);
    for (const MenuLabel* label : button.entries()) {
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        EXPECT_EQ(label->minimumWidth(), 120);
    }
}

TEST(DisplayModeButton, ThePopupOpensCentredAboveTheButtonInEnumOrder)
{
    Window w;
    w.open_popup();
    QMenu* popup = w.button->menu_popup();
    // With the window at its requested place, the button's 30 pixels start at x = 300 + 80 = 380
    // and their centre is 380 + 14 = 394; its top is y = 500 + 20 = 520. A popup of 130 x 90 would
    // then belong at (329, 430).
    const QPoint top_centre = w.button->mapToGlobal(QPoint(w.button->rect().center().x(), 0));
    const QSize preferred = popup->sizeHint();
    EXPECT_EQ(popup->pos(), QPoint(top_centre.x() - preferred.width() / 2, top_centre.y() - preferred.height()));
    // Top to bottom: Normal, Codes, Hex.
    const QList<MenuLabel*>& labels = w.button->entries();
    for (int i = 1; i < labels.size(); ++i) {
        EXPECT_LT(labels[i - 1]->mapToGlobal(QPoint()).y(), labels[i]->mapToGlobal(QPoint()).y());
    }
    // The selected entry is painted #71afe5, the others are not.
    const QImage normal = labels[0]->grab().toImage();
    const QImage codes = labels[1]->grab().toImage();
    const QPoint probe(8, normal.height() / 2);  // inside the padding, clear of text and corners
    EXPECT_EQ(QColor(normal.pixel(probe)), QColor("#71afe5"));
    EXPECT_NE(QColor(codes.pixel(probe)), QColor("#71afe5"));
}

TEST(DisplayModeButton, PickingAnEntryOnTheLeftPressSelectsItHidesThePopupAndEmits)
{
    Window w;
    QSignalSpy selected(w.button, &DisplayModeButton::mode_selected);
    QSignalSpy entry_clicked(w.button->entries()[2], &MenuLabel::clicked);
    w.open_popup();
    left_press(w.button->entries()[2]);  // no release: the press alone picks
    EXPECT_EQ(modes_of(entry_clicked), (QList<DisplayModeEnum>{DisplayModeEnum::Hex}));
    EXPECT_EQ(modes_of(selected), (QList<DisplayModeEnum>{DisplayModeEnum::Hex}));
    EXPECT_EQ(w.button->get_current_mode(), DisplayModeEnum::Hex);
    EXPECT_EQ(entries(*w.button),
              (QList<EntryState>{{"Normal Display", false}, {"Codes Display", false}, {"Hex Display", true}}));
    EXPECT_FALSE(w.button->menu_popup()->isVisible());

    // Picking the current mode again still hides the popup and emits once.
    selected.clear();
    w.open_popup();
    left_press(w.button->entries()[2]);
    // `entry_clicked` was not cleared and still holds the first pick, so only the button's own
    // signal is compared here.
    EXPECT_EQ(modes_of(selected), (QList<DisplayModeEnum>{DisplayModeEnum::Hex}));
    EXPECT_FALSE(w.button->menu_popup()->isVisible());
}

TEST(DisplayModeButton, ARightPressNeitherPicksNorCloses)
{
    Window w;
    QSignalSpy selected(w.button, &DisplayModeButton::mode_selected);
    w.open_popup();
    MenuLabel* codes = w.button->entries()[1];
    QTest::mousePress(codes, Qt::RightButton, Qt::NoModifier, codes->rect().center());
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(w.button->get_current_mode(), DisplayModeEnum::Normal);
    EXPECT_TRUE(w.button->menu_popup()->isVisible());
    w.button->menu_popup()->hide();
}

TEST(DisplayModeButton, SetCurrentModeDoesWhatAPickDoesWithoutThePopup)
{
    DisplayModeButton button;
    QSignalSpy selected(&button, &DisplayModeButton::mode_selected);
    button.set_current_mode(DisplayModeEnum::Codes);
    EXPECT_EQ(modes_of(selected), (QList<DisplayModeEnum>{DisplayModeEnum::Codes}));
    EXPECT_EQ(button.get_current_mode(), DisplayModeEnum::Codes);
    EXPECT_EQ(entries(button),
              (QList<EntryState>{{"Normal Display", false}, {"Codes Display", true}, {"Hex Display", false}}));
    EXPECT_FALSE(button.menu_popup()->isVisible());

    selected.clear();
    try {
        // The cast gets a value past the compiler that none of the three entries stands for, so
        // set_current_mode itself has to refuse it. The checks below require the refusal to come
        // before any change: no signal, and Codes still selected.
        button.set_current_mode(static_cast<DisplayModeEnum>(7));
        ADD_FAILURE() << "no error";
    } catch (const tessara::InvalidValueError& e) {
        EXPECT_STREQ(e.what(), "mode must be DisplayModeEnum type");
    }
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(button.get_current_mode(), DisplayModeEnum::Codes);
    EXPECT_TRUE(button.entries()[1]->is_selected());
}

TEST(MenuLabel, TheCursorIsAPointingHandWhileThePointerIsOver)
{
    MenuLabel label(DisplayModeEnum::Codes);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    // The real pointer does not move, so the events are made by hand; sendEvent delivers them
    // before it returns, and the cursor can be read at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
    // For an undeclared name, setProperty would only add a dynamic property and leave
    // is_selected() as it was.
    label.setProperty("is_selected", true);  // the property writes through
    EXPECT_TRUE(label.is_selected());
}
