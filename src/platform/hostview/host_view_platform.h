// Host view, as the file half of a backend: the file and directory calls of
// the Platform seam answered by a HostView, everything else left to the
// backend that derives from this (the Linux program's, the tests' fake).
#ifndef MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_PLATFORM_H
#define MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_PLATFORM_H

#include <utility>
#include <vector>

#include "platform/files_platform.h"
#include "platform/hostview/host_view.h"

namespace hostview {

class HostViewPlatform : public platform::FilesPlatform<HostView> {
 public:
  explicit HostViewPlatform(std::vector<Drive> drives) : FilesPlatform(std::move(drives)) {}

  HostView& View() { return FileServices(); }
  const HostView& View() const { return FileServices(); }

 protected:
  ~HostViewPlatform() = default;
};

}  // namespace hostview

#endif  // MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_PLATFORM_H
