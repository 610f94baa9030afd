#pragma once
// What the BLE presenter's source files share: the task runner of the
// operations that wait for the dongle, and small helpers for the toggle
// buttons and the characteristic properties.  Included by those files only.

#include "presenters/ble_presenter.h"

#include "cores/enums.h"
#include "tavrelle/errors.h"
#include "tavrelle/future.h"
#include "utils/logger.h"
#include "widgets/message_widget.h"
#include "widgets/toggle_button.h"

#include <QSignalBlocker>
#include <QString>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

namespace tessara {
namespace ble_presenter_shared {

inline void uncheck_blocked(ToggleButton* button)
{
    const QSignalBlocker blocker(button);
    button->set_unchecked();
}

inline void check_blocked(ToggleButton* button)
{
    const QSignalBlocker blocker(button);
    button->set_checked();
}

/// A characteristic's property bits from its hex text ("0x1A" or "1A"); a
/// text that is not such a number counts as no property.
inline int property_bits(const QString& props)
{
    QString digits = props.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
    }
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    return ok && !digits.isEmpty() && value >= 0 ? value : 0;
}

inline bool has_any(int bits, std::initializer_list<CharacteristicPropertyEnum> flags)
{
    for (CharacteristicPropertyEnum flag : flags) {
        if (characteristic_property::is_property_in_value(flag, bits)) {
            return true;
        }
    }
    return false;
}

/// Characters as the user counts them (code points).
inline int character_count(const QString& text)
{
    return static_cast<int>(text.toUcs4().size());
}

}  // namespace ble_presenter_shared

template <typename Work, typename Done>
void BLEPresenter::_start_task(std::shared_ptr<tavrelle::Tavrelle>& slot, Work work, Done done,
                               std::function<void(const QString&)> failure, int timeout_ms)
{
    using Result = std::remove_cvref_t<std::invoke_result_t<Work>>;
    _set_busy(true);
    auto task = tavrelle::make_future(this, std::move(work));
    task->add_done_callback([this, done = std::move(done)](const Result& result) mutable {
        _guarded([&] { done(result); });
        _set_busy(false);
    });
    const bool reports_failure = static_cast<bool>(failure);
    if (reports_failure) {
        task->add_failure_callback([this, failure = std::move(failure)](std::exception_ptr error) {
            const QString text = QString::fromStdString(tavrelle::error_text(error));
            _guarded([&] { failure(text); });
            _set_busy(false);
        });
    }
    // The callbacks end the busy state; this ends it where none runs: a task
    // stopped by its time limit (whose late outcome is dropped), and a task
    // without a failure callback that failed.
    auto succeeded = std::make_shared<bool>(false);
    tavrelle::Tavrelle* raw = task.get();
    connect(raw, &tavrelle::Tavrelle::result_ready_signal, this, [succeeded] { *succeeded = true; });
    connect(raw, &tavrelle::Tavrelle::settled_signal, this, [this, raw, succeeded, reports_failure] {
        if (raw->cancelled()) {
            // Told from the event loop, not from inside the task's cancel.
            QTimer::singleShot(0, this, [this] {
                _message_widget->show_error_message(QStringLiteral("The dongle did not answer in time."));
                _set_busy(false);
            });
        } else if (!*succeeded && !reports_failure) {
            TLOG_WARNING("BLE任务失败,无结果");
            _set_busy(false);
        }
    });
    slot = task;
    _latest_task = task;
    task->start(timeout_ms);
}

}  // namespace tessara
