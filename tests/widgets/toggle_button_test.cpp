/*
 * Drives real toggle buttons with clicks and direct calls, and checks their text, their checked
 * state and the exact order of their toggled() signals. The first test runs a table of steps
 * against a single button, so a row starts from the state the rows before it left behind. The
 * group tests share a fixture whose handlers log the text a button shows at the moment its signal
 * arrives. Together they pin down that handlers run before the text changes, and that a group
 * unchecks the other member before the newly checked one's own handler runs.
 */
#include "widgets/button_mutual_exclusion.h"
#include "widgets/toggle_button.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using tessara::ButtonMutualExclusion;
using tessara::ToggleButton;

namespace {

// One row of the table. Rows build on each other, so moving or removing one changes what the later
// rows have to expect.
struct Step {
    const char* what;
    std::function<void(ToggleButton&)> act;
    QString shown;
    bool checked;
    QList<bool> toggled;  ///< toggled() emissions of this step
};

// Has the signature of Step::act, so a row can name it directly instead of wrapping it in a
// lambda.
void click(ToggleButton& b)
{
    QTest::mouseClick(&b, Qt::LeftButton);
}

}  // namespace

TEST(ToggleButton, TextsFollowTheStateThroughClicksAndCalls)
{
    // Passing false to setText changes only the visible text: "Busy" replaces "Find" on the
    // button, yet the next click still brings up the stored "Halt". Without it both texts are
    // replaced, which the last two clicks show by reading "Connect" in either state.
    const QList<Step> steps{
        {"new button", [](ToggleButton&) {}, "", false, {}},
        {"setText", [](ToggleButton& b) { b.setText("Search"); }, "Search", false, {}},
        {"set_checked_text while unchecked", [](ToggleButton& b) { b.set_checked_text("Stop"); }, "Search", false, {}},
        {"click checks", click, "Stop", true, {true}},
        {"click unchecks", click, "Search", false, {false}},
        {"set_checked", [](ToggleButton& b) { b.set_checked(); }, "Stop", true, {true}},
        {"set_checked again emits nothing", [](ToggleButton& b) { b.set_checked(); }, "Stop", true, {}},
        {"set_checked_text while checked shows it",
         [](ToggleButton& b) { b.set_checked_text("Halt"); },
         "Halt",
         true,
         {}},
        {"set_uncheck_text while checked only stores",
         [](ToggleButton& b) { b.set_uncheck_text("Find"); },
         "Halt",
         true,
         {}},
        {"set_unchecked", [](ToggleButton& b) { b.set_unchecked(); }, "Find", false, {false}},
        {"set_unchecked again emits nothing", [](ToggleButton& b) { b.set_unchecked(); }, "Find", false, {}},
        {"rename false shows only", [](ToggleButton& b) { b.setText("Busy", false); }, "Busy", false, {}},
        {"the next change shows the stored text", click, "Halt", true, {true}},
        {"setText on a checked button replaces both",
         [](ToggleButton& b) { b.setText("Connect"); },
         "Connect",
         true,
         {}},
        {"unchecked it keeps showing the new text", click, "Connect", false, {false}},
        {"and checked again", click, "Connect", true, {true}},
    };
    ToggleButton button;
    EXPECT_TRUE(button.isCheckable());
    QSignalSpy toggled(&button, &ToggleButton::toggled);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The spy lives through all rows. Without this, "click unchecks" would find {true, false}
        // instead of its own {false}.
        toggled.clear();
        step.act(button);
        EXPECT_EQ(button.text(), step.shown);
        EXPECT_EQ(button.isChecked(), step.checked);
        QList<bool> emitted;
        // Comparing values rather than a count also catches a signal with the wrong state; an
        // empty list demands silence.
        for (const auto& args : toggled) emitted << args.at(0).toBool();
        EXPECT_EQ(emitted, step.toggled);
    }
}

TEST(ToggleButton, UncheckingInsideItsOwnCheckedHandlerLeavesItUnchecked)
{
    ToggleButton button;
    button.setText("Search");
    button.set_checked_text("Stop");
    QList<bool> seen;
    QObject::connect(&button, &ToggleButton::toggled, &button, [&](bool checked) {
        seen << checked;
        if (checked) {
            // This nested call runs while the change to checked is still being signalled. If the
            // outer change afterwards applied the checked text regardless, the button would be
            // unchecked but read "Stop".
            button.set_unchecked();  // as the window does when no dongle is chosen
        }
    });
    click(button);
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.text(), "Search");
}

namespace {

/// Two members A and B of a group, with handlers that record the order of
/// events, connected after the group as a window's presenter connects them.
struct Group {
    ToggleButton a;
    ToggleButton b;
    ButtonMutualExclusion group;
    QStringList events;

    Group()
    {
        // Qt calls slots in the order they were connected, so both buttons must join the group
        // before watch() runs. The other way round, the clicked member would be logged ahead of
        // the one it unchecks.
        for (auto [button, name] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
            button->setText(QString(name) + " off");
            button->set_checked_text(QString(name) + " on");
            group.add_button(button);
        }
        watch(a, "A");
        watch(b, "B");
    }

    void watch(ToggleButton& button, const QString& name)
    {
        QObject::connect(&button, &ToggleButton::toggled, &button, [this, &button, name](bool checked) {
            events << QString("%1 %2 shows '%3'").arg(name, checked ? "true" : "false", button.text());
        });
    }
};

}  // namespace

TEST(ButtonMutualExclusion, TheOtherMembersHandlersFinishBeforeTheClickedMembersOwn)
{
    Group g;
    // Done before the log is emptied, so only the events of the click on A are compared.
    g.b.set_checked();
    g.events.clear();
    click(g.a);
    // B is unchecked by the group's reaction, which runs first; its handler
    // still sees B's old text because the text follows the uncheck.
    EXPECT_EQ(g.events, (QStringList{"B false shows 'B on'", "A true shows 'A off'"}));
    EXPECT_TRUE(g.a.isChecked());
    EXPECT_FALSE(g.b.isChecked());
    EXPECT_EQ(g.a.text(), "A on");
    EXPECT_EQ(g.b.text(), "B off");

    g.events.clear();
    g.b.set_checked();  // a call does what a click does
    EXPECT_EQ(g.events, (QStringList{"A false shows 'A on'", "B true shows 'B off'"}));
    EXPECT_FALSE(g.a.isChecked());
    EXPECT_EQ(g.a.text(), "A off");
}

TEST(ButtonMutualExclusion, UncheckingTheCheckedMemberLeavesNoneChecked)
{
    Group g;
    click(g.a);
    // The second click lands on the member that is already checked; the group must let it go and
    // not force a selection.
    click(g.a);
    EXPECT_FALSE(g.a.isChecked());
    EXPECT_FALSE(g.b.isChecked());
    g.b.set_checked();
    g.b.set_unchecked();
    EXPECT_FALSE(g.a.isChecked());
    EXPECT_FALSE(g.b.isChecked());
}

TEST(ButtonMutualExclusion, AddingAMemberTwiceAttachesNoSecondReaction)
{
    Group g;
    g.group.add_button(&g.a);
    g.group.add_button(&g.b);
    // The constructor has added both already, so the list keeps two entries in their first order.
    EXPECT_EQ(g.group.buttons(), (QList<ToggleButton*>{&g.a, &g.b}));
    g.b.set_checked();
    g.events.clear();
    click(g.a);
    EXPECT_EQ(g.events.count("B false shows 'B on'"), 1);
    EXPECT_EQ(g.events.size(), 2);
}

// Removal also drops handlers the group did not make, so whoever still needs one on a removed
// button has to connect it again.
TEST(ButtonMutualExclusion, RemovalCutsEveryConnectionOfTheMembersToggled)
{
    Group g;
    g.b.set_checked();
    g.group.remove_button(&g.a);
    g.group.remove_button(&g.a);  // not a member any more: ignored
    EXPECT_EQ(g.group.buttons(), (QList<ToggleButton*>{&g.b}));
    g.events.clear();
    click(g.a);
    // Neither the group nor A's own handler reacted; B stays checked.
    EXPECT_TRUE(g.events.isEmpty());
    EXPECT_TRUE(g.a.isChecked());
    EXPECT_TRUE(g.b.isChecked());
    // The text still follows the state, so it does not depend on the connections that removal
    // cuts.
    EXPECT_EQ(g.a.text(), "A on");
    // update_other_buttons ignores a non-member and an unchecked member.
    g.group.update_other_buttons(&g.a);
    EXPECT_TRUE(g.b.isChecked());

    ToggleButton lone;
    g.group.add_button(&lone);
    g.group.remove_button(&lone);  // a signal without connections: no error
    g.group.remove_button(&lone);
}
