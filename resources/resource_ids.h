#pragma once
// The numeric ids of the embedded assets: what the program asks the platform's resource store
// for (platform/resources.h), and what the build embeds under each id. The build reads this
// file: every id line below ends with the asset's file in resources/.

constexpr unsigned MODULE_RESOURCE_ID = 109;    // module.xm
constexpr unsigned GLOW_CYAN_RESOURCE_ID = 114; // glow_cyan.tga
constexpr unsigned SPOTS_RESOURCE_ID = 115;     // spots.tga
constexpr unsigned GLOW_RED_RESOURCE_ID = 116;  // glow_red.tga
