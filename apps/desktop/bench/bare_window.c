/* The floor of a window's start on this machine: SDL's video, one window with
 * a GLES 3 context made the way the program makes its own (EGL forced, 8-bit
 * RGBA, no depth or stencil), one clear and one swap. It then waits for the
 * window's close or SIGTERM, so that whoever started it can read its memory
 * while it idles. */
#include <signal.h>
#include <stdio.h>

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

static volatile sig_atomic_t stop_requested = 0;

static void on_term(int number) {
  (void)number;
  stop_requested = 1;
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  signal(SIGTERM, on_term);
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    fprintf(stderr, "bare window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1360, 860,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (window == NULL) {
    fprintf(stderr, "bare window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == NULL) {
    fprintf(stderr, "bare window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(1);
  /* Loaded as the program loads its entry points: through SDL, with no GL
   * library linked. */
  void (*clear_color)(GLfloat, GLfloat, GLfloat, GLfloat) =
      (void (*)(GLfloat, GLfloat, GLfloat, GLfloat))SDL_GL_GetProcAddress("glClearColor");
  void (*clear)(GLbitfield) = (void (*)(GLbitfield))SDL_GL_GetProcAddress("glClear");
  if (clear_color == NULL || clear == NULL) {
    fprintf(stderr, "bare window: no glClear\n");
    return 1;
  }
  clear_color(0.11f, 0.12f, 0.14f, 1.0f);
  clear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
  while (!stop_requested) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100) && event.type == SDL_QUIT)
      break;
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
