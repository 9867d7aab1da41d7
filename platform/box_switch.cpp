// The boxes' switch, the same on every platform.
#include "platform/box_switch.h"
#include "platform/dialogs.h"

namespace platform {
namespace {

bool enabled = true;

} // namespace

void setBoxesEnabled(bool on) {
    enabled = on;
}

bool boxesEnabled() {
    return enabled;
}

} // namespace platform
