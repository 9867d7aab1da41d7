#pragma once
// The system's font configuration, loaded ahead of the first face lookup: fontconfig reads and
// parses its files once per process, which is most of what finding the show's face costs, and
// can do so while the window comes up. Any thread, before the first openGlyphFace; nothing to
// do where faces are found without such a configuration.

namespace platform {

void loadFontConfiguration();

// Lets go of all that the configuration and the face lookups hold, for a program that is done
// with fonts (after its last closeGlyphFace); a later lookup loads it again.
void unloadFontConfiguration();

} // namespace platform
