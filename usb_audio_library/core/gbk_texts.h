#pragma once
// The library's Chinese texts (besides the error table), in GBK.

#include <string>

namespace calderix {

enum class GbkTextId {
#define CALDERIX_GBK_TEXT(id, chinese) id,
#include "core/gbk_texts.def"
#undef CALDERIX_GBK_TEXT
};

/// The GBK printf format of a text.
const char* GbkFormat(GbkTextId id);
/// The text formatted with its arguments (in the "C" locale).
std::string GbkText(GbkTextId id, ...);

}  // namespace calderix
