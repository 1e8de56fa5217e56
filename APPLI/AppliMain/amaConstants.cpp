/*
 * Holds the application's file and folder names in fixed buffers that start out as empty strings.
 * amaInitConstants must therefore run before they are read; running it again writes the same
 * texts.
 */
#include "APPLI/AppliMain/amaConstants.h"

#include <cstring>

char amaConfigFolder[amaCONSTANT_SIZE];
char amaStartFile[amaCONSTANT_SIZE];
char amaUserConfigFile[amaCONSTANT_SIZE];
char amaAutoSaveFile[amaCONSTANT_SIZE];
char amaTextureCacheFolder[amaCONSTANT_SIZE];
char amaTextureDefinitionsFile[amaCONSTANT_SIZE];
char amaLanguageFolderPrefix[amaCONSTANT_SIZE];
char amaDataFolder[amaCONSTANT_SIZE];
char amaDesignFolder[amaCONSTANT_SIZE];
char amaGraphicsFolder[amaCONSTANT_SIZE];
char amaMissionFolder[amaCONSTANT_SIZE];
char amaMissionFolderCopy[amaCONSTANT_SIZE];

namespace
{
// strncpy writes no terminator when the text fills the whole count, so the last byte is set by
// hand. At most 63 characters are kept, and a longer text is cut.
void Fill(char* buffer, const char* text)
{
    std::strncpy(buffer, text, amaCONSTANT_SIZE - 1);
    buffer[amaCONSTANT_SIZE - 1] = 0;
}
} // namespace

void amaInitConstants()
{
    Fill(amaConfigFolder, "Data\\Config\\");
    Fill(amaStartFile, "Start.ini");
    Fill(amaUserConfigFile, "UserConfig.ini");
    Fill(amaAutoSaveFile, "Save\\Autosave.sav");
    Fill(amaTextureCacheFolder, "Data\\Gfx\\TextureCache\\");
    Fill(amaTextureDefinitionsFile, "\\Data\\Overlay\\Pages\\TextureDefinitions.dat");
    Fill(amaLanguageFolderPrefix, "Data\\Localize\\Lang_");
    Fill(amaDataFolder, "data");
    Fill(amaDesignFolder, "data\\design");
    Fill(amaGraphicsFolder, "data\\gfx");
    Fill(amaMissionFolder, "Data\\Design\\Mission\\");
    Fill(amaMissionFolderCopy, "Data\\Design\\Mission\\");
}
