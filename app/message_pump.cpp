#include "app/message_pump.h"

#include "app/gl_window.h"
#include "app/timeline.h"

namespace {

bool keysEndShow = true;

} // namespace

void setKeysEndShow(bool enabled) {
    keysEndShow = enabled;
}

void pumpMessages() {
    platform::Event event;
    if (!platform::pollEvent(&event)) return;
    using platform::EventType;
    if ((event.type == EventType::KeyDown && keysEndShow) || event.type == EventType::Close ||
        event.type == EventType::Quit) {
        quitRequested = 1;
        return;
    }
    windowProc(event);
}
