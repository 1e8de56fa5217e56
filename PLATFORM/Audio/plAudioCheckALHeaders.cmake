# Fails when a source outside the audio layer and its tests includes an OpenAL header. Run with
# -DROOT=<source tree>.
set(LAYER "PLATFORM/Audio")
set(HEADERS "AL/|OpenAL/|al\\.h|alc\\.h|alext\\.h")
set(WHAT "OpenAL")
set(USE "the audio layer")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckConfinedHeaders.cmake)
