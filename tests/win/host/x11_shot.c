/* Writes what an X window shows as a binary PPM (P6): the pixels the window's client drew,
 * read from the X server (Wine draws the show's OpenGL frames into its X window).
 *
 * Usage: x11_shot WINDOW-ID OUT.ppm */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

/* The 8-bit value of a channel of `pixel` under `mask`. */
static unsigned channel(unsigned long pixel, unsigned long mask) {
    int shift = 0, bits = 0;
    if (mask == 0) return 0;
    while (!((mask >> shift) & 1))
        ++shift;
    while ((mask >> (shift + bits)) & 1)
        ++bits;
    unsigned long value = (pixel & mask) >> shift;
    return bits >= 8 ? (unsigned)(value >> (bits - 8))
                     : (unsigned)(value * 255 / ((1ul << bits) - 1));
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: x11_shot WINDOW-ID OUT.ppm\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x11_shot: cannot open the display\n");
        return 1;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        fprintf(stderr, "x11_shot: no window %s\n", argv[1]);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, (unsigned)attributes.width,
                              (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        fprintf(stderr, "x11_shot: the window's pixels cannot be read\n");
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out) {
        fprintf(stderr, "x11_shot: cannot write %s\n", argv[2]);
        return 1;
    }
    fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            unsigned char rgb[3] = {(unsigned char)channel(pixel, image->red_mask),
                                    (unsigned char)channel(pixel, image->green_mask),
                                    (unsigned char)channel(pixel, image->blue_mask)};
            fwrite(rgb, 1, 3, out);
        }
    fclose(out);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
