/*
 * Passes each line to the subscribers in order of subscription, on the calling thread.
 * Distribution holds the same lock as subscribing and unsubscribing, so a slow callback delays
 * them all, and once another thread's unsubscribe() returns, that callback is no longer running.
 */
#include "common/serial/data_distributor.h"

#include "utils/logger.h"

#include <algorithm>
#include <exception>

namespace tessara {

DataDistributor::SubscriptionId DataDistributor::subscribe(Subscriber callback)
{
    std::lock_guard lock(lock_);
    const SubscriptionId id = next_id_++;
    subscribers_.emplace_back(id, std::move(callback));
    return id;
}

void DataDistributor::unsubscribe(SubscriptionId id)
{
    std::lock_guard lock(lock_);
    std::erase_if(subscribers_, [id](const auto& entry) { return entry.first == id; });
}

void DataDistributor::distribute(const QString& line, bool show_to_user, bool mask_in_log)
{
    std::lock_guard lock(lock_);
    const DistributedLine item{line, show_to_user, mask_in_log};
    for (const auto& [id, subscriber] : subscribers_) {
        // The try sits inside the loop so that a throwing subscriber does not keep the line from
        // those after it.
        try {
            if (const auto* consumer = std::get_if<LineConsumer>(&subscriber)) {
                (*consumer)(line);
            } else {
                std::get<LineAndVisibilityConsumer>(subscriber)(item);
            }
        } catch (const std::exception& e) {
            TLOG_ERROR("数据分发错误: {}", e.what());
        } catch (...) {
            TLOG_ERROR("数据分发错误: {}", "unknown error");
        }
    }
}

}  // namespace tessara
