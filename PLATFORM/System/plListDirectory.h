#pragma once
// Listing of the entry names of one folder.

// Called once per entry name (not "." or ".."), in the order of the file system; return false to stop.
using plDirectoryVisitor = bool (*)(const char* name, void* user);

// Calls visit for every entry of the folder at path; false when the folder cannot be opened.
bool plListDirectory(const char* path, plDirectoryVisitor visit, void* user);
