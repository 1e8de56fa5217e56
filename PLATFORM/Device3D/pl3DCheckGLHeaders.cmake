# Fails when a source outside the 3D device layer and its tests includes an OpenGL, EGL or libepoxy
# header. Run with -DROOT=<source tree>.
set(LAYER "PLATFORM/Device3D")
set(HEADERS "GL/|GLES[0-9]*/|EGL/|KHR/|epoxy/|SDL2/SDL_opengl|SDL_opengl|SDL2/SDL_egl|SDL_egl")
set(WHAT "OpenGL")
set(USE "the 3D device layer")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckConfinedHeaders.cmake)
