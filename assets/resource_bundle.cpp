#include "resource_bundle.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE declares the generated registration function where it is
// used, so it has to be used outside any namespace.
static void register_resource_bundle()
{
    Q_INIT_RESOURCE(resources);
}

namespace tessara {

void init_resources()
{
    static std::once_flag once;
    std::call_once(once, register_resource_bundle);
}

}  // namespace tessara
