/*
 * Exercises the codec option dialogs the way a user and calling code would: options go in through
 * loads(), come back as comma-joined text from dumps(), and reach get_result() once OK is pressed.
 * The factory test builds dialogs by name or by configuration and tells them apart by their Qt
 * class name. Tests that click boxes with the mouse or compare positions need the window on screen
 * first, because the layout has not settled the geometry before that.
 */
#include "dialog/codec_dialog_factory.h"
#include "dialog/codec_dialogs.h"
#include "dialog/ldac_dialog.h"
#include "dialog/lhdc_dialog.h"
#include "modal_helper.h"
#include "utils/codec_key.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace tessara;
using tessara::testing::ModalHelper;

namespace {

// Searches the whole widget tree below the dialog, since findChildren recurses, and returns the
// first button whose text matches exactly, including case. The result is nullptr when there is no
// such button.
QPushButton* button(QDialog* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

/// A click on a check box's or radio button's indicator.
void click_box(QAbstractButton* box)
{
    // The indicator sits at the left edge, hence the fixed x of 8 at half the height. A click in
    // the centre, the default of mouseClick, could miss a box that the layout stretched wider than
    // its text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

QStringList group_titles(QDialog* dialog)
{
    // The titles come in the order in which findChildren meets the boxes, so comparing this list
    // checks the order of the groups as well as their names.
    QStringList titles;
    for (QGroupBox* box : dialog->findChildren<QGroupBox*>()) {
        titles.append(box->title());
    }
    return titles;
}

}  // namespace

TEST(CodecKeyTest, UpperCaseComesFirst)
{
    // Mixed and upper case must end in the same key, with the space turned into an underscore. A
    // finished key such as APTX_ADAPTIVE passes through unchanged.
    EXPECT_EQ(codec_key(QStringLiteral("aptX HD")), QStringLiteral("APTX_HD"));
    EXPECT_EQ(codec_key(QStringLiteral("aptX Adaptive")), QStringLiteral("APTX_ADAPTIVE"));
    EXPECT_EQ(codec_key(QStringLiteral("APTX ADAPTIVE")), QStringLiteral("APTX_ADAPTIVE"));
    EXPECT_EQ(codec_key(QStringLiteral("APTX_ADAPTIVE")), QStringLiteral("APTX_ADAPTIVE"));
    EXPECT_EQ(codec_key(QStringLiteral("aptX LL")), QStringLiteral("APTX_LL"));
    EXPECT_EQ(codec_key(QStringLiteral("SBC")), QStringLiteral("SBC"));
}

TEST(CodecDialogTest, ResultFollowsTheConfigurationOrder)
{
    _SBC_Dialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SBC Settings"));
    EXPECT_EQ(dialog.dumps(), QStringLiteral("48kHz,44.1kHz,32kHz,16kHz,Joint Stereo,Stereo,Dual Channel,Mono"));
    // A load replaces the ticks instead of adding to them: 32kHz and Mono were ticked before and
    // are gone afterwards. The input names 44.1kHz before 48kHz, yet the text keeps the configured
    // order, and the unknown option is dropped without an error.
    dialog.loads({QStringLiteral("44.1kHz"), QStringLiteral("48kHz"), QStringLiteral("Joint Stereo"),
                  QStringLiteral("no such option")});
    EXPECT_EQ(dialog.dumps(), QStringLiteral("48kHz,44.1kHz,Joint Stereo"));
    // The result stays empty until the dialog is accepted, although dumps() already reflects the
    // ticks.
    EXPECT_EQ(dialog.get_result(), QString());
    button(&dialog, QStringLiteral("OK"))->click();
    EXPECT_EQ(dialog.get_result(), QStringLiteral("48kHz,44.1kHz,Joint Stereo"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(CodecDialogTest, NothingTickedGivesAnEmptyText)
{
    _AAC_Dialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Both rates start ticked, so one click on each clears them.
    for (const QString& option : {QStringLiteral("48kHz"), QStringLiteral("44.1kHz")}) {
        click_box(dialog.control(option));
    }
    QTest::mouseClick(button(&dialog, QStringLiteral("OK")), Qt::LeftButton);
    // A null QString compares equal to an empty one, so the text alone cannot tell an accepted
    // empty choice from a dialog that is still open. The visibility check shows that OK was
    // handled.
    EXPECT_EQ(dialog.get_result(), QString());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(CodecDialogTest, LdacBitRateRules)
{
    _LDAC_Dialog dialog;
    QButtonGroup* rates = dialog.button_group(QStringLiteral("Bit Rate"));
    ASSERT_NE(rates, nullptr);
    EXPECT_TRUE(rates->exclusive());
    EXPECT_EQ(rates->buttons().size(), 3);
    // Sample rates can be combined freely, so they have no button group and the lookup gives
    // nullptr.
    EXPECT_EQ(dialog.button_group(QStringLiteral("Sample Rate")), nullptr);
    EXPECT_EQ(dialog.dumps(), QStringLiteral("96kHz,48kHz,990kbps"));

    struct Case {
        QStringList loaded;
        QString result;
    };
    // The cases share one dialog and depend on their order, because a bit rate survives a load
    // that names none. The second case selects 330kbps, and the third and fourth still report it;
    // moving a case changes what the ones after it must expect.
    const Case cases[] = {
        {{QStringLiteral("48kHz")}, QStringLiteral("48kHz,990kbps")},  // no rate named: 990 stays
        {{QStringLiteral("330kbps"), QStringLiteral("96kHz"), QStringLiteral("660kbps")},
         QStringLiteral("96kHz,330kbps")},                             // the first rate named wins
        {{QStringLiteral("96kHz")}, QStringLiteral("96kHz,330kbps")},  // the previous choice stays
        {{}, QStringLiteral("330kbps")},                               // boxes unticked, a rate always
        {{QStringLiteral("660kbps")}, QStringLiteral("660kbps")},
    };
    for (const Case& c : cases) {
        dialog.loads(c.loaded);
        EXPECT_EQ(dialog.dumps(), c.result) << c.loaded.join('|').toStdString();
    }
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog.control(QStringLiteral("660kbps")))->isChecked());
}

TEST(CodecDialogTest, LhdcLockedBoxOnlyALoadCanTick)
{
    _LHDC_Dialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QAbstractButton* locked = dialog.control(QStringLiteral("96kHz"));
    ASSERT_NE(locked, nullptr);
    EXPECT_FALSE(locked->isEnabled());
    EXPECT_FALSE(locked->isChecked());
    EXPECT_EQ(dialog.dumps(), QStringLiteral("48kHz,900kbps"));
    // A disabled widget ignores mouse input, so the tick must stay as it was.
    click_box(locked);
    EXPECT_FALSE(locked->isChecked());

    // Setting the state from code works on a disabled box. 48kHz is not named and loses its tick,
    // and the text puts the sample rate before the bit rate although the load names them the other
    // way round.
    dialog.loads({QStringLiteral("500kbps"), QStringLiteral("96kHz")});
    EXPECT_TRUE(locked->isChecked());
    EXPECT_EQ(dialog.dumps(), QStringLiteral("96kHz,500kbps"));
    click_box(locked);  // still cannot be changed by hand
    EXPECT_TRUE(locked->isChecked());
    EXPECT_EQ(group_titles(&dialog), (QStringList{QStringLiteral("Sample Rate"), QStringLiteral("Bit Rate")}));
    ASSERT_NE(dialog.button_group(QStringLiteral("Bit Rate")), nullptr);
}

TEST(CodecDialogTest, FactoryByKeyNameConfigurationAndUnknownName)
{
    struct Case {
        QString name;
        const char* class_name;
        QString title;
        QStringList groups;
        QString result;
    };
    const QStringList rate{QStringLiteral("Sample Rate")};
    const QStringList rate_bits{QStringLiteral("Sample Rate"), QStringLiteral("Bit Rate")};
    // Lookup ignores letter case but needs the space: "aptX HD" finds its dialog, while "APTX_HD"
    // falls back to the base dialog. The fallback title is the name in upper case, so "Opus x"
    // gives "OPUS X Settings".
    const Case cases[] = {
        {"SBC",
         "tessara::_SBC_Dialog",
         "SBC Settings",
         {"Sample Rate", "Channel Mode"},
         "48kHz,44.1kHz,32kHz,16kHz,Joint Stereo,Stereo,Dual Channel,Mono"},
        {"AAC", "tessara::_AAC_Dialog", "AAC Settings", rate, "48kHz,44.1kHz"},
        {"APTX", "tessara::_AptX_Dialog", "aptX Settings", rate, "48kHz,44.1kHz"},
        {"APTX LL", "tessara::_AptX_LL_Dialog", "aptX LL Settings", rate, "16kHz,48kHz"},
        {"APTX ADAPTIVE", "tessara::_AptX_Adaptive_Dialog", "aptX Adaptive Settings", rate, "96kHz,48kHz,44.1kHz"},
        {"APTX HD", "tessara::_AptX_HD_Dialog", "aptX HD Settings", rate, "48kHz,44.1kHz"},
        {"LDAC", "tessara::_LDAC_Dialog", "LDAC Settings", rate_bits, "96kHz,48kHz,990kbps"},
        {"LHDC", "tessara::_LHDC_Dialog", "LHDC Settings", rate_bits, "48kHz,900kbps"},
        {"aptX HD", "tessara::_AptX_HD_Dialog", "aptX HD Settings", rate, "48kHz,44.1kHz"},
        {"aptX Adaptive", "tessara::_AptX_Adaptive_Dialog", "aptX Adaptive Settings", rate, "96kHz,48kHz,44.1kHz"},
        {"lhdc", "tessara::_LHDC_Dialog", "LHDC Settings", rate_bits, "48kHz,900kbps"},
        // The codec key is not the factory key.
        {"APTX_HD", "tessara::_BaseCodecDialog", "APTX_HD Settings", rate, ""},
        {"Opus x", "tessara::_BaseCodecDialog", "OPUS X Settings", rate, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto dialog = _CodecDialogFactory::create_dialog(c.name);
        ASSERT_NE(dialog, nullptr);
        // The meta-object reports the most derived class that has Q_OBJECT, so a dialog class
        // without that macro would show up here under its base's name.
        EXPECT_STREQ(dialog->metaObject()->className(), c.class_name);
        EXPECT_EQ(dialog->windowTitle(), c.title);
        EXPECT_EQ(group_titles(dialog.get()), c.groups);
        EXPECT_EQ(dialog->dumps(), c.result);
        dialog->loads({QStringLiteral("48kHz")});
        // The fallback dialogs have a Sample Rate group without options, so loading 48kHz finds
        // nothing to tick.
        if (c.result.isEmpty()) {
            EXPECT_EQ(dialog->dumps(), QString());
            EXPECT_TRUE(dialog->configuration().groups.at(0).options.isEmpty());
        }
    }
    // A configuration wins over the name.
    const CodecDialogConfig config{QStringLiteral("Mine"),
                                   {{QStringLiteral("Bit Rate"), {QStringLiteral("1kbps"), QStringLiteral("2kbps")}}}};
    // By name alone LDAC would get radio buttons for the bit rate. With its own configuration it
    // becomes the base dialog, where both rates are check boxes and can be ticked together.
    const auto own = _CodecDialogFactory::create_dialog(QStringLiteral("LDAC"), config);
    EXPECT_STREQ(own->metaObject()->className(), "tessara::_BaseCodecDialog");
    EXPECT_EQ(own->windowTitle(), QStringLiteral("Mine Settings"));
    EXPECT_NE(qobject_cast<QCheckBox*>(own->control(QStringLiteral("2kbps"))), nullptr);  // plain boxes
    EXPECT_EQ(own->dumps(), QStringLiteral("1kbps,2kbps"));
    // An empty configuration does not.
    const auto by_name = _CodecDialogFactory::create_dialog(QStringLiteral("LDAC"), CodecDialogConfig{});
    EXPECT_STREQ(by_name->metaObject()->className(), "tessara::_LDAC_Dialog");
    // The parent owns nothing it did not ask for, but is the dialog's parent.
    QWidget parent;
    // The child is declared after the parent and so is destroyed first, which takes it off the
    // parent's child list. In the opposite order the parent would delete a dialog that its smart
    // pointer deletes again.
    const auto child = _CodecDialogFactory::create_dialog(QStringLiteral("SBC"), std::nullopt, &parent);
    EXPECT_EQ(child->parentWidget(), &parent);
}

TEST(CodecDialogTest, WindowLayout)
{
    _SBC_Dialog dialog;
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.front()->text(), QStringLiteral("SBC"));
    EXPECT_EQ(labels.front()->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(labels.front()->styleSheet().contains(QStringLiteral("18px")));
    auto* line = dialog.findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(line, nullptr);
    for (const QString& text : {QStringLiteral("OK"), QStringLiteral("Cancel")}) {
        ASSERT_NE(button(&dialog, text), nullptr);
        // Equal minimum and maximum heights pin the button at 30 pixels.
        EXPECT_EQ(button(&dialog, text)->minimumHeight(), 30);
        EXPECT_EQ(button(&dialog, text)->maximumHeight(), 30);
    }
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QList<QGroupBox*> boxes = dialog.findChildren<QGroupBox*>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_LT(boxes[0]->x(), boxes[1]->x());  // side by side
    EXPECT_LT(dialog.control(QStringLiteral("48kHz"))->y(), dialog.control(QStringLiteral("16kHz"))->y());
}

TEST(CodecDialogTest, CancelAfterChangesGivesNothing)
{
    _SBC_Dialog dialog;
    ModalHelper modal;
    // The handler has to be armed before exec_with_result(), which blocks in its own event loop
    // until the dialog closes. An ASSERT inside the lambda leaves just the lambda, not the test.
    modal.arm([](QWidget* window) {
        auto* d = qobject_cast<_SBC_Dialog*>(window);
        ASSERT_NE(d, nullptr);
        // Mono and 48kHz start ticked, so these clicks really change the dialog before Cancel
        // discards the changes.
        click_box(d->control(QStringLiteral("Mono")));
        click_box(d->control(QStringLiteral("48kHz")));
        QTest::mouseClick(button(d, QStringLiteral("Cancel")), Qt::LeftButton);
    });
    const auto [accepted, text] = dialog.exec_with_result();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(dialog.get_result(), QString());

    ASSERT_EQ(modal.seen().size(), 1);
    EXPECT_EQ(modal.seen().at(0).class_name, QStringLiteral("tessara::_SBC_Dialog"));
    EXPECT_EQ(modal.seen().at(0).title, QStringLiteral("SBC Settings"));
}
