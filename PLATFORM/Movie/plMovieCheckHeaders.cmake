# Fails when a source outside the movie layer and its tests includes an FFmpeg header (libavformat,
# libavcodec, libavutil, libswscale, libswresample, libavfilter, libavdevice). Run with
# -DROOT=<source tree>.
set(LAYER "PLATFORM/Movie")
set(HEADERS "(libavformat|libavcodec|libavutil|libswscale|libswresample|libavfilter|libavdevice)/")
set(WHAT "FFmpeg")
set(USE "the movie layer")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckConfinedHeaders.cmake)
