#pragma once
// Options that hold for every chart of every window, set once at start-up
// before the first chart exists.

namespace tessara {

struct PlotOptions {
    bool antialias = false;
    /// Drawing through OpenGL; this platform's plotting library has no OpenGL
    /// support, so charts draw in software whatever this says.
    bool use_opengl = false;
};

PlotOptions& plot_options();

}  // namespace tessara
