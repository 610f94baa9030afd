#pragma once
// The capture drawn against time: one coloured curve per channel, with a
// crosshair and a time/amplitude readout.  Buffers are queued and the newest
// queue entry is drawn on a 50 ms timer, so buffers may arrive at any pace.
// A caller with a thread of its own can instead prepare a draw there
// (prepare: the curves thinned, the dense ones as bands) and show it at once
// (show_prepared).  Curves with more points than pixel columns are drawn as
// bands (DenseBands).

#include "components/capture_chart.h"
#include "components/column_thinning.h"
#include "components/dense_bands.h"

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace tessara {

class TimeSignalChart : public CaptureChart {
    Q_OBJECT

public:
    /// What a draw is made for.  The curves are thinned for the plot's
    /// width in pixels and the visible time range, or (range not finite) the
    /// whole buffer, while the view still follows the data; dense curves are
    /// drawn as bands for the axes (once they no longer follow the data).
    struct View {
        int columns = 1;
        double t0 = std::numeric_limits<double>::quiet_NaN();
        double t1 = std::numeric_limits<double>::quiet_NaN();
        /// The bands' axes, and whether they stay as they are at the draw.
        DenseBands::Mapping bands;
        bool fixed_axes = false;
        /// Per curve: shown (a channel beyond them: shown).
        std::vector<bool> shown;
        /// The same thinning.
        bool thins_like(const View& other) const;
    };

    /// A draw worked out beforehand: the curves and the image of the dense
    /// ones with the curves it holds (none when the axes may still change).
    struct Prepared {
        std::vector<ThinnedCurve> curves;
        QImage bands;
        std::vector<int> banded;
    };

    explicit TimeSignalChart(QWidget* parent = nullptr);

    /// Removes every curve and forgets the drawn buffer.  A channel's shown
    /// or hidden choice survives curve rebuilds.
    void clear() override;

    /// The view the next draw thins for, as it stands now.
    View thinning_view() const;
    /// The curves of every channel of `buffer` (taken at `rate`, above 0)
    /// thinned for `view`; callable on any thread, the channels shared out
    /// over `threads` threads.
    static std::vector<ThinnedCurve> thin(const SampleMatrix& buffer, double rate, const View& view,
                                          unsigned threads = 1);
    /// `thin`, and the bands of the dense curves when the view's axes stay;
    /// callable on any thread.
    static Prepared prepare(const SampleMatrix& buffer, double rate, const View& view, unsigned threads = 1);
    /// Draws `buffer` at once, at `rate`, as prepared for `view` (what no
    /// longer fits the view as it stands is worked out again here).
    void show_prepared(const SampleMatrix& buffer, int rate, const View& view, Prepared prepared);
    /// Keeps `buffer` (at `rate`) as what a change of the view is drawn
    /// from, leaving the drawn curves as they are.
    void hold(const SampleMatrix& buffer, int rate);
    /// Where a buffer the chart lets go of is handed (by default it is let
    /// go of here).
    void set_disposer(std::function<void(SampleMatrix)> disposer) { disposer_ = std::move(disposer); }

protected:
    /// Timer tick: draws the oldest queued buffer and drops the others.
    void _process_pending_data() override;
    void _update_chart(const SampleMatrix& buffer);
    void _apply_initial_zoom();
    void _on_mouse_move(const QPoint& position);

private:
    /// Draws `buffer`: as `prepared` for `view` when given, else thinned here.
    void draw_(const SampleMatrix& buffer, const View* view, Prepared* prepared);
    /// Hands the curves the drawn buffer, thinned to the plot's columns over
    /// the visible time range, or over the whole buffer when `whole`.
    void thin_curves(bool whole);
    /// Gives the curves their points.
    void set_curves(std::vector<ThinnedCurve>& curves);
    /// Makes `buffer` the drawn one (none: forgets it), handing the old one to the disposer.
    void replace_data_(std::optional<SampleMatrix> buffer);
    /// Before each replot: thins again when the visible range or the width
    /// changed (unless the whole buffer is drawn and still all in view).
    void thin_if_view_changed();
    /// True when curves thinned for `view` serve the view as it stands.
    bool fits_(const View& view) const;
    /// True when `range` shows the whole drawn buffer.
    bool shows_whole_(const QCPRange& range) const;

    std::optional<SampleMatrix> current_data_;
    double drawn_rate_ = 44100;  ///< the rate current_data_ was drawn at
    QCPRange thinned_range_;
    int thinned_columns_ = 0;
    bool thinned_whole_ = false;   ///< the curves hold the whole buffer
    DenseBands* bands_ = nullptr;  // owned by the plot
    std::function<void(SampleMatrix)> disposer_;
};

}  // namespace tessara
