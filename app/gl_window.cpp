/*
 * Builds the window and its OpenGL context step by step, takes them down in reverse, and answers
 * the window's events. The constructor runs create, which first destroys what the object held,
 * then makes the window and then the context; a failed step ends the chain and leaves the earlier
 * ones for destroy to release. Once the context is current, a probe sets keepFrames, which decides
 * whether swapBuffers wraps each swap in a capture and a restore. The kept frame, that flag and
 * the declined answer are shared by the whole file, not held per window.
 */
#include "app/gl_window.h"

#include "app/frame_keeper.h"
#include "app/questions.h"
#include "platform/dialogs.h"
#include "platform/process.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstring>
#include <string>

GlWindow* mainWindow = nullptr;

namespace {

FrameKeeper previousFrame;
bool keepFrames = true; // false where the back buffer survives a swap by itself

// Whether the back buffer still holds what was drawn into it after a swap, twice in a row
// with two different dark colours (a driver that flips between buffers hands back the older
// image, one that discards them leaves anything).
bool backBufferSurvivesSwaps(platform::NativeDrawable* drawable) {
    const GLubyte colours[2][3] = {{16, 32, 48}, {48, 32, 16}};
    bool survives = true;
    // One colour could match by chance from an older buffer; with two, a flipping driver hands
    // back the first or something older on the second round.
    for (const GLubyte* c : colours) {
        glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        platform::swapBuffers(drawable);
        GLubyte block[4 * 4 * 4];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        // The 4 x 4 pixels at the centre of a 640 x 480 window. The comparison is exact, so a
        // colour rounded by a shallow buffer counts as lost, which costs only the extra copying.
        glReadPixels(318, 238, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, block);
        for (int i = 0; i < 16; ++i)
            if (block[i * 4] != c[0] || block[i * 4 + 1] != c[1] || block[i * 4 + 2] != c[2])
                survives = false;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return survives;
}

// Cleared by each create and set only when the user turns down the windowed mode, so it describes
// the latest attempt.
bool fallbackDeclined = false;

void shutdownErrorBox(const char* text) {
    platform::showMessage(text, "SHUTDOWN ERROR", platform::BoxIcon::Information);
}

const int DEPTH_BITS = 32;

} // namespace

void errorBox(const char* text) {
    std::string reason = platform::lastWindowError();
    // The system's reason goes to standard error only; the box shows the plain text.
    tellOnStandardError(reason.empty() ? std::string(text)
                                       : std::string(text) + " (" + reason + ")");
    platform::showMessage(text, "ERROR", platform::BoxIcon::Warning);
}

GlWindow::GlWindow(const char* title, int x, int y, int width, int height, int colorBits,
                   bool fullScreen, bool shown) {
    // create begins with destroy, which must find null handles and a null title here.
    resetFields();
    createdOk = create(title, x, y, width, height, colorBits, fullScreen, shown);
}

GlWindow::~GlWindow() {
    destroy();
}

// Releases nothing: handles and title must be freed before this, or they leak.
void GlWindow::resetFields() {
    x = 0;
    y = 0;
    width = 640;
    height = 480;
    colorBits = 16;
    active = false;
    fullScreen = false;
    title = nullptr;
    deviceContext = nullptr;
    renderContext = nullptr;
    windowHandle = nullptr;
}

bool windowCreationDeclined() {
    return fallbackDeclined;
}

bool GlWindow::create(const char* newTitle, int newX, int newY, int newWidth, int newHeight,
                      int newColorBits, bool newFullScreen, bool shown) {
    // Frees the old title too, so newTitle must not point at this window's own title.
    destroy();
    visible = shown;
    fallbackDeclined = false;
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    fullScreen = newFullScreen;
    colorBits = newColorBits;
    title = new char[std::strlen(newTitle) + 1];
    std::strcpy(title, newTitle);
    if (!createWindow()) return false;
    return createContext();
}

void GlWindow::destroy() {
    // Comes before resetFields, because shutdown reads fullScreen and the handles.
    shutdown();
    delete[] title;
    resetFields();
    createdOk = false;
}

bool GlWindow::createWindow() {
    platform::setWindowProcedure(windowProc);
    if (!platform::registerWindowClass(title)) {
        errorBox("Failed To Register The Window Class.");
        return false;
    }
    if (fullScreen && !switchToFullScreen()) return false;
    // Tested again because switchToFullScreen clears fullScreen when the show falls back to a
    // window, which then keeps its requested position and its cursor.
    if (fullScreen) {
        x = 0;
        y = 0;
        platform::showCursor(false);
    }
    windowHandle =
        platform::createWindow(title, x, y, width, height, colorBits, DEPTH_BITS, fullScreen);
    if (!windowHandle) {
        errorBox("Window Creation Error.");
        return false;
    }
    return true;
}

// True means go on, in whichever mode fullScreen now says; false ends the creation.
bool GlWindow::switchToFullScreen() {
    if (platform::switchDisplayMode(width, height, colorBits)) return true;
    std::string why;
    Reply answer = askUser(
        "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode "
        "Instead?",
        "Kalu GL", platform::BoxIcon::Warning, &why);
    // A stop signal is not an answer: fallbackDeclined stays false and no message is shown.
    if (platform::stopSignal()) return false;
    if (answer == Reply::Unasked) {
        tellOnStandardError("the display cannot switch to " + std::to_string(width) + "x" +
                            std::to_string(height) + " and no question can be asked (" + why +
                            "): the show runs in a window");
        // With nobody to ask, the window is taken as accepted, so the show still runs.
        answer = Reply::Yes;
    }
    if (answer == Reply::Yes) {
        fullScreen = false;
        return true;
    }
    // The user's own choice: the program ends without an error.
    fallbackDeclined = true;
    if (!platform::showMessage("Program Will Now Close.", "ERROR", platform::BoxIcon::Error))
        tellOnStandardError("Program Will Now Close.");
    return false;
}

// Each step needs the one before it: the format is set on the drawable before the context is made
// from it, and the context must be current before the first OpenGL call.
bool GlWindow::createContext() {
    deviceContext = platform::acquireDrawable(windowHandle);
    if (!deviceContext) {
        errorBox("Can't Create A GL Device Context.");
        return false;
    }
    pixelFormat = platform::choosePixelFormat(deviceContext);
    if (pixelFormat == 0) {
        errorBox("Can't Find A Suitable PixelFormat.");
        return false;
    }
    if (!platform::setPixelFormat(deviceContext, pixelFormat)) {
        errorBox("Can't Set The PixelFormat.");
        return false;
    }
    renderContext = platform::createContext(deviceContext);
    if (!renderContext) {
        errorBox("Can't Create A GL Rendering Context.");
        return false;
    }
    if (!platform::makeCurrent(deviceContext, renderContext)) {
        errorBox("Can't Activate The GL Rendering Context.");
        return false;
    }
    if (visible) platform::showWindow(windowHandle);
    // The probe clears and swaps, so it runs before anything worth keeping is drawn.
    keepFrames = !backBufferSurvivesSwaps(deviceContext);
    // The probe cleared colour only; this clears depth as well.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    resize(width, height);
    return true;
}

// Goes from the context back to the window, testing and then nulling each handle, so a half-built
// window is handled and a second call releases nothing twice. A failure is reported and the rest
// still goes on.
void GlWindow::shutdown() {
    if (fullScreen) {
        platform::restoreDisplayMode();
        platform::showCursor(true);
    }
    if (renderContext) {
        // The context is released from the thread before it is deleted.
        platform::makeCurrent(nullptr, nullptr);
        if (!platform::deleteContext(renderContext)) shutdownErrorBox("wglDeleteContext() failed");
        renderContext = nullptr;
        // The texture went with its context; a kept name would mean nothing in the next one.
        previousFrame.reset();
    }
    if (deviceContext) {
        if (!platform::releaseDrawable(windowHandle, deviceContext))
            shutdownErrorBox("ReleaseDC() failed");
        deviceContext = nullptr;
    }
    if (windowHandle) {
        if (!platform::destroyWindow(windowHandle)) shutdownErrorBox("DestroyWindow() failed");
        windowHandle = nullptr;
    }
}

bool GlWindow::makeCurrent() {
    return platform::makeCurrent(deviceContext, renderContext);
}

bool GlWindow::swapBuffers() {
    if (!keepFrames) return platform::swapBuffers(deviceContext);
    // Copied before the swap, while the back buffer still holds the finished frame, and drawn back
    // after it so that the next frame darkens that image.
    previousFrame.capture(width, height);
    bool swapped = platform::swapBuffers(deviceContext);
    previousFrame.restore();
    return swapped;
}

void GlWindow::resize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A window shrunk to no height keeps a defined projection.
    double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    // Multiplies onto the current matrix, hence the identity before it; 640 x 480 gives an aspect
    // of 1.333.
    gluPerspective(45.0, aspect, 0.1, 100.0);
    // Leaves the modelview matrix selected, so later transforms do not land in the projection.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

platform::MessageResult GlWindow::handleMessage(const platform::Event& event) {
    using platform::EventType;
    using platform::MessageResult;
    switch (event.type) {
    case EventType::Activate:
        active = !event.minimized;
        return MessageResult::Handled;
    case EventType::SystemCommand:
        // Claiming these keeps the system's default handling from starting the screen saver or
        // switching off the monitor.
        if (event.command == platform::SystemCommand::ScreenSave ||
            event.command == platform::SystemCommand::MonitorPower)
            return MessageResult::Handled; // refused
        return MessageResult::DefaultHandling;
    case EventType::Close:
        platform::postQuit();
        return MessageResult::Handled;
    case EventType::KeyDown:
        // The mask keeps the index inside the 256 flags; codes that differ only above the low byte
        // share one.
        keys[event.key & 0xFF] = true;
        return MessageResult::Handled;
    case EventType::KeyUp:
        keys[event.key & 0xFF] = false;
        return MessageResult::Handled;
    case EventType::Size:
        // resize issues OpenGL calls, which need this window's context current.
        platform::makeCurrent(deviceContext, renderContext);
        resize(event.width, event.height);
        return MessageResult::Handled;
    default:
        return MessageResult::DefaultHandling;
    }
}

platform::MessageResult windowProc(const platform::Event& event) {
    // While mainWindow is null, as it may be during creation, events go straight to the default
    // handling.
    if (mainWindow && event.window == mainWindow->handle()) {
        if (mainWindow->handleMessage(event) == platform::MessageResult::Handled)
            return platform::MessageResult::Handled;
    }
    platform::defaultHandling(event);
    return platform::MessageResult::Handled;
}
