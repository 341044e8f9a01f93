#include "platform/platform.h"

namespace platform {

Platform* g_platform = nullptr;

}  // namespace platform
