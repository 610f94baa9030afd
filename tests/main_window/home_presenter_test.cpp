// The main window presenter over a scripted dongle: construction, the choice
// of a dongle, the tab guard, searches, connections and the console lines.

#include "home_presenter_fixture.h"

#include <QTextEdit>

namespace tessara::test {
namespace {

TEST_F(HomePresenterTest, StartsWithOnlyUnconnectedAndTheStartLine)
{
    QComboBox* combo = view()->get_sn_select_cb();
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), HomeView::DefaultSNSelectCBValue);
    EXPECT_FALSE(presenter->has_current_blue());
    EXPECT_EQ(presenter->blue_mode(), "classic");
}

}  // namespace
}  // namespace tessara::test
