# Fails when a source outside the network layer and its tests includes a socket or libtomcrypt
# header. Run with -DROOT=<source tree>.
set(LAYER "PLATFORM/Net")
set(HEADERS "(sys/socket\\.h|netinet/|arpa/inet\\.h|netdb\\.h|ifaddrs\\.h|net/if\\.h|tomcrypt|tommath)")
set(WHAT "socket or libtomcrypt")
set(USE "the network layer, PLATFORM/Net")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckConfinedHeaders.cmake)
