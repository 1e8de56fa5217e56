/*
 * Walks a folder with opendir and readdir, handing each name to the visitor until the names run
 * out or the visitor returns false.
 */
#include "PLATFORM/System/plListDirectory.h"

#include <cstring>
#include <dirent.h>

bool plListDirectory(const char* path, plDirectoryVisitor visit, void* user)
{
    if (!path || !visit)
        return false;
    DIR* dir = opendir(path);
    if (!dir)
        return false;
    while (dirent* entry = readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (!visit(entry->d_name, user))
            break;
    }
    closedir(dir);
    // A visitor that stops early still gives true.
    return true;
}
