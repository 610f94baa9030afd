#pragma once
// A ring buffer of fixed capacity that overwrites its oldest element when a
// new one arrives while it is full.  Indexing reads like the original's
// sequences: 0 is the oldest, -1 the newest, and a slice picks a list.
//
//   CircularQueue<int> q(3);
//   q.append(1); q.append(2); q.append(3); q.append(4);   // holds 2, 3, 4
//   q[0] == 2; q[-1] == 4; q[py::Slice{.step = -1}] == {4, 3, 2}
//
// Not synchronised: an owner shared between threads guards it (see Message).

#include "cores/errors.h"
#include "utils/py_format.h"
#include "utils/py_slice.h"
#include "utils/py_text.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessara {

namespace circular_queue_detail {
template <typename T>
QString element_repr(const T& value)
{
    if constexpr (std::is_arithmetic_v<T>) {
        return py::str(value);
    } else {
        using py::repr;
        return repr(value);
    }
}
}  // namespace circular_queue_detail

template <typename T>
class CircularQueue {
    template <bool Const>
    class Iterator {
        using Queue = std::conditional_t<Const, const CircularQueue, CircularQueue>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;

        Iterator() = default;
        Iterator(Queue* queue, qsizetype index) : queue_(queue), index_(index) {}
        reference operator*() const { return queue_->at_logical(index_); }
        pointer operator->() const { return &queue_->at_logical(index_); }
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return queue_ == other.queue_ && index_ == other.index_; }

    private:
        Queue* queue_ = nullptr;
        qsizetype index_ = 0;
    };

public:
    using value_type = T;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    /// Throws InvalidArgumentError unless `max_size` is greater than 0.
    explicit CircularQueue(qsizetype max_size) : max_size_(max_size)
    {
        if (max_size <= 0) {
            throw InvalidArgumentError("Maximum size must be a positive integer");
        }
        slots_.resize(static_cast<std::size_t>(max_size));
    }

    /// Stores at the tail; when full, the oldest element gives way.
    void append(T item)
    {
        slots_[static_cast<std::size_t>(tail_)] = std::move(item);
        tail_ = (tail_ + 1) % max_size_;
        if (count_ == max_size_) {
            head_ = (head_ + 1) % max_size_;
        } else {
            ++count_;
        }
    }

    void clear()
    {
        for (auto& slot : slots_) {
            slot.reset();
        }
        head_ = 0;
        tail_ = 0;
        count_ = 0;
    }

    qsizetype max_size() const { return max_size_; }
    qsizetype size() const { return count_; }
    bool is_empty() const { return count_ == 0; }
    bool is_full() const { return count_ == max_size_; }

    /// 0 is the oldest element, -1 the newest.  Throws LookupError on an empty
    /// queue or an index outside the count.
    const T& operator[](qsizetype index) const { return at_logical(resolve(index)); }
    T& operator[](qsizetype index) { return at_logical(resolve(index)); }

    /// The selected elements in slice order (clipped like the original's slices).
    QList<T> operator[](const py::Slice& slice) const
    {
        QList<T> picked;
        for (qsizetype i : py::slice_positions(slice, count_)) {
            picked.append(at_logical(i));
        }
        return picked;
    }

    bool contains(const T& item) const
    {
        for (const T& element : *this) {
            if (element == item) {
                return true;
            }
        }
        return false;
    }

    /// Oldest to newest.
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, count_); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count_); }

    /// "CircularQueue(max_size=3, elements=[2, 3, 4])".
    QString repr() const
    {
        return QStringLiteral("CircularQueue(max_size=") + py::str(max_size_) + QStringLiteral(", elements=[") +
               element_reprs().join(QStringLiteral(", ")) + QStringLiteral("])");
    }

    /// The elements' debugging forms, one a line, oldest first.
    QString to_string() const { return element_reprs().join(QLatin1Char('\n')); }

private:
    qsizetype resolve(qsizetype index) const
    {
        if (count_ == 0) {
            throw LookupError("Cannot get item from an empty queue");
        }
        if (index < 0) {
            index += count_;
        }
        if (index < 0 || index >= count_) {
            throw LookupError("Queue index out of range");
        }
        return index;
    }

    const T& at_logical(qsizetype i) const { return *slots_[static_cast<std::size_t>((head_ + i) % max_size_)]; }
    T& at_logical(qsizetype i) { return *slots_[static_cast<std::size_t>((head_ + i) % max_size_)]; }

    QStringList element_reprs() const
    {
        QStringList parts;
        for (const T& element : *this) {
            parts.append(circular_queue_detail::element_repr(element));
        }
        return parts;
    }

    qsizetype max_size_;
    std::vector<std::optional<T>> slots_;
    qsizetype head_ = 0;
    qsizetype tail_ = 0;
    qsizetype count_ = 0;
};

}  // namespace tessara
