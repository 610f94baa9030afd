/*
 * Draws dense curves as one prepared image instead of stroking their lines. draw() compares a key
 * of mapping, generation and bands with the key of the image at hand: a match is painted as it is,
 * otherwise a new image is requested and the old one is shown stretched in the meantime. A worker
 * thread renders the newest request and hands the result back to this object's thread, which
 * repaints. The mutex guards only what both threads touch, the waiting request and the stop flag.
 */
#include "components/dense_bands.h"

#include "utils/thread_priority.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace tessara {
namespace {

const QString kLayer = QStringLiteral("bands");
// At 1 the loop that starts helpers never runs, and the thread that calls render() paints all
// columns.
constexpr int kPaintThreads = 1;

/// The pixel rows that one band covers in each column of the image: what a
/// polyline through its points covers there, thickened to the pen.  In a
/// dense band the strokes of one column overlap, so their union is exact.
class ColumnSpans {
public:
    ColumnSpans(int width, int height, int pen)
        : width_(width), height_(height), top_(static_cast<std::size_t>(width)),
          bottom_(static_cast<std::size_t>(width))
    {
        // The pen is spread around the stroked pixel, with the odd one after it: a pen of 3 gives
        // 1 before and 1 after, a pen of 2 gives 0 and 1.
        before_ = (pen - 1) / 2;
        after_ = pen - 1 - before_;
    }

    // Marks each column as empty, with top below bottom, so that the first min and max take over
    // the real rows. It must run before the first segment: the vectors start at zero, which would
    // read as row 0 being covered.
    void reset()
    {
        std::fill(top_.begin(), top_.end(), height_);
        std::fill(bottom_.begin(), bottom_.end(), -1);
    }

    /// The segment from (x0, y0) to (x1, y1), in pixels.
    void segment(double x0, double y0, double x1, double y1)
    {
        // A point that is not finite breaks the line, as both segments touching it are dropped.
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
            return;
        }
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        if (x1 < -after_ - 1 || x0 > width_ + before_ + 1) {
            return;
        }
        // Limits the loop to columns from which the pen still reaches the image. A segment running
        // far outside the plot then costs no more than the image's width.
        const double first = std::max(std::floor(x0), -1.0 - after_);
        const double last = std::min(std::floor(x1), static_cast<double>(width_ + before_));
        const double slope = x1 > x0 ? (y1 - y0) / (x1 - x0) : 0.0;
        for (double c = first; c <= last; c += 1.0) {
            // Cuts the segment to this column. From (0.5, 10) to (2.5, 30) the slope is 10, so
            // column 0 gets 10 to 15, column 1 gets 15 to 25 and column 2 gets 25 to 30. A
            // vertical segment has no slope and puts its whole height into one column.
            const double xa = std::max(x0, c);
            const double xb = std::min(x1, c + 1.0);
            const double ya = x1 > x0 ? y0 + (xa - x0) * slope : y0;
            const double yb = x1 > x0 ? y0 + (xb - x0) * slope : y1;
            cover(static_cast<int>(c), std::min(ya, yb), std::max(ya, yb));
        }
    }

    /// The rows covered in `column`: top > bottom when none.
    int top(int column) const { return top_[static_cast<std::size_t>(column)]; }
    int bottom(int column) const { return bottom_[static_cast<std::size_t>(column)]; }

private:
    void cover(int column, double top, double bottom)
    {
        if (bottom < -after_ - 1 || top > height_ + before_ + 1) {
            return;
        }
        // Thickens the stretch by the pen in both directions and clips it to the image. With a pen
        // of 3, rows 10 to 12 in column 5 become rows 9 to 13 in columns 4 to 6.
        const int r0 = std::max(0, static_cast<int>(std::floor(top)) - before_);
        const int r1 = std::min(height_ - 1, static_cast<int>(std::floor(bottom)) + after_);
        const int c0 = std::max(0, column - before_);
        const int c1 = std::min(width_ - 1, column + after_);
        for (int c = c0; c <= c1; ++c) {
            top_[static_cast<std::size_t>(c)] = std::min(top_[static_cast<std::size_t>(c)], r0);
            bottom_[static_cast<std::size_t>(c)] = std::max(bottom_[static_cast<std::size_t>(c)], r1);
        }
    }

    int width_;
    int height_;
    int before_ = 0;
    int after_ = 0;
    std::vector<int> top_;
    std::vector<int> bottom_;
};

}  // namespace

// Finds the bands' layer or creates it just below "main", so the bands lie under what is drawn
// there. If neither works, the empty name makes QCPLayerable use the current layer. The worker
// starts here and sleeps until a request comes.
DenseBands::DenseBands(QCustomPlot* plot, Source source, double pen_width)
    : QCPLayerable(plot, plot->layer(kLayer) != nullptr ||
                                 plot->addLayer(kLayer, plot->layer(QStringLiteral("main")), QCustomPlot::limBelow)
                             ? kLayer
                             : QString()),
      source_(std::move(source)), pen_width_(pen_width), thread_([this] { run_(); })
{}

DenseBands::~DenseBands()
{
    {
        // The flag is set under the lock so that the worker cannot miss it between testing its
        // condition and falling asleep. The join waits for a rendering in progress, as the flag is
        // only looked at between requests.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DenseBands::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    painter->setAntialiasing(false);
}

// Gathers what the image depends on besides the data. The pixel ratio is included, so a move to a
// screen with another scale makes the image outdated.
DenseBands::Mapping DenseBands::mapping() const
{
    QCPAxisRect* rect = mParentPlot->axisRect();
    return {rect->rect(), rect->axis(QCPAxis::atBottom)->range(), rect->axis(QCPAxis::atLeft)->range(),
            rect->axis(QCPAxis::atBottom)->scaleType(), mParentPlot->bufferDevicePixelRatio()};
}

void DenseBands::adopt(QImage image, const Mapping& mapping)
{
    image_ = std::move(image);
    // The image is filed under the present mapping and bands, so the next draw() paints it
    // unchanged as long as these stay the same.
    drawn_ = Key{mapping, generation_, source_ ? source_() : std::vector<Band>{}};
    requested_.reset();  // an image on its way is older than this one
}

void DenseBands::draw(QCPPainter* painter)
{
    // Here the layout is settled: the axis rect and the ranges are those the
    // curves are drawn with.
    Key key{mapping(), generation_, source_ ? source_() : std::vector<Band>{}};
    if (key.bands.empty()) {
        drawn_ = std::move(key);
        image_ = QImage();
        return;
    }
    if (drawn_ == key) {
        painter->drawImage(drawn_->mapping.area.topLeft(), image_);
        return;
    }
    // Repaints that come while the same image is still being rendered do not ask for it again.
    if (requested_ != key) {
        request_(key);
    }
    if (drawn_ && !image_.isNull()) {
        draw_moved_(painter, drawn_->mapping, key.mapping);
    }
}

void DenseBands::request_(const Key& key)
{
    Request request{key, {}, {}};
    // Copies the points, because the chart may change or delete its curves while the worker is
    // still rendering.
    for (const Band& band : key.bands) {
        request.points.emplace_back(band.points->constBegin(), band.points->constEnd());
        request.colours.push_back(band.colour);
    }
    {
        std::lock_guard lock(mutex_);
        waiting_ = std::move(request);  // an older request not begun yet is dropped
    }
    wake_.notify_all();
    // Needs no lock: the worker itself never reads it, and the lambda queued in run_ runs in this
    // object's thread.
    requested_ = key;
}

void DenseBands::run_()
{
    lower_current_thread_priority();
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            // The condition also catches a request filed before the wait began, and wake-ups
            // without a cause.
            wake_.wait(lock, [this] { return stop_ || waiting_; });
            if (stop_) {
                return;
            }
            // Moved out so that the lock is free during the rendering and draw() can file the next
            // request without waiting.
            request = std::move(*waiting_);
            waiting_.reset();
        }
        std::vector<Points> points;
        for (std::size_t b = 0; b < request.points.size(); ++b) {
            // These entries only point into request.points, which therefore has to outlive the
            // call to render.
            points.push_back({request.points[b].data(), request.points[b].size(), request.colours[b]});
        }
        QImage image = render(points, request.key.mapping, pen_width_);
        // Queued to this object's thread, the only place where the image, its key and the plot are
        // touched.
        QMetaObject::invokeMethod(this, [this, key = std::move(request.key), image = std::move(image)]() mutable {
            // If A is asked for and then B, the image of A arrives while requested_ holds B and is
            // dropped.
            if (requested_ != key) {
                return;  // asked for again since, or an image came from elsewhere
            }
            requested_.reset();
            image_ = std::move(image);
            drawn_ = std::move(key);
            mParentPlot->replot(QCustomPlot::rpQueuedReplot);
        });
    }
}

// Stretches the outdated image to where its old axis ranges lie now, so zooming and panning
// respond before the new image is ready. If x went from 0..10 to 0..20 on an area 800 wide, the
// image is squeezed into the left 400 pixels. Nothing is drawn when the scale type changed or a
// range cannot be mapped.
void DenseBands::draw_moved_(QCPPainter* painter, const Mapping& from, const Mapping& to) const
{
    if (from.x_scale != to.x_scale || !(to.x.size() > 0) || !(to.y.size() > 0)) {
        return;
    }
    const bool log = to.x_scale == QCPAxis::stLogarithmic;
    if (log && !(from.x.lower > 0 && to.x.lower > 0)) {
        return;
    }
    // Where the old image's edges fall on the axes as they are now.
    const auto to_x = [&](double key) {
        const double f =
            log ? std::log(key / to.x.lower) / std::log(to.x.upper / to.x.lower) : (key - to.x.lower) / to.x.size();
        return to.area.left() + f * to.area.width();
    };
    const auto to_y = [&](double value) {
        return to.area.top() + to.area.height() - (value - to.y.lower) / to.y.size() * to.area.height();
    };
    // Pixel rows grow downwards, so the upper y value gives the top edge.
    const QRectF target(QPointF(to_x(from.x.lower), to_y(from.y.upper)),
                        QPointF(to_x(from.x.upper), to_y(from.y.lower)));
    if (!target.isValid()) {
        return;
    }
    painter->save();
    // After zooming in, the target is larger than the plot area and would otherwise cover the axes
    // and their labels.
    painter->setClipRect(to.area);
    painter->drawImage(target, image_);
    painter->restore();
}

// Works from its arguments alone, so it can run in the worker without a lock. It has two passes:
// the first collects the rows each band covers per column, the second paints them.
QImage DenseBands::render(const std::vector<Points>& bands, const Mapping& mapping, double pen_width)
{
    const QRect& area = mapping.area;
    const double ratio = mapping.ratio;
    // Counted in device pixels: an area 800 wide at ratio 1.5 needs 1200 columns. An empty area
    // still gives a valid image of one pixel.
    const int width = std::max(1, static_cast<int>(std::lround(area.width() * ratio)));
    const int height = std::max(1, static_cast<int>(std::lround(area.height() * ratio)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds arbitrary memory, and pixels outside the bands are never written later.
    image.fill(Qt::transparent);
    const QCPRange& x = mapping.x;
    const QCPRange& y = mapping.y;
    const bool log = mapping.x_scale == QCPAxis::stLogarithmic;
    if (!(x.size() > 0) || !(y.size() > 0) || (log && !(x.lower > 0))) {
        return image;
    }
    // The axes' own mapping (QCPAxis::coordToPixel of a bottom and a left
    // axis, neither reversed), in image pixels.
    const double log_span = log ? std::log(x.upper / x.lower) : 1.0;
    const auto to_x = [&](double key) {
        const double f = log ? std::log(key / x.lower) / log_span : (key - x.lower) / x.size();
        return f * area.width() * ratio;
    };
    const auto to_y = [&](double value) {
        // The lower end of the range falls on the last row: with a height of 400 and ratio 1,
        // y.lower maps to 399.
        return (area.height() - 1 - (value - y.lower) / y.size() * area.height()) * ratio;
    };
    const int pen = std::max(1, static_cast<int>(std::lround(pen_width * ratio)));
    std::vector<ColumnSpans> spans;
    spans.reserve(bands.size());
    for (const Points& band : bands) {
        // Added even for a band without points, so that the same index fits spans and colours
        // below.
        ColumnSpans& s = spans.emplace_back(width, height, pen);
        s.reset();
        if (band.data == nullptr || band.count == 0) {
            continue;
        }
        double px = to_x(band.data[0].key);
        double py = to_y(band.data[0].value);
        // A segment of no length, so that a band with a single point still leaves a dot.
        s.segment(px, py, px, py);
        for (std::size_t i = 1; i < band.count; ++i) {
            const double nx = to_x(band.data[i].key);
            const double ny = to_y(band.data[i].value);
            s.segment(px, py, nx, ny);
            px = nx;
            py = ny;
        }
    }
    // Each pixel takes the colour of the last band that covers it, as a later
    // curve lies over an earlier one.  Column by column the bands are taken
    // from the last on, and each paints only rows no later band has painted:
    // every pixel is written once at most.  Columns apart on a few threads.
    std::vector<QRgb> colours;
    for (const Points& band : bands) {
        // The image format expects colour channels already multiplied by alpha.
        colours.push_back(qPremultiply(band.colour.rgba()));
    }
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    // In pixels, not bytes, because bits is indexed by QRgb.
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    const auto paint_columns = [&](int first, int last) {
        std::vector<std::pair<int, int>> painted;  // rows painted in the column, sorted, apart
        std::vector<std::pair<int, int>> merged;
        for (int x = first; x < last; ++x) {
            painted.clear();
            for (std::size_t b = spans.size(); b-- > 0;) {
                const int t = spans[b].top(x);
                const int e = spans[b].bottom(x);
                if (t > e) {
                    continue;
                }
                const QRgb colour = colours[b];
                const auto fill = [&](int from, int to) {
                    for (int r = from; r <= to; ++r) {
                        bits[r * stride + x] = colour;
                    }
                };
                // Walks down the gaps between the painted rows. For rows 2 to 10 with 4 to 6
                // already painted, it fills 2 to 3, moves the cursor to 7 and fills 7 to 10.
                int cursor = t;
                for (const auto& [a, z] : painted) {
                    if (z < cursor) {
                        continue;
                    }
                    if (a > e) {
                        break;
                    }
                    if (a > cursor) {
                        fill(cursor, a - 1);
                    }
                    cursor = z + 1;
                    if (cursor > e) {
                        break;
                    }
                }
                if (cursor <= e) {
                    fill(cursor, e);
                }
                // Add [t, e] to the painted rows.
                merged.clear();
                std::pair<int, int> add{t, e};
                bool placed = false;
                for (const auto& interval : painted) {
                    // Intervals that overlap or merely touch are joined: 4 to 6 and 7 to 10 become
                    // 4 to 10. The list thus stays sorted and apart, which the walk above relies
                    // on.
                    if (interval.second + 1 < add.first) {
                        merged.push_back(interval);
                    } else if (add.second + 1 < interval.first) {
                        if (!placed) {
                            merged.push_back(add);
                            placed = true;
                        }
                        merged.push_back(interval);
                    } else {
                        add = {std::min(add.first, interval.first), std::max(add.second, interval.second)};
                    }
                }
                if (!placed) {
                    merged.push_back(add);
                }
                painted.swap(merged);
            }
        }
    };
    const int threads = std::clamp(width / 128, 1, kPaintThreads);
    {
        std::vector<std::jthread> helpers;
        for (int t = 1; t < threads; ++t) {
            try {
                // Neighbouring slices share their boundary value, so each column falls to exactly
                // one thread and no pixel is written by two.
                helpers.emplace_back(paint_columns, width * t / threads, width * (t + 1) / threads);
            } catch (const std::system_error&) {
                // If no thread can be started, this slice is painted here, so the image is still
                // complete.
                paint_columns(width * t / threads, width * (t + 1) / threads);
            }
        }
        paint_columns(0, width / threads);
    }  // joins the helpers
    return image;
}

}  // namespace tessara
