#pragma once
// The two scenes of words: extruded letters of `font`, sphere-mapped with the first texture,
// each word swaying about its own horizontal axis. drawInvitationWords runs after the turning
// backdrop, drawClosingWords after the Enneper finale, once a frame inside their timeline
// windows. Main thread, context current; both advance swayPhase.

// The invitation's row of the timeline begins here (seconds); its words' times count from it.
const float INVITATION_ROW_START = 25.5f;

// A word of a scene: where it stands (a model-view translation from the eye, in scene units)
// and when it shows: while lower < demoTime - INVITATION_ROW_START <= upper.
struct WordPlacement {
    const char* word;
    float x, y, z;
    float lower, upper;
};

// In drawing order. The last row ("Wild") is placed in every frame like the others, but its
// window begins where the routine's own timeline window ends, so it never shows.
const int INVITATION_WORD_COUNT = 18;
extern const WordPlacement invitationWords[INVITATION_WORD_COUNT];

// Both shown in every frame of the routine; their windows are not used.
const int CLOSING_WORD_COUNT = 2;
extern const WordPlacement closingWords[CLOSING_WORD_COUNT];

// Each starts with fadeScreen(0, depth), so the words land on the image drawn before them.
// On return: GL_MODELVIEW selected holding the last row's transform, the texture matrix as it
// was, sphere-map generation for s and t on, texture environment GL_REPLACE, depth test and
// culling off, blending on.
void drawInvitationWords();
void drawClosingWords();
