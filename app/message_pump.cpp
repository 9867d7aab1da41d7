/*
 * Polls one event and either turns it into quitRequested or passes it to windowProc, so key
 * presses stop here.
 */
#include "app/message_pump.h"

#include "app/gl_window.h"
#include "app/timeline.h"

void pumpMessages() {
    platform::Event event;
    if (!platform::pollEvent(&event)) return;
    using platform::EventType;
    if (event.type == EventType::KeyDown || event.type == EventType::Close ||
        event.type == EventType::Quit) {
        quitRequested = 1;
        return;
    }
    windowProc(event);
}
