#pragma once
// Curves with far more points than the plot has pixel columns, drawn as what
// they look like there: a band of vertical strokes per curve.  Stroking the
// thousands of tall segments of a few dozen such curves through QPainter
// costs hundreds of milliseconds; filling their pixel spans directly costs a
// few.  The bands are one image on a layer of their own under the curves'
// layer, drawn anew when the axes, the plot's size or the bands change.
//
// The image is never made on the GUI thread.  A caller can make it ahead
// (render) for the axes it expects and hand it over (adopt); when the plot's
// axes differ from those of the image, a thread of this object's makes it
// anew and the plot shows the old one moved and scaled to the axes meanwhile.

#include <qcustomplot.h>

#include <QColor>
#include <QImage>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessara {

class DenseBands : public QCPLayerable {
    Q_OBJECT
public:
    struct Band {
        const QCPGraphDataContainer* points;  ///< in key order
        QColor colour;
        bool operator==(const Band& other) const = default;
    };
    /// The bands to draw (later ones over earlier ones), asked for at each
    /// draw of the plot.
    using Source = std::function<std::vector<Band>()>;

    /// Where the bands go: the axis rect in widget pixels, the key
    /// (horizontal) and value ranges, the key scale and the paint buffer's
    /// device pixel ratio.
    struct Mapping {
        QRect area;
        QCPRange x;
        QCPRange y;
        QCPAxis::ScaleType x_scale = QCPAxis::stLinear;
        double ratio = 1.0;
        bool operator==(const Mapping& other) const = default;
    };

    /// One band's points for render(), in key order.
    struct Points {
        const QCPGraphData* data;
        std::size_t count;
        QColor colour;
    };

    /// Puts the layer "bands" under the plot's "main" layer.  Bands are
    /// drawn as a polyline of `pen_width` pixels would look.
    DenseBands(QCustomPlot* plot, Source source, double pen_width);
    /// Ends the thread (after the image it is making, if any).
    ~DenseBands() override;

    /// The points of a band changed: drawn anew at the next replot.  (A
    /// change of the axes, the plot's size or the bands themselves is seen
    /// without this.)
    void invalidate() { ++generation_; }

    /// The mapping of the plot's axes as they are now.
    Mapping mapping() const;
    /// The image of `bands` for `mapping`; callable on any thread.
    static QImage render(const std::vector<Points>& bands, const Mapping& mapping, double pen_width);
    /// Takes an image made by render() for `mapping` and for the bands the
    /// source gives now.
    void adopt(QImage image, const Mapping& mapping);

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    struct Key {
        Mapping mapping;
        unsigned long long generation = 0;
        std::vector<Band> bands;
        bool operator==(const Key& other) const = default;
    };

    /// What the thread is asked to make: the points copied.
    struct Request {
        Key key;
        std::vector<std::vector<QCPGraphData>> points;
        std::vector<QColor> colours;
    };
    void request_(const Key& key);
    void run_();
    /// The image as it was drawn for `from`, moved and scaled to `to`.
    void draw_moved_(QCPPainter* painter, const Mapping& from, const Mapping& to) const;

    Source source_;
    double pen_width_;
    unsigned long long generation_ = 0;
    std::optional<Key> drawn_;
    QImage image_;
    std::optional<Key> requested_;  // the newest image asked of the thread

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> waiting_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tessara
