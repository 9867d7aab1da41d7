#include "scenes/text_scenes.h"

#include "gfx/angles.h"
#include "scenes/frame_clock.h"
#include "scenes/gl_state.h"
#include "scenes/show_assets.h"
#include "scenes/show_state.h"

#include <GL/gl.h>
#include <cmath>

const WordPlacement invitationWords[INVITATION_WORD_COUNT] = {
    {"GRUVANT", -1.9f, -0.3f, -4.0f, 0.0f, 2.5f},
    {"INVITES", -1.7f, -0.3f, -4.0f, 2.5f, 5.5f},
    {"YOU", -1.0f, -0.3f, -4.0f, 5.5f, 7.5f},
    {"TO", -0.5f, -0.3f, -4.0f, 7.5f, 9.5f},
    {"Tremavolk", -2.0f, 0.3f, -3.8f, 9.5f, 14.5f},
    {"2001", -0.9f, -0.5f, -2.0f, 9.5f, 14.5f},
    {"Helsinki", -2.0f, 0.3f, -4.0f, 14.5f, 16.5f},
    {"Finland", -1.0f, -0.7f, -4.0f, 15.5f, 16.5f},
    {"15..17", -2.0f, 0.3f, -4.0f, 16.5f, 18.5f},
    {"June", -1.0f, -0.7f, -4.0f, 17.5f, 18.5f},
    {"PC Demo", -1.7f, 0.7f, -4.0f, 18.5f, 22.5f},
    {"64k intro", -1.7f, 0.0f, -4.0f, 19.5f, 22.5f},
    {"Oldsk00l", -1.7f, -0.7f, -4.0f, 20.5f, 22.5f},
    {"Linux demo", -2.2f, -1.3f, -4.0f, 21.5f, 22.5f},
    {"Tracked", -1.7f, 0.7f, -4.0f, 22.5f, 23.5f},
    {"Traced", -1.4f, 0.0f, -4.0f, 23.5f, 24.5f},
    {"Ansi", -0.9f, -0.7f, -4.0f, 24.5f, 25.5f},
    {"Wild", -0.9f, -1.4f, -4.0f, 25.5f, 26.5f},
};

const WordPlacement closingWords[CLOSING_WORD_COUNT] = {
    {"Tremavolk", -2.0f, 0.3f, -3.8f, 0.0f, 0.0f},
    {"2001", -0.9f, -0.5f, -2.0f, 0.0f, 0.0f},
};

namespace {

void drawWords(const WordPlacement* words, int count, bool windowed) {
    // What the scene before drew goes to the rasteriser while the words are prepared.
    if (drawingShortcuts()) glFlush();
    fadeScreen(0.0f, GL_DEPTH_BUFFER_BIT);

    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    // Every face of the letters is drawn, in the order of the glyph lists, blended by the
    // texture's alpha.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);

    // Moves only the r coordinate; s and t are used as generated.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -10.0f);
    glMatrixMode(GL_MODELVIEW);

    textures[0]->bind();

    // Each word tilts about its own x axis, through the left end of its base line.
    const float sway = static_cast<float>(30.0 * std::sin(swayPhase * PI / 180.0));
    for (int i = 0; i < count; ++i) {
        const WordPlacement& w = words[i];
        glLoadIdentity();
        glTranslatef(w.x, w.y, w.z);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glRotatef(sway, 1.0f, 0.0f, 0.0f);
        if (!windowed || (INVITATION_ROW_START + w.lower < demoTime &&
                          demoTime <= INVITATION_ROW_START + w.upper))
            font->print(w.word);
    }

    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    swayPhase += frameClock.timeStep;
}

} // namespace

void drawInvitationWords() {
    drawWords(invitationWords, INVITATION_WORD_COUNT, true);
}

void drawClosingWords() {
    drawWords(closingWords, CLOSING_WORD_COUNT, false);
}
