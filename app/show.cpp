#include "app/show.h"

#include "app/draw_ahead.h"
#include "app/gl_window.h"
#include "app/message_pump.h"
#include "app/music_clock.h"
#include "app/questions.h"
#include "app/show_music.h"
#include "app/timeline.h"
#include "gfx/builtin_glyphs.h"
#include "gfx/enneper_geometry.h"
#include "gfx/knot_geometry.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/font_configuration.h"
#include "platform/glyph_outline.h"
#include "platform/process.h"
#include "platform/swap_report.h"
#include "platform/timer.h"
#include "resources/resource_ids.h"
#include "scenes/frame_clock.h"
#include "scenes/gl_state.h"
#include "scenes/show_assets.h"
#include "scenes/show_state.h"

#include <GL/gl.h>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

const char* const SHOW_TITLE = "Tremavolk Invite! by plinto/Gruvant";

namespace {

const char* const HIDDEN_TITLE = "Tremavolk Invite! warm-up"; // a window never shown

const char* const FONT_FACE = "Arial Black";
// The font's lists recorded in each pass until all are: about half a second of passes at 60
// frames a second, each a fraction of a millisecond longer; the first word comes at 25.6 s.
const int FONT_LISTS_PER_PASS = 8;

// What start-up leaves to the first passes, a little in each: one knot's lists a pass (the
// first knot is drawn at 51 s), then the font's. A knot or the font records whatever is still
// missing when it is first drawn, so a pass may draw any part of the show.
void recordSomeLists() {
    for (KnotMesh& knot : knots)
        if (knot.recordPending()) return;
    font->recordLists(FONT_LISTS_PER_PASS);
}

// What the lists are recorded from: every vertex of the three knots (set up as the show has
// them) and the three surfaces, and the font's outlines and triangles.
struct PreparedShapes {
    std::vector<KnotVertex> knots[3];
    std::vector<SurfaceVertex> surfaces[3];
    std::unique_ptr<FontShapes> font;
};

// Start-up work that needs no context. It reads the meshes' parameters and nothing else of
// the program's state.
void prepareBeforeContext(PreparedShapes* prepared) {
    platform::loadFontConfiguration();
    prepared->font.reset(new FontShapes(FONT_FACE));
    for (int i = 0; i < 3; ++i)
        prepared->knots[i] = knotVertices(knots[i]);
    for (int i = 0; i < 3; ++i)
        prepared->surfaces[i] = enneperVertices(surfaces[i]);
}

// The kind of frame the music clock keeps a lead for: the rows it runs.
unsigned rowsOfFrameAt(double timelineMs) {
    return rowsRunningAt(static_cast<float>(timelineMs * 0.001));
}

// Whether the frames go into the swap report: only the show that is seen (not the warm-up's
// copy, which has the same environment).
bool reportsSwaps = false;

// With music on a device that says what is heard, the timeline follows the music (the live
// show); otherwise, and on the simulated timer of the offline paths, it is the timer's.
bool followsMusic = false;
MusicClock musicClock;

} // namespace

bool startShow(bool fullScreenAnswer, bool musicAnswer, bool shown) {
    reportsSwaps = shown;
    // While the window and its context come up (most of the start-up), a thread of its own
    // loads the font configuration, reads and tessellates the glyph outlines and works out
    // every vertex of the meshes; the lists are recorded here once the context exists.
    for (int i = 0; i < 3; ++i)
        setUpShowKnot(knots[i], i);
    PreparedShapes prepared;
    std::thread beside;
    try {
        beside = std::thread(prepareBeforeContext, &prepared);
    } catch (const std::system_error&) {
        prepareBeforeContext(&prepared); // a platform without threads (the web page)
    }
    mainWindow = new GlWindow(shown ? SHOW_TITLE : HIDDEN_TITLE, 0, 0, 640, 480, 32,
                              fullScreenAnswer, shown);
    if (beside.joinable()) beside.join();
    if (!mainWindow->created()) {
        delete mainWindow;
        mainWindow = nullptr;
        return false;
    }
    initGlState();

    // The knots' lists are recorded over the first passes (runPass), long before the first
    // knot is drawn, their names taken now; the surfaces, drawn from the first frame on, are
    // recorded here and print their vertices as they are.
    for (int i = 0; i < 3; ++i)
        knots[i].recordLater(std::move(prepared.knots[i]));
    for (int i = 0; i < 3; ++i)
        surfaces[i].record(prepared.surfaces[i]);

    for (TgaImage*& image : images)
        image = new TgaImage;
    images[0]->loadResource(GLOW_CYAN_RESOURCE_ID);
    images[1]->loadResource(SPOTS_RESOURCE_ID);
    images[2]->loadResource(GLOW_RED_RESOURCE_ID);
    for (int i = 0; i < 3; ++i)
        textures[i] =
            new Texture(static_cast<int>(images[i]->width), static_cast<int>(images[i]->height),
                        static_cast<int>(images[i]->bytesPerPixel), images[i]->pixels);
    // The font's lists too, after the knots', long before the first word.
    font = new OutlineFont(0.11f, std::move(prepared.font));
    if (font->builtIn && platform::hasSystemFonts())
        tellOnStandardError(std::string("no usable system font for the words: they are drawn "
                                        "with the letters built into the program (") +
                            builtinGlyphFaceName() + ")");

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    demoTime = 0.0f;
    swayPhase = 0.0f;
    backdropAngle = 0.0f;

    // With music, a row's first frame must not come late to its beat: every row is drawn once
    // before the music starts, and how long each took is what the clock first expects of it.
    FrameCost rowCosts[FRAME_KINDS];
    const int rowKinds = musicAnswer && shown ? drawRowsAhead(rowCosts) : 0;
    if (musicAnswer) {
        // The song's first ticks are mixed here; where the device says when they are heard,
        // the timeline's zero is that moment (followsMusic).
        loadMusic(MODULE_RESOURCE_NAME);
        if (!soundOutput.device)
            tellOnStandardError("no audio device: the show runs without music");
        else if (!loadedSong)
            tellOnStandardError(std::string("the show's module did not load (") + lastLoadError() +
                                "): the show runs without music");
        playSong(loadedSong);
    }

    followsMusic = musicAnswer && outputReportsHeard();
    frameClock.start();
    startMusicClock(&musicClock, frameClock.startTime, rowKinds > 0 ? rowCosts[0].ms : 0.0,
                    rowsOfFrameAt, rowCosts, rowKinds);
    return true;
}

bool runPass(BeforeSwapHook beforeSwap, void* user) {
    if (quitRequested) return false;
    pumpMessages();
    // SIGINT or SIGTERM ends the show as a key does: this pass is still drawn, then the teardown
    // restores the display and closes the audio device.
    if (platform::stopSignal()) quitRequested = 1;
    mainWindow->makeCurrent();
    recordSomeLists();
    const std::uint32_t now = platform::milliseconds();
    if (followsMusic) {
        double heardMs = 0.0;
        const bool heard = heardMilliseconds(&heardMs);
        demoTime = static_cast<float>(musicClockStep(&musicClock, now, heard, heardMs) * 0.001);
    } else {
        demoTime = demoTimeAt(now, frameClock.startTime);
    }
    runTimeline();
    if (demoTime >= SHOW_END) quitRequested = 1;
    glFlush();
    if (beforeSwap) beforeSwap(user);
    mainWindow->swapBuffers();
    if (followsMusic) musicClockSwapped(&musicClock, now, platform::milliseconds());
    if (reportsSwaps) platform::reportSwap(demoTime);
    frameClock.endFrame();
    return true;
}

void endShow(bool musicAnswer) {
    if (musicAnswer) {
        freeSong(loadedSong);
        loadedSong = nullptr;
        closeOutput();
    }
    for (int i = 2; i >= 0; --i) {
        delete textures[i];
        textures[i] = nullptr;
        delete images[i];
        images[i] = nullptr;
    }
    delete mainWindow;
    mainWindow = nullptr;
    platform::postQuit();
}
