// What the X server shows of a window, in two figures: how many of its pixels are dark and how many
// are light, by their luma (0 to 255) against the two limits given. Reads a window id (decimal or
// 0x hex) from each line of standard input and answers each with one line, "WIDTH HEIGHT DARK
// LIGHT", or "none" when the window cannot be read (not mapped yet, or gone). The pictures come
// straight from the server through shared memory, so that a reading costs milliseconds and a
// window can be watched closely while it starts.
//   window_glance DARK_BELOW LIGHT_FROM
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

// A window that goes away while it is read is an answer ("none"), not a fatal error.
static int failed_request = 0;
static int note_error(Display *display, XErrorEvent *error) {
  (void)display;
  (void)error;
  failed_request = 1;
  return 0;
}

struct Counts {
  unsigned long dark;
  unsigned long light;
};

// Xvfb's 24-bit screen: 32-bit pixels with 8-bit channels. Luma is counted in thousandths
// (299 red, 587 green and 114 blue), so that it needs no floating point per pixel.
static struct Counts count(const XImage *image, unsigned long dark_below, unsigned long light_from) {
  struct Counts counts = {0, 0};
  for (int y = 0; y < image->height; ++y) {
    const unsigned char *row = (const unsigned char *)image->data + (size_t)y * (size_t)image->bytes_per_line;
    for (int x = 0; x < image->width; ++x) {
      uint32_t pixel;
      memcpy(&pixel, row + (size_t)x * 4, sizeof pixel);
      if (image->byte_order != LSBFirst) pixel = __builtin_bswap32(pixel);
      const unsigned long luma = 299UL * ((pixel >> 16) & 0xff) + 587UL * ((pixel >> 8) & 0xff) + 114UL * (pixel & 0xff);
      if (luma < dark_below) {
        ++counts.dark;
      } else if (luma >= light_from) {
        ++counts.light;
      }
    }
  }
  return counts;
}

// One shared-memory segment the size of the whole screen, attached once, for every picture.
static void attach_segment(Display *display, XShmSegmentInfo *info) {
  const Screen *screen = DefaultScreenOfDisplay(display);
  info->shmid = shmget(IPC_PRIVATE, (size_t)screen->width * (size_t)screen->height * 4, IPC_CREAT | 0600);
  info->shmaddr = info->shmid < 0 ? (char *)-1 : shmat(info->shmid, NULL, 0);
  if (info->shmaddr == (char *)-1) {
    perror("window_glance: shared memory");
    exit(1);
  }
  info->readOnly = False;
  XShmAttach(display, info);
  XSync(display, False);
  // Marked for removal at once: it goes when both sides have let it go, however this ends.
  shmctl(info->shmid, IPC_RMID, NULL);
}

// Reads one window and prints its line.
static void glance(Display *display, XShmSegmentInfo *segment, Window window, unsigned long dark_below,
                   unsigned long light_from) {
  failed_request = 0;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || failed_request || attributes.map_state != IsViewable) {
    puts("none");
    return;
  }
  XImage *image = XShmCreateImage(display, attributes.visual, (unsigned)attributes.depth, ZPixmap, segment->shmaddr,
                                  segment, (unsigned)attributes.width, (unsigned)attributes.height);
  if (image == NULL) {
    puts("none");
    return;
  }
  if (image->bits_per_pixel != 32 || image->red_mask != 0xff0000 || image->green_mask != 0xff00 || image->blue_mask != 0xff) {
    fprintf(stderr, "window_glance: a picture of a kind not read here (%d bits a pixel)\n", image->bits_per_pixel);
    exit(1);
  }
  const Screen *screen = DefaultScreenOfDisplay(display);
  // A window larger than the screen is read as far as the screen goes.
  if (image->width > screen->width) image->width = screen->width;
  if (image->height > screen->height) image->height = screen->height;
  const Bool read = XShmGetImage(display, window, image, 0, 0, AllPlanes);
  XSync(display, False);
  if (read && !failed_request) {
    const struct Counts counts = count(image, dark_below, light_from);
    printf("%d %d %lu %lu\n", image->width, image->height, counts.dark, counts.light);
  } else {
    puts("none");
  }
  image->data = NULL;
  XDestroyImage(image);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s DARK_BELOW LIGHT_FROM\n", argv[0]);
    return 2;
  }
  const unsigned long dark_below = (unsigned long)(strtod(argv[1], NULL) * 1000);
  const unsigned long light_from = (unsigned long)(strtod(argv[2], NULL) * 1000);
  Display *display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "window_glance: cannot open the display\n");
    return 1;
  }
  if (!XShmQueryExtension(display)) {
    fprintf(stderr, "window_glance: the X server has no shared-memory pictures (MIT-SHM)\n");
    return 1;
  }
  XShmSegmentInfo segment = {0};
  attach_segment(display, &segment);
  XSetErrorHandler(note_error);
  char line[64];
  while (fgets(line, sizeof line, stdin) != NULL) {
    glance(display, &segment, (Window)strtoul(line, NULL, 0), dark_below, light_from);
    fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
