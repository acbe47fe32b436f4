// A small X client for the window tests, with three uses:
//   x_picture show TITLE X Y WIDTH HEIGHT   a window with a known picture: four quadrants of
//                                           distinct colours; prints "ready WINDOW" once it is on
//                                           screen and drawn; the line "swap" on standard input
//                                           changes every colour (answering "swapped"); the end
//                                           of standard input ends it
//   x_picture pixels X Y [X Y ...]          prints "R G B" for each point of the screen, as the
//                                           X server shows it
//   x_picture composited                    prints "yes" while a compositing manager runs (the
//                                           _NET_WM_CM_S0 selection has an owner), else "no"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct Rgb {
  unsigned short r, g, b;
};
// Top left, top right, bottom left, bottom right; then the swapped picture.
constexpr std::array<Rgb, 4> kPicture{{{208, 32, 32}, {32, 160, 64}, {32, 64, 208}, {224, 192, 32}}};
constexpr std::array<Rgb, 4> kSwapped{{{224, 192, 32}, {32, 64, 208}, {32, 160, 64}, {208, 32, 32}}};

DisplayPtr open_display() {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "x_picture: cannot open the X display\n");
    std::exit(1);
  }
  return display;
}

unsigned long pixel_of(Display* d, Rgb colour) {
  XColor c{};
  c.red = static_cast<unsigned short>(colour.r * 257);
  c.green = static_cast<unsigned short>(colour.g * 257);
  c.blue = static_cast<unsigned short>(colour.b * 257);
  XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
  return c.pixel;
}

void draw(Display* d, Window w, GC gc, const std::array<Rgb, 4>& picture, unsigned width, unsigned height) {
  const unsigned half_w = width / 2, half_h = height / 2;
  const int xs[] = {0, static_cast<int>(half_w), 0, static_cast<int>(half_w)};
  const int ys[] = {0, 0, static_cast<int>(half_h), static_cast<int>(half_h)};
  for (int i = 0; i < 4; ++i) {
    XSetForeground(d, gc, pixel_of(d, picture[static_cast<std::size_t>(i)]));
    XFillRectangle(d, w, gc, xs[i], ys[i], width - half_w, height - half_h);
  }
  XSync(d, False);
}

int show(const std::string& title, int x, int y, unsigned width, unsigned height) {
  DisplayPtr display = open_display();
  Display* d = display.get();
  XSetWindowAttributes attributes{};
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
  const Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWEventMask | CWBackPixel, &attributes);
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PMinSize | PMaxSize;
  hints.x = x;
  hints.y = y;
  hints.width = hints.min_width = hints.max_width = static_cast<int>(width);
  hints.height = hints.min_height = hints.max_height = static_cast<int>(height);
  XSetWMNormalHints(d, w, &hints);
  XStoreName(d, w, title.c_str());
  XMapWindow(d, w);
  GC gc = XCreateGC(d, w, 0, nullptr);

  const std::array<Rgb, 4>* picture = &kPicture;
  bool announced = false;
  std::string line;
  for (;;) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type != Expose || event.xexpose.count != 0) continue;
      draw(d, w, gc, *picture, width, height);
      if (!announced) {
        std::cout << "ready " << w << std::endl;
        announced = true;
      }
    }
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents != 0) {
      if (!std::getline(std::cin, line)) break;
      if (line == "swap") {
        picture = &kSwapped;
        draw(d, w, gc, *picture, width, height);
        std::cout << "swapped" << std::endl;
      }
    }
  }
  XFreeGC(d, gc);
  return 0;
}

int pixels(int argc, char** argv) {
  DisplayPtr display = open_display();
  Display* d = display.get();
  for (int i = 0; i + 1 < argc; i += 2) {
    const int x = std::atoi(argv[i]);
    const int y = std::atoi(argv[i + 1]);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
      std::cout << "none" << std::endl;
      continue;
    }
    XColor c{};
    c.pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    XQueryColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
    std::cout << (c.red >> 8) << ' ' << (c.green >> 8) << ' ' << (c.blue >> 8) << std::endl;
  }
  return 0;
}

int composited() {
  DisplayPtr display = open_display();
  Display* d = display.get();
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
  const Atom selection = XInternAtom(d, name.c_str(), False);
  std::cout << (XGetSelectionOwner(d, selection) != None ? "yes" : "no") << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string use = argc > 1 ? argv[1] : "";
  if (use == "show" && argc == 7)
    return show(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), static_cast<unsigned>(std::atoi(argv[5])),
                static_cast<unsigned>(std::atoi(argv[6])));
  if (use == "pixels" && argc >= 4 && argc % 2 == 0) return pixels(argc - 2, argv + 2);
  if (use == "composited" && argc == 2) return composited();
  std::fprintf(stderr, "usage: x_picture show TITLE X Y WIDTH HEIGHT | pixels X Y [X Y ...] | composited\n");
  return 2;
}
