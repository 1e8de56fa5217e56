#pragma once
// The OpenGL functions, for the sources of this layer only (libepoxy resolves them). No header of the
// engine includes this one: the GL header check of the build fails any other source that tries.
#include <epoxy/gl.h>
