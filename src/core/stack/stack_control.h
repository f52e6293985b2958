#pragma once

#include "core/settings/profiles.h"
#include "core/stack/start.h"
#include "core/stack/stop.h"

namespace vantorel {

// The real stack behind the profile operations and the settings dialog's save.
class PanelStack : public StackControl {
  public:
    explicit PanelStack(Panel& panel) : panel_(panel) {}
    void Start() override { MStart(panel_); }
    void Stop() override { MStop(panel_); }

  private:
    Panel& panel_;
};

}  // namespace vantorel
