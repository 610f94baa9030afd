#pragma once
// The hands of a walk-through: what a user does in the program's windows
// (find a window by its title, a button by its text, a list beside its label;
// click, pick, tick, type) and sees (texts, rows, whether something is
// usable), with a deadline on every wait.  Loaded into the real program
// (LD_PRELOAD), it knows nothing of the program's classes: only Qt's widgets
// and the texts on the screen.
//
// Every step is told on standard output ("WALK STEP <name>"), a picture of
// the whole screen goes into the folder TESSARA_WALK_SHOTS after each step
// that asks for one, and the walk ends with "WALK PASS" or "WALK FAIL
// <step>: <what did not happen>".  "WALK WAIT <what>" asks the test to act
// (type into a simulator, for instance); the walk then waits for the
// program to show the result.

#include <QAbstractButton>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <stdexcept>

namespace tessara::walk {

/// A promised step that did not happen.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Walk {
public:
    explicit Walk(QString shot_folder);
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    /// Starts a step (its name goes to the output and names its picture).
    void step(const QString& name);
    /// A picture of the whole screen, named after the current step (and
    /// `suffix`).
    void shot(const QString& suffix = {});
    /// Asks the test for something and goes on.
    void ask(const QString& what);
    /// A figure for the report ("WALK NOTE <text>").
    void note(const QString& text);

    /// Waits until `condition` holds; Failure("<what>") after `timeout_ms`.
    void wait(const QString& what, const std::function<bool()>& condition, int timeout_ms = 20000);
    /// Lets the program run for a while (nothing is waited for).
    void idle(int ms);

    // ---- what is on the screen (none of these fail)
    /// The visible top-level window whose title is `title`.
    QWidget* window(const QString& title) const;
    /// The visible dock of `window` whose title is `title`.
    QDockWidget* dock(QWidget* window, const QString& title) const;
    /// The visible buttons of `in` whose text is `text`.
    QList<QAbstractButton*> buttons(QWidget* in, const QString& text) const;
    /// The visible widget of type T nearest to the right of the visible label
    /// `label` in `in`, on the label's line.
    template <typename T>
    T* beside(QWidget* in, const QString& label) const
    {
        return qobject_cast<T*>(nearest_(in, label_rects_(in, label), &T::staticMetaObject, false));
    }
    /// The visible widget of type T nearest below the visible label `label`.
    template <typename T>
    T* below(QWidget* in, const QString& label) const
    {
        return qobject_cast<T*>(nearest_(in, label_rects_(in, label), &T::staticMetaObject, true));
    }
    /// The visible widget of type T nearest to the right of `anchor`.
    template <typename T>
    T* right_of(QWidget* in, const QWidget* anchor) const
    {
        return qobject_cast<T*>(nearest_(in, {rect_(anchor)}, &T::staticMetaObject, false));
    }
    /// The visible widgets of type T in `in`.
    template <typename T>
    QList<T*> visible(QWidget* in) const
    {
        QList<T*> out;
        for (T* w : in->findChildren<T*>()) {
            if (w->isVisible()) out << w;
        }
        return out;
    }
    /// The texts of a table's rows, each the cells joined by " | ".
    static QStringList rows(const QTableWidget* table);
    /// The row of `table` one of whose cells reads `text`; -1.
    static int row_with(const QTableWidget* table, const QString& text);
    /// Every text `in` shows: labels, fields, and the entries of lists and
    /// tables.
    static QStringList texts(const QWidget* in);
    static QStringList items(const QComboBox* combo);
    static QStringList items(const QListWidget* list);
    /// Whether `w` and every widget above it are enabled.
    static bool usable(const QWidget* w);

    // ---- what the user does (each fails when it cannot)
    /// The one visible button of `in` reading `text`, clicked.
    void click(QWidget* in, const QString& text);
    void click(QAbstractButton* button);
    /// Opens the list and clicks the entry `text`.
    void pick(QComboBox* combo, const QString& text);
    /// Clicks the row whose cell reads `text`.
    void pick_row(QTableWidget* table, const QString& text);
    /// Clicks the check box of the entry `text`.
    void tick(QListWidget* list, const QString& text);
    /// Clicks the visible tab `text` of `in`.
    void tab(QWidget* in, const QString& text);
    /// Opens the menu `menu` of `window`'s menu bar and clicks `action`.
    void menu(QWidget* window, const QString& menu, const QString& action);
    /// Selects the field's text and types `text` over it, then Return.
    void type(QWidget* field, const QString& text);

    /// The one of `found` a step goes on with; Failure when there is not
    /// exactly one.
    template <typename T>
    T* one(const QList<T*>& found, const QString& what) const
    {
        if (found.size() != 1) {
            throw Failure(QStringLiteral("%1: %2 found").arg(what).arg(found.size()).toStdString());
        }
        return found.front();
    }
    template <typename T>
    T* need(T* found, const QString& what) const
    {
        if (found == nullptr) throw Failure((what + QStringLiteral(": not on the screen")).toStdString());
        return found;
    }

    /// What is on the screen, for a failure report.
    static QString screen_summary();
    const QString& current_step() const { return step_; }
    /// Every modal box the program raised, closed by the walk.
    const QStringList& boxes() const { return boxes_; }

private:
    static QRect rect_(const QWidget* w);
    QList<QRect> label_rects_(QWidget* in, const QString& label) const;
    QWidget* nearest_(QWidget* in, const QList<QRect>& anchors, const QMetaObject* type, bool below) const;
    void close_boxes_();

    QString shots_;
    QTimer* watch_ = nullptr;
    QString step_;
    int steps_ = 0;
    QStringList boxes_;
};

/// The walk-throughs of the README, by name ("main", "ble", "wav").
void walk_main_window(Walk& walk);
void walk_ble_tool(Walk& walk);
void walk_wav_test(Walk& walk);

}  // namespace tessara::walk
