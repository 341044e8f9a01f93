// Host view, the view itself: a drive table and the state of its parts
// (internal.h), made with the drives a backend or a test gives it. The
// parts' files say what each promises.
#include "platform/hostview/host_view.h"

#include <utility>

#include "platform/hostview/internal.h"

namespace hostview {

HostView::HostView(std::vector<Drive> drives) : impl_(new Impl) {
  impl_->drives = std::move(drives);
  if (impl_->drives.empty()) impl_->drives.push_back(Drive{'C', "/", {}});
  for (const Drive& d : impl_->drives) {
    impl_->homes.push_back(d.cwd_lost ? std::vector<std::string>() : d.cwd);
  }
}

HostView::~HostView() { delete impl_; }

void HostView::SetProbe(Probe probe) { impl_->probe = probe; }

}  // namespace hostview
