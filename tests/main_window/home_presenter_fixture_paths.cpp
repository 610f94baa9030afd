// The checkout's folders the main-window tests read, in a source of their
// own: only this one compiles differently from checkout to checkout.
#include <QString>

#include "checkout_paths.h"

namespace tessara::test {

QString source_dependences()
{
    return QString::fromUtf8(TESSARA_SOURCE_DEPENDENCES);
}

}  // namespace tessara::test
