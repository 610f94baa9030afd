#pragma once
// The key by which A2DP codec names are compared everywhere in the program:
// the name upper-cased, then in screaming snake case, so "aptX Adaptive",
// "APTX ADAPTIVE" and "APTX_ADAPTIVE" all give "APTX_ADAPTIVE".  Upper-casing
// comes first: "aptX HD" put straight through the snake-case rule would give
// "APT_X_HD".

#include <QString>

namespace tessara {

QString codec_key(const QString& name);

}  // namespace tessara
