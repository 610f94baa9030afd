/*
 * Sends one command from a thread of its own and uses a promise to tell the next sender when it is
 * done. Each thread holds its predecessor's future, so a series of sends forms a chain in which
 * each waits for the one before.
 */
#include "models/home/send_command_thread.h"

#include "apis/zolten_api.h"
#include "common/console/message_converter.h"
#include "utils/logger.h"

namespace tessara {

// get_future() may be called only once on a promise, so the shared copy made here serves every
// later queued() call. The predecessor is used only during construction; its future stays valid
// after it is gone.
SendCommandThread::SendCommandThread(const QString& command, std::shared_ptr<ZoltenQAPI> api,
                                     const SendCommandThread* predecessor, QObject* parent)
    : QThread(parent), command_(command), api_(std::move(api)), queued_future_(queued_.get_future().share())
{
    for (const auto& [escape, control] : MessageConverter::SPECIAL_CHARS()) {
        command_.replace(escape, QString(control));
    }
    if (predecessor != nullptr) {
        predecessor_ = predecessor->queued();
    }
}

SendCommandThread::~SendCommandThread()
{
    wait();
    // In a thread that never ran nobody fulfils the promise, and this wait would not end.
    if (ran_) {
        // The promise is kept until its hand-over is complete (a standard
        // wait, which every tool sees).
        queued_future_.wait();
    }
}

void SendCommandThread::run()
{
    ran_ = true;
    // Fulfils the promise however run() ends, so a failed send does not hold up the successor. A
    // promise can be fulfilled only once, hence a thread must not be started twice.
    struct Done {
        std::promise<void>& promise;
        ~Done() { promise.set_value(); }
    } done{queued_};
    // The first sender has no predecessor and an invalid future, on which wait_for must not be
    // called.
    if (predecessor_.valid() &&
        predecessor_.wait_for(std::chrono::milliseconds(PREDECESSOR_WAIT_MSEC)) != std::future_status::ready) {
        TLOG_WARNING("上一条命令未能及时排队,本条命令照常发送");
    }
    try {
        if (api_) {
            api_->execute_command(command_);
        }
    } catch (const std::exception& e) {
        TLOG_ERROR("发送命令失败: {}", e.what());
    }
}

}  // namespace tessara
