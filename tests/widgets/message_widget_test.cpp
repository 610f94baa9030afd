/*
 * Exercises the MessageWidget singleton's boxes, questions and file dialogs, first by direct calls
 * and then through the signals of MessageWidgetSignalBus. A direct call returns only when its
 * dialog has closed, so a ModalHelper is armed beforehand with the action that ends the dialog,
 * except where the auto-close timer does that. What the helper recorded is examined after the
 * call. The bus tests call instance() first, so that the service exists on the main thread before
 * a request is emitted.
 */
#include "signal_bus/message_widget_signal_bus.h"
#include "widgets/message_widget.h"

#include "modal_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using tessara::MessageWidget;
using tessara::testing::ModalHelper;
using tessara::testing::ModalSeen;
namespace modal = tessara::testing::modal;

namespace {

/// Where a box of `size` is centred on the service's screen.
QPoint centred_for(const QSize& size)
{
    // Works from the screen's size alone and leaves out its origin, so the result fits a screen
    // that starts at (0, 0). Halves are cut off: a 300 x 121 box on an 800 x 800 screen belongs at
    // (250, 339).
    const QRect screen = MessageWidget::instance().screen()->geometry();
    return {(screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2};
}

// One row of the box table: `call` opens the box, and the fields after it are what the helper must
// have recorded. Rows are filled by position, so a new field has to be added to each of them.
struct BoxCase {
    const char* what;
    std::function<void(MessageWidget&)> call;
    QString title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    // No for the question, so that the Return key does not confirm; NoButton for the boxes that
    // offer just Ok.
    QMessageBox::StandardButton default_button;
};

}  // namespace

TEST(MessageWidget, IsOneHiddenModalStayOnTopService)
{
    MessageWidget& w = MessageWidget::instance();
    EXPECT_EQ(&w, &MessageWidget::instance());
    EXPECT_TRUE(w.isModal());
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(w.isVisible());
}

TEST(MessageWidget, BoxesShowTheirTitlesIconsButtonsAndAreCentredForTheSizeTheyShowWith)
{
    // Gives a box of another size than "text" does, so a position worked out for one fixed size
    // would fail the centring check.
    const QString long_text = QStringLiteral("The dongle on /dev/ttyUSB0 is gone (unplugged?). The window is back to "
                                             "\"unconnected\": plug the dongle in and choose it again.");
    const QList<BoxCase> cases{
        {"error", [](MessageWidget& w) { w.show_error_message("text"); }, "Error", QMessageBox::Critical,
         QMessageBox::Ok, QMessageBox::NoButton},
        {"success", [](MessageWidget& w) { w.show_success_message("text"); }, "Success", QMessageBox::Information,
         QMessageBox::Ok, QMessageBox::NoButton},
        {"info", [](MessageWidget& w) { w.show_info_message("text"); }, "Info", QMessageBox::Information,
         QMessageBox::Ok, QMessageBox::NoButton},
        {"question", [](MessageWidget& w) { w.show_ask_yes_no_message("text"); }, "Ask", QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {"own title", [](MessageWidget& w) { w.show_error_message("text", "warning"); }, "warning",
         QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton},
        {"long text", [long_text](MessageWidget& w) { w.show_error_message(long_text); }, "Error",
         QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new helper for each case keeps seen() down to this case's dialog, which is why its
        // size must be 1 and index 0 is the right one.
        ModalHelper modal;
        modal.arm(modal::close_window());
        c.call(MessageWidget::instance());
        ASSERT_EQ(modal.seen().size(), 1);
        const ModalSeen& seen = modal.seen()[0];
        EXPECT_EQ(seen.class_name, "QMessageBox");
        EXPECT_EQ(seen.title, c.title);
        // The case's name picks the expected text. The QString around it matters: comparing two
        // char pointers would compare addresses instead of characters.
        EXPECT_EQ(seen.text, QString(c.what) == "long text" ? long_text : QString("text"));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.default_button, c.default_button);
        EXPECT_EQ(seen.text_format, Qt::PlainText);
        EXPECT_TRUE(seen.stays_on_top);
        // Centred for the size it has on the screen, not for the size of a
        // box not yet shown (100 x 30).
        EXPECT_NE(seen.size, QSize(100, 30));
        EXPECT_EQ(seen.position, centred_for(seen.size)) << seen.size.width() << " x " << seen.size.height();
    }
}

TEST(MessageWidget, TheQuestionAnswersTrueOnlyForYes)
{
    // Dismissing the question by the window's close button has to count as No, so that a caller
    // goes ahead only on an explicit Yes.
    struct Answer {
        const char* what;
        tessara::testing::ModalAction action;
        bool answer;
    };
    const QList<Answer> answers{{"Yes", modal::press(QMessageBox::Yes), true},
                                {"No", modal::press(QMessageBox::No), false},
                                {"the window's close button", modal::close_window(), false}};
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.what);
        ModalHelper modal;
        modal.arm(a.action);
        EXPECT_EQ(MessageWidget::instance().show_ask_yes_no_message("overwrite?"), a.answer);
        EXPECT_EQ(modal.seen().size(), 1);
    }
}

TEST(MessageWidget, MarkupInAMessageShowsLiterally)
{
    const QString markup = "<b>Buds</b> <a href='x'>link</a> &amp;";
    ModalHelper modal;
    QString shown;
    // Starts at a value other than the expected one, so the last check fails if the action never
    // ran.
    Qt::TextFormat label_format = Qt::AutoText;
    // Runs while the box is open and show_error_message is still waiting. It reads the label
    // inside the box, known by the object name Qt gives it, and so checks the widget that does the
    // drawing and not just the text handed to the box. The click at the end is what lets the call
    // return.
    modal.arm([&](QWidget* box) {
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        shown = label->text();
        label_format = label->textFormat();
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    MessageWidget::instance().show_error_message(markup);
    EXPECT_EQ(shown, markup);
    EXPECT_EQ(label_format, Qt::PlainText);
}

TEST(MessageWidget, AutoCloseEndsTheBoxAndAQuestionThenAnswersNo)
{
    MessageWidget& w = MessageWidget::instance();
    {
        ModalHelper modal;
        // Nothing is armed, so the timer alone can end the box, and the check reads shown() where
        // the armed cases read seen(). The enclosing block ends this helper before the next one is
        // made.
        w.show_error_message("gone at once", "Error", true, 0.0);  // returns: the timer closed it
        ASSERT_EQ(modal.shown().size(), 1);
        EXPECT_EQ(modal.shown()[0].text, "gone at once");
    }
    ModalHelper modal;
    modal.arm(modal::leave_open());
    // The armed action leaves the box open, so the false can only come from the timer.
    EXPECT_FALSE(w.show_ask_yes_no_message("overwrite?", "Ask", true, 0.05));
    EXPECT_EQ(modal.seen().size(), 1);
}

// Each pair becomes "label (*extension)", the entries are joined by ";;" in list order, and "All
// Files (*)" comes last. A missing list and an empty one therefore give the same result, that last
// entry alone.
TEST(MessageWidget, FileFilters)
{
    EXPECT_EQ(MessageWidget::build_file_filter(tessara::FileFilterList{{".wav", "WAV File"}}),
              "WAV File (*.wav);;All Files (*)");
    EXPECT_EQ(MessageWidget::build_file_filter(tessara::FileFilterList{{".json", "JSON"}, {".txt", "Text"}}),
              "JSON (*.json);;Text (*.txt);;All Files (*)");
    EXPECT_EQ(MessageWidget::build_file_filter(std::nullopt), "All Files (*)");
    EXPECT_EQ(MessageWidget::build_file_filter(tessara::FileFilterList{}), "All Files (*)");
}

TEST(MessageWidget, FileDialogsGiveTheChosenPathOrNoneWhenCancelled)
{
    QTemporaryDir dir;
    // The select dialog gets a file that exists. The save dialog further down gets new.json, which
    // does not exist, and must hand its path back all the same.
    const QString chosen = dir.filePath("tone.wav");
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    MessageWidget& w = MessageWidget::instance();
    const tessara::FileFilterList wav{{".wav", "WAV File"}};
    {
        ModalHelper modal;
        modal.arm(modal::choose_file(chosen));
        EXPECT_EQ(w.show_file_select_message("File Select", wav, dir.path()), std::optional<QString>(chosen));
        ASSERT_EQ(modal.seen().size(), 1);
        EXPECT_EQ(modal.seen()[0].title, "File Select");
        // The dialog's filter string split at ";;", hence in the order that build_file_filter
        // wrote it.
        EXPECT_EQ(modal.seen()[0].name_filters, (QStringList{"WAV File (*.wav)", "All Files (*)"}));
        EXPECT_EQ(modal.seen()[0].directory, dir.path());
    }
    {
        ModalHelper modal;
        modal.arm(modal::cancel());
        EXPECT_EQ(w.show_file_select_message(), std::nullopt);
        ASSERT_EQ(modal.seen().size(), 1);
        EXPECT_EQ(modal.seen()[0].name_filters, (QStringList{"All Files (*)"}));
    }
    {
        const QString target = dir.filePath("new.json");
        ModalHelper modal;
        modal.arm(modal::choose_file(target));
        EXPECT_EQ(w.show_file_save_message("File Select", tessara::FileFilterList{{".json", "JSON File"}}, dir.path()),
                  std::optional<QString>(target));
        // The first action was used up by the dialog before, so the same helper is armed again;
        // its record goes on growing, to 2 in the end.
        modal.arm(modal::cancel());
        EXPECT_EQ(w.show_file_save_message(), std::nullopt);
        EXPECT_EQ(modal.seen().size(), 2);
    }
}

TEST(MessageWidget, BusRequestsOnTheGuiThreadOpenOneBoxAfterTheOther)
{
    // A Qt signal without a connected receiver is simply lost, so the service has to be there
    // before the first emit.
    MessageWidget::instance();
    auto& bus = tessara::MessageWidgetSignalBus::instance();
    ModalHelper modal;
    QList<int> open_boxes;
    // Counts the visible message boxes each time the helper sees a dialog. The expected {1, 1}
    // means that the first box was gone when the second opened; a second box on top of the first
    // would give 2.
    modal.set_observer([&](const ModalSeen&) {
        int open = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            open += qobject_cast<QMessageBox*>(top) && top->isVisible();
        open_boxes << open;
    });
    // One queued answer for each of the two boxes; the second emit would otherwise wait on a box
    // that nobody closes.
    modal.arm().arm();
    emit bus.show_error_message("first", "error", false, 2.0, false);
    EXPECT_EQ(modal.seen().size(), 1);  // the emitter waited for the box
    emit bus.show_info_message("second", "info", false, 2.0, false);
    ASSERT_EQ(modal.seen().size(), 2);
    EXPECT_EQ(modal.seen()[0].text, "first");
    EXPECT_EQ(modal.seen()[0].title, "error");
    EXPECT_EQ(modal.seen()[1].text, "second");
    EXPECT_EQ(modal.seen()[1].icon, QMessageBox::Information);
    EXPECT_EQ(open_boxes, (QList<int>{1, 1}));
}

TEST(MessageWidget, BusQuestionAndFileRequestsAreServedAndPassNothingBack)
{
    MessageWidget::instance();
    auto& bus = tessara::MessageWidgetSignalBus::instance();
    ModalHelper modal;
    // Answers are used in the order they were armed: Yes goes to the question, the cancel to the
    // file dialog. The emits yield no result, so the test can check only that both dialogs opened
    // as asked.
    modal.arm(modal::press(QMessageBox::Yes)).arm(modal::cancel());
    emit bus.show_ask_yes_no_message("sure?", "Ask", false, 3.0, false);
    emit bus.show_file_dialog("Pick", tessara::FileFilterList{{".wav", "WAV File"}}, QString());
    ASSERT_EQ(modal.seen().size(), 2);
    EXPECT_EQ(modal.seen()[0].default_button, QMessageBox::No);
    EXPECT_EQ(modal.seen()[1].title, "Pick");
    EXPECT_EQ(modal.seen()[1].name_filters, (QStringList{"WAV File (*.wav)", "All Files (*)"}));
}

TEST(MessageWidget, BusRequestsFromAWorkerAreServedOnTheGuiThreadWithoutBlockingIt)
{
    MessageWidget::instance();
    ModalHelper modal;
    modal.arm().arm();
    // The GUI thread sits in join() and runs no events meanwhile, so the emits must queue their
    // requests and return. If they waited for the boxes, neither thread could go on.
    std::thread([] {
        auto& bus = tessara::MessageWidgetSignalBus::instance();
        emit bus.show_error_message("first", "error", false, 2.0, false);
        emit bus.show_error_message("second", "error", false, 2.0, false);
    }).join();  // the worker does not wait for the boxes
    // The requests are still in the GUI thread's event queue; wait_answered has to run the event
    // loop before a box can open.
    EXPECT_TRUE(modal.seen().isEmpty());
    ASSERT_TRUE(modal.wait_answered(2));
    QStringList shown{modal.seen()[0].text, modal.seen()[1].text};
    // Sorted because the order is left open: the second request may be delivered inside the first
    // box's own event loop, and its box then be answered first.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"first", "second"}));
}
