/*
 * Runs a fixed table of LEModel getters on the worker thread and emits each value through its
 * paired signal. The first exception is stored under the mutex for failure() and ends the run.
 */
#include "models/sync_thread.h"

#include "common/serial/command.h"
#include "models/le_model.h"
#include "utils/logger.h"

#include <exception>
#include <functional>
#include <utility>

namespace tessara {

SyncThread::SyncThread(std::shared_ptr<const LEModel> model, QObject* parent)
    : QThread(parent), _model(std::move(model))
{}

std::optional<QString> SyncThread::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

void SyncThread::run()
{
    {
        // Cleared at the start, so a restarted thread does not report the previous run's error.
        std::lock_guard lock(mutex_);
        failure_.reset();
    }
    struct Read {
        QString (LEModel::*get)() const;
        void (SyncThread::*emit_result)(const QString&);
        bool secret;
    };
    // Each row ties a getter to its signal; the last field says whether an error text must be
    // masked in the log.
    const Read reads[] = {
        {&LEModel::get_le_mode, &SyncThread::current_mode, false},
        {&LEModel::get_broadcast_id, &SyncThread::broadcast_id, false},
        {&LEModel::get_broadcast_name, &SyncThread::broadcast_name, false},
        {&LEModel::get_broadcast_code, &SyncThread::broadcast_password, true},
        {&LEModel::get_adv_sid, &SyncThread::broadcast_sid, false},
    };
    for (const Read& read : reads) {
        // Checked between reads only: a query already waiting for its reply finishes first, and an
        // interrupted run leaves no failure.
        if (isInterruptionRequested()) {
            return;
        }
        QString value;
        try {
            value = std::invoke(read.get, *_model);
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            // The code's reply may carry the code itself: the log masks it.
            TLOG_WARNING("LE settings sync failed: {}", pipeline_text::line_for_log(text, read.secret));
            std::lock_guard lock(mutex_);
            failure_ = text;
            return;
        }
        std::invoke(read.emit_result, this, value);
    }
}

}  // namespace tessara
