/*
 * Drives a running Qt program as a user would: it finds visible widgets by title, text or
 * position, sends them mouse and key events, and polls until the expected effect shows. Polling
 * goes through wait, which keeps the program's events running and throws Failure on a timeout.
 * Message boxes are treated as errors: close_boxes_, called by a timer, by step and by wait,
 * closes each one and records it in boxes_. Nothing below empties that list, so one box fails the
 * next step, or the next wait whose condition is not yet met.
 */
#include "walk_driver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace tessara::walk {
namespace {

// Qt marks a shortcut letter with '&', so "&File" has to match "File". Every ampersand goes, a
// doubled one too: "R&&D" becomes "RD".
QString plain(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    // Flushed line by line, so a reader on a pipe sees each line as it happens and a crash does
    // not lose it.
    std::fflush(stdout);
}

/// `w`'s rectangle in the coordinates of its window.
QRect in_window(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

}  // namespace

// The QApplication must exist already, since the watch timer becomes its child. An empty folder
// turns pictures off.
Walk::Walk(QString shot_folder) : shots_(std::move(shot_folder))
{
    if (!shots_.isEmpty()) {
        QDir().mkpath(shots_);
    }
    // A box the program opens inside a click holds the click until it is
    // closed: the watch closes it and the walk fails at its next wait.
    watch_ = new QTimer(qApp);
    QObject::connect(watch_, &QTimer::timeout, [this] { close_boxes_(); });
    // Timers also fire in the nested event loop of a modal box, so the watch works while the click
    // that opened the box has not returned.
    watch_->start(250);
}

Walk::~Walk()
{
    // The timer's callback holds this, so it must not fire after the walk is gone. The walk in
    // turn has to end before the application, which deletes its children.
    delete watch_;
}

void Walk::step(const QString& name)
{
    // Checked before the new name is set, so a box left by the previous step stops the walk there
    // and the new step is not announced.
    close_boxes_();
    if (!boxes_.isEmpty()) {
        throw Failure(("the program showed a box: " + boxes_.join(QStringLiteral(" / "))).toStdString());
    }
    step_ = name;
    ++steps_;
    say(QStringLiteral("WALK STEP %1 %2").arg(steps_).arg(name));
}

void Walk::shot(const QString& suffix)
{
    if (shots_.isEmpty()) {
        return;
    }
    // Lets pending repaints happen first, so the picture shows the current state.
    QApplication::processEvents();
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    // The third step, named "open" and with the suffix "-a", is saved as 03-open-a.png.
    const QString file =
        QDir(shots_).filePath(QStringLiteral("%1-%2%3.png").arg(steps_, 2, 10, QLatin1Char('0')).arg(step_, suffix));
    if (!screen.save(file)) {
        throw Failure(("cannot save the picture " + file).toStdString());
    }
    say(QStringLiteral("WALK SHOT %1").arg(file));
}

void Walk::ask(const QString& what)
{
    say(QStringLiteral("WALK WAIT %1").arg(what));
}

void Walk::note(const QString& text)
{
    say(QStringLiteral("WALK NOTE %1").arg(text));
}

// The condition is tested before boxes and deadline, so one that already holds returns at once,
// without running events or looking at boxes_. A timeout of 0 still gets one test.
void Walk::wait(const QString& what, const std::function<bool()>& condition, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        close_boxes_();
        if (!boxes_.isEmpty()) {
            throw Failure(
                (what + ": the program showed a box instead: " + boxes_.join(QStringLiteral(" / "))).toStdString());
        }
        if (deadline.hasExpired()) {
            throw Failure((what + QStringLiteral(" (waited %1 s)").arg(timeout_ms / 1000.0)).toStdString());
        }
        // Runs the event loop while it waits; a plain sleep on this thread would freeze the
        // program being watched.
        QTest::qWait(50);
    }
}

// Does not look at boxes_ itself; a box shown meanwhile is recorded by the watch.
void Walk::idle(int ms)
{
    QTest::qWait(ms);
}

QWidget* Walk::window(const QString& title) const
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == title) {
            return w;
        }
    }
    return nullptr;
}

QDockWidget* Walk::dock(QWidget* window, const QString& title) const
{
    if (window == nullptr) {
        return nullptr;
    }
    for (QDockWidget* d : window->findChildren<QDockWidget*>()) {
        if (d->isVisible() && plain(d->windowTitle()) == plain(title)) {
            return d;
        }
    }
    return nullptr;
}

// Returns every visible match, so the caller can tell no button from several.
QList<QAbstractButton*> Walk::buttons(QWidget* in, const QString& text) const
{
    QList<QAbstractButton*> out;
    if (in == nullptr) {
        return out;
    }
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && plain(b->text()) == plain(text)) {
            out << b;
        }
    }
    return out;
}

QRect Walk::rect_(const QWidget* w)
{
    return in_window(w);
}

QList<QRect> Walk::label_rects_(QWidget* in, const QString& label) const
{
    QList<QRect> out;
    if (in == nullptr) {
        return out;
    }
    for (QLabel* l : in->findChildren<QLabel*>()) {
        if (l->isVisible() && plain(l->text()) == plain(label)) {
            out << in_window(l);
        }
    }
    return out;
}

// Measures each visible widget of the wanted type against each anchor and keeps the one with the
// smallest gap to the right of it, or below it. On equal gaps the first one found stays. Null
// means that nothing lined up.
QWidget* Walk::nearest_(QWidget* in, const QList<QRect>& anchors, const QMetaObject* type, bool below) const
{
    if (in == nullptr) {
        return nullptr;
    }
    QWidget* best = nullptr;
    int best_distance = 1 << 30;
    for (const QRect& a : anchors) {
        for (QWidget* w : in->findChildren<QWidget*>()) {
            if (!w->isVisible() || !type->cast(w)) {
                continue;
            }
            const QRect r = in_window(w);
            // Right: on the anchor's line; below: under it, overlapping its columns.
            const bool lined_up = below ? r.left() <= a.right() && r.right() >= a.left()
                                        : r.top() <= a.center().y() + 6 && r.bottom() >= a.center().y() - 6;
            // An anchor from x = 10 with width 50 has right() = 59, so a field starting at x = 70
            // is 11 away.
            const int distance = below ? r.top() - a.bottom() : r.left() - a.right();
            // Down to -4 a slight overlap is tolerated: with that anchor a field at x = 56 gives
            // -3 and counts, one at x = 50 gives -9 and does not.
            if (lined_up && distance >= -4 && distance < best_distance) {
                best = w;
                best_distance = distance;
            }
        }
    }
    return best;
}

QStringList Walk::rows(const QTableWidget* table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            // Null for a cell that was never given an item; it is kept as empty text so later
            // columns do not shift.
            const QTableWidgetItem* item = table->item(r, c);
            cells << (item != nullptr ? item->text() : QString());
        }
        out << cells.join(QStringLiteral(" | "));
    }
    return out;
}

// Matches a whole cell, apart from blanks around it, and gives the first such row, or -1.
int Walk::row_with(const QTableWidget* table, const QString& text)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* item = table->item(r, c);
            if (item != nullptr && item->text().trimmed() == text) {
                return r;
            }
        }
    }
    return -1;
}

QStringList Walk::texts(const QWidget* in)
{
    QStringList out;
    for (const QWidget* w : in->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            out << label->text();
        } else if (const auto* field = qobject_cast<const QLineEdit*>(w)) {
            out << field->text();
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            // No parent index is passed, so a tree view yields only its top-level rows.
            for (int r = 0; r < model->rowCount(); ++r) {
                for (int c = 0; c < model->columnCount(); ++c) {
                    out << model->data(model->index(r, c)).toString();
                }
            }
        }
    }
    return out;
}

QStringList Walk::items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) {
        out << combo->itemText(i);
    }
    return out;
}

QStringList Walk::items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

bool Walk::usable(const QWidget* w)
{
    return w != nullptr && w->isVisible() && w->isEnabled();
}

void Walk::click(QWidget* in, const QString& text)
{
    click(one(buttons(in, text), QStringLiteral("the button \"%1\"").arg(text)));
}

// The pointer must stay valid during the wait, since events run meanwhile. If the click opens a
// modal dialog, this call returns only after that dialog closes.
void Walk::click(QAbstractButton* button)
{
    wait(QStringLiteral("the button \"%1\" becomes usable").arg(plain(button->text())),
         [&] { return usable(button) && usable(button->window()); });
    QTest::mouseClick(button, Qt::LeftButton);
}

void Walk::pick(QComboBox* combo, const QString& text)
{
    need(combo, QStringLiteral("the list for \"%1\"").arg(text));
    // Entries may arrive late, so their presence is awaited before the list is opened.
    wait(QStringLiteral("the list offers \"%1\"").arg(text), [&] { return combo->findText(text) >= 0; });
    wait(QStringLiteral("the list for \"%1\" becomes usable").arg(text),
         [&] { return usable(combo) && usable(combo->window()); });
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    wait(
        QStringLiteral("the list for \"%1\" opens").arg(text), [&] { return view->isVisible(); }, 5000);
    // Looked up again now that the list is open, because its entries may have moved during the
    // waits.
    const QModelIndex index = combo->model()->index(combo->findText(text), combo->modelColumn());
    view->scrollTo(index);
    view->setCurrentIndex(index);  // as the pointer over the entry does
    QTest::keyClick(view, Qt::Key_Return);
    wait(
        QStringLiteral("\"%1\" is picked").arg(text),
        [&] { return !view->isVisible() && combo->currentText() == text; }, 5000);
}

void Walk::pick_row(QTableWidget* table, const QString& text)
{
    need(table, QStringLiteral("the table with \"%1\"").arg(text));
    const int row = row_with(table, text);
    if (row < 0) {
        throw Failure(QStringLiteral("no row reads \"%1\"").arg(text).toStdString());
    }
    // row_with made the same comparison and no events ran since, so this loop finds a cell and
    // item is not null below.
    QTableWidgetItem* item = nullptr;
    for (int c = 0; c < table->columnCount() && item == nullptr; ++c) {
        QTableWidgetItem* cell = table->item(row, c);
        if (cell != nullptr && cell->text().trimmed() == text) item = cell;
    }
    table->scrollToItem(item);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport; the scroll
    // before it brings the cell into view.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
}

void Walk::tick(QListWidget* list, const QString& text)
{
    need(list, QStringLiteral("the list with \"%1\"").arg(text));
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty()) {
        throw Failure(QStringLiteral("no entry reads \"%1\"").arg(text).toStdString());
    }
    QListWidgetItem* item = found.front();
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    // Space toggles the mark, so the entry has to be unticked beforehand: a ticked one would be
    // cleared and the wait would time out.
    QTest::keyClick(list->viewport(), Qt::Key_Space);
    wait(
        QStringLiteral("\"%1\" is ticked").arg(text), [&] { return item->checkState() == Qt::Checked; }, 3000);
}

// Searches all visible tab bars under the widget and takes the first match. The text must be given
// without '&', which is stripped only from the bar's side.
void Walk::tab(QWidget* in, const QString& text)
{
    for (QTabBar* bar : visible<QTabBar>(need(in, QStringLiteral("the tab \"%1\"").arg(text)))) {
        for (int i = 0; i < bar->count(); ++i) {
            if (plain(bar->tabText(i)) == text) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                wait(
                    QStringLiteral("the tab \"%1\" shows").arg(text), [&] { return bar->currentIndex() == i; }, 3000);
                return;
            }
        }
    }
    throw Failure(QStringLiteral("no tab reads \"%1\"").arg(text).toStdString());
}

// Both texts must be given without '&'. Only the direct entries of the menu are searched, not its
// submenus, and if two read the same the last one is used.
void Walk::menu(QWidget* window, const QString& menu_title, const QString& action_text)
{
    QMenuBar* bar =
        need(window, QStringLiteral("the window of the menu \"%1\"").arg(menu_title))->findChild<QMenuBar*>();
    need(bar, QStringLiteral("the menu bar"));
    QAction* menu_action = nullptr;
    for (QAction* a : bar->actions()) {
        if (plain(a->text()) == menu_title) menu_action = a;
    }
    need(menu_action, QStringLiteral("the menu \"%1\"").arg(menu_title));
    wait(QStringLiteral("the menu bar becomes usable"), [&] { return usable(bar); });
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu_action).center());
    QMenu* popup = menu_action->menu();
    need(popup, QStringLiteral("the menu \"%1\"").arg(menu_title));
    wait(
        QStringLiteral("the menu \"%1\" opens").arg(menu_title), [&] { return popup->isVisible(); }, 5000);
    QAction* action = nullptr;
    for (QAction* a : popup->actions()) {
        if (plain(a->text()) == action_text) action = a;
    }
    need(action, QStringLiteral("\"%1\" in the menu \"%2\"").arg(action_text, menu_title));
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
    wait(
        QStringLiteral("the menu \"%1\" closes").arg(menu_title), [&] { return !popup->isVisible(); }, 5000);
}

// Unlike click, this does not wait for the field to become usable.
void Walk::type(QWidget* field, const QString& text)
{
    need(field, QStringLiteral("the field for \"%1\"").arg(text));
    QTest::mouseClick(field, Qt::LeftButton);
    // Selects the old content, so the typed text replaces it instead of being added to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// A floating dock is a window of its own and still a child of the main window, so its tables and
// lists can appear under both.
QString Walk::screen_summary()
{
    QStringList lines;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        lines << QStringLiteral("window \"%1\"%2").arg(w->windowTitle(), w->isEnabled() ? "" : " (greyed)");
        for (QTableWidget* t : w->findChildren<QTableWidget*>()) {
            if (!t->isVisible()) continue;
            lines << QStringLiteral("  table %1: %2").arg(t->objectName(), rows(t).join(QStringLiteral(" / ")));
        }
        for (QComboBox* c : w->findChildren<QComboBox*>()) {
            if (!c->isVisible()) continue;
            lines << QStringLiteral("  list %1 (\"%2\"): %3")
                         .arg(c->objectName(), c->currentText(), items(c).join(QStringLiteral(" / ")));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Only message boxes are closed; other dialogs stay open for the walk to operate.
void Walk::close_boxes_()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible()) {
            boxes_ << plain(box->windowTitle()) + QStringLiteral(": ") + box->text();
            box->reject();
            // Makes sure the box is invisible even if a subclass handles reject differently; a box
            // still visible would be recorded again on the next call.
            box->hide();
        }
    }
}

}  // namespace tessara::walk
