/*
 * Checks the program's message boxes with a timer in the role of the user. A modal box holds its
 * caller in a nested event loop, so a helper is armed first and then finds, records and clicks the
 * box from inside that loop. Some tests call the shared MessageWidget directly, others send
 * requests over the signal bus from the GUI thread or a worker. The file-filter strings are
 * checked without opening a box.
 */
#include "signal_bus/message_widget_signal_bus.h"
#include "widgets/message_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using tessara::MessageWidget;

namespace {
// A copy of what the box showed, since the tests look at it only after the box has closed. The
// helper below fills it by position, so the order of the fields matters.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool on_top = false;
};

// Calls `click` on the next modal box once it is up, recording what it showed.
void on_next_box(SeenBox& seen, std::function<void(QMessageBox*)> act)
{
    // The timer must outlive this function, which returns before the box opens. `seen` is held by
    // reference and so has to stay alive until the box has been answered.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, act] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                    box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
            // Deletion is deferred because this code runs inside the timer's own signal. It is
            // requested before the click, so one call answers one box.
            timer->deleteLater();
            act(box);
        }
    });
    timer->start(10);
}
}  // namespace

TEST(MessageWidget, BoxesUseTheirDefaultTitlesIconsAndButtons)
{
    auto& w = MessageWidget::instance();
    EXPECT_EQ(&w, &MessageWidget::instance());
    SeenBox seen;
    // This has to come before the show call, which does not return until the box is closed.
    on_next_box(seen, [](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); });
    w.show_error_message("bad");
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.text, "bad");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_TRUE(seen.on_top);

    on_next_box(seen, [](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); });
    w.show_success_message("done");
    EXPECT_EQ(seen.title, "Success");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    on_next_box(seen, [](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); });
    w.show_info_message("fyi");
    EXPECT_EQ(seen.title, "Info");

    on_next_box(seen, [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(w.show_ask_yes_no_message("sure?"));
    EXPECT_EQ(seen.title, "Ask");
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    on_next_box(seen, [](QMessageBox* b) { b->button(QMessageBox::No)->click(); });
    EXPECT_FALSE(w.show_ask_yes_no_message("sure?"));
}

TEST(MessageWidget, AutoCloseEndsTheBoxAndAQuestionThenAnswersNo)
{
    auto& w = MessageWidget::instance();
    // No helper is armed in this test, so a box that failed to close itself would block here.
    w.show_error_message("gone at once", "Error", true, 0.0);  // returns: the timer closed it
    EXPECT_FALSE(w.show_ask_yes_no_message("overwrite?", "Ask", true, 0.05));
}

TEST(MessageWidget, FileFilters)
{
    // Each pair becomes "label (*extension)", the pairs are joined by ";;", and the catch-all
    // entry is added last.
    EXPECT_EQ(MessageWidget::build_file_filter(tessara::FileFilterList{{".wav", "WAV File"}}),
              "WAV File (*.wav);;All Files (*)");
    EXPECT_EQ(MessageWidget::build_file_filter(tessara::FileFilterList{{".json", "JSON"}, {".txt", "Text"}}),
              "JSON (*.json);;Text (*.txt);;All Files (*)");
    // A missing list and an empty one give the same result, the catch-all alone.
    EXPECT_EQ(MessageWidget::build_file_filter(std::nullopt), "All Files (*)");
    EXPECT_EQ(MessageWidget::build_file_filter(tessara::FileFilterList{}), "All Files (*)");
}

namespace {
// Answers every box that comes up until `count` have been seen.
QStringList answer_boxes(int count, const std::function<void()>& emit_requests)
{
    QStringList shown;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The text is taken before the click, which closes the box.
            shown << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer->start(10);
    emit_requests();
    // The 300 rounds are a limit, so a request that never opens a box ends in a failed comparison
    // and not in an endless wait.
    for (int i = 0; i < 300 && shown.size() < count; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // The timer's callback writes to `shown`, so it must be gone before that list is returned.
    // Outside its signal it can be deleted directly.
    delete timer;
    return shown;
}
}  // namespace

TEST(MessageWidget, BusRequestsOnTheGuiThreadOpenOneBoxAfterTheOther)
{
    // The shared widget has to exist before the requests are sent, because a Qt signal without a
    // connected receiver is lost.
    MessageWidget::instance();
    auto& bus = tessara::MessageWidgetSignalBus::instance();
    const QStringList shown = answer_boxes(2, [&] {
        emit bus.show_error_message("first", "error", false, 2.0, false);
        emit bus.show_info_message("second", "info", false, 2.0, false);
    });
    EXPECT_EQ(shown, (QStringList{"first", "second"}));
}

TEST(MessageWidget, BusRequestsFromAWorkerAreServedOnTheGuiThreadWithoutBlockingIt)
{
    MessageWidget::instance();
    // The GUI thread sits in join() and handles no events meanwhile, so if the worker's signals
    // waited for their boxes, neither thread could go on.
    QStringList shown = answer_boxes(2, [] {
        std::thread([] {
            auto& bus = tessara::MessageWidgetSignalBus::instance();
            emit bus.show_error_message("first", "error", false, 2.0, false);
            emit bus.show_error_message("second", "error", false, 2.0, false);
        }).join();  // the worker does not wait for the boxes
    });
    // Only the set of boxes matters for requests from a worker; either order is accepted, unlike
    // in the test above.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"first", "second"}));
}
