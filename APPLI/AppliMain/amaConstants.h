#pragma once
// The application's file and folder names, in the engine's path form. Filled by amaInitConstants
// (and again by the application's constructor).
#include <cstddef>

constexpr size_t amaCONSTANT_SIZE = 64; // bytes of each buffer

extern char amaConfigFolder[amaCONSTANT_SIZE];           // "Data\Config\"
extern char amaStartFile[amaCONSTANT_SIZE];              // "Start.ini", in the configuration folder
extern char amaUserConfigFile[amaCONSTANT_SIZE];         // "UserConfig.ini", in the configuration folder
extern char amaAutoSaveFile[amaCONSTANT_SIZE];           // "Save\Autosave.sav" (nothing reads it)
extern char amaTextureCacheFolder[amaCONSTANT_SIZE];     // "Data\Gfx\TextureCache\"
extern char amaTextureDefinitionsFile[amaCONSTANT_SIZE]; // "\Data\Overlay\Pages\TextureDefinitions.dat" (nothing reads it)
extern char amaLanguageFolderPrefix[amaCONSTANT_SIZE];   // "Data\Localize\Lang_"
extern char amaDataFolder[amaCONSTANT_SIZE];             // "data"
extern char amaDesignFolder[amaCONSTANT_SIZE];           // "data\design"
extern char amaGraphicsFolder[amaCONSTANT_SIZE];         // "data\gfx"
extern char amaMissionFolder[amaCONSTANT_SIZE];          // "Data\Design\Mission\"
extern char amaMissionFolderCopy[amaCONSTANT_SIZE];      // "Data\Design\Mission\" (nothing reads it)

void amaInitConstants();
