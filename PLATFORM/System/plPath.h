#pragma once
// Shell path functions over Windows-form paths (the form of stored paths and of the game's data):
// the separator is '\' ('/' is an ordinary character here; callers turn it into '\' first), a
// root is "X:\", a leading "\" or "\\server\share". Letter case is compared ASCII-only. Pure
// string functions: no disk access, callable from any thread.
#include <string>
#include <string_view>

// Converts a path that holds no lower-case letter to lower case ("C:\WINDOWS" -> "c:\windows");
// a path with any lower-case letter is left as it is. True when the path was converted.
bool plPathMakePretty(std::string& path);

// Resolves "." components and a name followed by "..". A ".." with no name before it is dropped
// under a root ("C:\.." -> "C:\") and kept at the front of a relative path ("..\..\a" stays), so a
// path relative to a parent folder keeps all its leading "..". Repeated separators collapse, a
// trailing separator stays. An empty path, or one that resolves to nothing, gives "\".
std::string plPathCanonicalize(std::string_view path);

// Appends more to path with one separator between them, then canonicalises. Leading separators of
// more are skipped; an empty more leaves path unchanged (not canonicalised).
std::string plPathAppend(std::string_view path, std::string_view more);

// Adds a trailing "\" when missing; an empty path stays empty.
std::string plPathAddBackslash(std::string_view path);

// The longest run of whole leading components that a and b share, compared without regard to
// case, in a's spelling ("C:\win\desktop\a.txt", "c:\win\tray" -> "C:\win"). Two paths under the
// same root share at least the root ("C:\"). Empty when nothing is shared.
std::string plPathCommonPrefix(std::string_view a, std::string_view b);

// Relative path from one path to another, each a directory when its flag says so, else a file
// whose folder counts. ".\rest" when to lies below from's folder, "..\..\rest" when it climbs.
// False (out untouched) when the two share no common prefix.
bool plPathRelativePathTo(std::string& out, std::string_view from, bool fromIsDirectory, std::string_view to,
                          bool toIsDirectory);

// Wildcard match of a name against a spec: '*' any run of characters (separators included), '?'
// one character, others compared without regard to case. A spec may list several patterns
// separated by ';' (blanks after a ';' are skipped). The spec "*.*" matches every name, also one
// without a dot. False when either text is empty.
bool plPathMatchSpec(std::string_view name, std::string_view spec);
