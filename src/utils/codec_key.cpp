/*
 * Builds the key for comparing codec names in two ordered steps.
 */
#include "utils/codec_key.h"

#include "utils/text_utils.h"

namespace tessara {

QString codec_key(const QString& name)
{
    return TextUtils::to_screaming_snake_case(name.toUpper());
}

}  // namespace tessara
